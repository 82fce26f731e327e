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
// every save file it completes.

#ifndef VORTAN_SAVE_REPORT_H
#define VORTAN_SAVE_REPORT_H

#include <string>
#include <vector>

namespace vortan {

// The environment variable that names the report file to a model run.
constexpr const char* kSaveReportVariable = "VORTAN_SAVE_REPORT";

// The starting run's side: a new, empty report file of its own in the
// temporary folder ($TMPDIR, else /tmp), named in the environment of the
// programs started while the object lives; removed when it ends.
class SaveReport {
public:
    SaveReport();
    ~SaveReport();
    SaveReport(const SaveReport&) = delete;
    SaveReport& operator=(const SaveReport&) = delete;

    // False when the report file could not be made (the reason is in
    // error()); the run then knows nothing of what its model run wrote.
    bool ok() const { return !path_.empty(); }
    const std::string& error() const { return error_; }

    // The names reported so far, in their order.
    std::vector<std::string> names() const;

private:
    std::string path_;
    std::string error_;
};

// The model run's side: appends NAME as one line to the report file that
// the environment names, when it names one (an existing file only: nothing
// is created).
void reportSaveFile(const std::string& name);

}  // namespace vortan

#endif
