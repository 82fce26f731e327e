// The result files at the end of a vortan model: the intensity file
// (".int"), the net amplitude file (".alm", through LOALMS), the log
// trailer, the deletions that the keep keyword governs and the batch
// summary line.

#ifndef VORTAN_OUTPUT_FILES_H
#define VORTAN_OUTPUT_FILES_H

#include <string>
#include <string_view>
#include <vector>

#include "context.h"
#include "model_data.h"

namespace vortan {

// The amplitude file: unformatted records, single precision
//   1  n_t, the length of the title from its first to its last non-blank
//   2  the title (n_t characters), LMAX, NPTS
//   3  s_1..s_NPTS
//   4.. one record per (l, m) slot up to (LMAX, LMAX): the NPTS complex
//      amplitudes of that slot
// ACTION "READ" or "WRITE" (compared by prefix without regard to case).
// Reading cuts the title to TITLE.size(), NPTS to 256 and LMAX to 50 (each
// with a warning line) and refuses records shorter than announced.
// Writing refuses NPTS above 256 or LMAX above 50.
//   IERR  0 done; -1 the file cannot be opened or its name is blank;
//        -2 a read or write error (" LOALMS ---E-: Fatal error in Alms
//        file."), also for a file or request beyond the arrays.
// Writing goes through the output GATE (the run's gate, which it shares
// with every other output): the file is made new and named when complete.
void LOALMS(std::string_view ACTION, int UNIT, const std::string& FNAME, std::string& TITLE,
            int& LMAX, int& NPTS, double* S, ALMARRAY& ALM, int& IERR, OutputGate& gate);

// The title line of the intensity file (90 characters).
std::string intensityTitle(std::string_view inputName, double DRO, double RA, double RG,
                           double VTOT);

// The intensity file: the title and NS lines of s, I, I_aa, f^2 I_ee and
// DRO^2 I_bb.  False (and a warning) when it could not be written.
bool writeIntensityFile(Context& ctx, const ModelData& md, const std::string& name);

// The net amplitudes A_at - f A_ex + DRO A_sh into md.ALM_NET.
void netAmplitudes(ModelData& md, int LM, int NS, double DRO);

// The names of every output of a model with base name BASENAME: log, save,
// coefficient, intensity, fit and amplitude files; a restart from a save
// file writes no save and coefficient files.
std::vector<std::string> modelOutputNames(const std::string& BASENAME, bool restart);

// Extensions of the outputs that batch mode deletes when the outputs are
// not kept, in the order of deletion.
std::vector<std::string> deletedExtensions(bool fitted, int option);

// Batch mode without /kp: removes the model's outputs that are not kept
// (deletedExtensions), those that this run created and that are still its
// files; the model's normal end and a model abandoned on the way both
// leave only what is kept.
void removeUnkeptOutputs(Context& ctx, const ModelData& md);

// The summary line of a model: with a fit the theoretical Rg and chi,
// without one the Rg alone.
std::string summaryLine(std::string_view inputName, double RGTHEO, bool fitted, double CHI);

// The end of a model: the intensity and amplitude files, the log trailer
// and, in batch mode, the deletions and the summary line.
void outputFiles(Context& ctx, ModelData& md);

}  // namespace vortan

#endif
