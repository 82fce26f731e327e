// Steps of the case loop that belong to the model builders, the shell
// calculation, the non-hydrodynamic properties, the NMR analysis and the
// pictures.  The driver calls them at their place in every case.

#ifndef ZORFATOM_CASE_STEPS_H
#define ZORFATOM_CASE_STEPS_H

#include "case_records.h"
#include "context.h"

namespace zorfatom {

// Structure of the mode.
void structure_pro(Context& ctx);   // atoms of a PDB file (modes 21, 25)
void structure_sub(Context& ctx);   // ellipsoid and cylinder subunits (41)
void structure_mic(Context& ctx);   // electron-microscopy density map (31)
void structure_pix(Context& ctx);   // voxel image (34)

// Shell models and their calculation (every mode but 11).
void shelldata(Context& ctx);
void estimate_mwvbar(Context& ctx);
void shellcalcul(Context& ctx);
void shellextrap(Context& ctx);

// Subunit mode: the shell laid on the subunits for one minibead radius, with
// the model's extra beads appended, into `coords`; Rg and V of the subunit
// model (A, A^3).
void subunitShell(Context& ctx, float sigma, float& Rg, float& V);

// The double-sum paths (iterative = false) and the iterative path of the
// shell loop for shell m: leaves the shell's properties in `properties`.
// Returns false when the calculation failed.
bool shellAcceleratedPath(Context& ctx, bool iterative, int m);

// Non-hydrodynamic properties (every mode but 25): longest distance,
// scattering form factor, distance distribution and covolume of the mode's
// model (nonhydro_step.cpp).
void nonhydrod(Context& ctx);

// Subunit mode: the filling of the subunit model with at most `capacity`
// beads, and its scattering form factor and distance distribution up to
// HMAX (cm-1) and DMAX (model units).
void fillinsub(Context& ctx, int capacity);
void fillincal(Context& ctx, float HMAX, float DMAX);

// NMR relaxation (mode 25).
void rotani(Context& ctx);
void dipolesnmr(Context& ctx);
void nmrcalcul(Context& ctx);

// Pictures of the model (pictures.h).
void graphbeads_1(Context& ctx);
void graphbeads_2(Context& ctx);

// The three requests of the non-hydrodynamic properties, one data-file
// record each: NQ (I7) and, when NQ > 0, HMAX (G10.3); NDIST (I7) and, when
// NDIST > 0, DMAX (G10.3); NTRIALS (I7).  HMAX and DMAX are left as they
// are when not read.  NQ above 500 or NDIST above 1000 stops the run with a
// message as soon as it is read.
struct NonHydroRequests {
    int NQ = 0;
    float HMAX = 0.0f;
    int NDIST = 0;
    float DMAX = 0.0f;
    int NTRIALS = 0;
};
void readNonHydroRequests(Context& ctx, NonHydroRequests& req);
// Stops the run with its message at a request record whose value the
// tables cannot take (NQ, HMAX, NDIST); does nothing at any other record.
void checkNonHydroRequest(Context& ctx, const RecordValue& v);

// The NMR mode's checks of its records as they are read: an unknown dipole
// set, more fields than the tables take.  Each stops the run with its
// message; any other record passes.
void checkNmrRecord(Context& ctx, const RecordValue& v);

// Reads, without acting on them, the data-file records that the steps after
// the hydrodynamic calculation would read, so that the next case starts at
// its title: the non-hydrodynamic requests and the 6x6 option, or in the
// NMR mode the dipole and relaxation records.  A record that would stop the
// run in a case with results stops it here too, with the same message.
void skipCaseRequests(Context& ctx);

}  // namespace zorfatom

#endif
