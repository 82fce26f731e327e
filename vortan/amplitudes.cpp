#include "vortan/amplitudes.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fortio/fortio.h"
#include "libtresk/channels.h"
#include "libtresk/messages.h"
#include "libtresk/special_functions.h"
#include "libtresk/stop.h"
#include "libtresk/vector_units.h"

// The routines with a copy for each vector unit (VECTOR_CLONES) keep their
// copies inside this file, behind a plain function of the routine's name:
// every compiler can call a plain function from other files and before its
// definition, which a multiversioned one does not allow everywhere.

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;
constexpr double kSqrtTwoOverPi = 0.7978845608028653;
// Margin (Å) of an atom's reach on the envelope rays beyond its radius.
constexpr double kRayMargin = 1.55;

// An error of the model or the settings: a message line on standard output
// and in the log, then the stop.
[[noreturn]] void modelError(int logunit, const std::string& text) {
    I05MES(text);
    CHANNELS().print(logunit, "(A)", " " + text);
    throw Stop(1);
}

// The expansion of order LM holds the curve up to about s = LM / r_max,
// r_max the largest distance of an atom from the centre; beyond it the
// curve falls away from the exact sum over the atoms.  One line on standard
// output and in the log when the s range SMAX goes past that point.
void orderNote(int logunit, int LM, double rmaxAtom, double smax) {
    if (!(rmaxAtom > 0.0)) return;
    const double s = LM / rmaxAtom;
    if (!(smax > s)) return;
    for (int unit : {6, logunit})
        CHANNELS().print(unit,
                         "(' Warning -- Order LM = ',I0,' holds the curve up to s = ',F0.3,"
                         "' 1/A; a larger /lm extends it')",
                         LM, s);
}

// The state of ATFALMX while the blocks of atoms come in.
struct AtomSums {
    const HARMTABLES& T;
    const DIRVECS& DIRVEC;
    AMPWORK& W;
    double* ENVRAD;
    const double* SGRID;
    int NS;
    int LM;
    bool amplitudes;
    RUNLAYOUT R;
    int inRun = 0;                 // atoms in the current run
    double rmaxAtom = 0.0;         // largest distance of an atom from the centre

    // Envelope: the atom (number NUM) competes for the rays near it.
    void envelope(double x, double y, double z, double r2, double r, double cth, int g, int num) {
        const int N = T.GRID.N;
        const double R = GROUPTAB[g - 1].RADIUS;
        const double Rp = R + kRayMargin;
        const double theta = std::acos(cth);
        const double delta = std::asin(std::min(Rp, r) / r);
        const double c1 = std::cos(std::max(theta - delta, 0.0));
        const double c2 = std::cos(std::min(theta + delta, kPi));
        const int from = std::max(1, static_cast<int>((1.0 - c1) * 0.5 * (N - 1) + 1));
        const int to = std::min(N, static_cast<int>((1.0 - c2) * 0.5 * (N - 1) + 1) + 1);
        if (from > to) return;
        ENVELOPE& E = W.ENV;
        // Each ray's test and update involve that ray only: the rays the
        // atom takes are found first, side by side, then taken in order.
        unsigned char takes[NDIRMAX];
        RAYTESTS(&DIRVEC[from - 1][0], ENVRAD + from - 1, to - from + 1, x, y, z, r2, Rp, R, takes);
        for (int i = from; i <= to; ++i) {
            if (!takes[i - from]) continue;
            const double* u = DIRVEC[i - 1];
            const double P = u[0] * x + u[1] * y + u[2] * z;
            const double d2 = r2 - P * P;
            E.RUNNER[i - 1] = ENVRAD[i - 1];
            E.RUNATOM[i - 1] = E.WINATOM[i - 1];
            E.RUND2[i - 1] = E.WIND2[i - 1];
            ENVRAD[i - 1] = 0.5 * R + P;
            E.WINATOM[i - 1] = num;
            E.WIND2[i - 1] = d2;
        }
    }

    void endRun() {
        if (inRun > 0) ADDRUN(R, inRun, W);
        inRun = 0;
    }

    // The radial weights of one atom (R = 0: order 0 only) in the run.
    // The arguments r s_j grow with j, so the orders not skipped at s_j
    // are 0..top[j] with top[j] growing too: order l has its terms on the
    // points first[l]..NS-1.
    void weights(double r, int g, bool dummy, bool centre) {
        const RADTAB& RAD = W.RAD;
        const int k = inRun;
        const double v = dummy ? 0.0 : W.VG[g - 1];
        const double* f = dummy ? W.FD : W.FF.GFF[g - 1];
        double x[ALM_NS];
        int top[ALM_NS], idx[ALM_NS];
        for (int j = 0; j < NS; ++j) {
            x[j] = r * SGRID[j];
            idx[j] = std::min(static_cast<int>(x[j] * RAD.RH + 1.0), NRAD - 1) - 1;
        }
        if (centre)
            std::fill(top, top + NS, 0);
        else
            TOPORDERS(x, NS, LM, top);
        // By point: j_l(x_j) of the orders not skipped; then by order into
        // the run.
        double* b = W.VAL;   // free once the table is built
        const int nl = LM + 1;
        RADVALUES(RAD, NS, x, idx, top, b);
        int first = 0;
        for (int l = 0; l <= LM; ++l) {
            first = FIRSTPOINT(top, NS, l, first);
            double* wat = RUNWEIGHTS(R, W, 0, l, k);
            double* wex = RUNWEIGHTS(R, W, 1, l, k);
            RUNZEROS(wat, first);
            RUNZEROS(wex, first);
            for (int j = first; j < NS; ++j) {
                const double bj = l <= top[j] ? b[j * nl + l] : 0.0;
                wat[j] = l <= top[j] ? f[j] * bj : 0.0;
                wex[j] = l <= top[j] ? v * bj : 0.0;
            }
            RUNFIRST(R, W, l, k) = first;
        }
    }

    void block(const ATOMBLOCK& B) {
        for (int k = 0; k < B.N; ++k) {
            const double x = B.X[k], y = B.Y[k], z = B.Z[k];
            const double r2 = x * x + y * y + z * z;
            const int g = B.GROUP[k];
            double r = 0.0, cth = 1.0, phi = 0.0;
            if (r2 != 0.0) {
                r = std::sqrt(r2);
                rmaxAtom = std::max(rmaxAtom, r);
                cth = z / r;
                if (x != 0.0 || y != 0.0) {
                    phi = std::atan2(y, x);
                    if (phi < 0.0) phi += kTwoPi;
                }
                envelope(x, y, z, r2, r, cth, g, B.FIRST + k);
            }
            if (!amplitudes) continue;
            RUNHARM(R, inRun, cth, phi, T, W);
            weights(r, g, B.DUMMY[k] != 0, r2 == 0.0);
            if (++inRun == R.KC) endRun();
        }
    }
};

// Eight doubles of a column block of the run sums, at any address of a
// double.
typedef double V8 __attribute__((vector_size(64), aligned(8), may_alias));

// Rows R0..R0+MR-1 of the sums of one order on the eight columns C0..C0+7
// (s points up to JLAST): sum over the scatterers k = 0..N-1 in order of
// harmonic (row) x weight (column).  Scatterers whose first non-zero weight
// lies beyond JLAST add nothing here and are passed over.
template <int MR>
__attribute__((always_inline)) inline void runTile(const double* Y, int rows, const double* C,
                                                   int nc, double* acc, int N, const int* jk,
                                                   int jlast, int r0, int c0) {
    V8 a[MR];
    for (int r = 0; r < MR; ++r) a[r] = *reinterpret_cast<const V8*>(acc + (r0 + r) * nc + c0);
    for (int k = 0; k < N; ++k) {
        if (jk[k] > jlast) continue;
        const V8 c = *reinterpret_cast<const V8*>(C + k * nc + c0);
        const double* y = Y + k * rows + r0;
        for (int r = 0; r < MR; ++r) a[r] = a[r] + c * y[r];
    }
    for (int r = 0; r < MR; ++r) *reinterpret_cast<V8*>(acc + (r0 + r) * nc + c0) = a[r];
}

// The sums of every order for the first N scatterers of the run, in tiles
// of MR rows by eight columns.
template <int MR>
__attribute__((always_inline)) inline void addRunTiles(const RUNLAYOUT& R, int N, AMPWORK& W) {
    for (int l = 0; l <= R.LM; ++l) {
        const int* jk = &RUNFIRST(R, W, l, 0);
        const int jmin = *std::min_element(jk, jk + N);
        if (jmin >= R.NS) continue;
        const int rows = 2 * l + 1;
        const double* Y = W.YT + static_cast<std::size_t>(l) * l * R.KC;
        const double* C = W.CT + static_cast<std::size_t>(l) * R.KC * R.NC;
        double* acc = W.ACC + static_cast<std::size_t>(l) * l * R.NC;
        for (int c0 = 0; c0 < R.NC; c0 += 8) {
            const int j0 = c0 % R.NSP;
            if (j0 >= R.NS || j0 + 7 < jmin) continue;
            const int jlast = j0 + 7;
            int r0 = 0;
            for (; r0 + MR <= rows; r0 += MR) runTile<MR>(Y, rows, C, R.NC, acc, N, jk, jlast, r0, c0);
            for (; r0 + 2 <= rows; r0 += 2) runTile<2>(Y, rows, C, R.NC, acc, N, jk, jlast, r0, c0);
            for (; r0 < rows; ++r0) runTile<1>(Y, rows, C, R.NC, acc, N, jk, jlast, r0, c0);
        }
    }
}

// The same code for the vector units at hand: the tile height follows the
// number of vector registers (eight columns are one register of AVX-512,
// two of AVX2, four of SSE2).
VECTOR_AVX512 void addRunAvx512(const RUNLAYOUT& R, int N, AMPWORK& W) {
    addRunTiles<8>(R, N, W);
}

VECTOR_AVX2 void addRunAvx2(const RUNLAYOUT& R, int N, AMPWORK& W) {
    addRunTiles<4>(R, N, W);
}

void addRunBase(const RUNLAYOUT& R, int N, AMPWORK& W) { addRunTiles<2>(R, N, W); }

}  // namespace

RUNLAYOUT RUNSETUP(int LM, int NS, int NARR, AMPWORK& W) {
    RUNLAYOUT R;
    R.LM = LM;
    R.NSL = LMINDEX(LM, LM);
    R.NS = NS;
    R.NSP = (NS + 7) / 8 * 8;
    R.NC = NARR * R.NSP;
    R.NARR = NARR;
    R.KC = std::max(1, std::min(AMPWORK::RUNMAX, AMPWORK::NCT / ((LM + 1) * R.NC)));
    // The builders write the weights of the NS points; the padding stays 0.
    for (int l = 0; l <= LM; ++l)
        for (int k = 0; k < R.KC; ++k)
            for (int a = 0; a < NARR; ++a) {
                double* w = RUNWEIGHTS(R, W, a, l, k);
                std::fill(w + NS, w + R.NSP, 0.0);
            }
    std::fill(W.ACC, W.ACC + static_cast<std::size_t>(LM + 1) * (LM + 1) * R.NC, 0.0);
    return R;
}

namespace {

VECTOR_CLONES void runHarm(
    const RUNLAYOUT& R, int K, double C, double PHI, const HARMTABLES& T, AMPWORK& W) {
    const LEGPOS pos = LEGPOSITION(C);
    const double* __restrict lo = T.LEG.row(pos.K - 1);
    const double* __restrict hi = T.LEG.row(pos.K);
    const std::complex<double>* az = T.AZI.row(AZIROW(PHI) - 1);
    double sn[LMAXH + 1], cs[LMAXH + 1], a[NSLOTS];
    for (int m = 0; m <= R.LM; ++m) {
        sn[m] = static_cast<float>(az[m].real());
        cs[m] = static_cast<float>(az[m].imag());
    }
    // P_l^m sqrt((2l+1)/(4 pi)) sqrt((l-m)!/(l+m)!) of every slot.
    const double* __restrict nls = W.NLS;
    const double* __restrict sqf = W.SQF;
    for (int s = 0; s < R.NSL; ++s) {
        const double P = lo[s] + (hi[s] - lo[s]) * pos.T;
        a[s] = P * nls[s] * sqf[s];
    }
    // Per order the real parts of m = 0..l, then the imaginary parts of
    // m = 1..l; m = 0 takes the same product, its factorial ratio and
    // cos 0 being 1.
    for (int l = 0; l <= R.LM; ++l) {
        const double* __restrict al = a + LMINDEX(l, 0) - 1;
        double* __restrict re = W.YT + static_cast<std::size_t>(l) * l * R.KC +
                                static_cast<std::size_t>(K) * (2 * l + 1);
        double* __restrict im = re + l;
        for (int m = 0; m <= l; ++m) re[m] = al[m] * cs[m];
        for (int m = 1; m <= l; ++m) im[m] = -(al[m] * sn[m]);
    }
}

}  // namespace

void RUNHARM(const RUNLAYOUT& R, int K, double C, double PHI, const HARMTABLES& T, AMPWORK& W) {
    runHarm(R, K, C, PHI, T, W);
}

void ADDRUN(const RUNLAYOUT& R, int N, AMPWORK& W) {
    switch (VECTORBITS()) {
        case 512: addRunAvx512(R, N, W); break;
        case 256: addRunAvx2(R, N, W); break;
        default: addRunBase(R, N, W);
    }
}

void STORERUN(const RUNLAYOUT& R, int A, ALMARRAY& ALM, const AMPWORK& W) {
    for (int l = 0; l <= R.LM; ++l) {
        const double* acc = W.ACC + static_cast<std::size_t>(l) * l * R.NC + A * R.NSP;
        const int s0 = LMINDEX(l, 0) - 1;
        for (int j = 0; j < R.NS; ++j) ALM.A[j][s0] = {acc[j], 0.0};
        for (int m = 1; m <= l; ++m) {
            const double* re = acc + m * R.NC;
            const double* im = acc + (l + m) * R.NC;
            for (int j = 0; j < R.NS; ++j) ALM.A[j][s0 + m] = {re[j], im[j]};
        }
    }
}

int TOPORDER(double X, int LM) {
    // 0.75 l - 2.7 < X; the estimate is corrected on the exact test.
    double e = (X + 2.7) / 0.75;
    int l = e < 0.0 ? -1 : (e > LMAXH + 1 ? LMAXH + 1 : static_cast<int>(e));
    if (l > LM) l = LM;
    while (l >= 0 && 0.75 * l - 2.7 >= X) --l;
    while (l < LM && 0.75 * (l + 1) - 2.7 < X) ++l;
    return l;
}

namespace {

VECTOR_CLONES void radValues(
    const RADTAB& T, int NS, const double* X, const int* K, const int* TOP, double* __restrict B) {
    const int n = T.LM + 1;
    for (int j = 0; j < NS; ++j) {
        const double* __restrict p = T.point(K[j]);
        double* __restrict b = B + j * n;
        const double x = X[j];
        for (int l = 0; l <= TOP[j]; ++l) b[l] = p[l] * x + p[n + l];
    }
}

}  // namespace

void RADVALUES(const RADTAB& T, int NS, const double* X, const int* K, const int* TOP, double* B) {
    radValues(T, NS, X, K, TOP, B);
}

namespace {

VECTOR_CLONES void rayTests(
    const double* __restrict U, const double* __restrict ENV, int N, double X, double Y, double Z,
    double R2, double RP, double R, unsigned char* __restrict TAKES) {
    for (int i = 0; i < N; ++i) {
        const double P = U[3 * i] * X + U[3 * i + 1] * Y + U[3 * i + 2] * Z;
        const double d2 = R2 - P * P;
        const double t = 0.5 * R + P;
        TAKES[i] = (P > 0.0) & (RP * RP >= d2) & (t >= ENV[i]);
    }
}

}  // namespace

void RAYTESTS(const double* U, const double* ENV, int N, double X, double Y, double Z, double R2,
              double RP, double R, unsigned char* TAKES) {
    rayTests(U, ENV, N, X, Y, Z, R2, RP, R, TAKES);
}

namespace {

VECTOR_CLONES void shellWeights(
    const RADTAB& T, int NS, const double* XO, const int* KO, const double* XI, const int* KI,
    const double* RS3, const int* TOP, double* __restrict W) {
    const int n = T.LM + 1;
    for (int j = 0; j < NS; ++j) {
        const double* __restrict so = T.point(KO[j]);
        const double* __restrict si = T.point(KI[j]);
        double* __restrict w = W + j * n;
        const double xo = XO[j], xi = XI[j], rs3 = RS3[j];
        const int top = TOP[j];
        for (int l = 0; l <= top; ++l)
            w[l] = ((so[l] * xo + so[n + l]) - (si[l] * xi + si[n + l])) * rs3;
        for (int l = std::max(top + 1, 0); l < n; ++l) w[l] = 0.0;
    }
}

}  // namespace

void SHELLWEIGHTS(const RADTAB& T, int NS, const double* XO, const int* KO, const double* XI,
                  const int* KI, const double* RS3, const int* TOP, double* W) {
    shellWeights(T, NS, XO, KO, XI, KI, RS3, TOP, W);
}

void TOPORDERS(const double* X, int NS, int LM, int* TOP) {
    int l = -1;
    for (int j = 0; j < NS; ++j) {
        if (j > 0 && !(X[j] >= X[j - 1])) {   // not ascending: each on its own
            for (; j < NS; ++j) TOP[j] = TOPORDER(X[j], LM);
            return;
        }
        while (l < LM && 0.75 * (l + 1) - 2.7 < X[j]) ++l;
        TOP[j] = l;
    }
}

int FIRSTPOINT(const int* TOP, int NS, int L, int FROM) {
    while (FROM < NS && TOP[FROM] < L) ++FROM;
    return FROM;
}

void HARMNORMS(const FACTORIALS& F, AMPWORK& W) {
    for (int l = 0; l <= LMAXH; ++l) {
        W.NL[l] = std::sqrt((2 * l + 1) * 0.07957747154594767);
        for (int m = 0; m <= l; ++m) {
            W.SQF[LMINDEX(l, m) - 1] = std::sqrt(F.FACT[l - m] / F.FACT[l + m]);
            W.NLS[LMINDEX(l, m) - 1] = W.NL[l];
        }
    }
}

void SCALEALM(ALMARRAY& A, int LM, int NS, double FACTOR, const FACTORIALS& F) {
    for (int j = 0; j < NS; ++j)
        for (int l = 0; l <= LM; ++l) {
            const double zr = FACTOR * F.IPOW[l].real();
            const double zi = FACTOR * F.IPOW[l].imag();
            for (int s = LMINDEX(l, 0) - 1; s < LMINDEX(l, l); ++s) {
                const double ar = A.A[j][s].real(), ai = A.A[j][s].imag();
                A.A[j][s] = {ar * zr - ai * zi, ar * zi + ai * zr};
            }
        }
}

void ATFALMX(int UNIT, int LOGUNIT, double* ENVRAD, double& RMAX, int LM, const double* SGRID,
             int NS, ALMARRAY& ALM_AT, ALMARRAY& ALM_EX, int& NATOM, int& HFLAG, double& RGEL,
             double& RMSR, int NOAMP, double& MASS, double& VEXCL, int RESCNT[3],
             const HARMTABLES& T, const DIRVECS& DIRVEC, AMPWORK& W) {
    const bool amplitudes = NOAMP == 0;
    if (LM < 0 || LM > LMAXH || LM > T.LEG.LM || LM > T.AZI.LM || T.GRID.N < 1)
        throw Stop(1, " ATFALMX -E- Harmonic tables not built for the order asked");
    if (amplitudes && (NS < 1 || NS > ALM_NS))
        throw Stop(1, " ATFALMX -E- Number of s points out of range");

    static ATOMMODEL M;
    ATRESET(M);
    for (int g = 1; g <= NGROUP; ++g) W.VG[g - 1] = GROUPVOLUME(g);
    if (amplitudes) DUMMYFF(SGRID, NS, W.FD);

    const bool explicitH = HFLAG == -1;
    M.NATOM = explicitH ? -1 : 0;
    CENTER(UNIT, LOGUNIT, M.NATOM, M.XC, M.YC, M.ZC, M.EXTMAX, M.NAFLAG, M.RECORDS);
    if (!(M.EXTMAX > 0.0)) {
        CHANNELS().close(UNIT);
        modelError(LOGUNIT,
                   "ATFALMX --E- The atoms of the model lie at one point: no envelope and no "
                   "amplitudes can be formed");
    }
    RMAX = M.EXTMAX;

    const int N = T.GRID.N;
    std::fill(ENVRAD, ENVRAD + N, 0.0);
    ENVELOPE& E = W.ENV;
    std::fill(E.RUNNER, E.RUNNER + N, 0.0);
    std::fill(E.WINATOM, E.WINATOM + N, 0);
    std::fill(E.RUNATOM, E.RUNATOM + N, 0);
    std::fill(E.WIND2, E.WIND2 + N, 0.0);
    std::fill(E.RUND2, E.RUND2 + N, 0.0);

    if (amplitudes) {
        if (!(SGRID[NS - 1] > 0.0)) {
            CHANNELS().close(UNIT);
            modelError(LOGUNIT,
                       "ATFALMX --E- The s range is zero: amplitudes need a positive last s point");
        }
        GRPFF(SGRID, NS, W.FF);
        const double h = 0.00050005 * RMAX * SGRID[NS - 1];
        // j_l at the table points; below 0.75 l - 2.7 (less two points) no
        // term reads the table, and the values there are left 0.
        double x[NRAD];
        int from[LMAXH + 1];
        for (int k = 1; k <= NRAD; ++k) x[k - 1] = (k - 1) * h;
        for (int l = 0; l <= LM; ++l)
            from[l] = static_cast<int>(std::min(std::max((0.75 * l - 2.7) / h - 2.0, 0.0), double(NRAD)));
        SPHBESJTAB(LM, NRAD, x, from, W.VAL, NRAD);
        FILLRADTAB(W.RAD, LM, h, [&W, &from](int l, int k) {
            return k - 1 >= from[l] ? W.VAL[l * NRAD + k - 1] : 0.0;
        });
        HARMNORMS(T.FACTS, W);
    }

    AtomSums sums{T, DIRVEC, W, ENVRAD, SGRID, NS, LM, amplitudes, {}, 0};
    if (amplitudes) {
        sums.R = RUNSETUP(LM, NS, 2, W);
    }
    ATREAD(UNIT, LOGUNIT, explicitH, M, [&sums](const ATOMBLOCK& B) { sums.block(B); });

    if (amplitudes) {
        sums.endRun();
        STORERUN(sums.R, 0, ALM_AT, W);
        STORERUN(sums.R, 1, ALM_EX, W);
        SCALEALM(ALM_AT, LM, NS, kSqrtTwoOverPi, T.FACTS);
        SCALEALM(ALM_EX, LM, NS, kSqrtTwoOverPi, T.FACTS);
    }

    // A ray whose runner-up atom wins some other ray, and lies at least as
    // close to this ray as the winner, takes the runner-up's radius.
    std::vector<int> winners(E.WINATOM, E.WINATOM + N);
    std::sort(winners.begin(), winners.end());
    for (int i = 0; i < N; ++i) {
        if (!std::binary_search(winners.begin(), winners.end(), E.RUNATOM[i])) continue;
        if (E.RUND2[i] <= E.WIND2[i] && E.RUNNER[i] > 0.0) ENVRAD[i] = E.RUNNER[i];
    }

    RMAX = *std::max_element(ENVRAD, ENVRAD + N);
    const double fill = 0.1 * M.RGEL;
    int zeros = 0;
    for (int i = 0; i < N; ++i)
        if (ENVRAD[i] == 0.0) {
            ENVRAD[i] = fill;
            ++zeros;
        }
    if (zeros > 0)
        for (int unit : {6, LOGUNIT})
            CHANNELS().print(unit, "(' For', I5, '  zero directions radius ', F7.2, ' assumed')",
                             zeros, fill);

    ATREPORT(LOGUNIT, M);
    if (amplitudes) orderNote(LOGUNIT, LM, sums.rmaxAtom, SGRID[NS - 1]);

    NATOM = M.NATOM;
    HFLAG = M.NUNKNOWN;
    RGEL = M.RGEL;
    RMSR = M.RMSR;
    MASS = M.MASS;
    VEXCL = M.VEXCL;
    for (int k = 0; k < 3; ++k) RESCNT[k] = M.RESCNT[k];
}

void makeDirections(const DIRGRID& G, DIRVECS& DIRVEC) {
    for (int i = 0; i < G.N; ++i) {
        const double c = G.COSTH[i];
        const double s = std::sqrt(1.0 - c * c);
        DIRVEC[i][0] = s * std::cos(G.PHI[i]);
        DIRVEC[i][1] = s * std::sin(G.PHI[i]);
        DIRVEC[i][2] = c;
    }
}
