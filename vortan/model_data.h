// The work record of one vortan model: the tables, grids, envelope,
// amplitude arrays and intensity curves that the stages of a model pass on
// to each other, from the set-up to the output files.
//
// One record serves every model of a run; its tables and amplitude arrays
// (about 34 MB) live in separately allocated zeroed storage.  Each stage writes the parts it owns and reads what
// the stages before it left; nothing is carried from one model to the next
// except what the run context says (the limits of LM, IORD and NS, DRO)
// and the explicit-hydrogen request of the dialog.

#ifndef VORTAN_MODEL_DATA_H
#define VORTAN_MODEL_DATA_H

#include <complex>
#include <functional>
#include <string>

#include "vortan/angular_tables.h"
#include "vortan/harmonics.h"

namespace vortan {

struct Context;

// Envelope statistics of one model (lengths in angstrom).
struct ENVSTAT {
    double RGEL = 0;      // electron radius of gyration
    double RMSR = 0;      // shape radius of gyration (RMS radius of the atoms)
    double RMAX = 0;      // envelope radius: the largest envelope radius
    double MASS = 0;      // molecular mass, daltons
    int NATOM = 0;        // atom count
    double ENVRG = 0;     // envelope radius of gyration
    double ENVVOL = 0;    // envelope volume
    double ENVSURF = 0;   // envelope surface
    double DIAM = 0;      // envelope diameter
    double SHELLRG = 0;   // shell radius of gyration
    double SHELLVOL = 0;  // shell volume
    double REQ = 0;       // equivalent-sphere radius, scale of the coefficients
};

// Envelope coefficients as the coefficient file holds them.
struct FLMSET {
    int NPAR = 85;                       // parameter count of the file header
    int LMAX = 0;
    int NCOEF = 0;
    int KFLAG[NSLOTS];
    double SCALE = 1;
    std::complex<double> F[NSLOTS];
    int PFLAG[2 * NSLOTS];
};

// The intensity curves on the s grid and the parameters they were formed
// with.
struct CURVES {
    double I[ALM_NS];     // total intensity
    double IAA[ALM_NS];   // atoms in vacuo
    double IEE[ALM_NS];   // excluded volume
    double IBB[ALM_NS];   // hydration shell
    double IAE[ALM_NS];   // cross terms
    double IAB[ALM_NS];
    double IEB[ALM_NS];
    double F[ALM_NS];     // excluded-volume factor f(s)
};

struct ModelData {
    // The arrays are left uninitialised (each stage writes what it later
    // reads); the tables start zero, as not built.
    ModelData();
    ~ModelData();
    ModelData(const ModelData&) = delete;
    ModelData& operator=(const ModelData&) = delete;

    HARMTABLES& T;                // factorials, direction grid, Legendre and azimuth tables
    double DIRVEC[NDIRMAX][3];    // unit vector of every grid direction
    double SGRID[ALM_NS];         // s values of the computed curve
    double ENVRAD[NDIRMAX];       // envelope radius per direction
    int NDIR = 0;                 // number of grid directions of the model

    ALMARRAY& ALM_AT;             // atoms in vacuo
    ALMARRAY& ALM_EX;             // excluded volume
    ALMARRAY& ALM_SH;             // hydration shell
    ALMARRAY& ALM_NET;            // the particle in solution

    ENVSTAT ENV;
    FLMSET FLM;
    int RESCNT[3] = {0, 0, 0};    // amino-acid residues, nucleotides, dummy residues
    // -1 asks the atom reader for the hydrogens of the file; on return the
    // count of atoms of unknown type.
    int HFLAG = 0;
    bool explicitH = false;       // requested once in the run, kept
    double VDISP = 0;             // displaced volume of the atom reader (not used)

    std::string BASENAME;         // output stem and serial
    std::string saveName;         // save file read under option 2
    bool flmSaved = false;        // the coefficient file was written completely
    bool savSaved = false;        // the save file was written completely
    bool fitFailed = false;       // the fit file could not be written

    // Derived quantities handed to the intensity stage.
    double DRYVOL = 0;
    double VEX = 0;               // excluded volume
    double RAVG = 0;              // average atomic radius (as used last)
    double VOLUME = 0;            // excluded volume in the formulas (after a fit: fitted)
    CURVES C;
    double RGTHEO = 0;            // radius of gyration: atoms - excluded volume + shell
    double RGSLOPE = 0;           // from the slope of the net intensity
    double VTOT = 0;              // total volume of the intensity title
    double CHI = 0;               // after a fit
};

// The stages that other parts of the program supply, replaceable by tests:
//   atoms   reads the model open on the work channel (and closes it),
//           fills ENVRAD, ENV (RGEL, RMSR, RMAX, MASS, NATOM), RESCNT, HFLAG,
//           VDISP and, unless NOAMP, ALM_AT and ALM_EX for the orders
//           0..LM and the NS points of SGRID;
//   shell   fills ALM_SH from ENVRAD and ENV.RMAX;
//   fit     fits the experimental curve ctx.dataFile once the partial
//           intensities (C) are known: it leaves the best DRO in the run
//           settings, RAVG, VOLUME, VTOT (the fitted displaced volume) and
//           CHI in the record, C.F and C.I for the best parameters, writes
//           the fit file and its log lines, the radius lines
//           (reportRadii(ctx, md, true)) and the log's output-files
//           heading; the intensity and amplitude files follow
//           (outputFiles).  Empty while the program has no fit: a model
//           that asks for one is abandoned with a message.
struct ModelStages {
    std::function<void(Context&, ModelData&, int LM, int NS, int NOAMP)> atoms;
    std::function<void(Context&, ModelData&, int LM, int NS)> shell;
    std::function<void(Context&, ModelData&)> fit;
};

// The stages of the process (the program's own by default).
ModelStages& modelStages();

// The work record of the process, created on first use.
ModelData& modelData();

}  // namespace vortan

#endif
