// The non-hydrodynamic step of a case: its three requests from the data
// file, the model each property is computed on in the case's mode, and the
// results file lines.

#include <algorithm>
#include <cmath>
#include <vector>

#include "case_steps.h"
#include "covolume.h"
#include "nonhydro.h"

namespace zorfatom {

namespace {

// Packing factor of the filling minibeads, 1 / 0.739^0.333.
constexpr float kPacking = 1.1059650f;
// Bead count of a filling model above which P(h) is that of points.
constexpr int kSphereFormLimit = 5000;
constexpr int kCovolumeSeed = 654321;

const char* const kLongestLine = R"fmt((/,"                     Longest distance :",1P,E11.3," cm",/))fmt";
const char* const kLongestLineMaps = R"fmt(("                     Longest distance :",1P,E11.3," cm",/))fmt";
const char* const kTrialsLines =
    R"fmt((/,/,9X," Monte Carlo simulation of covolume of"," bead models",/,9X," Number of trials=",I10," divided into 10 subsets"))fmt";
const char* const kCovolumeLine = R"fmt((14X," Covolume=",1P,E11.3," +-",1P,E11.3," cm3",/,/))fmt";
const char* const kCovolumeMissing = R"fmt((14X," Covolume not computed",/,/))fmt";

// The line of a sub-step that begins, handed to the files with the lines
// before it: a run killed in a long sub-step (the covolume) shows in its
// log where it was.
void progress(fortio::Units& u, const char* fmt) {
    u.print(kScreen, fmt);
    u.print(kLog, fmt);
    u.flushWritten();
}

void longestDistance(Context& ctx, const SphereSet& s, int channel, const char* line) {
    Scatter& sc = ctx.scatter;
    sc.dlong = lonchord(s);
    sc.dlong_cm = sc.dlong * ctx.coords.L;
    ctx.units.print(channel, line, sc.dlong_cm);
}

// DMAX of the distance distribution: a negative value (or one without a
// positive finite value) becomes the longest distance of the model, when
// the case computed it.  Returns DMAX in model units.
float distanceRange(Context& ctx) {
    Scatter& sc = ctx.scatter;
    const bool usable = sc.DMAX > 0.0f && std::isfinite(sc.DMAX);
    if (!usable && sc.dlong_cm != kNotComputed) sc.DMAX = sc.dlong_cm;
    ctx.nonhyd.DMAX = sc.DMAX / ctx.coords.L;
    // The intervals of p(r) need a width that is a normal number, in cm and
    // in the model's units alike: one that overflows comes from a DMAX too
    // large, one below the normal numbers from a DMAX too small.
    if (sc.NDIST > 0 && sc.DMAX > 0.0f) {
        const float n = static_cast<float>(sc.NDIST);
        const float widths[] = {sc.DMAX / n, ctx.nonhyd.DMAX / n};
        if (!std::isnormal(widths[0]) || !std::isnormal(widths[1])) {
            const bool tooWide = !std::isfinite(widths[0]) || !std::isfinite(widths[1]);
            for (int unit : {static_cast<int>(kScreen), static_cast<int>(kLog)})
                ctx.units.print(unit,
                                "(' ***ERROR: The distances up to DMAX=',1P,E11.3,' cm in',I5,"
                                "' intervals',/,'    give intervals too ',A,' to compute:',"
                                "' DMAX must be ',A)",
                                sc.DMAX, sc.NDIST, tooWide ? "wide" : "narrow", tooWide ? "decreased" : "increased");
            throw Stop{1};
        }
    }
    return ctx.nonhyd.DMAX;
}

// Covolume of the model into `covolume`: the trials line on `trialsUnit`,
// the result on the results file and, when asked, in the log.
void covolume(Context& ctx, const SphereSet& s, int trialsUnit, bool resultInLog) {
    fortio::Units& u = ctx.units;
    Covolume& cv = ctx.covolume;
    cv.seed = kCovolumeSeed;
    u.print(trialsUnit, kTrialsLines, cv.NTRIALS);
    const float L = ctx.coords.L;
    const bool done = covol(u, ctx.random, s, cv.NTRIALS, cv.seed, cv.cov, cv.cov_err);
    if (done) {
        cv.cov_cm3 = cv.cov * (L * L * L);
        cv.cov_err_cm3 = cv.cov_err * (L * L * L);
    }
    for (int unit : {static_cast<int>(kLog), static_cast<int>(kResults)}) {
        if (unit == kLog && !resultInLog) continue;
        if (done)
            u.print(unit, kCovolumeLine, cv.cov_cm3, cv.cov_err_cm3);
        else
            u.print(unit, kCovolumeMissing);
    }
}

SphereSet coordsSet(Coords& c) {
    return {c.N, c.xyz.data(), c.xyz.data() + kCoordsLength, c.xyz.data() + 2 * kCoordsLength,
            c.r.data()};
}

void scattering(Context& ctx, int ITYPE, const SphereSet& s) {
    Scatter& sc = ctx.scatter;
    discat(ctx.units, kResults, ITYPE, s, ctx.coords.L, sc.NQ, kMaxScatteringPoints, sc.H.data(),
           sc.P.data(), sc.NDIST, kMaxDistanceIntervals, sc.PR.data(), ctx.nonhyd.DMAX);
}

const char* const kScatteringProgress =
    "('   * Scattering function and distribution',' of distances')";
const char* const kPrimaryHeading =
    "(/,' Non-hydrodynamic calculations for ',' primary hydrodynamic model')";

}  // namespace

void checkNonHydroRequest(Context& ctx, const RecordValue& v) {
    // The limits of the tables are checked as the records are read, before
    // any table is filled.
    if (requestFits(v)) return;
    fortio::Units& u = ctx.units;
    if (v.record == Record::NQ) {
        u.printList(kScreen, "***ERROR NH=", v.whole, "  GREATER THAN NHMAX=", kMaxScatteringPoints);
        throw Stop{1};
    }
    // The scattering vectors run from 0 to HMAX: a largest one of 0 or
    // below gives no curve (P(h) = 1 at every point, or h < 0).
    if (v.record == Record::HMax) {
        for (int unit : {static_cast<int>(kScreen), static_cast<int>(kLog)})
            u.print(unit, "(' ***ERROR: The largest scattering vector HMAX=',1P,E11.3,' cm-1 is not positive')",
                    v.real);
        throw Stop{1};
    }
    if (v.record == Record::NDist) {
        u.printList(kScreen, "***ERROR NS=", v.whole, "  GREATER THAN NSMAX=", kMaxDistanceIntervals);
        throw Stop{1};
    }
}

void readNonHydroRequests(Context& ctx, NonHydroRequests& req) {
    CaseWalker walker(ctx.units, kDataFile, ctx.settings.modezorfa.IMODE);
    walker.walk(RecordGroup::Requests, RecordGroup::Requests, [&](const RecordValue& v) {
        checkNonHydroRequest(ctx, v);
        switch (v.record) {
            case Record::NQ: req.NQ = v.whole; break;
            case Record::HMax: req.HMAX = v.real; break;
            case Record::NDist: req.NDIST = v.whole; break;
            case Record::DMax: req.DMAX = v.real; break;
            case Record::NTrials: req.NTRIALS = v.whole; break;
            default: break;
        }
    });
}

void nonhydrod(Context& ctx) {
    fortio::Units& u = ctx.units;
    Scatter& sc = ctx.scatter;
    Covolume& cv = ctx.covolume;
    NonhydState& st = ctx.nonhyd;
    const int IMODE = ctx.settings.modezorfa.IMODE;

    progress(u, "(/,' Non-hydrodynamic calculations')");
    NonHydroRequests req;
    req.HMAX = st.HMAX;
    req.DMAX = sc.DMAX;
    readNonHydroRequests(ctx, req);
    sc.NQ = req.NQ;
    sc.NDIST = req.NDIST;
    sc.DMAX = req.DMAX;
    st.HMAX = req.HMAX;
    cv.NTRIALS = req.NTRIALS;

    // What this case does not compute is shown as not computed, never as
    // an earlier case's value.
    sc.dlong = kNotComputed;
    sc.dlong_cm = kNotComputed;
    cv.cov = cv.cov_err = kNotComputed;
    cv.cov_cm3 = cv.cov_err_cm3 = kNotComputed;

    Coords& c = ctx.coords;
    float rmin = 0.0f;
    for (int i = 0; i < c.N; ++i) rmin = i == 0 ? c.r[0] : std::min(rmin, c.r[i]);
    if (!scatteringVectors(sc.NQ, st.HMAX, ctx.properties.v[0], rmin, c.L, sc.H.data())) {
        for (int unit : {static_cast<int>(kScreen), static_cast<int>(kLog)})
            u.print(unit, "(' *** No scattering function: the largest vector has no finite value')");
    }
    const bool scatteringAsked = sc.NQ > 0 || sc.NDIST > 0;

    // The primary-model heading, the longest distance of S on the results
    // file (layout LONGESTLINE) and, when asked, its scattering by METHOD.
    const auto longestAndScattering = [&](const SphereSet& s, const char* longestLine, int method) {
        progress(u, kPrimaryHeading);
        progress(u, "('   * Longest distance')");
        longestDistance(ctx, s, kResults, longestLine);
        if (scatteringAsked) {
            progress(u, kScatteringProgress);
            distanceRange(ctx);
            scattering(ctx, method, s);
        }
    };

    switch (IMODE) {
        case 41: {
            const SphereSet s = coordsSet(c);
            progress(u, "('   * Longest distance')");
            longestDistance(ctx, s, kLog, kLongestLine);
            u.print(kResults, kLongestLine, sc.dlong_cm);
            if (cv.NTRIALS > 0) {
                progress(u, "('   * Covolume')");
                covolume(ctx, s, kLog, true);
            }
            distanceRange(ctx);
            fillinsub(ctx, 2000);
            fillincal(ctx, st.HMAX, st.DMAX);
            break;
        }
        case 11: {
            const SphereSet s = coordsSet(c);
            if (sc.NDIST > 0) {
                progress(u, "('   * Longest distance')");
                longestDistance(ctx, s, kResults, kLongestLine);
            }
            if (scatteringAsked) {
                distanceRange(ctx);
                progress(u, kScatteringProgress);
                scattering(ctx, 1, s);
            }
            if (cv.NTRIALS > 0) {
                progress(u, "('   * Covolume')");
                covolume(ctx, s, kResults, false);
            }
            break;
        }
        case 21: {
            Primary& p = ctx.primary;
            const SphereSet prim{p.NPRIM, p.XP.data(), p.YP.data(), p.ZP.data(), p.RP.data()};
            longestAndScattering(prim, kLongestLine, 2);
            // The covolume of the shell model of the last minibead radius.
            if (cv.NTRIALS > 0) covolume(ctx, coordsSet(c), kResults, false);
            break;
        }
        case 31:
        case 34: {
            // The filling beads with the radius of their packed volume, on a
            // copy: the filling model itself is left as it is.
            Filling& f = ctx.filling;
            std::vector<float> radius(static_cast<std::size_t>(std::max(f.NFILL, 0)));
            for (int i = 0; i < f.NFILL; ++i) radius[i] = f.RF[i] * kPacking;
            const SphereSet s{f.NFILL, f.XF.data(), f.YF.data(), f.ZF.data(), radius.data()};
            progress(u, "('   * Radius of gyrations and volume (again)')");
            sizes(u, kLog, s, c.L, ctx.dimensions);
            longestAndScattering(s, kLongestLineMaps, f.NFILL <= kSphereFormLimit ? 1 : 2);
            if (cv.NTRIALS > 0) {
                progress(u, "('   * Covolume')");
                covolume(ctx, s, kResults, false);
            }
            break;
        }
        default:
            break;
    }

    if (sc.dlong_cm == kNotComputed) u.print(kLog, "(' Longest distance not computed')");
    if (cv.cov_cm3 == kNotComputed) u.print(kLog, "(' Covolume not computed')");
}

}  // namespace zorfatom
