// The save files that a model run of several data files writes, told to
// the run that started it.
//
// A run with several data files starts itself once on its models and then
// fits each data file from the save files that this model run wrote.  Which
// files those are cannot be read off the folder: another run in the same
// folder may be writing save files of the same stem at the same time, and
// an earlier save file that could not be deleted stands beside the new
// ones.  So the starting run makes a report file of its own, names it to
// the model run in the environment, and the model run appends the name of
// every save file it completes.  There is no other way to learn them: a
// report that cannot be made, written or read is an error of the run, never
// a reason to look at the folder instead.

#ifndef VORTAN_SAVE_REPORT_H
#define VORTAN_SAVE_REPORT_H

#include <string>
#include <vector>

namespace vortan {

// The environment variable that names the report file to a model run.
constexpr const char* kSaveReportVariable = "VORTAN_SAVE_REPORT";

// The starting run's side: a new, empty report file of its own in a
// temporary folder ($TMPDIR when it can take one, else /tmp, else
// /var/tmp), named in the environment of the programs started while the
// object lives; removed when it ends.
class SaveReport {
public:
    SaveReport() : SaveReport(temporaryFolders()) {}
    // In the first of FOLDERS that can take it.
    explicit SaveReport(const std::vector<std::string>& folders);
    ~SaveReport();
    SaveReport(const SaveReport&) = delete;
    SaveReport& operator=(const SaveReport&) = delete;

    // False when no report file could be made in any of the folders (the
    // reasons are in error()).
    bool ok() const { return !path_.empty(); }
    const std::string& error() const { return error_; }

    // The names reported so far, in their order, in NAMES; false when the
    // report cannot be read (the reason in error()).
    bool names(std::vector<std::string>& names);

    // $TMPDIR when it is set, then /tmp and /var/tmp.
    static std::vector<std::string> temporaryFolders();

private:
    std::string path_;
    std::string error_;
};

// The line that tells that REPORT could not be made, with the folders it
// tried and their reasons, shown escaped: $TMPDIR may hold any byte.
std::string unreportedLine(const SaveReport& report);

// The model run's side: appends NAME as one line to the report file that
// the environment names, when it names one (an existing file only: nothing
// is created).  Returns "" when the name is reported or no report is asked
// for, else the reason why it could not be reported.
std::string reportSaveFile(const std::string& name);

}  // namespace vortan

#endif
