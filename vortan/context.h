// The run context of vortan: the run settings, the flags and the names that
// the driver fixes and every model of a run reads, and the seams through
// which the driver reaches the per-model computation and child processes.
//
// One context lives for one run of the program.  The driver fills it from
// the command line (batch mode) or leaves the dialog defaults, then hands it
// to the per-model computation once per input file; what a model changes in
// it (the limits applied to LM, IORD and NS, the fitted DRO) stays for the
// next model of the list.  Tests build a context, replace the seams by test
// doubles and run the driver without a process of its own.

#ifndef VORTAN_CONTEXT_H
#define VORTAN_CONTEXT_H

#include <functional>
#include <string>
#include <vector>

#include "fortio/fortio.h"
#include "libplon/process.h"
#include "libtresk/channels.h"
#include "model.h"
#include "output_gate.h"

namespace vortan {

// Fixed channels of the program.
enum Channel : int {
    kWork = 3,        // model, save, coefficient, intensity, fit, amplitude files
    kLog = 4,         // the model's log
    kScreen = 6,      // standard output
    kSummary = 77,    // "vortan_summary.txt" (batch mode only)
};

// Capacities of the texts of a run; a longer text is refused, never cut.
constexpr std::size_t kNameCapacity = 255;     // input names
constexpr std::size_t kDataNameCapacity = 40;  // the data file name
constexpr std::size_t kModelCmdCapacity = 1024;
constexpr std::size_t kFitCmdCapacity = 256;

// The run settings, with their defaults.
// The largest s that a computed curve may reach, 1/angstrom: far beyond
// any X-ray measurement (4 pi / 0.1 angstrom is 126), and small enough that
// the radial tables and s^2 stay inside the double range.
constexpr double kLargestSMAX = 1000.0;

struct RunPar {
    double SHELLW = 3.0;   // width of the hydration shell, angstrom (fixed)
    double SMAX = 0.5;     // largest s of the computed curve, 1/angstrom
    // Electron density of the solvent, e/angstrom^3; the default is the
    // single-precision constant 0.334 widened (0.33399999141693115).
    double DNS = static_cast<double>(0.334f);
    int screen = kScreen;
    int log = kLog;
    int work = kWork;
    int LM = 15;           // maximum order of harmonics
    std::string prefixes = "/-";  // characters that start a keyword
    int IORD = 17;         // order of the Fibonacci grid
    double DRO = 0.03;     // contrast of the hydration shell (best value after a fit)
    std::string delimiters = " =";      // for the command-line splitter
    std::string bounds = "''\"\"";      // boundary pairs for the splitter
};

struct Context;

// The computation of one model: set-up, amplitudes, intensities, fit and
// output files.  INPUTFILE is the model or save file of the batch list;
// it is empty in the dialog, which asks for the file itself.
using ModelStep = std::function<void(Context&, const std::string& inputFile)>;

// Starts a program with an argument vector and waits for it to end.
using ProgramStarter = std::function<plon::Status(const std::vector<std::string>& args)>;

// Thrown by the per-model computation to abandon the current model of a
// batch list after writing its message (to the summary file and standard
// output): the driver goes on with the next name of the list and the run
// ends with exit status 1.  A stop of the whole run is a Stop instead.
struct ModelFailed {};

struct Context {
    RunPar RUNPAR;

    // 0 amplitudes and envelope, 1 envelope and coefficients only,
    // 2 restart from a save file.
    int OPTION = 0;
    // Points of the computed curve: 51 at the start of batch mode, asked in
    // the dialog.
    int NS = 0;

    // Flags, 'Y' or 'N'.
    char FITDATA = 'N';   // an experimental curve is to be fitted
    char KEEPOUT = 'N';   // keep the outputs that batch mode otherwise deletes
    char CSUB = 'N';      // constant subtraction in the fit
    char plotFit = 'N';   // the fit's dialog answers: plot the fit,
    char anotherSet = 'N';  // another set of parameters,
    char newLimits = 'N';   // minimise again with new limits

    int UNITS = 0;        // angular-unit code given by "/un"
    int unitsGiven = 0;   // 1 when "/un" was given

    std::string dataFile;   // data file name (at most 40 characters)
    std::string inputName;  // the current input name (at most 255 characters)
    std::string inputCopy;  // its copy
    std::string dateStamp = std::string(24, ' ');  // date stamp of the run

    bool batch = false;        // batch mode (else the dialog)
    std::string commandLine;   // the joined command line (batch mode)
    // The banner precedes the first option menu of the process; the
    // per-model set-up prints it once and sets this.
    bool bannerShown = false;

    // The channel table of the process: the summary file (kSummary) and
    // the model files are opened on it.
    fortio::Units& units = CHANNELS();
    // Every output file of the run is made, completed and removed here.
    OutputGate outputs{units};

    // Seams: the per-model computation, the starter of child processes and
    // the program's own executable for the runs of multi-data mode.  The
    // child runs end with this one: a SIGTERM, SIGINT or SIGHUP that reaches
    // it is passed on to the running child.
    ModelStep computeModel = runModel;
    ProgramStarter startProgram = [](const std::vector<std::string>& args) {
        return plon::run_program(args, plon::Signals::EndWithCaller);
    };
    std::string selfPath = "/proc/self/exe";

    // The signal that ended the run while a child ran; the process then
    // ends by it (0: none).
    int endSignal = 0;
};

}  // namespace vortan

#endif
