// Gamma, log-Gamma and log-Beta functions.

#include "libtresk/gamma_functions.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "libtresk/conversion.h"
#include "libtresk/machine_constants.h"
#include "libtresk/messages.h"
#include "libtresk/stop.h"

namespace {

// ---------------------------------------------------------------- tables
//
// Chebyshev series of W. Fullerton's FNLIB, as published in the SLATEC
// Common Mathematical Library 4.1 (public domain: "The Library is in the
// public domain", Guide to the SLATEC Common Mathematical Library, 1993).

// GAMCS: Gamma(1 + y) = 0.9375 + series(2y - 1), 0 <= y < 1 (SLATEC DGAMMA).
const double GAMCS[42] = {
    0.8571195590989331421920062399942e-2,
    0.4415381324841006757191315771652e-2,
    0.5685043681599363378632664588789e-1,
    -0.4219835396418560501012500186624e-2,
    0.1326808181212460220584006796352e-2,
    -0.1893024529798880432523947023886e-3,
    0.3606925327441245256578082217225e-4,
    -0.6056761904460864218485548290365e-5,
    0.1055829546302283344731823509093e-5,
    -0.1811967365542384048291855891166e-6,
    0.3117724964715322277790254593169e-7,
    -0.5354219639019687140874081024347e-8,
    0.9193275519859588946887786825940e-9,
    -0.1577941280288339761767423273953e-9,
    0.2707980622934954543266540433089e-10,
    -0.4646818653825730144081661058933e-11,
    0.7973350192007419656460767175359e-12,
    -0.1368078209830916025799499172309e-12,
    0.2347319486563800657233471771688e-13,
    -0.4027432614949066932766570534699e-14,
    0.6910051747372100912138336975257e-15,
    -0.1185584500221992907052387126192e-15,
    0.2034148542496373955201026051932e-16,
    -0.3490054341717405849274012949108e-17,
    0.5987993856485305567135051066026e-18,
    -0.1027378057872228074490069778431e-18,
    0.1762702816060529824942759660748e-19,
    -0.3024320653735306260958772112042e-20,
    0.5188914660218397839717833550506e-21,
    -0.8902770842456576692449251601066e-22,
    0.1527474068493342602274596891306e-22,
    -0.2620731256187362900257328332799e-23,
    0.4496464047830538670331046570666e-24,
    -0.7714712731336877911703901525333e-25,
    0.1323635453126044036486572714666e-25,
    -0.2270999412942928816702313813333e-26,
    0.3896418998003991449320816639999e-27,
    -0.6685198115125953327792127999999e-28,
    0.1146998663140024384347613866666e-28,
    -0.1967938586345134677295103999999e-29,
    0.3376448816585338090334890666666e-30,
    -0.5793070335782135784625493333333e-31,
};

// ALGMCS: ln Gamma(x) - Stirling = series(2 (10/x)^2 - 1) / x, x >= 10
// (SLATEC D9LGMC).
const double ALGMCS[15] = {
    0.1666389480451863247205729650822e0,
    -0.1384948176067563840732986059135e-4,
    0.9810825646924729426157171547487e-8,
    -0.1809129475572494194263306266719e-10,
    0.6221098041892605227126015543416e-13,
    -0.3399615005417721944303330599666e-15,
    0.2683181998482698748957538846666e-17,
    -0.2868042435334643284144622399999e-19,
    0.3962837061046434803679306666666e-21,
    -0.6831888753985766870111999999999e-23,
    0.1429227355942498147573333333333e-24,
    -0.3547598158101070547199999999999e-26,
    0.1025680058010470912000000000000e-27,
    -0.3401102254316748799999999999999e-29,
    0.1276642195630062933333333333333e-30,
};

// ALNRCS: ln(1 + x) = x (1 - x series(x / 0.375)), |x| <= 0.375
// (SLATEC DLNREL).
const double ALNRCS[43] = {
    0.10378693562743769800686267719098e1,
    -0.13364301504908918098766041553133e0,
    0.19408249135520563357926199374750e-1,
    -0.30107551127535777690376537776592e-2,
    0.48694614797154850090456366509137e-3,
    -0.81054881893175356066809943008622e-4,
    0.13778847799559524782938251496059e-4,
    -0.23802210894358970251369992914935e-5,
    0.41640416213865183476391859901989e-6,
    -0.73595828378075994984266837031998e-7,
    0.13117611876241674949152294345011e-7,
    -0.23546709317742425136696092330175e-8,
    0.42522773276034997775638052962567e-9,
    -0.77190894134840796826108107493300e-10,
    0.14075746481359069909215356472191e-10,
    -0.25769072058024680627537078627584e-11,
    0.47342406666294421849154395005938e-12,
    -0.87249012674742641745301263292675e-13,
    0.16124614902740551465739833119115e-13,
    -0.29875652015665773006710792416815e-14,
    0.55480701209082887983041321697279e-15,
    -0.10324619158271569595141333961932e-15,
    0.19250239203049851177878503244868e-16,
    -0.35955073465265150011189707844266e-17,
    0.67264542537876857892194574226773e-18,
    -0.12602624168735219252082425637546e-18,
    0.23644884408606210044916158955519e-19,
    -0.44419377050807936898878389179733e-20,
    0.83546594464034259016241293994666e-21,
    -0.15731559416479562574899253521066e-21,
    0.29653128740247422686154369706666e-22,
    -0.55949583481815947292156013226666e-23,
    0.10566354268835681048187284138666e-23,
    -0.19972483680670204548314999466666e-24,
    0.37782977818839361421049855999999e-25,
    -0.71531586889081740345038165333333e-26,
    0.13552488463674213646502024533333e-26,
    -0.25694673048487567430079829333333e-27,
    0.48747756066216949076459519999999e-28,
    -0.92542112530849715321132373333333e-29,
    0.17578597841760239233269760000000e-29,
    -0.33410026677731010351377066666666e-30,
    0.63533936180236187354180266666666e-31,
};

// Rational approximations of W. J. Cody's SPECFUN package, functions DLGAMA
// and DGAMMA, as published in ACM TOMS Algorithm 715 (W. J. Cody, ACM Trans.
// Math. Softw. 19(1), 1993, 22-32), distributed under the ACM Software
// License Agreement.  Numerators P run from the highest power down, the
// denominators Q are monic with the same ordering.

// ln Gamma on (0, 1.5] about 1 (DLGAMA P1/Q1).
const double LGP1[8] = {
    4.945235359296727046734888e0,
    2.018112620856775083915565e2,
    2.290838373831346393026739e3,
    1.131967205903380828685045e4,
    2.855724635671635335736389e4,
    3.848496228443793359990269e4,
    2.637748787624195437963534e4,
    7.225813979700288197698961e3,
};
// Denominator of the LGP1 fraction; rational() supplies its monic leading term as 1.
const double LGQ1[8] = {
    6.748212550303777196073036e1,
    1.113332393857199323513008e3,
    7.738757056935398733233834e3,
    2.763987074403340708898585e4,
    5.499310206226157329794414e4,
    6.161122180066002127833352e4,
    3.635127591501940507276287e4,
    8.785536302431013170870835e3,
};

// ln Gamma on (0.5, 4] about 2 (DLGAMA P2/Q2).
const double LGP2[8] = {
    4.974607845568932035012064e0,
    5.424138599891070494101986e2,
    1.550693864978364947665077e4,
    1.847932904445632425417223e5,
    1.088204769468828767498470e6,
    3.338152967987029735917223e6,
    5.106661678927352456275255e6,
    3.074109054850539556250927e6,
};
// Used about 2 on (1.5, 4] with w = X - 2, and also for X in (0.5, 0.6796875) with w = X - 1, in
// S14LGAM.
const double LGQ2[8] = {
    1.830328399370592604055942e2,
    7.765049321445005871323047e3,
    1.331903827966074194402448e5,
    1.136705821321969608938755e6,
    5.267964117437946917577538e6,
    1.346701454311101692290052e7,
    1.782736530353274213975932e7,
    9.533095591844353613395747e6,
};

// ln Gamma on (4, 12] about 4 (DLGAMA P4/Q4; leading denominator term -1).
const double LGP4[8] = {
    1.474502166059939948905062e4,
    2.426813369486704502836312e6,
    1.214755574045093227939592e8,
    2.663432449630976949898078e9,
    2.940378956634553899906876e10,
    1.702665737765398868392998e11,
    4.926125793377430887588120e11,
    5.606251856223951465078242e11,
};
// LGP4 and LGQ4 are the only pair that rational() evaluates with lead -1.
const double LGQ4[8] = {
    2.690530175870899333379843e3,
    6.393885654300092398984238e5,
    4.135599930241388052042842e7,
    1.120872109616147941376570e9,
    1.488613728678813811542398e10,
    1.016803586272438228077304e11,
    3.417476345507377132798597e11,
    4.463158187419713286462081e11,
};

// Stirling sum in 1/x^2, the same in DLGAMA and DGAMMA; evaluated from the
// last element, then the first six.
const double STIRC[7] = {
    -1.910444077728e-3,
    8.4171387781295e-4,
    -5.952379913043012e-4,
    7.93650793500350248e-4,
    -2.777777777777681622553e-3,
    8.333333333333333331554247e-2,
    5.7083835261e-3,
};

// Gamma on [1, 2): 1 + P(z)/Q(z), z = y - 1 (DGAMMA P/Q).
const double GP[8] = {
    -1.71618513886549492533811e0,
    2.47656508055759199108314e1,
    -3.79804256470945635097577e2,
    6.29331155312818442661052e2,
    8.66966202790413211295064e2,
    -3.14512729688483675254357e4,
    -3.61444134186911729807069e4,
    6.64561438202405440627855e4,
};
// Evaluated by S14GAM2's own loop rather than rational(): there the numerator picks up an extra
// factor z, so it vanishes at z = 0 and the result is exactly 1 at y = 1.
const double GQ[8] = {
    -3.08402300119738975254353e1,
    3.15350626979604161529144e2,
    -1.01515636749021914166146e3,
    -3.10777167157231109440444e3,
    2.25381184209801510330112e4,
    4.75584627752788110767815e3,
    -1.34659959864969306392456e5,
    -1.15132259675553483497211e5,
};

// ln sqrt(2 pi) and pi as the routines write them.
constexpr double LNSQRT2PI = 0.9189385332046728;
constexpr double PI = 3.14159265358979323846;

// ---------------------------------------------------------------- helpers

// A message line of at most 80 characters.
void say(const std::string& msg) { I05MES(msg.substr(0, 80)); }

// X with one integer digit and NF fraction digits, double precision, format
// code 1: the characters the conversion reports as used.
std::string number(double x, int nf) {
    int nch = 0;
    int st = 0;
    const std::string t = R02R2C2(x, 1, nf, nch, 2, 1, st);
    // Keeps the first nch characters the conversion reports as used; clamping nch at zero makes a
    // negative count give an empty string instead of the whole text.
    return t.substr(0, static_cast<std::size_t>(std::max(nch, 0)));
}

std::string integer(int n) {
    int nch = 0;
    int st = 0;
    const std::string t = R02I2C2(n, nch, st);
    return t.substr(0, static_cast<std::size_t>(std::max(nch, 0)));
}

// Stirling sum s(x) of STIRC in 1/x^2.
double stirlingSum(double x) {
    const double xsq = x * x;
    double s = STIRC[6];
    // Horner in 1/x^2: the result is STIRC[5] + STIRC[4]/x^2 + ... + STIRC[0]/x^10 +
    // STIRC[6]/x^12, and callers divide it by x.
    for (int i = 0; i < 6; ++i) s = s / xsq + STIRC[i];
    return s;
}

// P(w)/Q(w) with Q monic, its leading coefficient LEAD (1 or -1).
double rational(const double* p, const double* q, double w, double lead) {
    // Horner on both polynomials: after eight steps num = p[0] w^7 + ... + p[7] and den = lead w^8
    // + q[0] w^7 + ... + q[7], so the denominator is one degree higher.
    double num = 0.0;
    double den = lead;
    for (int i = 0; i < 8; ++i) {
        num = num * w + p[i];
        den = den * w + q[i];
    }
    return num / den;
}

// The distance of X < 0 to its nearest integer, relative to X.
double nearIntegerRatio(double x) { return (x + std::trunc(0.5 - x)) / x; }

}  // namespace

// ---------------------------------------------------------------- series

double C06CHEB(const double& X, const double* A, const int& N) {
    // Computed once on the first call; arguments up to a margin of X02RMDC(2) past ±1 are
    // accepted.
    static const double onePlusEps = 1.0 + X02RMDC(2);
    // N below 1, or X beyond the margin, ends the program by throwing Stop after the message; more
    // than 1000 terms only warns.
    if (N < 1) {
        say("C06CHEB -E- Number of terms less than 0: " + integer(N));
        throw Stop(0, " C06CHEB FATAL ERROR");
    }
    if (N > 1000) say("C06CHEB -W- Number of terms greater than 1000: " + integer(N));
    if (std::fabs(X) > onePlusEps) {
        say("C06CHEB -E- Argument is outside (-1,+1): " + number(X, 7));
        throw Stop(0, " C06CHEB FATAL ERROR");
    }
    const double twox = 2.0 * X;
    double b0 = 0.0;
    double b1 = 0.0;
    double b2 = 0.0;
    // Clenshaw recurrence from the last coefficient down. Halving b0 - b2 gives A[0] weight one
    // half, so the sum is A[0]/2 + A[1] T1(X) + ...; with N = 1 the result is A[0]/2.
    for (int k = N - 1; k >= 0; --k) {
        b2 = b1;
        b1 = b0;
        b0 = twox * b1 - b2 + A[k];
    }
    return 0.5 * (b0 - b2);
}

// Sums absolute coefficients from the tail and returns the first k, counting down from N, at which
// that tail sum exceeds ETA; the terms after the kth then add up to at most ETA and can be
// dropped. For A = {1, 0.1, 0.01} and ETA = 0.05 the sum reaches 0.11 at k = 2, so two terms are
// kept. If the last coefficient alone exceeds ETA, N is returned with a warning; if the whole sum
// stays within ETA, 0 is returned.
int C06NTOS(const double* A, const int& N, const double& ETA) {
    if (N < 1) {
        say("C06NTOS --E- Number of coefficients is less than 1");
        throw Stop(0, " FATAL ERROR");
    }
    double err = 0.0;
    for (int k = N; k >= 1; --k) {
        err += std::fabs(A[k - 1]);
        if (err > ETA) {
            if (k == N) say("C06NTOS --W- Series too short for specified accuracy");
            return k;
        }
    }
    return 0;
}

// ---------------------------------------------------------------- Stirling

double S14LGCF(const double& X, int& IFAIL) {
    // Computed once on the first call. n keeps the ALGMCS tail within X02RMDC(2) times the leading
    // coefficient. Beyond xbig, 1/sqrt of that value, only 1/(12X) is returned. xmax is the
    // smaller of 1/(12 X02RMDC(3)) and X02RMDC(4)/12, written via exp and log.
    struct Limits {
        int n;
        double xbig;
        double xmax;
    };
    static const Limits k = [] {
        const double eps = X02RMDC(2);
        Limits l;
        l.n = C06NTOS(ALGMCS, 15, eps * ALGMCS[0]);
        l.xbig = 1.0 / std::sqrt(eps);
        l.xmax = std::exp(std::min(-std::log(12.0 * X02RMDC(3)), std::log(X02RMDC(4) / 12.0)));
        return l;
    }();
    if (X < 10.0) {
        say("S14LGCF --W- Arg = [ " + number(X, 2) + " ], must be .GE. 10.0");
        return 0.0;
    }
    if (X >= k.xmax) {
        say("S14LGCF --W- Arg = [ " + number(X, 2) + " ] leads to underflow.");
        IFAIL = -1;
        return 0.0;
    }
    IFAIL = 0;
    if (X >= k.xbig) return 1.0 / (12.0 * X);
    // t = 10/X lies in (0, 1], so 2t^2 - 1 stays in (-1, 1]: X = 10 maps to 1 and X = 20 to -0.5.
    const double t = 10.0 / X;
    return C06CHEB(2.0 * t * t - 1.0, ALGMCS, k.n) / X;
}

double S05LN1PX(const double& X, int& IFAIL) {
    struct Limits {
        int n;
        double xmin;
        double lnRmin;
    };
    // Computed once: n keeps the series tail within 0.1 X02RMDC(1), xmin = -1 + sqrt(X02RMDC(2))
    // is where the precision warning starts, and lnRmin = ln X02RMDC(3) is the value returned for
    // X <= -1.
    static const Limits k = [] {
        Limits l;
        l.n = C06NTOS(ALNRCS, 43, 0.1 * X02RMDC(1));
        l.xmin = -1.0 + std::sqrt(X02RMDC(2));
        l.lnRmin = std::log(X02RMDC(3));
        return l;
    }();
    // The second check overwrites the first status: any X <= -1 also lies below xmin, so it ends
    // with IFAIL 2 and lnRmin, while X between -1 and xmin gets IFAIL 2 and still a computed
    // value.
    IFAIL = 0;
    if (X <= -1.0) {
        IFAIL = 1;
        say("S05LN1PX -W- Arg. is less than -1: [ " + number(X, 3) + " ]");
    }
    if (X < k.xmin) {
        IFAIL = 2;
        say("S05LN1PX -W- Loss of precision, arg. too close to -1: [ " + number(X, 3) + " ]");
    }
    if (X <= -1.0) return k.lnRmin;
    // Beyond ±0.375 the library logarithm is used directly. Inside, the form X(1 - X c) with c
    // from the series at X/0.375 in [-1, 1] avoids forming 1 + X for small X.
    if (std::fabs(X) > 0.375) return std::log(1.0 + X);
    return X * (1.0 - X * C06CHEB(X / 0.375, ALNRCS, k.n));
}

// ---------------------------------------------------------------- Gamma

double S14GAM(const double& X, int& IFAIL) {
    // safe is the value returned with every error except underflow, which returns 0.
    struct Limits {
        int n;
        double eps;
        double safe;
        double xmin;
        double xmax;
        double xsml;  // below it in magnitude 1/X overflows
        int ndig;
    };
    static const Limits k = [] {
        Limits l;
        l.eps = X02RMDC(2);
        l.n = C06NTOS(GAMCS, 42, 0.1 * l.eps);
        l.safe = X02RMDC(5);
        l.xmin = X02RMDC(6);
        l.xmax = X02RMDC(7);
        l.xsml = std::exp(std::max(std::log(X02RMDC(3)), -std::log(X02RMDC(4))) + 0.01);
        l.ndig = X02IMDC(4);
        return l;
    }();
    const auto lossOfPrecision = [&] {
        say("S14GAM ---W- Loss of precision because the argument is too close");
        say("             to a negative integer: " + number(X, k.ndig - 1));
        IFAIL = 1;
    };
    const auto negativeInteger = [&] {
        say("S14GAM ---E- The argument is a negative integer: " + number(X, 7));
        IFAIL = -1;
        return k.safe;
    };

    IFAIL = 0;
    const double y = std::fabs(X);
    if (y <= 10.0) {
        // The cast truncates toward zero, so one is subtracted for negative X to reach the floor
        // m. t = X - m then lies in [0, 1), or is exactly 1 for a negative integer, and g =
        // Gamma(1 + t) comes from the series.
        int m = static_cast<int>(X);
        if (X < 0.0) m -= 1;
        const double t = X - m;
        double g = 0.9375 + C06CHEB(2.0 * t - 1.0, GAMCS, k.n);
        // The recurrence recovers Gamma(X) from Gamma(1 + t): for kk > 0 it multiplies by t + 1,
        // ..., t + kk, and for kk < 0 it divides by X, X + 1, ..., X + kn - 1. For X = 2.5,
        // Gamma(1.5) = 0.886 times 1.5 gives 1.329; for X = -1.5, m = -2, kn = 3 and 0.886 / (-1.5
        // · -0.5 · 0.5) gives 2.363.
        const int kk = m - 1;
        if (kk == 0) return g;
        if (kk > 0) {
            for (int i = 1; i <= kk; ++i) g *= t + i;
            return g;
        }
        const int kn = -kk;
        // All checks run before any division. Zero gives -2, a negative integer -1 and |X| below
        // xsml -3, each returning safe. Nearness to a negative integer below -0.5 only sets status
        // 1, and the value is still computed.
        if (X == 0.0) {
            say("S14GAM ---E- The argument for the Gamma function can not be zero.");
            IFAIL = -2;
            return k.safe;
        }
        // The pole test looks at X itself: X + k' - 2 would round to 0 for
        // every X in (-eps, 0) as well.
        if (X < 0.0 && X == std::trunc(X)) return negativeInteger();
        if (y < k.xsml) {
            say("S14GAM ---E- The argument is near 0.0: " + number(X, 7) + ", Gamma overflows.");
            IFAIL = -3;
            return k.safe;
        }
        if (X < -0.5 && std::fabs(nearIntegerRatio(X)) < k.eps) lossOfPrecision();
        for (int i = 0; i < kn; ++i) g /= X + i;
        return g;
    }
    if (X > k.xmax) {
        say("S14GAM ---E- The argument is too big: " + number(X, 7) + ", Gamma overflows.");
        IFAIL = -4;
        return k.safe;
    }
    if (X < k.xmin) {
        say("S14GAM ---E- The argument is too small: " + number(X, 7) + ", Gamma underflows.");
        IFAIL = -4;
        return 0.0;
    }
    // A negative integer beyond -10: sin(pi y) is then a rounding residue
    // rather than 0, so the pole is recognised by the argument itself.
    if (X < 0.0 && y == std::trunc(y)) return negativeInteger();
    int st = 0;
    // Stirling form for y > 10, which always meets S14LGCF's lower bound of 10.
    const double g = std::exp((y - 0.5) * std::log(y) - y + LNSQRT2PI + S14LGCF(y, st));
    if (X > 0.0) return g;
    if (std::fabs(nearIntegerRatio(X)) < k.eps) lossOfPrecision();
    // Negative X uses reflection, Gamma(-y) = -pi / (y sin(pi y) Gamma(y)); a sine that still
    // rounds to exactly 0 is treated as a pole.
    const double s = std::sin(PI * y);
    if (s == 0.0) return negativeInteger();
    return -PI / (y * s * g);
}

double S14LGAM(const double& X, int& IFAIL) {
    struct Limits {
        double eps;
        double sqeps;
        double safe;
        double lnSafe;
        double xbig;
        double frtbig;
        double tiny;
    };
    // Computed once on the first call. safe and lnSafe are the error results, and xbig bounds |X|
    // before overflow is reported. frtbig = xbig^(1/4) is where the Stirling sum is dropped, and
    // tiny = 1/xbig is the smallest magnitude handled.
    static const Limits k = [] {
        Limits l;
        l.eps = X02RMDC(2);
        l.sqeps = std::sqrt(l.eps);
        l.safe = X02RMDC(5);
        l.lnSafe = X02RMDC(8);
        // XBIG: the fixed point of x = C / (ln x - 1), C = 0.99 RMAX.
        const double c = 0.99 * X02RMDC(4);
        // The start c / (ln(0.001 c) - 1) is refined up to 100 times and stops once two successive
        // values differ by a ratio of at most 1 + eps.
        double x = c / (std::log(0.001 * c) - 1.0);
        for (int i = 0; i < 100; ++i) {
            const double next = c / (std::log(x) - 1.0);
            const double ratio = x > next ? x / next : next / x;
            x = next;
            if (!(ratio > 1.0 + l.eps)) break;
        }
        l.xbig = x;
        l.frtbig = std::sqrt(std::sqrt(x));
        l.tiny = 1.0 / x;
        return l;
    }();

    IFAIL = 0;
    std::string msg;
    double result = 0.0;
    const double y = std::fabs(X);
    if (y > k.xbig) {
        msg = "S14LGAM --E- Argument overflow: " + number(X, 3);
        IFAIL = -3;
        result = k.safe;
    } else if (X > k.tiny) {
        // Below eps, Gamma(X) is close to 1/X, so ln Gamma(X) is taken as -ln X.
        if (X <= k.eps) {
            result = -std::log(X);
        } else if (X <= 1.5) {
            // Below 0.6796875 the code uses ln Gamma(X) = ln Gamma(1 + X) - ln X, with c = -ln X
            // and z = X. From 0.6796875 on, z = X - 1 with c = 0. X in (0.5, 0.6796875) instead
            // expands ln Gamma(1 + X) about 2 with w = X - 1. Since ln Gamma is 0 at 1 and at 2,
            // every form starts with the linear term.
            double c = 0.0;
            double z = X - 1.0;
            if (X < 0.6796875) {
                c = -std::log(X);
                z = X;
            }
            if (X <= 0.5 || X >= 0.6796875) {
                result = c + z * (-0.5772156649015329 + z * rational(LGP1, LGQ1, z, 1.0));
            } else {
                const double w = X - 1.0;
                result = c + w * (0.42278433509846713 + w * rational(LGP2, LGQ2, w, 1.0));
            }
        } else if (X <= 4.0) {
            const double w = X - 2.0;
            result = w * (0.42278433509846713 + w * rational(LGP2, LGQ2, w, 1.0));
        } else if (X <= 12.0) {
            const double w = X - 4.0;
            result = 1.791759469228055 + w * rational(LGP4, LGQ4, w, -1.0);
        } else {
            // Above 12: (X - 0.5) ln X - X + ln sqrt(2 pi) + s/X, with s taken as 0 past frtbig.
            const double s = X <= k.frtbig ? stirlingSum(X) : 0.0;
            const double lnx = std::log(X);
            result = LNSQRT2PI - 0.5 * lnx + s / X + X * (lnx - 1.0);
        }
    } else if (y <= k.tiny) {
        msg = "S14LGAM --E- Argument can not be zero.";
        IFAIL = -2;
        result = k.lnSafe;
    } else {
        // An integer y is a pole.  (Truncating y (1 + eps) would miss every
        // integer above 2^52, where y eps reaches 1.)
        const double n = std::trunc(y);
        const auto negativeInteger = [&] {
            msg = "S14LGAM --E- Argument is a negative integer: " + number(X, 3);
            IFAIL = -1;
            result = k.lnSafe;
        };
        // A negative integer is found by an exact zero fractional part. Up to |X| = 10 the log of
        // |S14GAM(X)| is taken, and S14GAM's status and messages pass through because msg stays
        // empty.
        if (y - n == 0.0) {
            negativeInteger();
        } else if (y <= 10.0) {
            result = std::log(std::fabs(S14GAM(X, IFAIL)));
        } else {
            // Past 10, the log of the reflection formula is combined with the Stirling form of ln
            // Gamma(y), using X - 0.5 = -(y + 0.5) and -X = y. A sine below tiny counts as a pole.
            const double s = std::fabs(std::sin(PI * y));
            if (s < k.tiny) {
                negativeInteger();
            } else {
                int st = 0;
                const double l = 0.22579135264472744 + (X - 0.5) * std::log(y) - X -
                                 std::log(s) - S14LGCF(y, st);
                // The warning fires when the result times the relative distance to the nearest
                // integer is below sqrt(eps); the value is still returned, with status 1.
                if (std::fabs(l * nearIntegerRatio(X)) < k.sqeps) {
                    msg = "S14LGAM --W- Loss of precision, arg. too close to neg. integer: " +
                          number(X, 3);
                    IFAIL = 1;
                }
                result = l;
            }
        }
    }
    // At most one line is printed per call, and none when the status came from S14GAM, which
    // printed its own.
    if (IFAIL != 0 && !msg.empty()) say(msg);
    return result;
}

// Orders the arguments so that p <= q, so the single test on p rejects either argument if it is
// not above 0.
double S14LBETA(const double& A, const double& B, int& IFAIL) {
    const double p = std::min(A, B);
    const double q = std::max(A, B);
    const double s = p + q;
    if (!(p > 0.0)) {
        say("S14LBETA -E- Both arguments for the function must be greater than zero.");
        IFAIL = -1;
        return 0.0;
    }
    int st = 0;
    // Both at least 10: ln Gamma(p) + ln Gamma(q) - ln Gamma(s) in Stirling form, with the three
    // corrections gathered in corr and q ln(q/s) written as q ln(1 - p/s) through S05LN1PX.
    if (p >= 10.0) {
        const double corr = S14LGCF(p, st) + S14LGCF(q, st) - S14LGCF(s, st);
        return -0.5 * std::log(q) + LNSQRT2PI + corr + (p - 0.5) * std::log(p / s) +
               q * S05LN1PX(-p / s, st);
    }
    // Only q at least 10: ln Gamma(p) is taken directly and Stirling is used for q and s, again
    // with ln(q/s) = ln(1 - p/s).
    if (q >= 10.0) {
        const double corr = S14LGCF(q, st) - S14LGCF(s, st);
        return S14LGAM(p, st) + corr + p - p * std::log(s) + (q - 0.5) * S05LN1PX(-p / s, st);
    }
    // Both below 10: Gamma(q) is divided by Gamma(s) before multiplying by Gamma(p).
    return std::log(S14GAM(p, st) * (S14GAM(q, st) / S14GAM(s, st)));
}

double S14GAM2(const double& X, int& IFAIL) {
    struct Limits {
        double eps;
        double rmin;
        double xmax;
        double safe;
    };
    static const Limits k{X02RMDC(2), X02RMDC(3), X02RMDC(7), X02RMDC(5)};
    const auto fail = [&](const char* text, int status) {
        say(std::string(text) + number(X, 3));
        IFAIL = status;
        return k.safe;
    };

    IFAIL = 0;
    bool parity = false;
    double fact = 1.0;
    double y = X;
    // Non-positive X is reflected. y = -X is split into an integer part y1 and a fraction f, and
    // Gamma(X) = fact / ((-1)^y1 Gamma(1 - X)) with fact = -pi / sin(pi f). parity records an odd
    // y1, and y becomes 1 - X. For X = -0.5, fact = -pi and Gamma(1.5) = 0.886 give -3.545.
    if (y <= 0.0) {
        y = -X;
        const double y1 = std::trunc(y);
        const double f = DADD(y, -y1);
        // A zero fraction means X is 0 or a negative integer, where Gamma has a pole.
        if (f == 0.0) return fail("S14GAM2 --E- Arg. is too close to zero or neg. integer: ", -2);
        if (y1 != std::trunc(y1 * 0.5) * 2.0) parity = true;
        fact = -PI / std::sin(PI * f);
        // So close to 0 that the reflection factor overflows.
        if (!std::isfinite(fact)) return fail("S14GAM2 --E- Arg. is too close to zero: ", -3);
        y += 1.0;
    }
    double res;
    // Below eps, Gamma(y) is taken as 1/y, unless y is under rmin.
    if (y < k.eps) {
        if (y < k.rmin) return fail("S14GAM2 --E- Arg. is too close to zero: ", -3);
        res = 1.0 / y;
    } else if (y < 12.0) {
        const double y1 = y;
        double z;
        int n = 0;
        // Below 1 the fraction is evaluated at y + 1 and divided by the original y afterwards.
        // From 1 up, y is shifted down by n into [1, 2) and multiplied back by y, y + 1, ..., n
        // times. For y = 3.5, n = 2, and Gamma(1.5) = 0.886 times 1.5 and 2.5 gives 3.323.
        if (y < 1.0) {
            z = y;
            y += 1.0;
        } else {
            n = static_cast<int>(y) - 1;
            y -= n;
            z = y - 1.0;
        }
        double num = 0.0;
        double den = 1.0;
        for (int i = 0; i < 8; ++i) {
            num = (num + GP[i]) * z;
            den = den * z + GQ[i];
        }
        res = num / den + 1.0;
        // y1 holds the argument before the shift: a smaller y1 means the upward shift, a larger
        // one the downward shift, and an equal one means y was already in [1, 2).
        if (y1 < y) {
            res /= y1;
        } else if (y1 > y) {
            for (int i = 0; i < n; ++i) {
                res *= y;
                y += 1.0;
            }
        }
    } else {
        // Past xmax the result is status -4 with safe; otherwise it is exp of the Stirling form,
        // with stirlingSum(y)/y as the correction.
        if (y > k.xmax) return fail("S14GAM2 --E- Arg. is too large in magnitude: ", -4);
        double sum = stirlingSum(y) / y - y + LNSQRT2PI;
        sum += (y - 0.5) * std::log(y);
        res = std::exp(sum);
    }
    if (parity) res = -res;
    // fact differs from 1 only on the reflection path, since |pi / sin| is at least pi; the
    // reflection is applied after parity has set the sign.
    if (fact != 1.0) res = fact / res;
    return res;
}
