// libFuzzer target of the walker of the data file: the input after its
// first byte is the text of a data file, and the byte chooses the input
// mode.  The walker must end on any text, with one structural file per case
// whose names it read and, in the NMR mode, at most one dipole file more.
//
// In the bead-model mode the data file is also run, when its files have
// plain names of bead files and its covolumes are small: a model of three
// beads is written under each name the walker found, in a scratch folder.
// The run must open only files the walker found, in the walker's order (all
// of them when it ends at the closing title), begin no case the walker did
// not read, stop at the first case where the walker finds a stopping value,
// and the walker must find one wherever a record stops the run; the walker
// reads on past that value for the files of the later cases.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "case_records.h"
#include "driver.h"
#include "driver_run_for_tests.h"
#include "lib/test_support/fuzz_input.h"

namespace {

using namespace zorfatom;
namespace fs = std::filesystem;

// The folder of the inputs and the runs, made once per process and removed
// at its end (its name is kept outside any object that the end destroys).
char g_folder[4096];

const std::string& runFolder() {
    static const std::string folder = [] {
        std::string tmpl = (fs::temp_directory_path() / "data_file_fuzz_XXXXXX").string();
        if (tmpl.size() >= sizeof g_folder || ::mkdtemp(tmpl.data()) == nullptr) std::abort();
        std::memcpy(g_folder, tmpl.c_str(), tmpl.size() + 1);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(g_folder, ec);
        });
        return tmpl;
    }();
    return folder;
}

bool plainBeadName(const std::string& name) {
    if (name.size() < 5 || name.size() > 24 || name.compare(name.size() - 4, 4, ".bea") != 0) return false;
    for (std::size_t k = 0; k + 4 < name.size(); ++k) {
        const char c = name[k];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
}

// Whether the run of the bead-model data file is short and stays in the
// run folder: no "/" anywhere (job names become output names), at most 20
// cases, covolumes of at most 1000 trials.
bool shortRun(const std::uint8_t* text, std::size_t size, const std::string& file, const DataFileWalk& walk) {
    for (std::size_t k = 0; k < size; ++k)
        if (text[k] == '/') return false;
    if (walk.named > 20) return false;
    for (const std::string& name : walk.inputs)
        if (!plainBeadName(name)) return false;
    bool cheap = true;
    fortio::Units u;
    try {
        u.open(50, file, fortio::Status::Old);
        for (;;) {
            CaseWalker walker(u, 50, 11);
            const WalkEnd end = walker.walkCase([&](const RecordValue& v) {
                if (v.record == Record::NTrials && v.whole > 1000) cheap = false;
            });
            if (end != WalkEnd::Read) break;
        }
    } catch (const fortio::Error&) {
    }
    u.tryClose(50);
    return cheap;
}

int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

void check(bool ok) {
    if (!ok) std::abort();
}

void runBeadMode(const std::uint8_t* text, std::size_t size, const DataFileWalk& walk) {
    const std::string& folder = runFolder();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) fs::remove_all(entry.path(), ec);
    if (!writeFuzzInput(folder + "/zorfa.dat", text, size)) return;
    for (const std::string& name : walk.inputs) {
        const char beads[] = "1.0E-8\n     3\n0 0 0 2\n5 0 0 2\n0 5 0 2\n";
        if (!writeFuzzInput(folder + "/" + name, reinterpret_cast<const std::uint8_t*>(beads), sizeof beads - 1))
            return;
    }
    const fs::path back = fs::current_path(ec);
    if (ec || ::chdir(folder.c_str()) != 0) return;

    auto ctx = std::make_unique<Context>();
    std::vector<std::string> opened;
    ctx->units.observeOpens([&](int, const std::string& file, fortio::Status status) {
        if (status == fortio::Status::Old && file != "zorfa.dat") opened.push_back(file);
    });
    const int status = runDriver(*ctx, 11);
    std::string screen;
    if (std::FILE* f = std::fopen("screen.txt", "rb")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) screen.append(buf, n);
        std::fclose(f);
    }
    if (::chdir(back.c_str()) != 0) std::abort();
    const int begun = countOf(screen, "\n Case: ");

    // Every file the run opened, the walker found, in the same order, among
    // the files of the cases up to the run's end.
    check(opened.size() <= walk.runInputs && walk.runInputs <= walk.inputs.size());
    for (std::size_t k = 0; k < opened.size(); ++k) check(opened[k] == walk.inputs[k]);
    // The run never goes beyond the walker.
    check(begun <= walk.cases);
    if (status == 0) {
        check(walk.end == DataFileWalk::End::ClosingTitle);
        check(begun == walk.cases && walk.named == walk.cases);
        check(opened.size() == walk.inputs.size());
    }
    // A stop of the run that is not the refusal of an output over an input
    // is a record's: the walker stops at the same case, having read no
    // further case.
    if (status == 1 && screen.find(" ***ERROR: Output file ") == std::string::npos)
        check(walk.end == DataFileWalk::End::Stop && begun == walk.cases);
    // A record that does not read ends both at the same case.
    if (status == 2) check(walk.end == DataFileWalk::End::Unread && begun == walk.cases);
    // Where the walker stops, the run stops: no later case is unprotected.
    if (walk.end == DataFileWalk::End::Stop) check(status == 1);
    if (walk.end == DataFileWalk::End::Unread) check(status == 2 || status == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const int modes[] = {11, 21, 25, 31, 34, 41};
    const int IMODE = modes[data[0] % 6];
    const std::string file = runFolder() + "/walked.dat";
    if (!writeFuzzInput(file, data + 1, size - 1)) return 0;
    const DataFileWalk walk = walkDataFile(IMODE, file);
    const std::size_t n = walk.inputs.size(), cases = static_cast<std::size_t>(walk.named);
    check(walk.cases <= walk.named && walk.runInputs <= n);
    if (IMODE == 25)
        check(n >= cases && n <= 2 * cases);
    else
        check(n == cases);
    if (IMODE == 11 && shortRun(data + 1, size - 1, file, walk)) runBeadMode(data + 1, size - 1, walk);
    return 0;
}
