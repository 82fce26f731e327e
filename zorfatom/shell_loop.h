// The hydrodynamic calculation of every shell model of a case.

#ifndef ZORFATOM_SHELL_LOOP_H
#define ZORFATOM_SHELL_LOOP_H

#include "context.h"

namespace zorfatom {

// Names of the properties recorded per shell model (30 characters each).
constexpr int kShellProperties = 11;       // modes of a body: 21, 31, 34, 41
constexpr int kShellPropertiesNmr = 7;     // NMR mode 25
extern const char* const kPropertyNames[kShellProperties];

// How one shell model is calculated, chosen by the interaction type and
// the double-sum factors.
enum class ShellPath { Plain, DoubleSumFactors, DoubleSumCorrected, Iterative };
ShellPath shellPath(const Settings& s);

// The block that opens a shell's calculation with interaction type IND,
// in the log (also on the screen in the internal working mode).
void printCalculationBlock(Context& ctx, int N, int IND);

// The line of a shell's results in physical units, from `properties`: Dt,
// Dr, the five relaxation times, [eta] and s, in the log (also on the
// screen when `screen`).
void printShellResults(Context& ctx, bool screen);

// Records the properties of `properties` (the latest calculation) as
// shell m of the property table, with the shell set's Rg and volume.
void storeShellProperties(Context& ctx, int m);

}  // namespace zorfatom

#endif
