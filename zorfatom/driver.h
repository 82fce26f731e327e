// Start routine, settings and case driver of zorfatom.

#ifndef ZORFATOM_DRIVER_H
#define ZORFATOM_DRIVER_H

#include <cstddef>
#include <string>
#include <vector>

#include "context.h"

namespace zorfatom {

// Release code of the banner (three characters).
extern const char* const kRelease;

// Start routine: stores the settings of the run and runs the driver.  A run
// without options passes defaultSettings() (options.h): atomic-structure
// mode, Rotne-Prager-Yamakawa interaction solved by inversion, public and
// simple working modes, extrapolation degree 1, no volume corrections, unit
// double-sum factors.  Ends by throwing Stop.
[[noreturn]] void tulanm(Context& ctx, const Settings& settings);

// The driver: opens the data file of the mode and runs its cases until a
// title beginning with "*" (Stop{0}) or an error stop (Stop{1}).
[[noreturn]] void tulan(Context& ctx);

// The name of the data file of the input mode IMODE, or nullptr for an
// unknown mode.
const char* dataFileName(int IMODE);
// Once per run: the data file of the mode on channel 4 and "summary.txt".
void datafilename(Context& ctx);
// Per case: records 1 to 3, the case's names and files.
void initfiles(Context& ctx);
// Per case: banner and data summary at the head of the results file.
void header(Context& ctx);
// Temperature and viscosity (records 8, 9) with their defaults.
void physdata_1(Context& ctx);
// Molecular weight, specific volume and density (records 10 to 12).
void physdata_2(Context& ctx);
// Closes the case's files.
void closefiles(Context& ctx, int option);

// Opens an output of the case or the run (created or rewritten) on `unit`.
// An output name that leads to one of the run's inputs (the data file, the
// structural file or user dipole file of any case) by its name or through a
// link is refused before anything is written: the message names both files,
// on the screen and in the log, and the run stops (Stop{1}).
void openOutput(Context& ctx, int unit, const std::string& name,
                fortio::Form form = fortio::Form::Formatted);

// The run's input (the data file, the structural file or the user dipole
// file of the NMR mode of the current case or of any case of the data file)
// that the output name leads to, or "" when it leads to none.
std::string inputBehindOutput(const Context& ctx, const std::string& name);

// The most of a data file that is not a regular file (a named pipe, a
// device): such a file is read whole before the first case.
constexpr std::size_t kDataFileLimit = std::size_t{4} << 20;

// The walk of a whole data file in the mode IMODE, case after case, up to
// the closing title or to the first record that does not read: the
// structural and dipole files in case order, read on past records whose
// values stop the run (so that no output written before the stop replaces
// a later case's file), and the number of cases whose names (title, job
// name, structural file) were read.  `cases`, `runInputs` and `end` tell
// where the run itself ends: the cases it begins, the files of those cases
// and how it ends (at its first stopping value, if any); `stopCase` the
// case (from 1) that the run begins and then stops in (0: none), and
// `dipoleCases` the cases of the run that read a user dipole file.
struct DataFileWalk {
    enum class End { ClosingTitle, Stop, Unread };
    std::vector<std::string> inputs;
    int named = 0;
    int cases = 0;
    std::size_t runInputs = 0;
    End end = End::Unread;
    int stopCase = 0;
    std::vector<int> dipoleCases;
};
// The walk of the records of UNIT from where it stands; the caller rewinds
// it to read the cases.
DataFileWalk walkDataFile(int IMODE, fortio::Units& u, int unit);
// The walk of the file DATAFILE (nothing when it cannot be opened).
DataFileWalk walkDataFile(int IMODE, const std::string& datafile);

// The outputs that the current case may create in its mode and working
// modes (results file, log, summary, file for VEMTAK, extrapolation report,
// shell set, PDB-reading logs, iteration table, relaxation table, bond
// file, pseudo-PDB), with the channels they are opened on, known once
// records 1 to 3 are read.  Pictures, which are passed over rather than
// refused when they lead to an input, are not among them.
struct CaseOutput {
    int unit;
    std::string name;
};
std::vector<CaseOutput> caseOutputs(const Context& ctx);

// Reports a failed hydrodynamic calculation on the screen, in the log and
// in the results file.
void reportFailedCase(Context& ctx);

// Fails the case after some of its results were written: WHAT names the
// result that is not a finite number, on the screen, in the log and in the
// results file.  The case writes no summary line, no file for VEMTAK and
// no relaxation table, and counts among the cases without results.
void reportFailedResults(Context& ctx, const std::string& what);

// The name line of the banner of a mode (without the 5 leading blanks).
std::string bannerName(int IMODE, int IND);

}  // namespace zorfatom

#endif
