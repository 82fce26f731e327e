// Subunit models: reading, volume, surface and mean-square radius; the
// minibead shell laid on ellipsoids and cylinders; the filling model of the
// subunits.

#include "subunits.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "case_steps.h"
#include "filling.h"
#include "nonhydro.h"
#include "screen_lines.h"
#include "text.h"

namespace zorfatom {

namespace {

// Three beads of radius sigma packed in a triangle have centres sqrt(3) sigma apart across it;
// this sets the spacing of the cylinder slices and of the end-cap rings.
constexpr float kSqrt3 = 1.7320508f;
constexpr float kTwoPi = 6.2832f;

// Generated shell beads before the removal of overlaps: a bound that keeps a
// very small sigma from exhausting memory (the bead capacity is far lower).
constexpr int kGeneratedCapacity = 1000000;

// Lattice points tried for the filling of one subunit, in units of the
// filling's capacity.
constexpr double kLatticeLimit = 20.0;

// Writes one formatted record to both the screen and the log channel.
void both(fortio::Units& u, std::string_view fmt, const fortio::List& list) {
    writeShown(u, {kScreen, kLog}, fmt, list);
}

// Reports a fault of the subunit model on both channels and ends the run with stop code 1; it
// never returns to the caller.
[[noreturn]] void modelError(Context& ctx, const std::string& what) {
    both(ctx.units, "(' ***ERROR IN ZORFAELL MODE: ',A)", fortio::List(what));
    throw Stop{1};
}

bool finite(float v) { return std::isfinite(v); }

}  // namespace

// ------------------------------------------------------------ measures

bool subunitMeasures(int type, float a, float b, float& volume, float& surface, float& s2) {
    // Sets all three outputs to zero first, so an unknown type returns false with zero volume,
    // surface and mean-square radius. The parameter a is the semi-axis along the axis of
    // revolution and b the one across it. For example, a prolate shape with a=2 and b=1 gives
    // volume 12.5664*2*1/3 = 8.38 and s2 = (4+2)/5 = 1.2.
    volume = surface = s2 = 0.0f;
    switch (type) {
        // An extra bead gets a volume and a mean-square radius but no surface. This is why the
        // model's surface leaves extra beads out.
        case kExtraBead:
            volume = 12.5664f * a * (b * b) / 3.0f;
            s2 = (a * a + 2.0f * (b * b)) / 5.0f;
            return true;
        case kProlate:
            volume = 12.5664f * a * (b * b) / 3.0f;
            surface = 4.1888f * (a * a + 2.0f * (b * b));
            s2 = (a * a + 2.0f * (b * b)) / 5.0f;
            return true;
        // Both cylinder types have length 2a and radius b. The closed one differs only by the
        // extra pi b^2 term in its surface.
        case kOpenCylinder:
            volume = 2.0f * 3.1416f * a * (b * b);
            surface = 6.2832f * b * (b + 2.0f * a);
            s2 = (b * b) / 4.0f + (2.0f * a) * (2.0f * a) / 12.0f;
            return true;
        // For the oblate shape the roles swap: a is the equatorial semi-axis and b the polar one,
        // hence a^2 b in the volume.
        case kOblate:
            volume = 12.5664f * (a * a) * b / 3.0f;
            surface = 4.1888f * (b * b + 2.0f * (a * a));
            s2 = (b * b + 2.0f * (a * a)) / 5.0f;
            return true;
        case kClosedCylinder:
            volume = 2.0f * 3.1416f * a * (b * b);
            surface = 3.1416f * (b * b) + 6.2832f * b * (b + 2.0f * a);
            s2 = (b * b) / 4.0f + (2.0f * a) * (2.0f * a) / 12.0f;
            return true;
        default:
            return false;
    }
}

// ------------------------------------------------------------- reading

void structure_sub(Context& ctx) {
    fortio::Units& u = ctx.units;
    Zorfaell& m = ctx.zorfaell;
    // The file name has its blanks trimmed before it is opened with status Old.
    const std::string name = trimBlanks(ctx.genfiles.strfile);

    both(u, "(' Reading ZORFAELL multisubunits file: ',A30,/)", fortio::List(fixedText(name, 30)));
    u.open(kBeadFile, name, fortio::Status::Old);

    int NSUB = 0;
    u.readList(kBeadFile, {NSUB});
    // A count above the array size is reported on the screen only, then the run stops. A negative
    // count goes through modelError on both channels.
    if (NSUB > kMaxSubunits) {
        u.print(kScreen,
                "(' ***ERROR IN ZORFAELL MODE. NSUB=',I4,' GREATER THAN DIMENSIONED VALUE NSUBUN=',I4)",
                NSUB, kMaxSubunits);
        throw Stop{1};
    }
    if (NSUB < 0) modelError(ctx, "the number of subunits NSUB=" + std::to_string(NSUB) + " is negative");
    m.NSUB = NSUB;
    // Each record holds type, centre, two angles in degrees and two semi-axes. Any non-finite
    // value stops the run.
    for (int i = 0; i < NSUB; ++i) {
        u.readList(kBeadFile, {m.ITYPE[i], m.XCEN[i], m.YCEN[i], m.ZCEN[i], m.THETA[i], m.PHI[i],
                               m.SEMILONG[i], m.SEMISHORT[i]});
        const std::string which = "subunit " + std::to_string(i + 1);
        for (float v : {m.XCEN[i], m.YCEN[i], m.ZCEN[i], m.THETA[i], m.PHI[i], m.SEMILONG[i],
                        m.SEMISHORT[i]})
            if (!finite(v)) modelError(ctx, which + " has a value that is not a finite number");
        // Only the known types must have positive semi-axes. An unknown type gets past this check,
        // is reported when the measures are taken, and adds nothing to volume or surface.
        const bool known = m.ITYPE[i] >= kExtraBead && m.ITYPE[i] <= kClosedCylinder;
        if (known && !(m.SEMILONG[i] > 0.0f && m.SEMISHORT[i] > 0.0f))
            modelError(ctx, which + " needs two positive semi-axes");
    }

    int NEXTRA = 0;
    u.readList(kBeadFile, {NEXTRA});
    if (NEXTRA > kMaxExtraBeads) {
        both(u, "(' ***ERROR: The number of extra beads:',I5,'  exceeds the maximum dimension:',I5)",
             fortio::List(NEXTRA, kMaxExtraBeads));
        throw Stop{1};
    }
    // A zero or negative count of extra beads is taken as none.
    if (NEXTRA < 1) {
        NEXTRA = 0;
        both(u, "(' There are no extra beads')", fortio::List());
    } else {
        both(u, "(' There are ',I4,'  extra beads')", fortio::List(NEXTRA));
        for (int k = 0; k < NEXTRA; ++k) {
            u.readList(kBeadFile, {m.XEXTRA[k], m.YEXTRA[k], m.ZEXTRA[k], m.REXTRA[k]});
            u.printList(kLog, m.XEXTRA[k], m.YEXTRA[k], m.ZEXTRA[k], m.REXTRA[k]);
            const std::string which = "extra bead " + std::to_string(k + 1);
            for (float v : {m.XEXTRA[k], m.YEXTRA[k], m.ZEXTRA[k], m.REXTRA[k]})
                if (!finite(v)) modelError(ctx, which + " has a value that is not a finite number");
            // Every extra bead needs a positive radius. Its coordinates have already been echoed
            // to the log before the check.
            if (!(m.REXTRA[k] > 0.0f)) modelError(ctx, which + " needs a positive radius");
        }
    }
    m.NEXTRA = NEXTRA;
    u.close(kBeadFile);

    both(u, "(' Number of subunits is:',I3,' .  See log file for data')", fortio::List(NSUB));
    int NSUBTOT = NSUB;
    // Extra beads are copied behind the subunits as type-0 entries with zero angles and both
    // semi-axes equal to the bead radius. The total must still fit in kMaxSubunits, so NSUB=990
    // with NEXTRA=20 stops here.
    if (NEXTRA > 0) {
        NSUBTOT = NSUB + NEXTRA;
        both(u,
             "(' Extrabeads are included as subunits with type=0',/,"
             "' Thus the total number of subunits is:',I4)",
             fortio::List(NSUBTOT));
        if (NSUBTOT > kMaxSubunits) {
            both(u, "(' ERROR: Total number of subunits',' greater than dimension:',I4)",
                 fortio::List(kMaxSubunits));
            throw Stop{1};
        }
        for (int k = 0; k < NEXTRA; ++k) {
            const int i = NSUB + k;
            m.ITYPE[i] = kExtraBead;
            m.XCEN[i] = m.XEXTRA[k];
            m.YCEN[i] = m.YEXTRA[k];
            m.ZCEN[i] = m.ZEXTRA[k];
            m.THETA[i] = 0.0f;
            m.PHI[i] = 0.0f;
            m.SEMILONG[i] = m.REXTRA[k];
            m.SEMISHORT[i] = m.REXTRA[k];
        }
    }

    // The log table shows the angles still in degrees, because the conversion to radians comes
    // after it.
    u.print(kLog,
            "(' Data for each subunit',/,'ISUB TYPE   XCEN   YCEN   ZCEN  THETA    PHI',"
            "'  SEMILONG SEMISHORT')");
    for (int i = 0; i < NSUBTOT; ++i)
        u.print(kLog, "(I4,1X,I4,5F7.1,2F10.1)", i + 1, m.ITYPE[i], m.XCEN[i], m.YCEN[i], m.ZCEN[i],
                m.THETA[i], m.PHI[i], m.SEMILONG[i], m.SEMISHORT[i]);

    // Converts the angles of every entry, extra beads included, to radians. A huge angle can
    // overflow to infinity here and stops the run.
    for (int i = 0; i < NSUBTOT; ++i) {
        m.THETA[i] = m.THETA[i] * 3.1416f / 180.0f;
        m.PHI[i] = m.PHI[i] * 3.1416f / 180.0f;
        if (!finite(m.THETA[i]) || !finite(m.PHI[i]))
            modelError(ctx, "the angles of subunit " + std::to_string(i + 1) + " are out of range");
    }

    std::vector<float> vol(static_cast<std::size_t>(NSUBTOT)), surf(vol.size()), s2(vol.size());
    float V = 0.0f, S = 0.0f;
    // An invalid type is only reported here. Its zero measures leave it out of the volume, the
    // surface and the weights below.
    for (int i = 0; i < NSUBTOT; ++i) {
        if (!subunitMeasures(m.ITYPE[i], m.SEMILONG[i], m.SEMISHORT[i], vol[i], surf[i], s2[i]))
            u.print(kScreen,
                    "(' ****ERROR ZORFAELL (IMODE=41)',/,' **** TYPE FOR SUBUNIT',I3,', EQUAL TO',I2,"
                    "' NOT VALID')",
                    i + 1, m.ITYPE[i]);
        V = V + vol[i];
        S = S + surf[i];
    }
    // The fractions below divide by the volume.
    if (!(V > 0.0f)) modelError(ctx, "the model has no volume (no subunit of a valid type)");
    // The centre of the model is the volume-weighted mean of the subunit centres.
    float c[3] = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < NSUBTOT; ++i) {
        const float f = vol[i] / V;
        c[0] = c[0] + f * m.XCEN[i];
        c[1] = c[1] + f * m.YCEN[i];
        c[2] = c[2] + f * m.ZCEN[i];
    }
    u.print(kLog, "(' ISUB  VOLUME FRACVOL    S**2    DIST2 SURFACE')");
    // Each subunit's own mean-square radius is moved to the model centre by adding its squared
    // distance from that centre. The sum is then weighted by volume fraction, so two equal
    // subunits with s2=1 lying 2 A either side of the centre give S2 = 1+4 = 5.
    float S2 = 0.0f;
    for (int i = 0; i < NSUBTOT; ++i) {
        const float f = vol[i] / V;
        const float dx = m.XCEN[i] - c[0], dy = m.YCEN[i] - c[1], dz = m.ZCEN[i] - c[2];
        const float dist2 = dx * dx + dy * dy + dz * dz;
        u.print(kLog, "(I4,F9.1,F8.3,3F8.1)", i + 1, vol[i], f, s2[i], dist2, surf[i]);
        S2 = S2 + (s2[i] + dist2) * f;
    }
    // The sums are checked only after all entries are added, so an overflow anywhere stops the run
    // before m is changed.
    if (!finite(V) || !finite(S) || !finite(S2))
        modelError(ctx, "the sizes of the model exceed the range of single precision");
    m.S2 = S2;
    m.V = V;
    m.S = S;

    both(u,
         "(' Square radius of gyration (A^2), Surface (A^2) ','and Volume (A^3) of the model:',/,"
         "3(1P,E12.3))",
         fortio::List(S2, S, V));
    if (NEXTRA > 0) {
        u.printList(kScreen, "(NOTE: Extra beads not included in the surface)");
        u.printList(kLog, "(NOTE: Extra beads not included in the surface)");
    }
}

// ------------------------------------------------------------ geometry

void trmatcyl(float THETA, float PHI, float T[9]) {
    // T is stored column by column, as mulmave2 reads it. The third column (st cf, st sf, ct) is
    // the image of the local z axis, so the subunit axis points along polar angle THETA and
    // azimuth PHI.
    const float ct = std::cos(THETA), st = std::sin(THETA);
    const float cf = std::cos(PHI), sf = std::sin(PHI);
    // Divides by cos(THETA). The first column (0, t, -B t) has unit length because t =
    // 1/sqrt(1+B^2).
    const float B = sf * st / ct;
    const float t = std::sqrt(1.0f / (1.0f + B * B));
    T[0] = 0.0f;
    T[1] = t;
    T[2] = -B * t;
    T[3] = t * (ct + st * (st / ct) * (sf * sf));
    T[4] = -cf * st * B * t;
    T[5] = -cf * st * t;
    T[6] = st * cf;
    T[7] = st * sf;
    T[8] = ct;
}

// Computes y = A x for an n-by-n matrix stored column-major, with element (i,j) at A[i + n*j]. The
// vectors x and y must not overlap.
void mulmave2(const float* A, const float* x, float* y, int n) {
    for (int i = 0; i < n; ++i) {
        float s = 0.0f;
        for (int j = 0; j < n; ++j) s = s + A[i + n * j] * x[j];
        y[i] = s;
    }
}

// Finds the next ring of an oblate surface of equatorial radius a and polar height b. Starting
// from height z and radius y, it searches the heights up to z+d (capped at b) for the point whose
// squared chord to the start is d2, and returns that point in znext and ynext.
void oblate(float z, float& y, float& znext, float& ynext, float d2, float d, float a, float b,
            int& flag) {
    flag = 0;
    // The clamp at zero keeps heights at or beyond the pole at radius zero rather than NaN.
    auto radius = [&](float h) { return a * std::sqrt(std::max(0.0f, 1.0f - h * h / (b * b))); };
    y = radius(z);
    float lo = z, hi = std::min(z + d, b);
    float zp = z, yp = y;
    // The chord grows with the height; a bracket that can no longer be
    // halved holds the nearest representable height, which is taken.
    for (int iter = 0; iter < 200; ++iter) {
        const float mid = 0.5f * (lo + hi);
        zp = mid;
        yp = radius(zp);
        const float q = (y - yp) * (y - yp) + (z - zp) * (z - zp);
        // Accepts the point once the squared chord is within 0.01 A^2 of d2. Otherwise it halves
        // the bracket on the side the chord says, at most 200 times.
        if (std::fabs(q - d2) <= 0.01f) break;
        if (q > d2)
            hi = zp;
        else
            lo = zp;
        const float next = 0.5f * (lo + hi);
        if (!(next > lo && next < hi)) break;
    }
    znext = zp;
    ynext = yp;
    // The flag reports that the search could not rise above the start height, so no further ring
    // can be placed.
    if (!(zp > z)) flag = 1;
}

namespace {

// Beads of one subunit about the origin, its axis along z, before they are
// rotated and placed; and the beads of all subunits once placed.
struct ShellBuffer {
    // The local buffer is cleared for each subunit. The placed buffer keeps growing across all
    // subunits.
    std::vector<float> lx, ly, lz;   // local
    std::vector<float> gx, gy, gz;   // placed
    bool full = false;
    void local(float x, float y, float z) {
        // The bound counts local and placed beads together. Once it is reached the buffer refuses
        // all further beads and sets full, which the shell builders and shellsym check to stop
        // early.
        if (lx.size() + gx.size() >= static_cast<std::size_t>(kGeneratedCapacity)) {
            full = true;
            return;
        }
        lx.push_back(x);
        ly.push_back(y);
        lz.push_back(z);
    }
};

// A count below the generation bound, before it is converted to int.
bool countFits(float q) { return q >= 0.0f && q < static_cast<float>(kGeneratedCapacity); }

constexpr float kPi = 3.14159265f;   // 4 atan(1) in single precision

// Beads of diameter 2 sigma along a length L: one per 2 sigma, and one more
// when more than sigma is left.  -1 (and the buffer full) for a count beyond
// the generation bound.
int beadsAlong(ShellBuffer& buf, float L, float sigma) {
    // The count is checked before its conversion to int. A NaN or infinite quotient fails
    // countFits and marks the buffer full. For sigma=1, L=10 gives 5 beads; L=11.5 gives q=5.75,
    // so 5 and then 6 because 1.5 A is left over.
    const float q = L / (2.0f * sigma);
    if (!countFits(q)) {
        buf.full = true;
        return -1;
    }
    int n = static_cast<int>(q);
    if (L - 2.0f * sigma * static_cast<float>(n) > sigma) ++n;
    return n;
}

// One ring of radius y at height z (and its mirror at -z): beads spaced
// about 2 sigma along the circumference.  A ring shorter than sigma has no
// room for a bead and is left out.
void ring(ShellBuffer& buf, float y, float z, bool mirror, float sigma) {
    const float C = 2.0f * kPi * y;
    const int n = beadsAlong(buf, C, sigma);
    if (n <= 0) return;
    // The angular step is simply 2 pi/n. For example, y=3 and sigma=1 give a circumference of
    // 18.85, 9 beads and a step of 40 degrees.
    const float step = (C / static_cast<float>(n)) / y;
    for (int k = 1; k <= n; ++k) {
        const float phi = static_cast<float>(k) * step;
        const float s = std::sin(phi), c = std::cos(phi);
        buf.local(y * s, y * c, z);
        if (mirror) buf.local(y * s, y * c, -z);
    }
}

// Closed cylinder of length 2a and radius b from z = 0 to 2a: side rings
// and both end caps.  False when sigma is too large for it.
bool closedCylinder(ShellBuffer& buf, float a, float b, float sigma) {
    // Slices are sqrt(3) sigma apart along the length 2a, with one at each end. For a=10, b=5,
    // sigma=1 this gives 12 slices dZ = 1.82 apart, and 2 pi/(2 asin(0.2)) = 15.6, so 15 beads per
    // slice.
    const float qs = 2.0f * a / (kSqrt3 * sigma) + 1.0f;
    if (!countFits(qs)) {
        buf.full = true;
        // An overflowing count returns true with the buffer full, so shellsym reports Overflow
        // rather than a coarse subunit.
        return true;
    }
    const int NSLICES = static_cast<int>(qs);
    // Shorter than one ring spacing, or thinner than a minibead: no rings.
    if (NSLICES < 2 || sigma > b) return false;
    const float dZ = 2.0f * a / static_cast<float>(NSLICES - 1);
    const float qr = kTwoPi / (2.0f * std::asin(sigma / b));
    if (!countFits(qr)) {
        buf.full = true;
        return true;
    }
    const int NRING = static_cast<int>(qr);
    float dphi = kTwoPi / static_cast<float>(NRING);
    for (int i = 1; i <= NSLICES && !buf.full; ++i)
        for (int j = 1; j <= NRING; ++j) {
            float phi = dphi * static_cast<float>(j - 1);
            // Every second slice is turned by half a step, so the beads of neighbouring slices
            // interleave.
            if (i % 2 == 0) phi = phi + dphi / 2.0f;
            buf.local(b * std::sin(phi), b * std::cos(phi), dZ * static_cast<float>(i - 1));
        }
    const float top = dZ * static_cast<float>(NSLICES - 1);
    float rho = b;
    int c = 0;
    // The end caps are concentric rings moving inward by sqrt(3) sigma from the side radius. Each
    // ring is placed at z=0 and at the top. They stop once the radius drops below sigma or a ring
    // would hold two beads or fewer; the example above gets rings of 10 and 4 beads.
    while (!buf.full) {
        rho = rho - kSqrt3 * sigma;
        if (rho < sigma) break;
        const int n = static_cast<int>(kTwoPi / (2.0f * std::asin(sigma / rho)));
        if (n <= 2) break;
        ++c;
        dphi = kTwoPi / static_cast<float>(n);
        for (int j = 1; j <= n; ++j) {
            float phi = dphi * static_cast<float>(j - 1);
            if (c % 2 == 0) phi = phi + dphi / 2.0f;
            buf.local(rho * std::sin(phi), rho * std::cos(phi), 0.0f);
            if (c % 2 == 0) phi = phi + dphi / 2.0f;
            buf.local(rho * std::sin(phi), rho * std::cos(phi), top);
        }
    }
    return true;
}

// Prolate ellipsoid (type 1, rings at +-z) or open cylinder (type 2, rings
// from sigma up to 2a).
void prolateOrOpen(ShellBuffer& buf, int type, float a, float b, float sigma) {
    // A prolate shape's rings cover the half-length a and are mirrored to -z. An open cylinder's
    // rings run once along the full length 2a, and shellsym later centres them.
    const float L = type == kProlate ? a : 2.0f * a;
    const int NSLICES = beadsAlong(buf, L, sigma);
    for (int i = 1; i <= NSLICES && !buf.full; ++i) {
        const float z = sigma + 2.0f * sigma * static_cast<float>(i - 1);
        const float y =
            type == kOpenCylinder ? b : std::sqrt(std::max(0.0f, (b * b) * (1.0f - (z * z) / (a * a))));
        // For the prolate shape a ring height beyond a clamps the radius to zero, which ends the
        // rings before the poles. shellsym then adds the poles themselves.
        if (y == 0.0f) break;
        ring(buf, y, z, type == kProlate, sigma);
    }
}

// Oblate ellipsoid: rings from the equator towards the poles, each 2 sigma
// from the last along the surface.  False when the rings cannot advance.
bool oblateRings(ShellBuffer& buf, float a, float b, float sigma) {
    // The equator ring at z=0 is laid once. Every later ring is mirrored below the equator.
    float rho = a, z = 0.0f;
    const float d = 2.0f * sigma, d2 = d * d;
    while (!buf.full) {
        ring(buf, rho, z, z != 0.0f, sigma);
        const float dpole = std::sqrt(rho * rho + (z - b) * (z - b));
        // Stops when the last ring lies within 2 sigma of the pole, since the pole bead shellsym
        // adds would be closer than that.
        if (!(dpole > d)) break;
        float y = 0.0f, znext = 0.0f, ynext = 0.0f;
        int flag = 0;
        oblate(z, y, znext, ynext, d2, d, a, b, flag);
        if (flag != 0) return false;
        z = znext;
        rho = ynext;
    }
    return true;
}

}  // namespace

// Builds the shell of subunits 1..NSUB only, so the extra beads are never part of it. Each
// subunit's beads are built about the origin, with poles added and cylinders centred. They are
// rotated by trmatcyl and moved to the subunit centre, then overlaps are removed. On success
// coords holds N beads, all of radius sigma.
ShellResult shellsym(const Zorfaell& m, float sigma, Coords& coords) {
    ShellResult result;
    ShellBuffer buf;
    for (int i = 0; i < m.NSUB && !buf.full; ++i) {
        const int type = m.ITYPE[i];
        const float a = m.SEMILONG[i], b = m.SEMISHORT[i];
        buf.lx.clear();
        buf.ly.clear();
        buf.lz.clear();
        bool ok = true;
        switch (type) {
            case kClosedCylinder: ok = closedCylinder(buf, a, b, sigma); break;
            case kProlate:
            case kOpenCylinder: prolateOrOpen(buf, type, a, b, sigma); break;
            case kOblate: ok = oblateRings(buf, a, b, sigma); break;
            // Type 0 and unknown types give no beads.
            default: break;
        }
        if (!ok) {
            // A failing oblate subunit leaves N=-1 (Unresolved), and a closed cylinder too short
            // or too thin leaves N=0 (TooCoarse). In both cases the result names the 1-based
            // subunit.
            result.outcome = type == kOblate ? ShellOutcome::Unresolved : ShellOutcome::TooCoarse;
            result.subunit = i + 1;
            coords.N = type == kOblate ? -1 : 0;
            return result;
        }
        if (type == kProlate) {
            buf.local(0.0f, 0.0f, a);
            buf.local(0.0f, 0.0f, -a);
        } else if (type == kOblate) {
            buf.local(0.0f, 0.0f, b);
            buf.local(0.0f, 0.0f, -b);
        }
        // Cylinders are built from z=0 up to 2a; this shift centres them on the subunit centre.
        if (type == kOpenCylinder || type == kClosedCylinder)
            for (float& z : buf.lz) z = z - a;
        float T[9];
        trmatcyl(m.THETA[i], m.PHI[i], T);
        for (std::size_t k = 0; k < buf.lx.size(); ++k) {
            const float p[3] = {buf.lx[k], buf.ly[k], buf.lz[k]};
            float q[3];
            mulmave2(T, p, q, 3);
            buf.gx.push_back(q[0] + m.XCEN[i]);
            buf.gy.push_back(q[1] + m.YCEN[i]);
            buf.gz.push_back(q[2] + m.ZCEN[i]);
        }
    }
    if (buf.full) {
        result.outcome = ShellOutcome::Overflow;
        coords.N = -1;
        return result;
    }

    // A bead with a later bead within sigma is removed: of two touching
    // subunits' beads the later one stays.
    const int n = static_cast<int>(buf.gx.size());
    const float* x = buf.gx.data();
    const float* y = buf.gy.data();
    const float* z = buf.gz.data();
    CellGrid grid;
    grid.build(n, x, y, z, sigma);
    const float s2 = sigma * sigma;
    int N = 0;
    // Bead i is kept only if no later bead lies within sigma of it, so the beads of later subunits
    // win where subunits overlap. The per-axis tests reject far beads before the full squared
    // distance is taken.
    for (int i = 0; i < n; ++i) {
        const bool overlapped = grid.any(x[i], y[i], z[i], [&](int j) {
            if (j <= i) return false;
            const float dx = x[j] - x[i];
            if (std::fabs(dx) > sigma) return false;
            const float dy = y[j] - y[i];
            if (std::fabs(dy) > sigma) return false;
            const float dz = z[j] - z[i];
            if (std::fabs(dz) > sigma) return false;
            return dx * dx + dy * dy + dz * dz <= s2;
        });
        if (overlapped) continue;
        // The kept beads must fit both NMAX and the length of the coordinate arrays. Reaching
        // either limit abandons the shell with N=-1.
        if (N == coords.NMAX || N == kCoordsLength) {
            result.outcome = ShellOutcome::Overflow;
            coords.N = -1;
            return result;
        }
        ++N;
        coords.x(N) = x[i];
        coords.y(N) = y[i];
        coords.z(N) = z[i];
        coords.r[N - 1] = sigma;
    }
    coords.N = N;
    return result;
}

namespace {

void overflowMessage(fortio::Units& u, float sigma, int nmax) {
    u.print(kScreen,
            "('    FOR SIGMA=',F7.2,/,'    NUMBER OF BEADS IN SUBUNIT SHELL MODEL',"
            "' GREATER THAN PROGRAM DIMENSION=',I6)",
            sigma, nmax);
}

}  // namespace

// Returns the bead count of a trial shell: -1 for overflow or an unresolved oblate subunit, 0 for
// a too-coarse cylinder. Only overflow prints a message.
int subunitTrialShell(Context& ctx, float sigma) {
    const ShellResult r = shellsym(ctx.zorfaell, sigma, ctx.coords);
    if (r.outcome == ShellOutcome::Overflow) overflowMessage(ctx.units, sigma, ctx.coords.NMAX);
    return ctx.coords.N;
}

// Rg and V are taken from the model before the shell is built, so they are set even when the build
// fails and N reports the failure.
void subunitShell(Context& ctx, float sigma, float& Rg, float& V) {
    fortio::Units& u = ctx.units;
    const Zorfaell& m = ctx.zorfaell;
    Coords& c = ctx.coords;
    Rg = std::sqrt(m.S2);
    V = m.V;
    const ShellResult r = shellsym(m, sigma, c);
    switch (r.outcome) {
        case ShellOutcome::Built: break;
        case ShellOutcome::Overflow: overflowMessage(u, sigma, c.NMAX); return;
        case ShellOutcome::TooCoarse:
            both(u,
                 "(' ***ERROR: Subunit',I4,' (type',I2,') is too short or too thin',"
                 "' for minibeads of radius',F8.3)",
                 fortio::List(r.subunit, m.ITYPE[r.subunit - 1], sigma));
            return;
        case ShellOutcome::Unresolved:
            both(u, "(' ***ERROR: The rings of subunit',I4,' cannot be spaced for minibeads of radius',1P,E10.3)",
                 fortio::List(r.subunit, sigma));
            return;
    }
    if (m.NEXTRA > 0) {
        u.print(kLog, "(' Adding',I4,' beads to the',I5,' beads in the shell.',' Total beads:',I5)",
                m.NEXTRA, c.N, c.N + m.NEXTRA);
        // The extra beads are appended after the shell, each with its own radius, and only if all
        // of them fit within NMAX. Otherwise N becomes -1.
        if (c.N + m.NEXTRA > c.NMAX) {
            overflowMessage(u, sigma, c.NMAX);
            c.N = -1;
            return;
        }
        for (int k = 0; k < m.NEXTRA; ++k) {
            ++c.N;
            c.x(c.N) = m.XEXTRA[k];
            c.y(c.N) = m.YEXTRA[k];
            c.z(c.N) = m.ZEXTRA[k];
            c.r[c.N - 1] = m.REXTRA[k];
        }
    }
}

// ------------------------------------------------------- filling model

void pntprt_gen(Context& ctx, const float p[3], int& flag) {
    // The inside test works in the lattice frame, where the subunit fills a box from the origin.
    // Its centre is therefore at (across, across, along), and that is subtracted before the test.
    const Internal& in = ctx.internal;
    const float c = in.along, r = in.across;
    flag = 0;
    switch (in.type) {
        case kProlate:
        case kOblate: {
            // Both ellipsoid types share one test because the caller sets along and across to
            // match each type's box.
            const float ez = (p[2] - c) / c, ey = (p[1] - r) / r, ex = (p[0] - r) / r;
            if (ez * ez + ey * ey + ex * ex < 1.0f) flag = 1;
            return;
        }
        case kOpenCylinder:
        case kClosedCylinder: {
            // The cylinder test ignores z, since the box already spans the cylinder's length.
            const float dx = p[0] - r, dy = p[1] - r;
            if (dx * dx + dy * dy < r * r) flag = 1;
            return;
        }
        default:
            ctx.units.printList(kScreen, "*** ERROR ROUTINE PNTPRT_GEN (ELLIPSOIDS)");
            ctx.units.printList(kScreen, "    TYPE=", in.type, "   NOT VALID");
            return;
    }
}

void fillmodel(Context& ctx, const std::array<float, 3>& box, float sigma, int& count,
               int capacity, std::vector<float>& points, float& volume, float& msr) {
    count = 0;
    volume = 0.0f;
    msr = 0.0f;
    const int type = ctx.internal.type;
    // For a type that cannot be filled, the inside test is called once at the origin only to print
    // its error message. The subunit then contributes no points.
    if (type < kProlate || type > kClosedCylinder) {
        // No point of the lattice can be inside: the message of the inside
        // test once, not once per lattice point.
        const float origin[3] = {0.0f, 0.0f, 0.0f};
        int flag = 0;
        pntprt_gen(ctx, origin, flag);
        return;
    }
    // A subunit much thinner than sigma has a box of many lattice points
    // and almost none inside: its lattice is bounded.
    int NX = 0, NY = 0, NZ = 0;
    const bool counted = latticeCounts(box, sigma, NX, NY, NZ);
    const double tried = static_cast<double>(NX) * NY * NZ;
    // A lattice with more points than 20 times the capacity stops the run. With capacity 1000, a
    // box of more than 20000 lattice points is refused.
    if (!counted || tried > kLatticeLimit * static_cast<double>(capacity)) {
        ctx.units.print(kScreen,
                        "(' ***ERROR: The filling lattice of a subunit',1P,E10.3,' A across and',E10.3,"
                        "' A along its axis',/,'    is too large for minibeads of radius',E10.3,"
                        "': the subunit is too thin for the model')",
                        box[0], box[2], sigma);
        throw Stop{1};
    }
    // Sized for the full capacity up front. The capacity check before each store keeps count
    // within it.
    points.resize(3 * static_cast<std::size_t>(capacity));
    forEachLatticePoint(NX, NY, NZ, sigma, [&](float x, float y, float z) {
        const float p[3] = {x, y, z};
        int flag = 0;
        pntprt_gen(ctx, p, flag);
        if (flag == 0) return;
        if (count == capacity) fillingCapacityStop(ctx.units, count + 1, capacity);
        points[3 * static_cast<std::size_t>(count)] = x;
        points[3 * static_cast<std::size_t>(count) + 1] = y;
        points[3 * static_cast<std::size_t>(count) + 2] = z;
        ++count;
    });
    volume = latticeVolume(count, sigma);
    // With no point inside, the volume from latticeVolume(0, sigma) is returned and the
    // mean-square radius stays zero.
    if (count == 0) return;
    const float n = static_cast<float>(count);
    float c[3] = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < count; ++i)
        for (int a = 0; a < 3; ++a) c[a] = c[a] + points[3 * static_cast<std::size_t>(i) + a];
    for (float& v : c) v = v / n;
    float s = 0.0f;
    for (int i = 0; i < count; ++i)
        for (int a = 0; a < 3; ++a) {
            const float d = points[3 * static_cast<std::size_t>(i) + a] - c[a];
            s = s + d * d;
        }
    // msr is the mean squared distance of the points from their own centroid.
    msr = s / n;
}

namespace {

void fillingFull(fortio::Units& u) {
    u.printList(kScreen, " *** ERROR SUBROUTINE FILLINSUB");
    u.printList(kScreen, "     NFILL EXCEEDS NFILLMAX=", kFillingCapacity);
    throw Stop{1};
}

}  // namespace

void fillinsub(Context& ctx, int nwanted) {
    fortio::Units& u = ctx.units;
    const Zorfaell& m = ctx.zorfaell;
    Filling& f = ctx.filling;
    sizeFilling(f);
    // The filling radius follows from the model volume and the wanted bead count. For V = 1.0e6
    // A^3 and 1000 beads, 1.0e6*0.1790489/1000 = 179.0, and 179.0^0.333 = 5.63 A.
    const float sigma = std::pow(m.V * 0.1790489f / static_cast<float>(nwanted), 0.333f);
    both(u,
         "('   * Building filling model for ZORFAELL structure',/,"
         "'     The filling model will have approximately',I5,' minibeads',/,"
         "'     From the total volume of the ZORFAELL structure:',1P,E10.3,',',/,"
         "'        the minibead radius is estimated:',0P,F6.2)",
         fortio::List(nwanted, m.V, sigma));

    int NFILL = 0;
    std::vector<float> points;
    // Only the NSUB real subunits are filled. The extra beads are appended afterwards with their
    // own radii.
    for (int i = 0; i < m.NSUB; ++i) {
        const int type = m.ITYPE[i];
        const float a = m.SEMILONG[i], b = m.SEMISHORT[i];
        // For the oblate type the box is 2a wide and 2b along the axis. For the others it is 2b
        // wide and 2a along. The along and across semi-axes that the inside test reads are set
        // from it.
        const std::array<float, 3> box =
            type == kOblate ? std::array<float, 3>{2.0f * a, 2.0f * a, 2.0f * b}
                            : std::array<float, 3>{2.0f * b, 2.0f * b, 2.0f * a};
        ctx.internal = Internal{type, box[2] / 2.0f, box[0] / 2.0f};
        int count = 0;
        float volume = 0.0f, msr = 0.0f;
        fillmodel(ctx, box, sigma, count, kSubunitFillingCapacity, points, volume, msr);
        both(u, "('     Subunit',I3,' . Number of minibeads:',I5)", fortio::List(i + 1, count));
        u.print(kLog, "('     Volume=',1P,E10.3,'  Rg2=',1P,E10.3)", volume, msr);
        float T[9];
        trmatcyl(m.THETA[i], m.PHI[i], T);
        for (int k = 0; k < count; ++k) {
            const float* pk = &points[3 * static_cast<std::size_t>(k)];
            // Lattice points run from the box corner, so half the box is subtracted to centre them
            // before the subunit's rotation and placement.
            const float p[3] = {pk[0] - box[0] / 2.0f, pk[1] - box[1] / 2.0f, pk[2] - box[2] / 2.0f};
            float q[3];
            mulmave2(T, p, q, 3);
            // The total filling is checked bead by bead against kFillingCapacity. It stops the run
            // as soon as one more bead would not fit.
            if (NFILL == kFillingCapacity) fillingFull(u);
            f.XF[NFILL] = q[0] + m.XCEN[i];
            f.YF[NFILL] = q[1] + m.YCEN[i];
            f.ZF[NFILL] = q[2] + m.ZCEN[i];
            f.RF[NFILL] = sigma;
            ++NFILL;
        }
    }
    for (int k = 0; k < m.NEXTRA; ++k) {
        if (NFILL == kFillingCapacity) fillingFull(u);
        f.XF[NFILL] = m.XEXTRA[k];
        f.YF[NFILL] = m.YEXTRA[k];
        f.ZF[NFILL] = m.ZEXTRA[k];
        f.RF[NFILL] = m.REXTRA[k];
        ++NFILL;
    }
    f.NFILL = NFILL;
    both(u, "('     Number of extra beads added to filling model:',I4)", fortio::List(m.NEXTRA));
    both(u, "('     Filling model completed. Number of minibeads:',I5)", fortio::List(NFILL));
    u.print(kLog,
            "('     Coordinates of first and last minibeads and',/,"
            "'        first and last extrabeads:     ')");
    // Only the first bead is logged, and only when there is one.
    if (NFILL > 0) u.print(kLog, "(7X,I5,3(F9.3))", 1, f.XF[0], f.YF[0], f.ZF[0]);
}

void fillincal(Context& ctx, float HMAX, float DMAX) {
    fortio::Units& u = ctx.units;
    const Zorfaell& m = ctx.zorfaell;
    const Filling& f = ctx.filling;
    Scatter& sc = ctx.scatter;
    // Extra beads have radii of their own: the filling is then a set of
    // spheres, else a set of points.
    const int ITIPO = m.NEXTRA > 0 ? 1 : 2;
    both(u,
         "('     Calculation of P(h) and p(r)',/,'     Subroutine DISCAT, mode ',I1,"
         "' becase there are',I3,' extra beads')",
         fortio::List(ITIPO, m.NEXTRA));
    // The NQ scattering vectors are evenly spaced from 0 to HMAX. A single vector is set to 0 to
    // avoid dividing by NQ-1. For NQ=5 and HMAX=0.4 this gives 0, 0.1, 0.2, 0.3 and 0.4.
    const int NQ = sc.NQ;
    for (int i = 1; i <= NQ; ++i)
        sc.H[i - 1] = NQ == 1 ? 0.0f
                              : HMAX * static_cast<float>(i - 1) / static_cast<float>(NQ - 1);
    both(u, "(5X,I3,' values of h, up to',1P,E10.3,/,5X,I3,' values of r, up to',F7.1)",
         fortio::List(NQ, HMAX, sc.NDIST, DMAX));
    if (f.NFILL == 0) {
        // No bead to scatter: the normalisations would divide by zero.
        both(u, "('     No minibead in the filling model: no P(h) and no p(r)')", fortio::List());
        return;
    }
    // The filling arrays are lent to discat as a sphere set without copying. The count is NFILL,
    // which is at least 1 here.
    const SphereSet s{f.NFILL, f.XF.data(), f.YF.data(), f.ZF.data(), f.RF.data()};
    discat(u, kResults, ITIPO, s, ctx.coords.L, NQ, kMaxScatteringPoints, sc.H.data(), sc.P.data(),
           sc.NDIST, kMaxDistanceIntervals, sc.PR.data(), DMAX);
}

}  // namespace zorfatom
