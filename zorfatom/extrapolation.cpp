// Extrapolation to zero minibead radius: polynomial fits of every property
// against sigma, the extrapolation report and the case results.

#include "extrapolation.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "case_steps.h"
#include "driver.h"
#include "direct_method.h"
#include "screen_lines.h"
#include "text.h"

namespace zorfatom {

namespace {

// Channel of the extrapolation report.
constexpr int kLd = kMaxCoefficients;   // leading dimension of the normal matrix

// x^n for an integer n >= 0 by repeated squaring.
float powi(float x, int n) {
    // Example x = 2, n = 5: y starts at 2; n becomes 2 and x 4; n becomes 1, x 16, y 32. n = 0
    // returns 1 even for x = 0, which gives the constant column of the normal equations.
    float y = (n % 2) ? x : 1.0f;
    while (n >>= 1) {
        x = x * x;
        if (n % 2) y = y * x;
    }
    return y;
}

// The case results that a body has only as positive values: Dt and Dr in
// every shell mode; Rg, V and the relaxation times besides in all but the
// NMR mode, and [eta] where it is calculated (not by the iterative method,
// not without a molecular weight, both marked -1).  A fit that leaves one
// of them at 0 or below (or not finite) has not extrapolated the property:
// a degree too high for the spread of the radii, or a treatment whose shell
// values do not tend to a limit (no interaction: the friction of the shell
// grows as sigma falls).  Returns the name of the first such property, or
// nullptr.
const char* unphysicalResult(const Context& ctx) {
    const Store& st = ctx.store;
    // The negated comparison also catches NaN, for which every comparison is false.
    auto bad = [](float v) { return !(v > 0.0f) || !std::isfinite(v); };
    if (bad(st.Dt)) return "translational diffusion coefficient";
    if (bad(st.Dr)) return "rotational diffusion coefficient";
    // With IMODE 25 only the two diffusion coefficients are checked.
    if (ctx.settings.modezorfa.IMODE == 25) return nullptr;
    if (bad(st.Rg)) return "radius of gyration";
    if (bad(st.V)) return "volume";
    for (float t : st.tau)
        if (bad(t)) return "relaxation time";
    if (ctx.settings.modezorfa.IND != 4 && ctx.physdata2.M != 0.0f && bad(st.eta_intr))
        return "intrinsic viscosity";
    return nullptr;
}

}  // namespace

bool extrapolationDegreeFits(Context& ctx) {
    // Clamped exactly as shellextrap clamps NORDER, so both agree; degree d needs NSIGMA > d, e.g.
    // degree 3 with 3 radii fails with "needs at least 4".
    const int degree = std::min(std::max(ctx.settings.modeorder, 1), kMaxDegree);
    const int NSIGMA = ctx.extrap.NSIGMA;
    if (degree < NSIGMA) return true;
    for (int unit : {static_cast<int>(kScreen), static_cast<int>(kLog)})
                ctx.units.print(unit,
                        "(' ***ERROR: Extrapolation degree',I3,' needs at least',I3,"
                        "' minibead radii; NSIGMA=',I3)",
                        degree, degree + 1, NSIGMA);
    ctx.failure = "the extrapolation degree " + std::to_string(degree) + " needs at least " +
                  std::to_string(degree + 1) + " minibead radii, the case has " +
                  std::to_string(NSIGMA);
    return false;
}

void spinaj(float* A, int M, int& flag) { spin_d(A, kLd, M, flag); }

// Builds the normal equations B[k] = sum y x^(k-1) and C[k][l] = sum x^(k+l-2), inverts C in place
// and takes A = C⁻¹ B; C is indexed with leading dimension kLd whatever M is, so the caller's C
// must hold kLd × kLd floats.
void ajuste(fortio::Units& u, const float* X, const float* Y, int NP, int M, float* A, float* B,
            float* C, float* YC, float& sd, float& corr, int& singular) {
    for (int k = 1; k <= M; ++k) {
        float b = 0.0f;
        for (int i = 0; i < NP; ++i) b += Y[i] * powi(X[i], k - 1);
        B[k - 1] = b;
        for (int l = 1; l <= M; ++l) {
            float c = 0.0f;
            for (int i = 0; i < NP; ++i) c += powi(X[i], k + l - 2);
            C[(k - 1) + kLd * (l - 1)] = c;
        }
    }
    spinaj(C, M, singular);
    // On a singular system A, YC, sd and corr are zeroed; B keeps the right-hand sides and C
    // whatever spinaj left in it.
    if (singular != 0) {
        u.print(kScreen, "(' AVISO',10('*'),'EL SISTEMA DE AJUSTE ES INDETERMINADO')");
        for (int j = 0; j < M; ++j) A[j] = 0.0f;
        for (int i = 0; i < NP; ++i) YC[i] = 0.0f;
        sd = 0.0f;
        corr = 0.0f;
        return;
    }
    for (int j = 1; j <= M; ++j) {
        float a = 0.0f;
        for (int k = 1; k <= M; ++k) a += C[(j - 1) + kLd * (k - 1)] * B[k - 1];
        A[j - 1] = a;
    }
    float ss = 0.0f;
    for (int i = 0; i < NP; ++i) {
        float yc = A[0];
        for (int k = 2; k <= M; ++k) yc += A[k - 1] * powi(X[i], k - 1);
        YC[i] = yc;
        ss += (Y[i] - yc) * (Y[i] - yc);
    }
    // NP - 1 degrees of freedom whatever the degree: four points with residual sum 2.7 give sd =
    // sqrt(0.9).
    sd = std::sqrt(ss / static_cast<float>(NP - 1));
    // B[0] is the plain sum of Y, since its power of x is 0.
    const float ymean = B[0] / static_cast<float>(NP);
    float vary = 0.0f;
    for (int i = 0; i < NP; ++i) vary += (Y[i] - ymean) * (Y[i] - ymean);
    // corr = sqrt(1 - sd² / variance of Y), clamped at 0 when the fit does worse than the mean;
    // constant Y has no variance and counts as a perfect fit, corr 1.
    if (vary > 0.0f) {
        const float value = 1.0f - sd * sd / (vary / static_cast<float>(NP));
        corr = value > 0.0f ? std::sqrt(value) : 0.0f;
    } else {
        corr = 1.0f;
    }
}

void writ(fortio::Units& u, int report, const std::string& title, int M, const float* A, int NP,
          const float* X, const float* Y, const float* YC, float sd, float corr) {
    u.print(report, "(10X,60('-'),/,10X,A30,/)", fixedText(title, 30));
    // M coefficients mean degree M - 1; they are printed with indices from 0.
    u.print(report, "(10X,'FITTING DATA TO POLYNOMIAL OF DEGREE',I2,/,30X,'COEFFICIENTS')", M - 1);
    for (int k = 0; k < M; ++k) u.print(report, "(10X,'A',I2,' =',1P,E11.4)", k, A[k]);
    u.print(report, "(/,10X,10X,'X',14X,'Y',11X,'YCAL',9X,'YCAL-Y')");
    for (int i = 0; i < NP; ++i)
        u.print(report, "(10X,4(1P,E11.4,4X))", X[i], Y[i], YC[i], YC[i] - Y[i]);
    u.print(report, "(/,10X,'CORRELATION COEFFICIENT=',F8.5)", corr);
    u.print(report, "(10X,'STANDARD DEVIATION=',1P,E11.4,/,10X,60('-'),/)", sd);
}

// Fit f uses degrees[f] + 1 coefficients and stores them in column f of coef, whose columns are
// kMaxCoefficients long; A, B and C are local arrays of that size, so no degree may exceed
// kMaxDegree.
void ajent2(fortio::Units& u, int report, float* coef, float* sd, float* corr, const int* degrees,
            int nfits, int /*dialog*/, const float* X, const float* Y, int NP, const std::string& title,
            int* singular) {
    float A[kMaxCoefficients], B[kMaxCoefficients], C[kLd * kLd];
    std::vector<float> YC(static_cast<std::size_t>(NP));
    for (int f = 0; f < nfits; ++f) {
        const int M = degrees[f] + 1;
        int sing = 0;
        ajuste(u, X, Y, NP, M, A, B, C, YC.data(), sd[f], corr[f], sing);
        for (int c = 0; c < M; ++c) coef[c + kMaxCoefficients * f] = A[c];
        if (singular) singular[f] = sing;
        // Singular fits are not reported, but their zeroed coefficients still go into coef.
        if (report > 0 && sing == 0) writ(u, report, title, M, A, NP, X, Y, YC.data(), sd[f], corr[f]);
    }
}

// Steps in order: open the report, log the raw values, fit every property at degrees 1..NORDER,
// write the export tables, take each case value from the constant term at its chosen degree, close
// the report, and only then check the results.
void shellextrap(Context& ctx) {
    fortio::Units& u = ctx.units;
    const Settings& s = ctx.settings;
    Extrap& e = ctx.extrap;
    const Genfiles& g = ctx.genfiles;

    // Degrees above 10 do not fit the coefficient table.
    e.NORDER = std::min(std::max(s.modeorder, 1), kMaxDegree);
    // The first LEN characters of the job name plus .ext: jobname "fit" with LEN 3 gives fit.ext.
    const std::string name = g.jobname.substr(0, static_cast<std::size_t>(g.LEN)) + ".ext";
    if (s.modepub == 1) {
        openOutput(ctx, kReport, name);
        printShown(u, {kScreen, kLog},
                   "(' Open file for reporting shell extrapolations :',A30,/,"
                   "' Extrapolation with degree: ',I1)",
                   fixedText(name, 30), e.NORDER);
        u.print(kResults, "('  Degree of shell-model extrapolations:',I3,/)", e.NORDER);
    } else {
        // Without publication the report goes to a scratch channel, so the prints below still have
        // an open target.
        u.open(kReport, "", fortio::Status::Scratch);
    }

    const int NS = e.NSIGMA;
    u.print(kLog, "(' Values of the properties as a function of sigma')");
    u.write(kLog, "(5X,7F10.2)", fortio::List().add(fortio::items(e.SIGMA.data(), NS)));
    for (int p = 1; p <= e.NPROP; ++p) {
        fortio::List line;
        line << p;
        for (int m = 1; m <= NS; ++m) line << e.prop(p, m);
        u.write(kLog, "(1X,I2,2X,7(1P,E10.2))", line);
    }

    int degrees[kMaxDegree];
    // degrees[d] = d + 1, so fit index d - 1 holds degree d, which is how the coef(p, d, c) loop
    // below reads coef.
    for (int d = 0; d < e.NORDER; ++d) degrees[d] = d + 1;
    // The case value of a property comes from the highest degree whose fit
    // has a solution.
    std::vector<int> caseDegree(static_cast<std::size_t>(e.NPROP), e.NORDER);
    float coef[kMaxCoefficients * kMaxDegree], sd[kMaxDegree], corr[kMaxDegree];
    int singular[kMaxDegree];
    float Y[kMaxSigmas];
    for (int p = 1; p <= e.NPROP; ++p) {
        for (int m = 1; m <= NS; ++m) Y[m - 1] = e.prop(p, m);
        ajent2(u, kReport, coef, sd, corr, degrees, e.NORDER, 0, e.SIGMA.data(), Y, NS,
               e.PNAME[p - 1], singular);
        // best ends as the highest degree with a solution; if every fit is singular the case falls
        // back to NORDER, whose coefficients ajuste zeroed, so unphysicalResult flags it for the
        // properties it checks.
        int best = 0;
        for (int d = 1; d <= e.NORDER; ++d) {
            // c = 1 is the constant term, the value at sigma = 0.
            for (int c = 1; c <= d + 1; ++c) e.coef(p, d, c) = coef[(c - 1) + kMaxCoefficients * (d - 1)];
            if (singular[d - 1] == 0) best = d;
            u.print(kReport,
                    "(1X,77('*'),/,' FITTING PROPERTY #',I2,A30,/,' DEGREE',I2,' EXTRAPOLATED VALUE=',1P,E11.4)",
                    p, fixedText(e.PNAME[p - 1], 30), d, e.coef(p, d, 1));
            fortio::List next;
            for (int c = 2; c <= d + 1; ++c) next << e.coef(p, d, c);
            u.write(kReport, "(' THE NEXT POLYNOMIAL COEFFICIENTS ARE: ',6(1P,E11.4,2X))", next);
            u.print(kReport, "(1X,77('*'),/)");
        }
        caseDegree[p - 1] = best > 0 ? best : e.NORDER;
    }

    u.print(kLog, "(' Extrapolated values of the properties')");
    {
        fortio::List line;
        // This log line carries the label NPROP + 1 and the degree-1 constant terms, not those of
        // each property's case degree.
        line << e.NPROP + 1;
        for (int p = 1; p <= e.NPROP; ++p) line << e.coef(p, 1, 1);
        u.write(kLog, "(1X,I2,2X,7(1P,E10.2))", line);
    }

    u.print(kReport,
            "(/,' Tables with sigma and sigma-dependent values, and',/,"
            "' coefficients, ready be exported for graphics or manipulation',/,"
            "' One table for each degree')");
    for (int d = 1; d <= e.NORDER; ++d) {
        u.print(kReport, "(/,'Degree I=',I2)", d);
        for (int m = 1; m <= NS; ++m) {
            fortio::List line;
            line << e.SIGMA[m - 1];
            for (int p = 1; p <= e.NPROP; ++p) line << e.prop(p, m);
            u.write(kReport, "(1X,F5.2,2X,10(1P,E11.3))", line);
        }
        for (int c = 1; c <= d + 1; ++c) {
            fortio::List line;
            line << c;
            for (int p = 1; p <= e.NPROP; ++p) line << e.coef(p, d, c);
            u.write(kReport, "(' Coef ',I1,1X,10(1P,E11.3))", line);
        }
    }

    auto value = [&](int p) { return e.coef(p, caseDegree[p - 1], 1); };
    Store& st = ctx.store;
    st.Dt = value(1);
    st.Dr = value(2);
    // Property positions: 1 and 2 give Dt and Dr in every mode; otherwise 3 and 4 give Rg and V, 5
    // to 9 the relaxation times, 11 s and 10 [eta].
    if (s.modezorfa.IMODE != 25) {
        st.Rg = value(3);
        st.V = value(4);
        for (int k = 0; k < 5; ++k) st.tau[k] = value(5 + k);
        st.s = value(11);
        st.eta_intr = value(10);
    }
    // The report is closed whether or not the results pass the check below.
    u.close(kReport);

    // A failure is not returned: the message goes to the screen and ctx.failure, and case_failed
    // marks the case.
    if (const char* what = unphysicalResult(ctx)) {
        u.print(kScreen, "(' ***ERROR: The extrapolation to zero minibead radius gives a ',A,"
                         "' of 0 or below')",
                std::string_view(what));
        ctx.failure = std::string("the extrapolation to zero minibead radius gives a ") + what +
                      " of 0 or below";
        ctx.case_failed = true;
    }
}

}  // namespace zorfatom
