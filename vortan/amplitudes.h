// The envelope of a model and its multipole scattering amplitudes.
//
// ATFALMX reads the atoms of a PDB model (atomic_model.h) and forms, on the
// direction grid and the s grid:
// - the angular envelope: along every grid direction the outermost atom
//   surface, F(omega_i) = R/2 + (projection of the atom's centre), about
//   the geometric centre;
// - the amplitudes of the atoms in vacuo,
//   A_at(l, m, s) = sqrt(2/pi) i^l sum_atoms f(s) j_l(s r) Y*_lm(theta, phi),
// - and of the solvent volume the atoms displace,
//   A_ex(l, m, s) = sqrt(2/pi) i^l sum_atoms V_g j_l(s r) Y*_lm(theta, phi),
// so that the intensity of a set is 2 pi^2 sum_l [|A_l0|^2 + 2 sum_m |A_lm|^2]
// (ALMSELF).  j_l comes from a radial table of straight-line pieces, P_l^m
// from the Legendre table by linear interpolation, the azimuth factors from
// the nearest tabulated angle (angular_tables.h).  Terms whose argument
// s r lies at or below 0.75 l - 2.7, where j_l is negligible, are skipped.
//
// Every amplitude is summed over the atoms in file order.

#ifndef VORTAN_AMPLITUDES_H
#define VORTAN_AMPLITUDES_H

#include <cstddef>

#include "vortan/atomic_model.h"
#include "vortan/form_factors.h"
#include "vortan/harmonics.h"

// Points of a radial table.
constexpr int NRAD = 2001;

// A radial function of orders l = 0..50 tabulated at x_k = (k - 1) H,
// k = 1..2001, as straight-line pieces: on [x_k, x_(k+1)] the order-l value
// is a_lk x + b_lk (piece 2001 repeats piece 2000).  Look-up: k = int(x RH
// + 1), RH = 1/H.  The pieces are kept by point: at BYPOINT + (k - 1) NB
// (NB = 2 (LM + 1)) the slopes a_lk of the orders 0..LM, then their
// intercepts b_lk, so that one look-up position serves all orders from a
// few cache lines.
struct RADTAB {
    double BYPOINT[NRAD * 2 * (LMAXH + 1)];
    double ROW[NRAD][2];   // one order while it is turned into pieces
    double H;
    double RH;
    int LM;   // orders filled

    // Slopes (NB / 2 values) and then intercepts of the 0-based piece K.
    const double* point(int K) const { return BYPOINT + static_cast<std::size_t>(K) * 2 * (LM + 1); }
};

// Values f_l(x_k) of orders l = 0..LM at x_k = (k - 1) H into T as straight
// pieces through the points (ANGLIN).  F(l, k) gives the value at point k
// (1-based); it is called for k = 1..2001 in turn for each order.
template <class F>
void FILLRADTAB(RADTAB& T, int LM, double H, F&& f);

// The envelope of one model: per grid direction the radius of the winning
// atom surface and of the runner-up, the atom numbers (1-based over the
// file, 0 for none) and the squared distances of their centres from the ray.
struct ENVELOPE {
    double RUNNER[NDIRMAX];
    int WINATOM[NDIRMAX];
    int RUNATOM[NDIRMAX];
    double WIND2[NDIRMAX];
    double RUND2[NDIRMAX];
};

// Work storage of the amplitude builders (about 17 MB: the owner
// keeps it in static or heap storage).
struct AMPWORK {
    RADTAB RAD;
    FORMFACTORS FF;
    ENVELOPE ENV;
    double FD[ALM_NS];          // dummy-residue form factor on the s grid
    double VG[NGROUP];          // group volumes
    // Harmonic normalisation: sqrt((2l+1)/(4 pi)) per order (NL) and per
    // packed slot (NLS), sqrt((l-m)!/(l+m)!) per packed slot (SQF).
    double NL[LMAXH + 1];
    double NLS[NSLOTS];
    double SQF[NSLOTS];
    // Values of the radial functions of order l at the table points, at
    // VAL[l NRAD + k - 1], before they become straight pieces.
    double VAL[(LMAXH + 1) * NRAD];
    // The multipole sums of a run of at most RUNMAX scatterers at a time
    // (see RUNLAYOUT): the conjugate harmonics of the run (YT), the radial
    // weights of the run (CT) and the running sums (ACC).
    static constexpr int RUNMAX = 64;
    static constexpr int NCT = 1 << 18;
    static constexpr int NROWS = (LMAXH + 1) * (LMAXH + 1);
    double YT[NROWS * RUNMAX];
    double CT[NCT];
    int JK[(LMAXH + 1) * RUNMAX];   // first s point of order l, scatterer k
    double ACC[NROWS * 2 * ALM_NS];
};

// The unit vector (x, y, z) of every grid direction.
using DIRVECS = double[NDIRMAX][3];

// The unit vectors of the G.N directions of the grid G into DIRVEC.
void makeDirections(const DIRGRID& G, DIRVECS& DIRVEC);

// Reads the model open on channel UNIT (closed on return; report lines on
// standard output and in the log LOGUNIT) and forms its envelope and
// amplitudes.
//   ENVRAD   out: envelope radius per grid direction (T.GRID.N values), Å
//   RMAX     out: the largest envelope radius (before the zero-direction
//            repair); on the way, the extent of the model
//   LM       harmonic order 0..50;  SGRID, NS: the s points (NS 1..256,
//            ascending, first point 0)
//   ALM_AT, ALM_EX  out: atomic and excluded-volume amplitudes, slots of
//            l <= LM and the first NS points (others untouched)
//   NATOM    out: accepted atoms
//   HFLAG    in: -1 requests the explicit hydrogens of the file; out: the
//            number of atoms of unknown type
//   RGEL, RMSR  out: electron radius of gyration, RMS radius (Å)
//   NOAMP    non-zero: envelope and model quantities only, the amplitude
//            arrays are not touched
//   MASS, VEXCL  out: molecular mass (Da), displaced volume (Å^3)
//   RESCNT   out: amino-acid, nucleotide and dummy residues
//   T        tables built by FACTAB and ANGTABS for LM;  DIRVEC the unit
//            vectors of the grid directions;  W work storage
// When amplitudes are formed and the s range goes past LM / r_max (r_max the
// largest distance of an atom from the centre), where the expansion stops
// holding the curve, a warning line goes to standard output and the log.
// A model without extent (one atom, or all atoms at one point) and, when
// amplitudes are wanted, an s range without a positive point stop the run
// (Stop, status 1) after a message on standard output and in the log.
void ATFALMX(int UNIT, int LOGUNIT, double* ENVRAD, double& RMAX, int LM, const double* SGRID,
             int NS, ALMARRAY& ALM_AT, ALMARRAY& ALM_EX, int& NATOM, int& HFLAG, double& RGEL,
             double& RMSR, int NOAMP, double& MASS, double& VEXCL, int RESCNT[3],
             const HARMTABLES& T, const DIRVECS& DIRVEC, AMPWORK& W);

// Building blocks, shared with the hydration shell.

// The harmonic normalisation of W (NL, SQF) from the factorial table.
void HARMNORMS(const FACTORIALS& F, AMPWORK& W);

// A(l, m, j) *= FACTOR i^l for l <= LM, j <= NS.
void SCALEALM(ALMARRAY& A, int LM, int NS, double FACTOR, const FACTORIALS& F);

// Layout of the run sums of NARR (1 or 2) amplitude arrays up to order LM
// on NS s points.  The sums of order l form a matrix of 2l + 1 rows (the
// real parts of m = 0..l, then the imaginary parts of m = 1..l; that of
// m = 0 is zero, as its harmonic is real) by NC = NARR
// NSP columns (array a, s point j at column a NSP + j, NSP being NS
// rounded up to a multiple of 8).  A run of up to KC scatterers adds, for
// every order, harmonics (2l + 1 values per scatterer) times radial weights
// (NC values per scatterer, 0 at the padding) to these sums, each sum over
// the scatterers in order.
struct RUNLAYOUT {
    int LM, NSL, NS, NSP, NC, KC, NARR;
};

// The layout for NARR arrays up to order LM on NS points, with the sums
// and the padding of the weights cleared (the builder writes the weights of
// every order for each scatterer it adds, from the block of its first
// point to NS).
RUNLAYOUT RUNSETUP(int LM, int NS, int NARR, AMPWORK& W);

// The weights of array A, order L, scatterer K (NSP values over j).
inline double* RUNWEIGHTS(const RUNLAYOUT& R, AMPWORK& W, int A, int L, int K) {
    return W.CT + (static_cast<std::size_t>(L) * R.KC + K) * R.NC + A * R.NSP;
}

// The first s point at which scatterer K has a non-zero weight of order L
// (NS or more: none).  The sums read a scatterer's weights in blocks of
// eight points from the block of this point on, so the weights before it
// need to be 0 only from the start of its block (RUNZEROS).
inline int& RUNFIRST(const RUNLAYOUT& R, AMPWORK& W, int L, int K) { return W.JK[L * R.KC + K]; }

// Zeros into the weights W from the start of the block of eight points of
// FIRST up to FIRST.
inline void RUNZEROS(double* W, int FIRST) {
    for (int j = FIRST / 8 * 8; j < FIRST; ++j) W[j] = 0.0;
}

// The conjugate spherical harmonics Y*_lm(theta, phi) of the orders 0..LM
// at cos theta = C and azimuth PHI (0 <= PHI < 2 pi) as scatterer K of the
// run: P_l^m from the Legendre table (linear form) times sqrt((2l+1)/(4 pi))
// sqrt((l-m)!/(l+m)!), and the azimuth factors (cos m phi, -sin m phi) of
// the nearest tabulated angle, each rounded to single precision.
void RUNHARM(const RUNLAYOUT& R, int K, double C, double PHI, const HARMTABLES& T, AMPWORK& W);

// Adds the first N scatterers of the run to the sums (a scatterer's terms
// in the blocks of eight points before that of its RUNFIRST point are
// skipped).  The arithmetic is the same on every vector unit.
void ADDRUN(const RUNLAYOUT& R, int N, AMPWORK& W);

// The sums of array A into the slots of l <= LM and the first NS points of
// ALM.
void STORERUN(const RUNLAYOUT& R, int A, ALMARRAY& ALM, const AMPWORK& W);

// Highest order l <= LM whose term is not skipped at the argument X
// (0.75 l - 2.7 < X); -1 when none.
int TOPORDER(double X, int LM);

// TOP[j] = TOPORDER(X[j], LM) for j = 0..NS-1 (cheapest when X does not
// decrease).
void TOPORDERS(const double* X, int NS, int LM, int* TOP);

// Envelope rays: TAKES[i] = 1 when the atom at (X, Y, Z) (R2 its squared
// distance from the centre, R its radius, RP its reach) takes ray i of the
// N rays with unit vectors U[3 i..3 i + 2] and current radii ENV[i]: a
// positive projection P, a squared distance R2 - P^2 from the ray not above
// RP^2, and R/2 + P not below ENV[i]; else 0.
void RAYTESTS(const double* U, const double* ENV, int N, double X, double Y, double Z, double R2,
              double RP, double R, unsigned char* TAKES);

// The values B[j (LM + 1) + l] of the orders l = 0..TOP[j] of the table T
// (of order LM) at the points X[j], pieces K[j], j = 0..NS-1.
void RADVALUES(const RADTAB& T, int NS, const double* X, const int* K, const int* TOP, double* B);

// For a shell direction at the points j = 0..NS-1, the orders l = 0..TOP[j]:
// W[j (LM + 1) + l] = (C_l(XO[j]) - C_l(XI[j])) RS3[j], C_l read from the
// table T (of order LM) at the pieces KO[j] and KI[j]; 0 for the orders
// above TOP[j].
void SHELLWEIGHTS(const RADTAB& T, int NS, const double* XO, const int* KO, const double* XI,
                  const int* KI, const double* RS3, const int* TOP, double* W);

// The first point j >= FROM (NS when none) with TOP[j] >= L.
int FIRSTPOINT(const int* TOP, int NS, int L, int FROM);

// ----------------------------------------------------------- inline parts

#include "libtresk/special_functions.h"

template <class F>
void FILLRADTAB(RADTAB& T, int LM, double H, F&& f) {
    T.H = H;
    T.RH = 1.0 / H;
    T.LM = LM;
    const int nb = 2 * (LM + 1);
    for (int l = 0; l <= LM; ++l) {
        for (int k = 1; k <= NRAD; ++k) {
            T.ROW[k - 1][0] = (k - 1) * H;
            T.ROW[k - 1][1] = f(l, k);
        }
        ANGLIN(T.ROW[0], NRAD);
        for (int k = 0; k < NRAD; ++k) {
            T.BYPOINT[k * nb + l] = T.ROW[k][0];
            T.BYPOINT[k * nb + LM + 1 + l] = T.ROW[k][1];
        }
    }
}

#endif
