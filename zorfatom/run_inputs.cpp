// The input files that the data file names for all its cases, read ahead
// once per run, so that no output of a case replaces the input of a later
// one.

#include <string>
#include <sys/stat.h>
#include <vector>

#include "case_records.h"
#include "driver.h"
#include "text.h"

namespace zorfatom {

namespace {

// The data file read a second time, beside the run's own reading.
constexpr int kReadAhead = 45;

}  // namespace

DataFileWalk walkDataFile(int IMODE, const std::string& datafile) {
    DataFileWalk walk;
    // Whether a value that stops the run was read: the run begins no case
    // and opens no file after it.
    bool past = false;
    fortio::Units u;
    try {
        u.open(kReadAhead, datafile, fortio::Status::Old);
    } catch (const fortio::Error&) {
        return walk;
    }
    for (;;) {
        // A value that stops the run leaves the later records readable: the
        // reading goes on to the cases after it.
        CaseWalker walker(u, kReadAhead, IMODE, AtStop::ReadOn);
        WalkEnd end = WalkEnd::Read;
        try {
            end = walker.walkCase([&](const RecordValue& v) {
                if (v.record != Record::StructuralFile && v.record != Record::DipoleFile) return;
                walk.inputs.push_back(trimBlanks(v.text));
                if (v.record == Record::StructuralFile) ++walk.named;
                if (past || walker.stopped()) return;
                if (v.record == Record::StructuralFile) ++walk.cases;
                walk.runInputs = walk.inputs.size();
            });
        } catch (const fortio::Error&) {
            // A record that does not read stops the run when the case
            // reaches it, with its message, unless a value read before it
            // stops the run first; the names before it are known.
            if (!past) walk.end = walker.stopped() ? DataFileWalk::End::Stop : DataFileWalk::End::Unread;
            break;
        }
        if (end == WalkEnd::ClosingTitle) {
            if (!past) walk.end = DataFileWalk::End::ClosingTitle;
            break;
        }
        if (end == WalkEnd::Stops && !past) {
            past = true;
            walk.end = DataFileWalk::End::Stop;
        }
    }
    u.tryClose(kReadAhead);
    return walk;
}

std::vector<std::string> dataFileInputs(int IMODE, const std::string& datafile) {
    // Only a file can be read twice: a pipe would lose what the read-ahead
    // takes from it.
    struct stat st;
    if (::stat(datafile.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return walkDataFile(IMODE, datafile).inputs;
}

}  // namespace zorfatom
