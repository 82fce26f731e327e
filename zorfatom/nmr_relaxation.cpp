// Relaxation times T1, T2 and the heteronuclear NOE of the dipoles of a
// case, per field strength, and the table file of the case.

#include "nmr_relaxation.h"

#include <cmath>
#include <string>
#include <vector>

#include "case_steps.h"
#include "driver.h"
#include "libplon/same_file.h"
#include "text.h"

namespace zorfatom {

namespace {

// Each loop over this pair writes the same report first to the log and then to the results file.
constexpr int kLogAndResults[2] = {kLog, kResults};

constexpr float kGammaH = 26.75E7f;     // rad/(s T)
constexpr float kHbar = 1.0545E-27f;    // erg s
constexpr float kThird = 0.33333334f;
constexpr float kTwoFifteenths = 0.13333334f;
constexpr float kSixth = 0.16666667f;
// Dividing an angular frequency in rad/s by this gives MHz. For example, B 14.1 T and gammaH
// 26.75E7 give omegaH = 3.772E9 rad/s and nuH of about 600 MHz.
constexpr float kRadPerMHz = 6283180.0f;

// A line of the relaxation table: number, residue number, chain
// identifier, residue name and the values (none for a dipole that is not
// valid).
constexpr const char* kTableLine = "(1X,I3,3X,I3,5X,A1,3X,A3,5F9.4,2(1P,E11.3))";

// The A1 column of the tables takes one character. Rows that were never filled keep the
// three-blank default, so they print a blank.
std::string chainId(const Dipoledata& d, std::size_t row) { return d.chain[row].substr(0, 1); }

}  // namespace

// Example with principal values 1.0E7, 1.3E7 and 2.0E7: D = 1.433E7. The differences are -3E6,
// -1E7 and -7E6, so delta = sqrt(0.5 * 1.58E14), about 8.89E6.
void rotationalMeanAndAnisotropy(float l1, float l2, float l3, float& D, float& delta) {
    D = (l1 + l2 + l3) / 3.0f;
    // l1^2 + l2^2 + l3^2 - l1 l2 - l1 l3 - l2 l3 written as half the sum of
    // the squared differences: no cancellation between large terms, so an
    // isotropic tensor has no anisotropy and the square is never negative.
    const float d12 = l1 - l2, d13 = l1 - l3, d23 = l2 - l3;
    delta = std::sqrt(0.5f * (d12 * d12 + d13 * d13 + d23 * d23));
}

// l, m and n are the dipole's direction cosines in the principal frame. C[1] to C[3] hold the
// cross products, and G moves weight between C[0] and C[4]. For a unit vector the sum is exactly 1
// whatever G is: 1.5F plus three times the cross terms reduces to 1 when l^2+m^2+n^2 = 1.
float woessnerAmplitudes(const float lambda[3], float D, float delta, const float u[3], float C[5]) {
    const float l = u[0], m = u[1], n = u[2];
    const float l2 = l * l, m2 = m * m, n2 = n * n;
    const float F = l2 * l2 + m2 * m2 + n2 * n2 - kThird;
    float G = 0.0f;
    // Example: u = (0,0,1) with the values above gives F = 2/3 and G = (2.0E7 - 1.433E7)/8.89E6,
    // about 0.638. That makes C[0] about 0.978 and C[4] about 0.022, with the other three at zero.
    if (delta > 0.0f) {
        G = (lambda[0] * (l2 * l2 + 2.0f * m2 * n2) + lambda[1] * (m2 * m2 + 2.0f * l2 * n2) +
             lambda[2] * (n2 * n2 + 2.0f * l2 * m2) - D) /
            delta;
        // Overflow when delta is a rounding remnant: the times are then
        // equal and G does not matter.
        if (!std::isfinite(G)) G = 0.0f;
    }
    C[0] = 0.75f * (F + G);
    C[1] = 3.0f * m2 * n2;
    C[2] = 3.0f * l2 * n2;
    C[3] = 3.0f * l2 * m2;
    C[4] = 0.75f * (F - G);
    return C[0] + C[1] + C[2] + C[3] + C[4];
}

// At omega 0 this reduces to the sum of A_k tau_k, which is the same quantity nmrela forms as the
// mean relaxation time.
float spectralDensity(const float A[5], const float tau[5], float omega) {
    float J = 0.0f;
    for (int k = 0; k < 5; ++k) J += A[k] * tau[k] / (1.0f + omega * omega * tau[k] * tau[k]);
    return J;
}

// Everything here depends on B, so it must run after B is set. nmrela calls it first for each
// field. fabs keeps the frequencies positive for a negative gammaX: gammaX -2.71E7 at 14.1 T gives
// omegaX 3.821E8.
void nmrConstants(Nmrrelax& nr) {
    nr.omegaH = std::fabs(nr.B * nr.gammaH);
    nr.nuH = nr.omegaH / kRadPerMHz;
    nr.omegaX = std::fabs(nr.B * nr.gammaX);
    nr.c2 = kTwoFifteenths * nr.omegaX * nr.omegaX * (nr.csa * nr.csa);
    // The factor 1.0E-4 gives the ratios per gauss, as the report labels them. With hbar in erg s
    // and r in cm, dd comes out in CGS units.
    const float gHp = nr.gammaH * 1.0E-4f;
    const float gXp = nr.gammaX * 1.0E-4f;
    const float dd = kHbar * gHp * gXp / (nr.r * nr.r * nr.r);
    nr.d2 = 0.1f * (dd * dd);
    // nmrela reads FREQ positions 0 to 4 as J(0), JX, JD, JH and JS, so this order must stay.
    // Resetting FREQ clears any leftover entries up to kMaxFrequencies.
    nr.NFREQ = 6;
    nr.FREQ = {};
    nr.FREQ[0] = 0.0f;
    nr.FREQ[1] = nr.omegaX;
    nr.FREQ[2] = nr.omegaH - nr.omegaX;
    nr.FREQ[3] = nr.omegaH;
    nr.FREQ[4] = nr.omegaH + nr.omegaX;
    nr.FREQ[5] = 0.87f * nr.omegaH;
}

// The five relaxation times are read from properties positions 8 to 12, and the principal values
// and axes from rotatanis. Both must be filled before this runs. Each row gets a rotated vector,
// amplitudes, spectral densities and then R1, R2 and NOE. After all rows come the mean T1/T2, the
// NABLA deviations and the tables.
void nmrela(Context& ctx) {
    fortio::Units& u = ctx.units;
    Nmrrelax& nr = ctx.nmrrelax;
    Dipoledata& dip = ctx.dipoledata;
    const Rotatanis& ra = ctx.rotatanis;
    // Only this mode adds the c^2 and d^2 lines and the list of dipoles in both axis frames.
    const bool internal = ctx.settings.modepub == 1;

    nmrConstants(nr);
    for (int unit : kLogAndResults)
        u.print(unit,
                R"fmt((/,/,30X," NMR DATA AND CONSTANTS",/,/,5X,"                    Magnetic field:",0P,F7.2," Teslas",/,5X,"         Gyromagnetic ratio of 1H :",1P,E11.3," rad.s^-1.G^-1",/,5X,"         Gyromagnetic ratio of  X :",1P,E11.3," rad.s^-1.G^-1",/,5X,"Angular resonance frequency of 1H :",1P,E11.3," rad.s^-1",/,5X,"        Resonance frequency of 1H :",0P,F6.0," MHz",/,5X,"Angular resonance frequency of  X :",1P,E11.3," rad.s^-1",/,5X,"        Internuclear H-X distance :",1P,E11.3," cm",/,5X,"    Chemical shielding anisotropy :",1P,E11.3,/))fmt",
                nr.B, nr.gammaH * 1.0E-4f, nr.gammaX * 1.0E-4f, nr.omegaH, nr.nuH, nr.omegaX, nr.r,
                nr.csa);
    if (internal)
        for (int unit : kLogAndResults)
            u.print(unit,
                    R"fmt((5X,"                     Constant c^2 :",1P,E11.3," s^-1",/,5X,"                     Constant d^2 :",1P,E11.3," s^-1",/))fmt",
                    nr.c2, nr.d2);

    const std::size_t nf = static_cast<std::size_t>(nr.NFREQ);
    u.print(kLog,
            R"fmt((/,5X,"FRECUENCIES:",/,5X,"         0        WX     WH-WX        WH     WH+WX    0.87WH",/,5X,6(1P,E10.3)))fmt",
            fortio::items(nr.FREQ.data(), nf));
    u.print(kLog, R"fmt((/,/,/," DYNAMIC NMR PROPERTIES"))fmt");
    u.print(kScreen, R"fmt((" Calculation of T1, T2, NOE,..."))fmt");

    const float lambda[3] = {ra.lambda(1), ra.lambda(2), ra.lambda(3)};
    float D = 0.0f, delta = 0.0f;
    rotationalMeanAndAnisotropy(lambda[0], lambda[1], lambda[2], D, delta);
    const float* tau = &ctx.properties.v[7];
    const int NDIP = dip.NDIP;
    // Rows NDIP+1 to NDIP+3 are the principal axes. Their results go to the log only, because
    // every results-file loop skips i > NDIP.
    const int rows = NDIP + 3;

    for (int i = 1; i <= rows; ++i) {
        const std::size_t row = static_cast<std::size_t>(i - 1);
        const std::array<float, 3>& v = dip.DIP[row];
        std::array<float, 3>& ur = nr.rotated[row];
        // Each component is the dot product with one principal axis, which gives the direction
        // cosines in the diffusion frame. For the axis rows this yields a unit vector along that
        // axis.
        for (int j = 1; j <= 3; ++j)
            ur[static_cast<std::size_t>(j - 1)] =
                ra.axis(j, 1) * v[0] + ra.axis(j, 2) * v[1] + ra.axis(j, 3) * v[2];

        float A[5];
        const float S = woessnerAmplitudes(lambda, D, delta, ur.data(), A);
        // This is only a warning, and the amplitudes are still normalised below. A sum off by more
        // than 0.05 means ur is not of unit length.
        if (std::fabs(S - 1.0f) > 0.05f)
            u.print(kLog, R"fmt((" IDIP=",I4,"  Warning: check of normalization P2(0)= ",F5.2," ;it should be P2(0)=1"))fmt",
                    i, S);
        std::array<float, kMaxFrequencies>& J = nr.SPECDEN[row];
        // Clearing J means an invalid row leaves zeros in SPECDEN rather than values from an
        // earlier field.
        J = {};
        u.print(kLog, R"fmt((/," DIPOLE NUMBER",I4," ----------------------------"))fmt", i);
        // Only real dipoles can take this branch, so the three axis rows are always computed.
        if (i <= NDIP && dip.VALID[row] != 1) {
            // A vector that is not a unit vector has no correlation
            // function: amplitudes normalised by its sum, and the times
            // formed from them, need not be numbers.  (The principal axes
            // after the real dipoles are unit vectors.)
            u.print(kLog, "(/,A)", kInvalidDipoleLine);
            nr.T1[row] = nr.T2[row] = nr.RNOE[row] = nr.T1T2[row] = 0.0f;
            nr.TMEAN[row] = nr.TINI[row] = 0.0f;
            continue;
        }
        // A sum of exactly zero cannot be normalised: the amplitudes are
        // then kept as they are.
        if (S != 0.0f)
            for (float& a : A) a /= S;

        // tini is the inverse of the initial decay rate, sum A_k/tau_k. tmean equals J(0).
        float tmean = 0.0f, rate = 0.0f;
        for (int k = 0; k < 5; ++k) {
            tmean += A[k] * tau[k];
            rate += A[k] / tau[k];
        }
        const float tini = 1.0f / rate;
        for (std::size_t k = 0; k < nf; ++k) J[k] = spectralDensity(A, tau, nr.FREQ[k]);

        u.print(kLog,
                "(/,\" DIPOLE VECTOR (unitary)\",/,\"  In user\xB4s axes\",/,3(1P,E11.3),/,"
                "\"  In rotational diffusion axes\",/,3(1P,E11.3),/)",
                v[0], v[1], v[2], ur[0], ur[1], ur[2]);
        u.print(kLog, R"fmt((/," AMPLITUDES:  ",5F8.4))fmt", A[0], A[1], A[2], A[3], A[4]);
        u.write(kLog,
                R"fmt((/,15X,"           0         WX      WH-WX         WH    WH+WX            0.87WH",/," FRECUENCIES:   ",6(1P,E11.3),/," SPECT.DENS.:   ",6(1P,E11.3),/))fmt",
                fortio::List().add(fortio::items(nr.FREQ.data(), nf)).add(fortio::items(J.data(), nf)));
        u.print(kLog, R"fmt((/," Initial relaxation time:",1P,E11.3,/," Mean relaxation time:   ",1P,E11.3))fmt",
                tini, tmean);

        // JD is the density at omegaH-omegaX and JS the one at omegaH+omegaX. The 0.87 omegaH
        // value is only reported.
        const float J0 = J[0], JX = J[1], JD = J[2], JH = J[3], JS = J[4];
        const float R1 = nr.d2 * (JD + 3.0f * JX + 6.0f * JS) + nr.c2 * JX;
        const float R2 = 0.5f * nr.d2 * (4.0f * J0 + JD + 3.0f * JX + 6.0f * JH + 6.0f * JS) +
                         kSixth * nr.c2 * (4.0f * J0 + 3.0f * JX);
        const float T1 = 1.0f / R1;
        const float T2 = 1.0f / R2;
        // gammaH/gammaX is negative for a negative gammaX, so the NOE falls below 1 whenever 6JS
        // exceeds JD.
        const float RNOE = 1.0f + (nr.gammaH / nr.gammaX) * nr.d2 * T1 * (6.0f * JS - JD);
        nr.T1[row] = T1;
        nr.T2[row] = T2;
        nr.RNOE[row] = RNOE;
        nr.T1T2[row] = T1 / T2;
        nr.TMEAN[row] = tmean;
        nr.TINI[row] = tini;
        u.print(kLog, R"fmt((" R1,R2,NOE:",5(1P,E10.3)))fmt", R1, R2, RNOE);
        u.print(kLog, R"fmt((" T1,T2, T1/T2:",5(1P,E10.3)))fmt", T1, T2, nr.T1T2[row]);
    }

    if (internal) {
        for (int unit : kLogAndResults)
            u.print(unit,
                    R"fmt((/,/," LIST OF DIPOLES",/," Dipoles with coordinates -9.99 are not valid/available",/,8X,"IN PDB AXES",16X,"IN ROT-DIF AXES"))fmt");
        // The axis rows are marked valid so that the list prints their rotated coordinates. For
        // the same reason, the table loops below print full values for them.
        for (int i = NDIP + 1; i <= rows; ++i) dip.VALID[static_cast<std::size_t>(i - 1)] = 1;
        for (int i = 1; i <= rows; ++i) {
            const std::size_t row = static_cast<std::size_t>(i - 1);
            const std::array<float, 3>& v = dip.DIP[row];
            const std::array<float, 3>& w = nr.rotated[row];
            for (int unit : kLogAndResults) {
                // The results file lists only the real dipoles.
                if (unit == kResults && i > NDIP) continue;
                if (dip.VALID[row] == 1)
                    u.print(unit, "(1X,I3,2(3X,3F8.4))", i, v[0], v[1], v[2], w[0], w[1], w[2]);
                else
                    u.print(unit, R"fmt((1X,I3,3X,3F8.4,3X,3(" -9.9900")))fmt", i, v[0], v[1], v[2]);
            }
        }
    }

    int nvalid = 0;
    float sum = 0.0f;
    for (int i = 1; i <= NDIP; ++i) {
        const std::size_t row = static_cast<std::size_t>(i - 1);
        if (dip.VALID[row] != 1) continue;
        ++nvalid;
        sum += nr.T1T2[row];
    }
    // Without a valid real dipole there is no mean, and no deviation from it.
    const bool haveMean = nvalid > 0 && sum != 0.0f && std::isfinite(sum);
    nr.meanT1T2 = haveMean ? sum / static_cast<float>(nvalid) : 0.0f;
    for (int unit : kLogAndResults) {
        if (haveMean)
            u.print(unit,
                    R"fmt((/,/," Residue-specific T1,T2,RNOE, etc, have been calculated",/," for",I4," residues (out of",I4,"),Mean <T1/T2>=",1P,E10.3))fmt",
                    nvalid, NDIP, nr.meanT1T2);
        else
            u.print(unit,
                    R"fmt((/,/," Residue-specific T1,T2,RNOE, etc, have been calculated",/," for",I4," residues (out of",I4,"), no mean <T1/T2>"))fmt",
                    nvalid, NDIP);
    }

    // Prints the real dipoles whose validity matches the argument: 1 for the valid ones, anything
    // else for the rest.
    const auto listDipoles = [&](int valid) {
        for (int i = 1; i <= NDIP; ++i) {
            const std::size_t row = static_cast<std::size_t>(i - 1);
            if ((dip.VALID[row] == 1) != (valid == 1)) continue;
            const std::array<float, 3>& v = dip.DIP[row];
            u.print(kLog, "(1X,I3,3X,I3,5X,A1,3X,A3,3F9.4)", i, dip.IRES[row], chainId(dip, row),
                    dip.resname[row], v[0], v[1], v[2]);
        }
    };
    if (nvalid != NDIP) {
        u.print(kLog,
                R"fmt((/,/," List of unitary dipoles that are not valid",/," NO.    IND-CHAIN  AMIN    -- COORDINATES IN PDB AXES"))fmt");
        listDipoles(0);
    }
    u.print(kLog,
            R"fmt((/,/," List of unitary dipoles that are valid",/," NO.    IND-CHAIN  AMIN    -- COORDINATES IN PDB AXES"))fmt");
    listDipoles(1);

    for (int unit : {static_cast<int>(kResults), static_cast<int>(kLog)})
        u.print(unit,
                R"fmt((/,/," NO.    IND-CHAIN  AMIN","   T1/T2    NABLA       T1       T2     RNOE","      TMEAN       TINI"))fmt");
    for (int i = 1; i <= rows; ++i) {
        const std::size_t row = static_cast<std::size_t>(i - 1);
        const std::string chain = chainId(dip, row);
        const bool valid = dip.VALID[row] == 1;
        // NABLA is the relative deviation from the mean. For example, T1/T2 = 2.2 against a mean
        // of 2.0 gives 0.1.
        if (valid && haveMean) nr.NABLA[row] = (nr.T1T2[row] - nr.meanT1T2) / nr.meanT1T2;
        for (int unit : {static_cast<int>(kLog), static_cast<int>(kResults)}) {
            if (unit == kResults && i > NDIP) continue;
            // With only the four identifying items, the value descriptors of kTableLine print
            // nothing.
            if (!valid)
                u.print(unit, kTableLine, i, dip.IRES[row], chain, dip.resname[row]);
            else if (haveMean)
                u.print(unit, kTableLine, i, dip.IRES[row], chain,
                        dip.resname[row], nr.T1T2[row], nr.NABLA[row], nr.T1[row], nr.T2[row],
                        nr.RNOE[row], nr.TMEAN[row], nr.TINI[row]);
            else
                u.print(unit, "(1X,I3,3X,I3,5X,A1,3X,A3,F9.4,9X,3F9.4,2(1P,E11.3))", i, dip.IRES[row],
                        chain, dip.resname[row], nr.T1T2[row], nr.T1[row], nr.T2[row], nr.RNOE[row],
                        nr.TMEAN[row], nr.TINI[row]);
        }
    }

    for (int unit : kLogAndResults) u.print(unit, R"fmt((/,/,20X," TABLE OF SPECTRAL DENSITIES"))fmt");
    u.print(kScreen, R"fmt((" Table of spectral densities"))fmt");
    static const char* const kLabels[6] = {"0", "WX", "WH-WX", "WH", "WH+WX", "0.87WH"};
    static const char* const kJLabels[6] = {"J(0)", "J(WX)", "J(WH-WX)", "J(WH)", "J(WH+WX)", "J(0.87WH)"};
    for (int unit : kLogAndResults) {
        u.write(unit, "(13X,10A11)", fortio::List().add(fortio::items(kLabels, nf)));
        u.write(unit, "(13X,10(1P,E11.3))", fortio::List().add(fortio::items(nr.FREQ.data(), nf)));
        u.write(unit, R"fmt((" NO.    IND-CHAIN  AMIN",3X,10A11))fmt",
                fortio::List().add(fortio::items(kJLabels, nf)));
    }
    for (int i = 1; i <= rows; ++i) {
        const std::size_t row = static_cast<std::size_t>(i - 1);
        const std::string chain = chainId(dip, row);
        fortio::List line(i, dip.IRES[row], chain, dip.resname[row]);
        // A row that is not valid carries only its identifiers, so its densities are not printed.
        if (dip.VALID[row] == 1) line.add(fortio::items(nr.SPECDEN[row].data(), nf));
        for (int unit : kLogAndResults) {
            if (unit == kResults && i > NDIP) continue;
            u.write(unit, "(1X,I3,3X,I3,5X,A1,3X,A3,4X,10(1P,E11.3))", line);
        }
    }
}

// Both checks write a screen message and stop the run with Stop{1}. Because nmrcalcul calls this
// before its switch, a refused value is never stored.
void checkNmrRecord(Context& ctx, const RecordValue& v) {
    fortio::Units& u = ctx.units;
    if (v.record == Record::DipoleSet && !knownDipoleSet(v.whole)) {
        u.printList(kScreen, "***ERROR iflag=", v.whole, " IS NOT ALLOWED. PROGRAM STOPS");
        throw Stop{1};
    }
    if (v.record == Record::NFields && !fieldCountFits(v.whole)) {
        u.printList(kScreen, "ERROR** Number of values of magnetic field exceeds 8");
        throw Stop{1};
    }
}

// Reads the relaxation record group, then returns early if the case asked for no dipole set. The
// constants are converted to the units nmrela uses. The field loop then reports each field, runs
// nmrela and appends one block to the .t12 table. That file is opened for the first field only and
// closed after the last.
void nmrcalcul(Context& ctx) {
    fortio::Units& u = ctx.units;
    Nmrrelax& nr = ctx.nmrrelax;

    float gammaX = 0.0f, rHX = 0.0f, csa = 0.0f;
    int NTES = 0, nfield = 0;
    std::array<float, kMaxFields> fields{};
    CaseWalker walker(u, kDataFile, 25);
    walker.walk(RecordGroup::Relaxation, RecordGroup::Relaxation, [&](const RecordValue& v) {
        checkNmrRecord(ctx, v);
        switch (v.record) {
            case Record::Gyromagnetic: gammaX = v.real; break;
            case Record::BondLength: rHX = v.real; break;
            case Record::ShiftAnisotropy: csa = v.real; break;
            case Record::NFields: NTES = v.whole; break;
            case Record::Field: fields[static_cast<std::size_t>(nfield++)] = v.real; break;
            default: break;
        }
    });

    // A case without dipoles of its own has nothing to relax.
    if (ctx.dipoledata.IFLAG == 0) return;

    // Constants that give no finite relaxation rate, and fields that give
    // none that means anything.
    if (const char* refused = relaxationFault(gammaX, rHX, csa, fields.data(), NTES)) {
        for (int unit : {static_cast<int>(kScreen), static_cast<int>(kLog)})
            u.print(unit, "(' ***ERROR: ',A)", refused);
        throw Stop{1};
    }
    nr.gammaH = kGammaH;
    // gammaX is scaled by 1.0E7, the distance goes from angstrom to cm, and the shift anisotropy
    // from ppm to a plain ratio. For example, 1.02 becomes 1.02E-8 cm.
    nr.gammaX = gammaX * 1.0E7f;
    nr.r = rHX * 1.0E-8f;
    nr.csa = csa * 1.0E-6f;

    const Dipoledata& dip = ctx.dipoledata;
    for (int k = 0; k < NTES; ++k) {
        nr.B = fields[static_cast<std::size_t>(k)];
        u.print(kScreen, R"fmt((" --- Calculation for",F6.2," Teslas"))fmt", nr.B);
        for (int unit : kLogAndResults)
            u.print(unit, R"fmt((/,/,10X,16("-")," Calculation for",F6.2," Teslas ",16("-")))fmt", nr.B);
        nmrela(ctx);

        if (k == 0) {
            // The file is named from the first LEN characters of the job name.
            const std::string name =
                ctx.genfiles.jobname.substr(0, static_cast<std::size_t>(ctx.genfiles.LEN)) + ".t12";
            openOutput(ctx, kRelaxTable, name);
        }
        // Each field's block is the title, aer and B, then one line per real dipole. Lines for
        // dipoles that are not valid keep the commas with empty fields, so the columns stay
        // aligned.
        u.print(kRelaxTable, "(A20,',')", ctx.genfiles.title);
        u.print(kRelaxTable, "(F6.1,',')", ctx.aer);
        u.print(kRelaxTable, "(F5.2,',')", nr.B);
        for (int i = 1; i <= dip.NDIP; ++i) {
            const std::size_t row = static_cast<std::size_t>(i - 1);
            if (dip.VALID[row] == 1)
                u.print(kRelaxTable, "(1X,I3,',',3X,F9.4,',',3X,F9.4,',')", i, nr.T1T2[row], nr.NABLA[row]);
            else
                u.print(kRelaxTable, "(1X,I3,',',12X,',',12X,',')", i);
        }
        // The field's reports and block are in the files before the next
        // field begins.
        u.flushWritten();
    }
    u.close(kRelaxTable);
    u.printList(kScreen, "End of NMR relaxation calculations");
}

}  // namespace zorfatom
