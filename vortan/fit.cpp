/*
 * Fits the model's computed scattering intensity to an experimental curve. FitStage::run reads the
 * curve and prepares it: it converts units, cuts the curve to the computed range, rebins it, runs
 * a Guinier estimate and sets weights. gridSearch then walks 31 x 21 x 31 nodes of shell contrast,
 * atomic radius and excluded volume, solving a bounded two-column least squares for scale and
 * background at each node. evaluateFit recomputes the best node on the whole curve. Interactive
 * runs may repeat with new limits or hand-set values, restoring the last good fit when one fails;
 * the result goes to ModelData, the log and a ".fit" file. Every step shares the one EXPFIT record
 * from fitRecord as data and work storage.
 */
#include "fit.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bvls.h"
#include "file_names.h"
#include "intensity.h"
#include "libgr/gnuplot/gnuplot_driver.h"
#include "libnrc/interpolation.h"
#include "libquib/curve_analysis.h"
#include "libquib/curve_files.h"
#include "libquib/dialogs.h"
#include "libquib/report_lines.h"
#include "libquib/system_services.h"
#include "libtresk/shown_names.h"
#include "libtresk/special_functions.h"
#include "libtresk/stop.h"
#include "model_setup.h"
#include "rebin.h"
#include "report.h"

namespace vortan {

namespace {

constexpr int kCurveChannel = 2;        // the experimental curve is read on it
constexpr double kTiny = 1e-20;         // added to errors, floor of the plot's logarithm
constexpr double kWeightFloor = 1e-30;  // floor of sigma^2 in the weights
constexpr double kLogFloor = 1e-10;     // floor of |I| before its logarithm
constexpr double kScaleMin = 1e-20;
constexpr double kScaleMax = 1e20;
constexpr double kBestStart = 1e20;
constexpr int kVolSteps = 30;  // 31 values
constexpr int kRadSteps = 20;  // 21 values
constexpr int kDroSteps = 30;  // 31 values

// The first abscissa of a curve that starts at s = 0 (single precision).
const double kZeroAbscissa = static_cast<double>(1e-8f);

bool yes(char c) { return c == 'Y' || c == 'y'; }

// The floor keeps a zero error from dividing by zero. For example, sig = 0.1 gives weight 100.
double weight(double sig) { return 1.0 / std::max(sig * sig, kWeightFloor); }

// log10 of the model intensity on the points J1..J2 (0-based) of I into L.
void logIntensity(const double* I, int J1, int J2, double* L) {
    // The absolute value and the floor keep the logarithm defined: zero or negative intensities
    // give -10.
    for (int j = J1; j <= J2; ++j) L[j] = std::log10(std::max(std::fabs(I[j]), kLogFloor));
}

// chi^2 sum of the M points: sum (I - C2 T - C1 Y)^2 WT.
double chiSum(int M, const double* Y, const double* I, const double* WT, double T, double C1,
              double C2) {
    double sum = 0.0;
    for (int k = 0; k < M; ++k) {
        const double r = I[k] - C2 * T - C1 * Y[k];
        sum += r * r * WT[k];
    }
    return sum;
}

// Spline interpolation of many curves on one set of knots at one set of
// new abscissae, with the values of RESPLINE: the bracketing interval of
// every new abscissa and its weights are found once, so that each curve
// costs one SPLINE and a few products per point.
class KnotSpline {
public:
    // False when a new abscissa lies beyond RESPLINE's margins (whose
    // out-of-range handling then applies: use RESPLINE).
    bool prepare(int N, const double* X, int M, const double* XNEW) {
        // At least three knots are needed, because apply fits parabolas through the first three
        // and the last three.
        if (N < 3 || N > SPLINE_MAXKNOTS || M > kCurveCapacity) return false;
        // New abscissae may lie up to 1% of the knot span outside it. Anything further is refused,
        // so the caller uses RESPLINE.
        const double margin = 0.01 * (X[N - 1] - X[0]);
        for (int k = 0; k < M; ++k) {
            const double x = XNEW[k];
            if (x < X[0] - margin || x > X[N - 1] + margin) return false;
            // The bisection of SPLINT.
            int klo = 1, khi = N;
            // The bisection runs on 1-based klo and khi and ends with X[lo] <= x < X[lo+1]. For
            // example, knots 0, 1, 2, 3 and x = 1.5 give lo = 1, a = 0.5 and b = 0.5.
            while (khi - klo > 1) {
                const int j = (khi + klo) / 2;
                if (X[j - 1] > x)
                    khi = j;
                else
                    klo = j;
            }
            const int lo = klo - 1;
            const double h = X[lo + 1] - X[lo];
            // Equal neighbouring knots would divide by zero, so the plan is refused.
            if (h == 0.0) return false;
            const double a = (X[lo + 1] - x) / h;
            const double b = (x - X[lo]) / h;
            lo_[k] = lo;
            a_[k] = a;
            b_[k] = b;
            // These factors depend only on x, so they are computed once and reused for every
            // curve.
            ca_[k] = a * a * a - a;
            cb_[k] = b * b * b - b;
            hh_[k] = h * h;
        }
        n_ = N;
        m_ = M;
        // Only the pointer is kept, so the knot array must outlive every later apply.
        x_ = X;
        return true;
    }

    void apply(const double* Y, double* YNEW) {
        // End slopes of the parabolas through the first and last three knots.
        double c[3];
        // POLCOE gives c0 + c1 x + c2 x^2, so the end slope is its derivative 2 c2 x + c1 at the
        // end knot.
        POLCOE(x_, Y, 3, c);
        const double yp1 = 2.0 * c[2] * x_[0] + c[1];
        POLCOE(x_ + n_ - 3, Y + n_ - 3, 3, c);
        const double ypn = 2.0 * c[2] * x_[n_ - 1] + c[1];
        // Only the second derivatives depend on Y, so they are the one SPLINE call per curve.
        SPLINE(x_, Y, n_, yp1, ypn, y2_);
        for (int k = 0; k < m_; ++k) {
            const int lo = lo_[k];
            YNEW[k] = a_[k] * Y[lo] + b_[k] * Y[lo + 1] +
                      (ca_[k] * y2_[lo] + cb_[k] * y2_[lo + 1]) * hh_[k] / 6.0;
        }
    }

private:
    int n_ = 0;
    int m_ = 0;
    const double* x_ = nullptr;
    int lo_[kCurveCapacity];
    double a_[kCurveCapacity];
    double b_[kCurveCapacity];
    double ca_[kCurveCapacity];
    double cb_[kCurveCapacity];
    double hh_[kCurveCapacity];
    double y2_[SPLINE_MAXKNOTS];
};

}  // namespace

EXPFIT& fitRecord() {
    // A single record, created on first use and shared by every call, holds all the fit's arrays.
    static const std::unique_ptr<EXPFIT> rec(new EXPFIT);
    return *rec;
}

FitLimits defaultLimits(double VEX, double SFIT) {
    FitLimits l;
    // The volume limits span 7.5% below and above VEX, with the factors in single precision.
    l.volMin = VEX * static_cast<double>(0.925f);
    l.volMax = VEX * static_cast<double>(1.075f);
    l.sFit = SFIT;
    return l;
}

FitRange fittingRange(const double* X, int M, const double* SGRID, int NS, double& SFIT) {
    FitRange r;
    if (M < 1 || NS < 1) return r;
    // When the curve ends at or before SFIT, SFIT is lowered to its last abscissa and all M points
    // are used.
    if (X[M - 1] > SFIT) {
        FINDPOS(X, M, SFIT, r.MF);
    } else {
        SFIT = X[M - 1];
        r.MF = M;
    }
    FINDPOS(SGRID, NS, X[0], r.JLO);
    FINDPOS(SGRID, NS, SFIT, r.JHI);
    // One more knot is taken so that the spline spans the last used experimental point.
    r.JHI += 1;
    // Knots outside the computed grid do not exist: the range is then
    // reported as too short by the caller.
    r.JLO = std::max(r.JLO, 1);
    r.JHI = std::min(r.JHI, NS);
    r.NC = r.JHI - r.JLO + 1;
    return r;
}

double unitFactor(int CODE) {
    switch (CODE) {
        case 2:
            return static_cast<double>(0.1f);
        case 3:
            return 6.283185307179586;
        case 4:
            return 0.6283185307179586;
        default:
            return 1.0;
    }
}

int batchUnitCode(bool GIVEN, int CODE, double SLAST) {
    // With no units given, a curve whose last s exceeds 1 is taken as code 2.
    if (!GIVEN && SLAST > 1.0) return 2;
    return CODE;
}

int rebinGrid(int N, double S1, double SN, double* X) {
    // Curves under 202 points are not rebinned (0 is returned). Otherwise about a tenth of the
    // points are kept, at least 201. For example N = 1000 gives 201 points at a step of span/200,
    // and N = 5000 gives 500 points at a step of span/499.
    if (N < 202) return 0;
    int m = N / 10;
    double step;
    if (m < 201) {
        m = 201;
        step = (SN - S1) * 0.005;
    } else {
        step = (SN - S1) / (m - 1);
    }
    for (int k = 0; k < m; ++k) X[k] = S1 + k * step;
    return m;
}

double tailIntensity(const double* I, int M, char CSUB) {
    if (!yes(CSUB)) return 0.0;
    // At least 5 tail points, otherwise a tenth of the curve. M = 30 gives 5 and M = 100 gives 10,
    // and a curve shorter than 5 gives no tail.
    const int nt = static_cast<int>(std::max(0.1 * M, 5.01));
    if (nt > M) return 0.0;
    double sum = 0.0;
    for (int k = M - nt; k < M; ++k) sum += I[k];
    return sum / nt;
}

int scaleAndBackground(int M, const double* Y, const double* I, const double* WT, double T,
                       double BCKMIN, double BCKMAX, double& C1, double& C2, EXPFIT& W) {
    // The second column starts kCurveCapacity values after the first, which is the leading
    // dimension passed to F04BVLLS.
    double* const a2 = W.A + kCurveCapacity;
    for (int k = 0; k < M; ++k) {
        // Rows are multiplied by the square root of the weight, so the least squares minimises the
        // weighted chi^2 of chiSum.
        const double u = std::sqrt(WT[k]);
        W.A[k] = Y[k] * u;
        a2[k] = T * u;
        W.b[k] = I[k] * u;
    }
    // The scale is kept positive and finite, and the background stays within the caller's bounds.
    const double bl[2] = {kScaleMin, BCKMIN};
    const double bu[2] = {kScaleMax, BCKMAX};
    double x[2], dual[2];
    int istate[3];
    int loop = 0, ierr = 0;
    F04BVLLS(0, kCurveCapacity, M, 2, W.A, W.b, bl, bu, x, dual, W.ACT, W.ZZ, istate, loop, ierr);
    C1 = x[0];
    C2 = x[1];
    return ierr;
}

SearchResult gridSearch(CURVES& C, const double* SGRID, int NA, double RHO0, const FitLimits& LIM,
                        const FitRange& R, const double* X, const double* IR, const double* WR,
                        double T, EXPFIT& W) {
    SearchResult res;
    const int mf = R.MF;
    const int j1 = R.JLO - 1;  // 0-based first and last knot
    const int j2 = R.JHI - 1;

    // The rows of the least squares that do not change from node to node:
    // the background column and the data.
    double* const a2 = W.A + kCurveCapacity;
    // The background column and the weighted data are the same at every node, so they are set once
    // before the loops.
    for (int k = 0; k < mf; ++k) {
        W.u[k] = std::sqrt(WR[k]);
        a2[k] = T * W.u[k];
        W.b[k] = IR[k] * W.u[k];
    }
    const double bl[2] = {kScaleMin, LIM.bckMin};
    const double bu[2] = {kScaleMax, LIM.bckMax};
    double best = kBestStart;
    const auto spline = std::make_unique<KnotSpline>();
    // When the plan is refused, each node falls back to RESPLINE.
    const bool planned = spline->prepare(R.NC, SGRID + j1, mf, X);

    const double dv = (LIM.volMax - LIM.volMin) / kVolSteps;
    // The radius range is split into 20 steps, giving 21 values.
    const double dr = (LIM.raMax - LIM.raMin) * 0.05;
    const double dd = (LIM.droMax - LIM.droMin) / kDroSteps;
    for (int iv = 0; iv <= kVolSteps; ++iv) {
        const double vol = LIM.volMin + iv * dv;
        const double vmean = NA > 0 ? vol / NA : 0.0;
        for (int ir = 0; ir <= kRadSteps; ++ir) {
            const double ra = LIM.raMin + ir * dr;
            // The excluded-volume factor depends only on volume and radius, so it is computed
            // outside the contrast loop.
            excludedFactor(SGRID, R.JHI, C.IEE, RHO0, vmean, gaussianWidth(ra), C.F);
            for (int id = 0; id <= kDroSteps; ++id) {
                const double dro = LIM.droMin + id * dd;
                totalIntensity(C, R.JHI, dro, W.Iw);
                // Only the knots in the fitting range are converted to logarithms.
                logIntensity(W.Iw, j1, j2, W.L);
                if (planned)
                    spline->apply(W.L + j1, W.y);
                else
                    RESPLINE(R.NC, SGRID + j1, W.L + j1, mf, X, W.y);
                for (int k = 0; k < mf; ++k) {
                    W.y[k] = std::pow(10.0, W.y[k]);
                    W.A[k] = W.y[k] * W.u[k];
                }
                double x[2], dual[2];
                int istate[3];
                int loop = 0, ierr = 0;
                F04BVLLS(0, kCurveCapacity, mf, 2, W.A, W.b, bl, bu, x, dual, W.ACT, W.ZZ, istate,
                         loop, ierr);
                ++res.nodes;
                // chi^2 is taken per point. A failed solve or a non-finite value counts as skipped
                // and never becomes the best.
                const double chi2 = ierr == 0 ? chiSum(mf, W.y, IR, WR, T, x[0], x[1]) / mf : 0.0;
                if (ierr != 0 || !std::isfinite(chi2)) {
                    ++res.failed;
                    continue;
                }
                // The strict comparison keeps the first of equal nodes. Since best starts at 1e20,
                // no node at or above that value is ever found.
                if (chi2 < best) {
                    best = chi2;
                    res.found = true;
                    res.best = FitNode{dro, ra, vol, x[0], x[1], chi2};
                }
            }
        }
    }
    return res;
}

bool evaluateFit(CURVES& C, const double* SGRID, int NS, int NA, double RHO0, double SFIT,
                 double BCKMIN, double BCKMAX, EXPFIT& F) {
    const int n = F.n;
    int mo = 0;
    FINDPOS(F.s, n, SFIT, mo);
    // The model and the fitted part of the curve both need kRangeMinPoints points.
    if (mo < kRangeMinPoints || NS < kRangeMinPoints) return false;

    FitNode& p = F.fit;
    // Here the width is the atomic volume of RA raised to a single-precision two-thirds, on the
    // whole computed grid NS.
    const double e = std::pow(atomicVolume(p.RA), 0.6666666269302368);
    excludedFactor(SGRID, NS, C.IEE, RHO0, NA > 0 ? p.VOL / NA : 0.0, e, C.F);
    totalIntensity(C, NS, p.DRO, C.I);
    logIntensity(C.I, 0, NS - 1, F.L);
    // The model is interpolated at all n experimental points, but scale and background are fitted
    // only on the first mo points.
    RESPLINE(NS, SGRID, F.L, n, F.s, F.y);
    for (int i = 0; i < n; ++i) F.y[i] = std::pow(10.0, F.y[i]);

    double c1 = 0, c2 = 0;
    if (scaleAndBackground(mo, F.y, F.I, F.w, F.T, BCKMIN, BCKMAX, c1, c2, F) != 0) return false;
    p.C1 = c1;
    p.C2 = c2;
    F.mo = mo;
    for (int i = 0; i < n; ++i) {
        F.expFit[i] = F.I[i] - c2 * F.T;
        F.modelFit[i] = c1 * F.y[i];
    }

    // Guinier analysis of the fitted curve (errors 0: unweighted) with the
    // point count of the experimental one.
    std::fill(F.ZZ, F.ZZ + n, 0.0);
    // A local copy is used, so the experimental NRG is not changed.
    int nrg = F.NRG;
    double i0 = 0, si0 = 0;
    ESTRG(n, F.s, F.modelFit, F.ZZ, nrg, 0, F.RGT, F.SRGT, i0, si0, F.QT);

    p.CHI2 = chiSum(mo, F.y, F.I, F.w, F.T, c1, c2) / mo;
    F.CHI = std::sqrt(p.CHI2);
    if (!std::isfinite(F.CHI)) return false;

    // Normalised to the fitted model at s = 0 (to 1 should that vanish).
    const double i0m = c1 * C.I[0] != 0.0 ? c1 * C.I[0] : 1.0;
    // kTiny keeps the logarithm finite where the fitted curve is zero.
    for (int i = 0; i < n; ++i) F.plotExp[i] = std::log10(std::fabs(F.expFit[i] / i0m) + kTiny);
    for (int j = 0; j < NS; ++j) F.plotTheo[j] = std::log10(std::fabs(c1 * C.I[j] / i0m) + kTiny);
    MINMAX(n, F.plotExp, F.plotMin, F.plotMax);
    return true;
}

std::string fitSummaryText(std::string_view inputName, double DRO, double RA, double RGE,
                           double RGT, double VOL, double CHI) {
    std::string t = fortio::format(
        "( A8, '  Dro:', F5.3,'  Ra:', F5.3, '  RGE:',F5.2,          '  RGT:',F5.2,'  Vol:',F7.0,"
        "  '  Chi:',F5.3)",
        padded(inputName, 8), DRO, RA, RGE, RGT, VOL, CHI);
    t.pop_back();  // the record's line end
    return t;
}

int lowAngleExtension(double S1, double S2, double* T) {
    // A curve whose first point was moved from s = 0 to 1e-8 (double or single precision) gets no
    // extension.
    if (S1 == 1e-8 || S1 == kZeroAbscissa) return 0;
    double d = std::max(S2 - S1, 0.002);
    // The step is at least 0.002. For example S1 = 0.01 and S2 = 0.012 give d = 0.002 and n = 6
    // points from 1e-8 to 0.01.
    int n = static_cast<int>(S1 / d + 1.0);
    if (n >= ALM_NS) {
        n = ALM_NS;
        // Past the array size, the point count is capped and the step is shrunk to S1 x
        // 0.00390625.
        d = S1 * 0.00390625;
    }
    T[0] = 1e-8;
    for (int k = 1; k < n; ++k) T[k] = k * d;
    return n;
}

bool writeFitFile(Context& ctx, const ModelData& md, const EXPFIT& F, const std::string& name) {
    fortio::Units& u = ctx.units;
    const int nd = md.RESCNT[2];
    bool complete = true;
    try {
        ctx.outputs.open(kWork, name);
        u.print(kWork, "(A)",
                trimmed(fitSummaryText(ctx.inputName, ctx.RUNPAR.DRO, md.RAVG, F.RGE, F.RGT,
                                       nd * kDummyResidueVolume + md.VOLUME, F.CHI)));
        double t[ALM_NS], lt[ALM_NS];
        // The extension uses the gap between the first two points, so a curve of one point gets
        // none.
        const int next = F.n >= 2 ? lowAngleExtension(F.s[0], F.s[1], t) : 0;
        if (next > 0) {
            double l[ALM_NS];
            logIntensity(md.C.I, 0, ctx.NS - 1, l);
            RESPLINE(ctx.NS, md.SGRID, l, next, t, lt);
            // The spline is evaluated at 1e-8, but the file shows the first point at 0.
            t[0] = 0.0;
            for (int k = 0; k < next; ++k)
                u.print(kWork, "(5E14.6)", t[k], 0.1 * F.expFit[0],
                        F.fit.C1 * std::pow(10.0, lt[k]));
        }
        for (int i = 0; i < F.n; ++i) {
            const double s = i == 0 && next == 0 ? 0.0 : F.s[i];  // a curve from s = 0
            u.print(kWork, "(5E14.6)", s, F.expFit[i], F.modelFit[i]);
        }
    } catch (const fortio::Error&) {
        complete = false;
    }
    // Closing writes what is still buffered: a failure there leaves the
    // file incomplete too.  A partial fit file would be taken for a result.
    if (complete) {
        try {
            ctx.outputs.finish(kWork);
        } catch (const fortio::Error&) {
            complete = false;
        }
    }
    if (!complete) ctx.outputs.abandon(kWork);
    return complete;
}

namespace {

// Steps of the fit stage, in their order.
class FitStage {
public:
    // Every FitStage works on the one shared record from fitRecord.
    FitStage(Context& ctx, ModelData& md) : ctx_(ctx), md_(md), u_(ctx.units), F_(fitRecord()) {}

    void run();

private:
    void readCurve();
    void loadCurve();
    void convertUnits();
    void rebin();
    void guinier();
    std::string search(bool first);
    std::string evaluate();
    void reportFit();
    void plot();
    void newLimits();
    void handParameters();
    void radiiReports();
    void fitFile();

    // A message on standard output and in the log.
    void writeBothLines(const std::string& text) {
        u_.print(kScreen, "(A)", text);
        u_.print(kLog, "(A)", text);
    }

    int nd() const { return md_.RESCNT[2]; }
    // Volumes are shown with the dummy residues' volume added. For example nd = 3 adds 3 x
    // kDummyResidueVolume; newLimits and handParameters subtract it again.
    double shown(double vol) const { return vol + kDummyResidueVolume * nd(); }

    Context& ctx_;
    ModelData& md_;
    fortio::Units& u_;
    EXPFIT& F_;
    FitLimits lim_;
    double ravg0_ = 0;  // the model's own average atomic radius
};

void FitStage::loadCurve() {
    std::string name = padded(ctx_.dataFile, kDataNameCapacity);
    for (;;) {
        if (!ctx_.batch) {
            std::string path(kDataNameCapacity, ' ');
            FILEDLG(kCurveChannel, "VORTAN",
                    "             ***  PLEASE SELECT THE DATA FILE NAME  ***",
                    "DATA files(*.dat),*.dat;", "OLD", path, name);
            if (trimmed(name).empty()) {
                name.assign(kDataNameCapacity, ' ');
                ASKNAM("Enter data file", "dat", name);
            }
            std::string ans(1, ' ');
            // Interactive runs ask about constant subtraction again with each new data file.
            ASKYON("Subtract constant", "N", ans);
            ctx_.CSUB = ans[0];
        }
        REPTEXT(kLog, "Constant subtraction", std::string(1, ctx_.CSUB));
        std::string title(80, ' ');
        int npts = 0, ierr = 0;
        std::vector<std::string> warnings;
        LOADATS("READ SAS", kCurveChannel, trimmed(name), title, F_.s, F_.I, F_.sig, kCurveCapacity,
                npts, F_.ncol, 2, ierr, &warnings);
        // The channel is closed whether or not the read worked.
        u_.tryClose(kCurveChannel);
        // A negative ierr or an empty curve counts as failure, and interactive runs then ask for
        // another name.
        if (ierr >= 0 && npts > 0) {
            F_.n = npts;
            F_.title = title;
            // The reader's warnings (shown on the screen) go to the log too.
            for (const std::string& w : warnings) logLine(ctx_, " " + w);
            break;
        }
        // Batch mode has no other name to try.
        if (ctx_.batch)
            failModel(ctx_,
                      " Error -- The experimental curve cannot be read from " + shownName(trimmed(name)));
    }
    ctx_.dataFile = trimmed(name);
    REPTEXT(kLog, "Data file name", padded(ctx_.dataFile, kDataNameCapacity));
}

void FitStage::convertUnits() {
    EXPFIT& f = F_;
    const double slast = f.s[f.n - 1];
    double factor = 1.0;
    if (ctx_.batch) {
        // Batch runs scale s by the factor of the given or inferred unit code.
        factor = unitFactor(batchUnitCode(ctx_.unitsGiven == 1, ctx_.UNITS, slast));
        for (int i = 0; i < f.n; ++i) f.s[i] *= factor;
    } else {
        // The interactive default factor is 0.1 when the last s exceeds 1, and ASKUNITS receives
        // it.
        factor = slast > 1.0 ? static_cast<double>(0.1f) : 1.0;
        ASKUNITS(f.n, f.s, factor);
    }
    REPREAL(kScreen, " Angular units multiplied by", factor);
    REPREAL(kLog, " Angular units multiplied by", factor);
}

void FitStage::rebin() {
    EXPFIT& f = F_;
    f.m = rebinGrid(f.n, f.s[0], f.s[f.n - 1], f.x);
    if (f.m > 0) {
        REBINEX(f.n, f.s, f.I, f.sig, f.m, f.x, f.Ir, f.sigr);
        REPINT(kScreen, " Number of points after regriding", f.m);
        REPINT(kLog, " Number of points after regriding", f.m);
    } else {
        f.m = f.n;
        std::copy(f.s, f.s + f.n, f.x);
        std::copy(f.I, f.I + f.n, f.Ir);
        std::copy(f.sig, f.sig + f.n, f.sigr);
        REPINT(kLog, " No regriding. Number of exp points kept", f.m);
    }
    // Errors become absolute values with kTiny added, so a later weight never sees zero.
    for (int k = 0; k < f.m; ++k) f.sigr[k] = std::fabs(f.sigr[k] + kTiny);
    for (int i = 0; i < f.n; ++i) f.sig[i] = std::fabs(f.sig[i] + kTiny);
    // s = 0 is moved to kZeroAbscissa, which lowAngleExtension also recognises.
    if (f.x[0] == 0.0) f.x[0] = kZeroAbscissa;
}

void FitStage::guinier() {
    EXPFIT& f = F_;
    int q = 0;
    // The Guinier fit must use at least the points up to s = 1.5/RGEL of the electron Rg. For
    // example RGEL = 20 gives s = 0.075.
    FINDPOS(f.x, f.m, 1.5 / md_.ENV.RGEL, q);
    double si0 = 0;
    f.NRG = 0;
    ESTRG(f.m, f.x, f.Ir, f.sigr, f.NRG, 0, f.RGE, f.SRGE, f.I0E, si0, f.QE);
    // When ESTRG's own choice ends earlier, it is run again with that minimum point count.
    if (f.NRG < q) {
        f.NRG = q;
        ESTRG(f.m, f.x, f.Ir, f.sigr, f.NRG, 0, f.RGE, f.SRGE, f.I0E, si0, f.QE);
    }
}

void FitStage::readCurve() {
    EXPFIT& f = F_;
    logLine(ctx_, " ");
    logLine(ctx_, " ------  Experimental Curve and fitting ----------- ");
    logLine(ctx_, " ");
    loadCurve();

    // The title is a line of the data file: the screen shows its control
    // characters escaped, the log keeps it as read.
    const std::string titleLine = padded(" Title: " + f.title, 79);
    u_.print(kScreen, "(A)", shownName(titleLine));
    u_.print(kLog, "(A)", titleLine);

    // A file with fewer than three columns has no errors, so they are estimated.
    if (f.ncol < 3) {
        if (ERREST(f.n, f.s, f.I, f.sig) < 0)
            u_.print(kScreen, "(A)", " Relative error of 3 percent assumed");
    }
    for (int i = 0; i < f.n; ++i) f.sig[i] = std::fabs(f.sig[i] + kTiny);

    REPREAL(kScreen, " Maximum angle in the data file", f.s[f.n - 1]);
    REPREAL(kLog, " Maximum angle in the data file", f.s[f.n - 1]);
    REPINT(kScreen, " Number of experimental points ", f.n);
    REPINT(kLog, " Number of experimental points ", f.n);

    convertUnits();

    const int NS = ctx_.NS;
    const double sMax = md_.SGRID[NS - 1];
    int nu = 0;
    // FINDPOS needs a rising range, so a curve at a single angle is counted by hand.
    if (f.s[0] == f.s[f.n - 1])
        nu = f.s[0] < sMax ? 1 : 0;  // every point at one angle: one distinct point
    else
        FINDPOS(f.s, f.n, sMax, nu);
    // Points beyond the computed range are dropped from the raw curve.
    if (nu < f.n) {
        REPINT(kLog, " Number of experimental points used", nu);
        f.n = nu;
    }
    // The curve lies beyond the computed one: this model gets no fit.
    if (f.n == 0) failModel(ctx_, " Error -- Increase maximum scattering vector ");
    if (f.n < kFitMinPoints)
        failModel(ctx_, " Error -- Too few experimental points to fit: " + std::to_string(f.n) +
                            " inside the computed range, at least " +
                            std::to_string(kFitMinPoints) + " are needed");

    rebin();

    if (!ctx_.batch) {
        // A density below 0 is refused as the keyword refuses it.
        ASKREAL("Electron density of the solvent, e/A**3", ctx_.RUNPAR.DNS,
                [](double d) { return d >= 0; });
        // The density is rounded to single precision.
        ctx_.RUNPAR.DNS = static_cast<double>(static_cast<float>(ctx_.RUNPAR.DNS));
    }
    REPREAL(kLog, "Electron density of the solvent, e/A**3", ctx_.RUNPAR.DNS);

    guinier();

    for (int k = 0; k < f.m; ++k) f.wr[k] = weight(f.sigr[k]);
    for (int i = 0; i < f.n; ++i) f.w[i] = weight(f.sig[i]);
    int mu = 0;
    // The rebinned curve is cut to the computed range too, after its Guinier estimate.
    FINDPOS(f.x, f.m, md_.SGRID[NS - 1], mu);
    if (mu < f.m) {
        REPINT(kLog, " Number of experimental points used", mu);
        f.m = mu;
    }
    if (f.m < kFitMinPoints)
        failModel(ctx_, " Error -- Too few experimental points to fit: " + std::to_string(f.m) +
                            " inside the computed range, at least " +
                            std::to_string(kFitMinPoints) + " are needed");

    // The tail uses the cut rebinned curve and is 0 without subtraction.
    f.T = tailIntensity(f.Ir, f.m, ctx_.CSUB);
    if (yes(ctx_.CSUB)) REPREAL(kLog, "Average intensity in the outer part", f.T);

    logLine(ctx_, " ");
    logLine(ctx_, " -------  Search limits ---------------   ---  Fitting parameters -------");
    logLine(ctx_, "  DroMin/Max   Ra(Mn/Mx)  ExVol(Min/max) Semax| Dro   Ra     Vol    Chi  Hydra");
}

std::string FitStage::search(bool first) {
    EXPFIT& f = F_;
    // The tail is recomputed because newLimits may have switched subtraction on or off.
    f.T = tailIntensity(f.Ir, f.m, ctx_.CSUB);
    if (first) {
        // The background limits start at +-0.5 only on the first search; later ones keep the
        // user's limits.
        lim_.bckMin = -0.5;
        lim_.bckMax = 0.5;
    }
    // This may lower lim_.sFit to the last rebinned abscissa.
    const FitRange r = fittingRange(f.x, f.m, md_.SGRID, ctx_.NS, lim_.sFit);
    REPINT(kScreen, " Number of experimental points used", r.MF);
    u_.print(kScreen, "(A)", " ------  Fitting the experimental data ...    --- ");
    if (r.MF < kRangeMinPoints || r.NC < kRangeMinPoints)
        return " Error -- The fitting range is too short: it needs at least " +
               std::to_string(kRangeMinPoints) +
               " experimental points and as many points of the computed curve";
    const SearchResult res = gridSearch(md_.C, md_.SGRID, md_.ENV.NATOM, ctx_.RUNPAR.DNS, lim_, r,
                                        f.x, f.Ir, f.wr, f.T, f);
    if (res.failed > 0) {
        REPINT(kScreen, " Parameter sets skipped (least squares failed)", res.failed);
        REPINT(kLog, " Parameter sets skipped (least squares failed)", res.failed);
    }
    if (!res.found) return " Error -- No parameter set of the search could be fitted";
    f.fit = res.best;
    return {};
}

std::string FitStage::evaluate() {
    const bool evaluated = evaluateFit(md_.C, md_.SGRID, ctx_.NS, md_.ENV.NATOM, ctx_.RUNPAR.DNS,
                                       lim_.sFit, lim_.bckMin, lim_.bckMax, F_);
    // Intensities that overflow are refused as such, whatever the fit made
    // of them.
    if (!curvesFinite(md_.C, ctx_.NS, F_.fit.DRO)) return kCurvesNotFinite;
    if (!evaluated)
        return " Error -- The fit cannot be evaluated: fewer than " +
               std::to_string(kRangeMinPoints) +
               " experimental points below the largest s of the fitting range, or the least "
               "squares failed";
    return {};
}

void FitStage::reportFit() {
    const FitNode& p = F_.fit;
    const double mass = md_.ENV.MASS;
    // The hydration term is 0 for a model without mass.
    const double hydra =
        mass > 0 ? static_cast<double>(1.8f) * md_.ENV.SHELLVOL * (p.DRO + ctx_.RUNPAR.DNS) / mass
                 : 0.0;
    u_.print(kLog, "( 2F6.3,'  ',2F5.2,2F8.0,F6.3,'|',F5.3,F6.3,F8.0,F6.3,F6.3)", lim_.droMin,
             lim_.droMax, lim_.raMin, lim_.raMax, shown(lim_.volMin), shown(lim_.volMax), lim_.sFit,
             p.DRO, p.RA, shown(p.VOL), F_.CHI, hydra);
    if (yes(ctx_.CSUB))
        u_.print(kLog,
                 "( '  -- RelBCK limits:', 2F6.3,                                     '; BCK0 "
                 "(rel/abs) : ', F6.3,' /', E11.3)",
                 lim_.bckMin, lim_.bckMax, p.C2, p.C2 * F_.T);
}

void FitStage::plot() {
    const FitNode& p = F_.fit;
    std::string title = fortio::format(
        "( '  Dro: ', F5.3,'  Ra: ', F5.3, '  RGE: ',F6.2,           '  RGT:',F6.2,'  Vol: ', "
        "F7.0,  '  Chi: ', F6.3)",
        p.DRO, p.RA, F_.RGE, F_.RGT, shown(p.VOL), F_.CHI);
    title.pop_back();
    OPENGR(" ", " ");
    // The y range has 0.2 of margin beyond the experimental curve's extremes.
    REGLIM(0.05, 0.05, 0.9, 0.9, 0, 0.0, F_.s[F_.n - 1], F_.plotMin - 0.2, F_.plotMax + 0.2);
    GTITLE(title, 1);
    GTITLE("   PDB  file:  " + trimmed(ctx_.inputName) + "   Data file:  " + trimmed(ctx_.dataFile),
           0);
    AXES("s=4pi*sin(th)/lambda", 0.0, 0.0, 0, "lg I", 0.0, 0);
    CURSTY(1, 0);
    CURVE(ctx_.NS, md_.SGRID, F_.plotTheo, " ", 0);
    CURSTY(0, 1);
    CURVE(F_.n, F_.s, F_.plotExp, "+", -1);
    GRNOP3();
    ENDGR();
}

void FitStage::newLimits() {
    RunPar& rp = ctx_.RUNPAR;
    REPREAL(kScreen, "Average atomic radius is", ravg0_);
    // A radius that is not positive has no atomic volume: asked again.
    const auto positive = [](double x) { return x > 0; };
    ASKREAL("Minimum radius of atomic group", lim_.raMin, positive);
    ASKREAL("Maximum radius of atomic group", lim_.raMax, positive);
    ASKREAL("Smax in the fitting range     ", lim_.sFit);
    REPREAL(kScreen, "Solvent density is", rp.DNS);
    ASKREAL("Minimum contrast in the shell ", lim_.droMin);
    ASKREAL("Maximum contrast in the shell ", lim_.droMax);
    REPREAL(kScreen, "Van der Waals volume is", shown(F_.fit.VOL));
    // Nor has a volume that is not positive: asked again.
    double v = shown(lim_.volMin);
    ASKREAL("Minimum excluded volume     ", v, positive);
    lim_.volMin = v - kDummyResidueVolume * nd();
    v = shown(lim_.volMax);
    ASKREAL("Maximum excluded volume     ", v, positive);
    lim_.volMax = v - kDummyResidueVolume * nd();
    std::string ans(1, ' ');
    ASKYON("Subtract constant", std::string(1, ctx_.CSUB), ans);
    // Only an upper-case 'Y' turns subtraction on here.
    if (ans[0] == 'Y') {
        ctx_.CSUB = 'Y';
        REPREAL(kScreen, "Averaged tail intensity is", tailIntensity(F_.Ir, F_.m, 'Y'));
        ASKREAL("Minimum relative background ", lim_.bckMin);
        ASKREAL("Maximum relative background ", lim_.bckMax);
    } else {
        ctx_.CSUB = 'N';
    }
}

void FitStage::handParameters() {
    FitNode& p = F_.fit;
    ASKREAL("Contrast of the solvation shell", p.DRO);
    // Radii and volumes that are not positive are asked again.
    const auto positive = [](double x) { return x > 0; };
    ASKREAL("Average atomic radius          ", p.RA, positive);
    double v = shown(p.VOL);
    ASKREAL("Excluded volume         ", v, positive);
    p.VOL = v - kDummyResidueVolume * nd();
    // The tail intensity is asked only when subtraction is on; otherwise it stays as the search
    // left it.
    if (yes(ctx_.CSUB)) ASKREAL("Averaged tail intensity is", F_.T);
}

void FitStage::radiiReports() {
    logLine(ctx_, "  ");
    logLine(ctx_, " --------  Radii of gyration  [angstroms] ----------");
    logLine(ctx_, "  ");
    // !(QE > 0) also catches a NaN quality value.
    if (!(F_.QE > 0)) {
        logLine(ctx_, "It was not possible to evaluate Rg from the experimental curve");
    } else {
        u_.print(kLog, "(' Guinier fits using the first', I4, ' data pts ')", F_.NRG);
        u_.print(kLog,
                 "(' Experimental curve                                :'    ,F6.2,' +-',F6.2)",
                 F_.RGE, F_.SRGE);
    }
    if (!(F_.QT > 0))
        logLine(ctx_, "It was not possible to evaluate Rg from the theoretical curve");
    else
        REPREAL(kLog, "Theoretical  curve", F_.RGT);
    reportRadii(ctx_, md_, true);
    logOutputFilesHeading(ctx_);
}

void FitStage::fitFile() {
    const std::string name = md_.BASENAME + ".fit";
    refuseInputAsOutput(ctx_, md_, name);
    const bool saved = writeFitFile(ctx_, md_, F_, name);
    if (saved) logSavedModelFiles(ctx_, md_);
    reportSaved(ctx_, saved, "Data fit       ", name);
    // A failed fit file marks the model failed.
    if (!saved) md_.fitFailed = true;
}

void FitStage::run() {
    // The model's own radius is kept because the fit later replaces md_.RAVG.
    ravg0_ = md_.RAVG;
    readCurve();
    // The default limits come from VEX and the last rebinned abscissa.
    lim_ = defaultLimits(md_.VEX, F_.x[F_.m - 1]);
    std::string err = search(true);
    if (err.empty()) err = evaluate();
    if (!err.empty()) failModel(ctx_, err);
    reportFit();

    for (;;) {
        std::string ans(1, ' ');
        bool plotIt = false;
        if (!ctx_.batch) {
            ASKYON("Plot the fit ", "Y", ans);
            ctx_.plotFit = ans[0];
            plotIt = ans[0] == 'Y';
        }
        if (plotIt) {
            plot();
        } else {
            u_.print(kScreen, "(A)",
                     shownName(fitSummaryText(ctx_.inputName, F_.fit.DRO, F_.fit.RA, F_.RGE, F_.RGT,
                                              shown(F_.fit.VOL), F_.CHI)));
        }
        // Batch runs make one pass with no plot and no further sets.
        if (ctx_.batch) break;
        ASKYON("Another set of parameters", "N", ans);
        ctx_.anotherSet = ans[0];
        if (ans[0] != 'Y') break;
        ASKYON("Minimize again with new limits", "N", ans);
        ctx_.newLimits = ans[0];

        // What the last good fit stood on, restored when the new request
        // cannot be fitted.
        const FitLimits lim = lim_;
        const FitNode node = F_.fit;
        const double tail = F_.T;
        const char csub = ctx_.CSUB;
        if (ans[0] == 'Y') {
            newLimits();
            err = search(false);
        } else {
            handParameters();
            err.clear();
        }
        if (err.empty()) err = evaluate();
        if (err.empty()) {
            reportFit();
            continue;
        }
        writeBothLines(err);
        lim_ = lim;
        F_.fit = node;
        F_.T = tail;
        ctx_.CSUB = csub;
        // evaluate is run again to refill the curve arrays from the restored fit; its result is
        // not checked.
        evaluate();
    }

    const FitNode& p = F_.fit;
    // Only the final accepted fit goes into the run settings and the model.
    ctx_.RUNPAR.DRO = p.DRO;
    md_.RAVG = p.RA;
    md_.VOLUME = p.VOL;
    md_.VTOT = shown(p.VOL);
    md_.CHI = F_.CHI;
    radiiReports();
    fitFile();
}

}  // namespace

void fitExperimentalCurve(Context& ctx, ModelData& md) { FitStage(ctx, md).run(); }

}  // namespace vortan
