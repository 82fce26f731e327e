// The set-up of one vortan model: the banner, the option menu, the model
// file, the output base name and its serial, the log and its header, the
// harmonic order, the grid order, the s grid and the call of the atom and
// amplitude stage.  The questions are asked in the dialog only; batch mode
// takes the run settings as the driver left them.

#ifndef VORTAN_MODEL_SETUP_H
#define VORTAN_MODEL_SETUP_H

#include <string>
#include <string_view>

#include "context.h"
#include "model_data.h"

namespace vortan {

// Separator line of the screen sections.
inline constexpr const char* kDashes = " ------------------------------------------------ ";

// The banner, once per process.
void printBanner(Context& ctx);

// The option menu (shown before every model) and, in the dialog, the
// question for the option until it is 0, 1 or 2.
void chooseOption(Context& ctx);

// Abandons the current model after MESSAGE (to the summary file in batch
// mode and to standard output): batch mode goes on with the next name of
// the list, the dialog stops (status 1).
[[noreturn]] void failModel(Context& ctx, std::string_view message);

// Two-character text of a serial number 0..99 ("00" .. "99").
std::string serialText(int serial);

// The first of the output names of BASENAME (log, save, coefficient,
// intensity, fit and amplitude files) that exists; "" when none does.
std::string existingOutput(const std::string& BASENAME);

// The serial of the next model with output stem STEM: one above the highest
// serial from 99 down for which any output name STEM<nn>.<ext> exists (not
// the log alone, so that no earlier result is replaced), 0 when none
// exists; -1 when the serial 99 is taken (no free serial is left).
int nextSerial(const std::string& stem);

// The output stem of the model MODELNAME (outputStem): the model file's
// name under options 0 and 1, the model name stored in the save file under
// option 2.  A name that gives no stem abandons the model.
std::string modelStem(Context& ctx, std::string_view modelName);

// BASENAME = STEM and its serial, which the model claims by creating its
// log (left open on the log channel): the first serial from nextSerial on
// at which no output name is taken and the log can be created new.  A
// stem whose serials up to 99 are all taken abandons the model.
void makeBaseName(Context& ctx, ModelData& md, const std::string& stem);

// The table of output names on standard output: all six files for a model
// file, the log and the three result files for a restart.
void announceOutputs(Context& ctx, const ModelData& md, bool restart);

// Refuses (abandoning the model) an output file NAME that is one of the
// model's input files: the model or save file, or the data file.  These
// inputs are the ones that the output gate protects from then on.
void refuseInputAsOutput(Context& ctx, const ModelData& md, const std::string& name);

// Checks every output name of BASENAME against the inputs, then opens the
// log BASENAME.log on the log channel (claimed by makeBaseName, or created
// new here); a log that cannot be opened stops the program.
void openLog(Context& ctx, const ModelData& md);

// The first log line: the program and its release.
std::string versionLine();

// Options 0 and 1: from the model file to the atom and amplitude stage.
// The model file is the current input name in batch mode, asked in the
// dialog.
void setUpFromModel(Context& ctx, ModelData& md);

// The direction vectors of the grid (unit vectors) into md.DIRVEC.
void makeDirections(ModelData& md);

// The s grid: NS points from 0 to SMAX.
void makeSGrid(double SMAX, int NS, double* SGRID);

}  // namespace vortan

#endif
