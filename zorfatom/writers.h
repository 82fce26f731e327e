// Result writers of a case: the final properties, the generalized 6x6
// diffusion matrix, the line of "summary.txt" and the file for VEMTAK.

#ifndef ZORFATOM_WRITERS_H
#define ZORFATOM_WRITERS_H

#include <string>

#include "context.h"

namespace zorfatom {

// The Stokes radius (cm) and the harmonic mean of the five relaxation times
// (s) that `writehyd` prints.
float stokesRadius(const Context& ctx);
float harmonicMeanTime(const Store& st);

// The first value that `writehyd` would print for the case and that is not
// a finite number, by its name; "" when every one is.
std::string nonFiniteHydrodynamicResult(const Context& ctx);
// The same for the results of the steps after `writehyd` that the summary
// line and the file for VEMTAK carry (longest distance, covolume, filling
// model sizes, P(h), p(r)), or in the NMR mode that the relaxation uses
// (anisotropy and principal frame of rotational diffusion).
std::string nonFiniteOtherResult(const Context& ctx);

// Final properties of the case, with units and notes on defaulted inputs,
// to the log and the results file.
void writehyd(Context& ctx);

// Reads the 6x6 option (one free-format integer of the data file; taken as
// 1 in the NMR mode) and, when it is 1, prints the centre of diffusion and
// the 6x6 diffusion matrix in CGS units rescaled to the case results;
// converts `travis` positions 3-5 and `tens` in place.
void generdif66(Context& ctx);

// The case's line of "summary.txt" and the file for VEMTAK (24 unformatted
// records), echoed in the log.
void writeother(Context& ctx);

}  // namespace zorfatom

#endif
