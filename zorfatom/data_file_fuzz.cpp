// libFuzzer target of the walker of the data file: the input after its
// first byte is the text of a data file, and the byte chooses the input
// mode.  The walker must end on any text, with one structural file per case
// whose names it read and, in the NMR mode, at most one dipole file more.
//
// In every mode the data file is also run, when its files have plain names
// and its cases are short: a small model of the mode (three beads, one
// atom, a cube of density, a voxel image, one subunit, two user dipoles) is
// written under each name the walker found, in a scratch folder.  The run
// must open only files the walker found, in the walker's order (all of them
// when it ends at the closing title, but for the dipole files of cases
// without results), begin no case the walker did not read, stop at the
// first case where the walker finds a stopping value, and the walker must
// find one wherever a record stops the run; the walker reads on past that
// value for the files of the later cases.  A run may also stop at its model
// (no minibead fits, no voxel is kept, an output over an input...), where
// the walker finds no stopping value.

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "case_records.h"
#include "driver.h"
#include "driver_run_for_tests.h"
#include "lib/test_support/fuzz_input.h"
#include "map_files_for_tests.h"
#include "maps.h"
#include "text.h"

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

// A name of letters, digits and "_", a dot and an extension, that is not
// one of the run's own files.
bool plainName(const std::string& name) {
    const std::size_t dot = name.find('.');
    if (name.size() > 24 || dot == 0 || dot == std::string::npos || dot + 1 == name.size()) return false;
    for (std::size_t k = 0; k < name.size(); ++k) {
        const char c = name[k];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        (c == '_' && k < dot) || k == dot;
        if (!ok) return false;
    }
    if (name == "screen.txt") return false;
    for (int IMODE : {11, 21, 25, 31, 34, 41})
        if (name == dataFileName(IMODE)) return false;
    return true;
}

const char kBeads[] = "1.0E-8\n     3\n0 0 0 2\n5 0 0 2\n0 5 0 2\n";
const char kOneAtom[] = "ATOM      1  CA  GLY A   1      12.000  -3.000   7.500  1.00  0.00           C\nEND\n";
const char kUserDipoles[] = "  2\n0 0.6 0.8\n1 1 1\n";
const char kSubunit[] = "1\n1 0 0 0 0 0 6 6\n0\n";

Grid cube(int columns, int rows, int slices) {
    Grid g(columns, rows, slices);
    for (float& v : g.v) v = 1.0f;
    return g;
}

// The formatted map of a cube of density 1: one (6F10.4) record per row.
std::string formattedMap(int rows, int columns, int slices) {
    std::string line;
    for (int c = 0; c < columns; ++c) line += "    1.0000";
    std::string out;
    for (int k = 0; k < rows * slices; ++k) out += line + "\n";
    return out;
}

// What the run of a data file needs in its folder: the bytes of each file
// the walker found and the names of the user dipole files.  A run is
// planned only when every file has a plain name and one content, and the
// cases that the run reaches are short.
struct RunPlan {
    std::map<std::string, std::string> files;
    std::set<std::string> dipoleFiles;
    bool runs = true;
};

class Planner {
public:
    explicit Planner(int IMODE) : IMODE_(IMODE) {}

    RunPlan plan(const std::string& file, const DataFileWalk& walk) {
        const std::size_t most = IMODE_ == 11 ? 20 : 6;
        if (static_cast<std::size_t>(walk.named) > most) plan_.runs = false;
        fortio::Units u;
        try {
            u.open(50, file, fortio::Status::Old);
            for (bool past = false; plan_.runs;) {
                CaseWalker walker(u, 50, IMODE_, AtStop::ReadOn);
                case_ = Case{};
                const WalkEnd end = walker.walkCase([&](const RecordValue& v) { see(v, past || walker.stopped()); });
                if (end == WalkEnd::Stops) past = true;
                if (end == WalkEnd::ClosingTitle) break;
            }
        } catch (const fortio::Error&) {
        }
        u.tryClose(50);
        return plan_;
    }

private:
    // Gives NAME the content WHAT; a name with two contents is not run.
    void need(const std::string& name, const std::string& what) {
        if (!plainName(name)) plan_.runs = false;
        const auto it = plan_.files.find(name);
        if (it == plan_.files.end())
            plan_.files[name] = what;
        else if (it->second != what)
            plan_.runs = false;
    }

    std::string structure() const {
        switch (IMODE_) {
            case 11: return kBeads;
            case 21:
            case 25: return kOneAtom;
            case 34: return pixbitFile(4.0f, 4.0f, 4.0f, 2.0f, {0xFF});
            case 41: return kSubunit;
            default: break;
        }
        if (case_.type == 2) return spiderFile(cube(3, 3, 3), 1032, 1032.0f);
        if (case_.type == 3) return mrcFile(cube(3, 3, 3), MrcHeader{});
        return formattedMap(case_.extents[0], case_.extents[1], case_.extents[2]);
    }

    // One record of a case; PAST when the run does not act on it (the
    // walker found a stopping value before it).
    void see(const RecordValue& v, bool past) {
        Case& c = case_;
        if (v.record == Record::StructuralFile) c.name = trimBlanks(v.text);
        if (v.record == Record::DipoleFile) {
            const std::string name = trimBlanks(v.text);
            plan_.dipoleFiles.insert(name);
            need(name, kUserDipoles);
        }
        if (past) {
            // The run never opens the files of the cases after its stop:
            // any content does.
            if (v.record == Record::StructuralFile && plan_.files.count(c.name) == 0) need(c.name, structure());
            return;
        }
        switch (v.record) {
            case Record::StructuralFile:
                // A map's content is known with its type and extents.
                if (IMODE_ != 31) need(c.name, structure());
                if (IMODE_ == 34) c.size = 2.0f;
                if (IMODE_ == 41) c.size = 6.0f;
                break;
            case Record::AtomRadius:
                c.size = std::fabs(v.real);
                if (std::isfinite(v.real) && !(c.size >= 0.5f && c.size <= 100.0f)) plan_.runs = false;
                break;
            case Record::Spacing:
                c.spacing = v.real;
                c.size = 1.5f * v.real;
                if (v.real > 0.0f && std::isfinite(v.real) && !(v.real >= 0.1f && v.real <= 100.0f))
                    plan_.runs = false;
                break;
            case Record::MapType:
                c.type = v.whole;
                if (c.type == 2 || c.type == 3) need(c.name, structure());
                break;
            case Record::Rows: c.extents[0] = v.whole; break;
            case Record::Columns: c.extents[1] = v.whole; break;
            case Record::Slices: {
                c.extents[2] = v.whole;
                const int widest = *std::max_element(c.extents, c.extents + 3);
                if (*std::min_element(c.extents, c.extents + 3) < 1 || widest > kFormattedMapLimit) break;
                if (widest > 4) plan_.runs = false;
                c.size = 0.5f * c.spacing * static_cast<float>(widest);
                need(c.name, structure());
                break;
            }
            case Record::NSigma:
                c.nsigma = v.whole;
                // The automatic radii build shells of up to 2000 minibeads.
                if (automaticRadii(c.nsigma)) plan_.runs = false;
                break;
            case Record::SigmaMin: c.sigmaMin = v.real; break;
            case Record::SigmaMax: {
                // Shells of at most about 100 minibeads.
                const float lo = std::min(c.sigmaMin, v.real);
                if (sigmaCountFits(c.nsigma) && usableRadii(c.sigmaMin, v.real) &&
                    (c.nsigma > 10 || lo < c.size / 6.0f))
                    plan_.runs = false;
                break;
            }
            case Record::NQ:
                if (IMODE_ != 11 && requestFits(v) && v.whole > 20) plan_.runs = false;
                break;
            case Record::NTrials:
                if (v.whole > 1000) plan_.runs = false;
                break;
            default: break;
        }
    }

    // What the planning knows of the current case.
    struct Case {
        std::string name;     // its structural file
        float size = 0.0f;    // half the width of its model, A
        float spacing = 0.0f;
        int type = 0;         // of its map
        int extents[3] = {0, 0, 0};
        int nsigma = 0;
        float sigmaMin = 0.0f;
    };

    int IMODE_;
    RunPlan plan_;
    Case case_;
};

// Whether the run may open files, or write, beyond the folder: a "/" in
// the text (job names become output names).
bool staysInFolder(const std::uint8_t* text, std::size_t size) {
    return std::find(text, text + size, static_cast<std::uint8_t>('/')) == text + size;
}

int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

void check(bool ok) {
    if (!ok) std::abort();
}

// The stops of a run at its model or its outputs, not at a record's value.
bool modelStop(const std::string& screen) {
    for (const char* what :
         {" ***ERROR: Output file ", "No minibead fits inside the model", "must be increased", "No voxel of file",
          "do not fit the pseudo-PDB fields", "GREATER THAN PROGRAM DIMENSION", "***ERROR: Number of beads N=",
          "You must reduce the number of elements", "***ERROR IN ZORFAELL MODE", "is too thin for the model"})
        if (screen.find(what) != std::string::npos) return true;
    return false;
}

void runMode(int IMODE, const std::uint8_t* text, std::size_t size, const DataFileWalk& walk, const RunPlan& plan) {
    const std::string& folder = runFolder();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) fs::remove_all(entry.path(), ec);
    const std::string datafile = dataFileName(IMODE);
    if (!writeFuzzInput(folder + "/" + datafile, text, size)) return;
    for (const auto& f : plan.files)
        if (!writeFuzzInput(folder + "/" + f.first, reinterpret_cast<const std::uint8_t*>(f.second.data()),
                            f.second.size()))
            return;
    const fs::path back = fs::current_path(ec);
    if (ec || ::chdir(folder.c_str()) != 0) return;

    auto ctx = std::make_unique<Context>();
    std::vector<std::string> opened;
    ctx->units.observeOpens([&](int, const std::string& file, fortio::Status status) {
        if (status == fortio::Status::Old && file != datafile) opened.push_back(file);
    });
    const int status = runDriver(*ctx, IMODE);
    std::string screen;
    if (std::FILE* f = std::fopen("screen.txt", "rb")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) screen.append(buf, n);
        std::fclose(f);
    }
    if (::chdir(back.c_str()) != 0) std::abort();
    const int begun = countOf(screen, "\n Case: ");

    // Every file the run opened, the walker found, in the same order, among
    // the files of the cases up to the run's end; only the dipole files of
    // cases without results are passed over.
    check(walk.runInputs <= walk.inputs.size());
    const auto dipoleFile = [&](std::size_t j) { return plan.dipoleFiles.count(walk.inputs[j]) == 1; };
    std::size_t j = 0;
    for (const std::string& name : opened) {
        for (; j < walk.runInputs && walk.inputs[j] != name; ++j) check(dipoleFile(j));
        check(j < walk.runInputs);
        ++j;
    }
    // The run never goes beyond the walker.
    check(begun <= walk.cases);
    if (status == 0) {
        check(walk.end == DataFileWalk::End::ClosingTitle);
        check(begun == walk.cases && walk.named == walk.cases);
        for (; j < walk.inputs.size(); ++j) check(dipoleFile(j));
        if (IMODE != 25) check(opened.size() == walk.inputs.size());
    }
    // A stop of the run that is not at its model is a record's: the walker
    // stops at the same case, having read no further case.
    if (status == 1 && !modelStop(screen)) check(walk.end == DataFileWalk::End::Stop && begun == walk.cases);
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
    if (!staysInFolder(data + 1, size - 1)) return 0;
    const RunPlan plan = Planner(IMODE).plan(file, walk);
    if (plan.runs) runMode(IMODE, data + 1, size - 1, walk, plan);
    return 0;
}
