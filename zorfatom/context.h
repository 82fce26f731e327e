// The run context of zorfatom: the settings, the case and bead-model records,
// the calculation records and the channel table of one run.
//
// Every record keeps the field order and the names of the program's global
// records; a routine receives the context by reference and reads or writes
// the records it owns.  Tests build a context, fill what a routine reads and
// run that routine alone.

#ifndef ZORFATOM_CONTEXT_H
#define ZORFATOM_CONTEXT_H

#include <array>
#include <string>
#include <vector>

#include "fortio/fortio.h"
#include "limits.h"
#include "subunit_records.h"
#include "supermatrix.h"
#include "nmr_records.h"

namespace zorfatom {

// Fixed channels.
enum Channel : int {
    kBeadFile = 1,
    kLog = 2,
    kPdbFile = 3,
    kDataFile = 4,
    kScreen = 6,
    kResults = 9,
    kSummary = 10,
    kPdbLog = 12,
    kVemtak = 16,
};

// A stop of the run: thrown where the run ends, caught once in main.  The
// message (if any) has been written where it belongs before the throw.
// status 0: normal end at the closing title; 1: an error stop.
struct Stop {
    int status;
};

// ------------------------------------------------------------- settings

struct Modezorfa {
    int IMODE = 21;   // 11 beads, 21 atoms, 25 NMR, 31 map, 34 voxels, 41 subunits
    int IND = 1;      // 0 Oseen, 1 RPY, 9 none, 2/3 double sum, 4 iterative
};

struct Ivolcorr {
    int IVOLG = 0;
    int IVOLR = 0;
    int IVOLV = 0;
    int IP = 0;       // trace printing
};

struct Dobsumfacs {
    float FACTORT = 1.0f;
    float FACTORR = 1.0f;
    float FACTORV = 1.0f;
};

// Settings of the iterative method: Gauss-Seidel sweeps per block, maximum
// number of blocks, and the relative tolerance on Dt, the mean Dr and the
// five relaxation times between two blocks.
struct Iter {
    int sweeps = 5;
    int maxblocks = 200;
    float tolerance = 1.0E-4f;
};

struct Settings {
    Modezorfa modezorfa;
    int modepub = 0;     // 0 public, 1 internal
    int modeadvan = 0;   // 0 simple, 1 advanced
    int modeorder = 1;   // degree of the extrapolation polynomials
    Ivolcorr ivolcorr;
    Dobsumfacs dobsumfacs;
    Iter iter;
};

// ------------------------------------------------------ case records

// Case files.  Names built from the job name keep their whole extension
// (they are not cut to 30 characters), so that no output of a case
// overwrites another; the 30-character fields of the layouts cut them on
// display only.
struct Genfiles {
    int LEN = 0;
    std::string datafile;
    std::string resfile;
    std::string jobname;    // 30 characters, as read
    std::string strfile;    // 30 characters, as read
    std::string vmtfile;
    std::string title;      // 20 characters
    // The input files that the data file names for all its cases
    // (structural files, user dipole files), read ahead once per run.
    std::vector<std::string> inputs;
    // From the same reading: the case (from 1) that the run begins and
    // then stops in (0: none), and the cases that read a user dipole file.
    int stopCase = 0;
    std::vector<int> dipoleCases;
    // The case under way, from 1.
    int caseNumber = 0;
};

struct Physdata1 {
    float T = 0.0f;     // K
    float eta = 0.0f;   // poise
};

struct Physdata2 {
    float M = 0.0f;     // Da
    float vbar = 0.0f;  // cm3/g
    float rho = 0.0f;   // g/cm3
};

// Notes on defaulted inputs: [0] M from the sequence, [1] v-bar from the
// sequence, [2] density defaulted, [3] temperature defaulted, [4] viscosity
// defaulted.
struct Logicals {
    std::array<int, 5> flag{};
};

// The bead model of the next hydrodynamic calculation.
struct Coords {
    Coords() : xyz(3 * static_cast<std::size_t>(kCoordsLength), 0.0f), r(kCoordsLength, 0.0f) {}
    int N = 0;
    int NMAX = kNmaxDirect;
    float L = 0.0f;   // length unit of coordinates and radii, cm
    // Coordinate table X(kCoordsLength, 3): x, then y, then z.
    std::vector<float> xyz;
    std::vector<float> r;
    float* X() { return xyz.data(); }
    float& x(int i) { return xyz[i - 1]; }
    float& y(int i) { return xyz[kCoordsLength + i - 1]; }
    float& z(int i) { return xyz[2 * static_cast<std::size_t>(kCoordsLength) + i - 1]; }
};

// Constants of one calculation.
struct Data {
    float T = 0.0f;
    float eta = 0.0f;
    float L = 0.0f;
    float M = 0.0f;
    float buoyancy = 0.0f;   // 1 - vbar * rho
};

// Results of a case.
struct Store {
    float Dt = 0.0f;          // cm2/s
    float Dr = 0.0f;          // 1/s, mean rotational coefficient
    float Rg = 0.0f;          // cm
    float V = 0.0f;           // cm3
    std::array<float, 5> tau{};   // s
    float s = 0.0f;           // svedberg
    float eta_intr = 0.0f;    // cm3/g
};

// ------------------------------------------ results of a calculation

// Reduced results of the direct method, indexed from 0 (position p of the
// record is element p-1).
struct Travis {
    // 0 Dt, 1 friction 1/Dt, 2-4 centre of diffusion, 5 [eta],
    // 6 Scheraga-Mandelkern parameter, 7-9 viscosity centre
    std::array<float, 10> v{};
};
struct Tens {
    // 0-8 Dtt, 9-17 Drr, 18-26 Drt, each 3x3 column by column
    std::array<float, 27> v{};
};
struct Rot {
    // 0-2 eigenvalues ascending, 3 mean D, 4 anisotropy, 5-9 rates, 10-14 times
    std::array<float, 15> v{};
};
struct Other {
    // 0-2 volume-weighted centre, 3 radius of gyration, 4 volume
    std::array<float, 5> v{};
};

// Physical (CGS) properties of the last calculation, positions 1-14 at
// indices 0-13: Rg, V, Dt, s, D1-D3, tau1-tau5, [eta], Scheraga-Mandelkern.
struct Properties {
    std::array<float, 14> v{};
};

// Non-hydrodynamic results read by the summary and VEMTAK writers.
struct Scatter {
    Scatter() : P(500, 0.0), H(500, 0.0f), PR(1000, 0.0f) {}
    std::vector<double> P;
    int NQ = 0;
    int NDIST = 0;
    std::vector<float> H;
    float DMAX = 0.0f;
    std::vector<float> PR;
    float dlong = 0.0f;      // longest distance, model units
    float dlong_cm = 0.0f;   // longest distance, cm
};

struct Covolume {
    int NTRIALS = 0;
    int seed = 0;
    float cov = 0.0f;
    float cov_err = 0.0f;
    float cov_cm3 = 0.0f;
    float cov_err_cm3 = 0.0f;
};

// Volume, radii of gyration and longest distance of a filling model.
struct Dimensions {
    float volume = 0.0f;      // cm3
    float Rg = 0.0f;          // cm, sphere centres
    float Rg_self = 0.0f;     // cm, with the sphere self term
    float dlong_cm = 0.0f;    // cm
};

// The value that the summary line and the file for VEMTAK show for a
// longest distance or a covolume that the case did not compute.
constexpr float kNotComputed = -1.0f;

// State of the uniform random generator for the whole run: the lagged
// subtract-with-borrow words with their two lag indices, the pool of numbers
// handed out, its position, the seeded flag and the borrow.
struct Raset1 {
    std::array<float, 24> U{};
    int I = 24;
    int J = 12;
};
constexpr int kRandomPool = 10500;
struct RandomState {
    Raset1 raset1;
    std::vector<float> pool = std::vector<float>(kRandomPool, 0.0f);
    int position = kRandomPool;
    int seeded = 0;
    float carry = 0.0f;
};

// Values that the non-hydrodynamic step keeps from one case to the next.
struct NonhydState {
    float HMAX = 0.0f;        // cm-1
    float DMAX = 0.0f;        // model units
};

// ------------------------------------------------ primary and shell models

// Capacities of the model-building records.
constexpr int kPrimaryCapacity = 1000000;   // spheres of the primary model
constexpr int kFillingCapacity = 300000;    // minibeads of a filling model
constexpr int kMaxSigmas = 50;              // minibead radii of a case
constexpr int kMaxProperties = 200;         // properties per shell model
constexpr int kMaxCoefficients = 11;        // polynomial fits: degree 10 at most
constexpr int kResidueCapacity = 10000;     // residues of the sequence records

// The primary model: one sphere per selected atom, in A, moved into the
// positive octant.  The sphere radius and the shift are ctx.aer and
// ctx.origin_shift (read by the result writers).
struct Primary {
    int channel = kPdbFile;   // structure channel
    int logchannel = kPdbLog; // PDB-reading log
    int NPRIM = 0;
    std::vector<float> XP, YP, ZP, RP;   // NPRIM entries each
    std::array<float, 3> box{};          // extents after the shift
    bool calpha = false;                 // one sphere per C-alpha atom
    // Calls of the two atom readers in this run (names of the reading logs).
    int pdbead_calls = 0;
    int pdbeadca_calls = 0;
};

// The filling model of the latest minibead radius.
struct Filling {
    int NFILL = 0;
    std::vector<float> XF, YF, ZF, RF;   // sized to the capacity on first use
};

// Volume (A^3), gyration tensor (column by column) and radius of gyration
// (A) of the filling model.
struct Rescalfil {
    float VOLFILL = 0.0f;
    std::array<float, 9> T{};
    float Rg = 0.0f;
};

// Minibead radii, the property table of the shell models and the fitted
// polynomial coefficients.
struct Extrap {
    Extrap()
        : PROP(static_cast<std::size_t>(kMaxProperties) * kMaxSigmas, 0.0f),
          PNAME(kMaxProperties),
          COEF(static_cast<std::size_t>(kMaxProperties) * kMaxCoefficients * kMaxCoefficients, 0.0f) {}
    int NSIGMA = 0;
    float SIGMAMIN = 0.0f;
    float SIGMAMAX = 0.0f;
    std::array<float, kMaxSigmas> SIGMA{};   // SIGMA(1) largest ... SIGMA(NSIGMA) smallest
    int NPROP = 0;
    std::vector<float> PROP;                 // PROP(p, m)
    std::vector<std::string> PNAME;          // 30 characters each
    int NORDER = 1;
    std::vector<float> COEF;                 // COEF(p, d, c)
    // 1-based accessors.
    float& prop(int p, int m) {
        return PROP[static_cast<std::size_t>(p - 1) + static_cast<std::size_t>(kMaxProperties) * (m - 1)];
    }
    float& coef(int p, int d, int c) {
        return COEF[static_cast<std::size_t>(p - 1) +
                    static_cast<std::size_t>(kMaxProperties) *
                        (static_cast<std::size_t>(d - 1) + static_cast<std::size_t>(kMaxCoefficients) * (c - 1))];
    }
};

// The shell models of a case, largest minibead radius first.
struct ShellModel {
    int N = 0;
    float Rg = 0.0f;    // radius of gyration of the body it stands for, A
    float vol = 0.0f;   // volume of that body, A^3
    std::vector<float> x, y, z, r;
};
struct Shellcoords {
    std::array<ShellModel, kMaxSigmas> shell;
};

// ------------------------------------ double-sum and iterative treatments

// Rows of the force table of the iterative method: three per bead of the
// coordinate arrays.
constexpr int kForceRows = 3 * kCoordsLength;

// Force estimates of the iterative method: for each of the six unit rigid
// motions (translations along x, y, z, then rotations about x, y, z through
// the coordinate origin) the force on every bead coordinate, row
// 3(i-1)+k for coordinate k of bead i, column by column (leading dimension
// kForceRows).  `flag` 1: the table holds usable estimates.
struct For {
    int flag = 0;
    std::vector<float> FORCES;   // kForceRows x 6, allocated on first use
    // Working sums of the Gauss-Seidel sweeps that the next block of the
    // same calculation continues from (valid while the table holds the
    // vectors they belong to).
    std::vector<float> sums;
    bool sumsValid = false;
    float* column(int motion) {   // motion 1..6
        if (FORCES.empty()) FORCES.assign(static_cast<std::size_t>(kForceRows) * 6, 0.0f);
        return FORCES.data() + static_cast<std::size_t>(kForceRows) * (motion - 1);
    }
};

// What the accelerated shell paths carry from one shell model to the next:
// the correction factors that the first shell's exact calculation gives
// the double sums, and the previous shell's beads and forces for the
// iterative method's estimates.
struct ShellCarry {
    float CORRDT = 1.0f;
    float CORRDR = 1.0f;
    float CORRVI = 1.0f;
    int prevN = 0;
    float prevRadius = 0.0f;          // radius of bead 1 of the previous shell
    std::vector<float> prevXYZ;       // x, y, z of each bead, bead by bead
    std::vector<float> prevForces;    // 3*prevN rows by 6 motions, column by column
    std::vector<int> nearest;         // per new bead, its closest previous bead
};

// ----------------------------------------------------------- context

struct Context {
    fortio::Units units;
    Settings settings;

    Genfiles genfiles;
    Physdata1 physdata1;
    Physdata2 physdata2;
    Logicals logicals;
    Coords coords;

    Data data;
    Store store;
    Supermatrix supermatrix;

    Travis travis;
    Tens tens;
    Rot rot;
    Other other;
    Properties properties;
    // NMR-relaxation mode.
    Rotatanis rotatanis;
    Dipoledata dipoledata;
    Nmrrelax nmrrelax;

    Scatter scatter;
    Covolume covolume;
    Dimensions dimensions;
    RandomState random;
    NonhydState nonhyd;

    Primary primary;
    Filling filling;
    Rescalfil rescalfil;
    Extrap extrap;
    Shellcoords shellcoords;
    Zorfaell zorfaell;
    Internal internal;

    // Radius of the atom spheres (A) and the translation applied to the
    // primary model's atoms, set by the primary-model step; zero in the
    // bead-model mode.
    float aer = 0.0f;
    std::array<float, 3> origin_shift{};

    // The reduced rotational diffusion tensor and length unit of the last
    // calculation, kept apart from `tens` (which the 6x6 writer converts in
    // place) for the file for VEMTAK.
    std::array<float, 9> drr_last{};
    float L_last = 0.0f;

    For forces;
    ShellCarry carry;
    // Iterative calculations of the current case that reached their block
    // limit without converging: their results are marked as not converged.
    int unconverged = 0;

    // Failure of the case's hydrodynamic calculation: no results are written
    // for it.  `failure` says why.
    bool case_failed = false;
    std::string failure;
    // Cases of the run that ended without results; the program's exit
    // status tells a script that there were some.
    int failed_cases = 0;
};

}  // namespace zorfatom

#endif
