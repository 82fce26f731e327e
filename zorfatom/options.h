// Settings of a zorfatom run taken from its command line.
//
// The data file holds no settings: a run uses the defaults (atomic
// structures, Rotne-Prager-Yamakawa interaction solved by inversion, public
// and simple working modes, extrapolation degree 1, no volume corrections,
// unit double-sum factors) unless its command line asks for other values.
// The options are read in full before anything is opened.

#ifndef ZORFATOM_OPTIONS_H
#define ZORFATOM_OPTIONS_H

#include <string>
#include <vector>

#include "context.h"

namespace zorfatom {

// The settings a run starts from when its command line is empty.
Settings defaultSettings();

enum class OptionsOutcome {
    Run,       // settings filled, start the run
    Help,      // the usage text was asked for
    Refused,   // a wrong option or value; `message` says which
};

// Reads the command-line arguments (without the program name) into
// `settings`, which starts from defaultSettings().  On Refused, `message`
// holds one line (without its line end) naming the option and the value.
OptionsOutcome parseOptions(const std::vector<std::string>& args, Settings& settings,
                            std::string& message);

// The usage text printed by -h and --help, lines ended by '\n'.
std::string usageText();

}  // namespace zorfatom

#endif
