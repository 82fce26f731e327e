// The input files that the data file names for all its cases, read ahead
// once per run, so that no output of a case replaces the input of a later
// one, and where the run will stop.

#include <string>
#include <vector>

#include "case_records.h"
#include "driver.h"
#include "text.h"

namespace zorfatom {

namespace {

// The data file read a second time, beside the run's own reading.
constexpr int kReadAhead = 45;

}  // namespace

DataFileWalk walkDataFile(int IMODE, fortio::Units& u, int unit) {
    DataFileWalk walk;
    // Whether a value that stops the run was read: the run begins no case
    // and opens no file after it.
    bool past = false;
    for (;;) {
        // A value that stops the run leaves the later records readable: the
        // reading goes on to the cases after it.
        CaseWalker walker(u, unit, IMODE, AtStop::ReadOn);
        WalkEnd end = WalkEnd::Read;
        // Whether the run begins this case (its names read, nothing that
        // stops the run before them).
        bool begun = false;
        try {
            end = walker.walkCase([&](const RecordValue& v) {
                if (v.record != Record::StructuralFile && v.record != Record::DipoleFile) return;
                walk.inputs.push_back(trimBlanks(v.text));
                if (v.record == Record::StructuralFile) ++walk.named;
                if (past || walker.stopped()) return;
                if (v.record == Record::StructuralFile) {
                    ++walk.cases;
                    begun = true;
                } else {
                    walk.dipoleCases.push_back(walk.cases);
                }
                walk.runInputs = walk.inputs.size();
            });
        } catch (const fortio::Error&) {
            // A record that does not read stops the run when the case
            // reaches it, with its message, unless a value read before it
            // stops the run first; the names before it are known.
            if (!past) {
                walk.end = walker.stopped() ? DataFileWalk::End::Stop : DataFileWalk::End::Unread;
                if (begun) walk.stopCase = walk.cases;
            }
            break;
        }
        if (end == WalkEnd::ClosingTitle) {
            if (!past) walk.end = DataFileWalk::End::ClosingTitle;
            break;
        }
        if (end == WalkEnd::Stops && !past) {
            past = true;
            walk.end = DataFileWalk::End::Stop;
            if (begun) walk.stopCase = walk.cases;
        }
    }
    return walk;
}

DataFileWalk walkDataFile(int IMODE, const std::string& datafile) {
    fortio::Units u;
    try {
        u.openWhole(kReadAhead, datafile, kDataFileLimit);
    } catch (const fortio::Error&) {
        return {};
    }
    return walkDataFile(IMODE, u, kReadAhead);
}

}  // namespace zorfatom
