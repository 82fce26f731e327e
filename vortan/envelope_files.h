// After the atoms: the envelope statistics, the hydration-shell amplitudes,
// the envelope coefficient file (".flm") and the save file (".sav"); or,
// when a run restarts from a save file, the model read back from it.  Both
// roads end with the molecular weight, volumes and the average atomic
// radius that the intensity stage uses.

#ifndef VORTAN_ENVELOPE_FILES_H
#define VORTAN_ENVELOPE_FILES_H

#include <string>
#include <string_view>

#include "context.h"
#include "model_data.h"

namespace vortan {

// Envelope statistics of the radii ENVRAD(1..N) along the unit vectors
// DIRVEC, with a shell of width D outside the envelope: envelope and shell
// volumes, surface, radii of gyration, diameter and the equivalent-sphere
// radius into E (the fields that come from the atoms are left alone).
void envelopeStatistics(const double* ENVRAD, const double (*DIRVEC)[3], int N, double D,
                        ENVSTAT& E);

// The coefficient file.  ACTION "READ" or "WRITE" (compared by prefix,
// without regard to case) on channel UNIT with the file FNAME:
//   line 1    (a77)              the title
//   line 2    (3i5,f15.6)        (NPAR - 3)/2, LMAX, NCOEF, SCALE
//   lines 3.. (2i5,2f15.6,2i5)   l, m, Re F, Im F and the two parameter
//                                flags of every coefficient whose KFLAG is 1
// A file that cannot be opened prints "( ' LOASAV: Error  --  cannot open
// file  ', A )"; with ASK the user is asked for a new name (FNAME replaced)
// and the routine starts again, without ASK it returns IERR = -1.  Reading
// refuses (IERR = -2) a file whose orders or counts do not fit the arrays.
// Any other ACTION prints " LOFLMS ---E-: Called with wrong action code."
// and stops the program.  Writing goes through the output GATE (the run's
// gate, which it shares with every other output): the file is made new,
// and a name that the gate refuses (an input, an existing entry, also a
// name typed at the prompt) counts as one that cannot be opened, with the
// gate's message after the LOASAV line.
void LOFLMS(std::string_view ACTION, int UNIT, std::string& FNAME, std::string& TITLE, FLMSET& S,
            bool ASK, int& IERR, OutputGate& gate);

// The save file: four unformatted records
//   1  LM, IORD, N, SMAX, NS, the PDB name (255 characters), the atom count
//   2  electron Rg, mass, envelope Rg, volume, surface, radius, diameter
//   3  shell Rg, shell volume, shape Rg
//   4  SGRID(1..NS), then ALM_AT, ALM_EX, ALM_SH, each NLM x NS complex
//      values, slot fastest, NLM = (LM + 1)(LM + 2)/2
// Writing goes through the run's output gate and returns false (nothing
// left under the name) when the file cannot be opened or written.
// A failure leaves the system's reason in *REASON when it is given.
bool writeSaveFile(Context& ctx, const ModelData& md, const std::string& name,
                   std::string* reason = nullptr);

// Reads a save file written by writeSaveFile: LM, IORD, SMAX and NS into the
// run settings, the PDB name into the current input name, the rest into MD.
// A file that cannot be opened, is short, has other record sizes or values
// beyond the arrays returns false with REASON, leaving the settings alone.
bool readSaveFile(Context& ctx, ModelData& md, const std::string& name, std::string& reason);

// Options 0 and 1, after the atoms: statistics, shell amplitudes (option
// 0), the coefficient file and the save file (option 0).  Option 1 ends the
// run here, after its log trailer.
void envelopeAndFiles(Context& ctx, ModelData& md);

// Option 2: the save file (asked in the dialog), the base name from the PDB
// name stored in it, the log and the reports of the saved values.
void restartFromSave(Context& ctx, ModelData& md);

// Both roads: the work storage cleared, the dry volume, excluded volume and
// average atomic radius into MD, reported on standard output and in the log.
void derivedQuantities(Context& ctx, ModelData& md);

}  // namespace vortan

#endif
