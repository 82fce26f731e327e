// Parameters of the floating-point arithmetic, found by probing.
//
// The probes follow LAPACK's DLAMC1, DLAMC2, DLAMC4 and DLAMC5 and SLATEC's
// DGAMLM.  Both precisions share one template; the named routines are its
// double and single instances, each instance with its own cached values.

#include "libtresk/machine_constants.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "libtresk/messages.h"
#include "libtresk/stop.h"

double DADD(double A, double B) {
    volatile double s = A + B;
    return s;
}

float SADD(float A, float B) {
    volatile float s = A + B;
    return s;
}

double APPLY2D(double (*F)(double, double), double A, double B) { return F(A, B); }

float APPLY2S(float (*F)(float, float), float A, float B) { return F(A, B); }

namespace {

// ---------------------------------------------------------------- helpers

inline double add(double a, double b) { return APPLY2D(DADD, a, b); }
inline float add(float a, float b) { return APPLY2S(SADD, a, b); }

// A product or quotient rounded to the working precision and stored.
template <class T>
inline T stored(T x) {
    volatile T s = x;
    return s;
}

// base^n by repeated multiplication (n >= 0).
template <class T>
T intPower(T base, int n) {
    T p = 1;
    for (int k = 0; k < n; ++k) p = stored(p * base);
    return p;
}

// The message texts of each precision.
template <class T>
struct Texts;

template <>
struct Texts<double> {
    static constexpr const char* unknownArithmetic =
        " X02MDC1 --W- Unknown float-point arithmetic.";
    static constexpr const char* minimumExponent =
        "X02MDC3 --W- Minimum exponent value may be incorrect!";
    static constexpr const char* gammaMinimum =
        "X02MDC6 --E- Unable to find minimum argument of Gamma function.";
    static constexpr const char* gammaMaximum =
        "X02MDC6 --E- Unable to find maximum argument of Gamma function.";
    static constexpr const char* wrongRealCode = "X02RMDC --E- Wrong action code.";
    static constexpr const char* wrongIntegerCode =
        "X02IMDC --E- Wrong argument value.";
};

template <>
struct Texts<float> {
    static constexpr const char* unknownArithmetic =
        " X02MDCS1 -W- Unknown float-point arithmetic.";
    static constexpr const char* minimumExponent =
        "X02MDCS1 -W- Minimum exponent value may be incorrect!";
    static constexpr const char* gammaMinimum =
        "X02MDCS6 -E- Unable to find minimum argument of Gamma function.";
    static constexpr const char* gammaMaximum =
        "X02MDCS6 -E- Unable to find maximum argument of Gamma function.";
    static constexpr const char* wrongRealCode = "X02RMDCS -E- Wrong action code.";
    static constexpr const char* wrongIntegerCode =
        "X02IMDC --E- Wrong argument value.";
};

// ---------------------------------------------------------- cached values

struct BaseCache {
    bool done = false;
    int base = 0, t = 0;
    bool rnd = false, ieee1 = false;
};

template <class T>
struct Mdc1Cache {
    bool done = false;
    T eps = 0, rmin = 0, rmax = 0, safe = 0;
    int ndig = 0;
};

template <class T>
struct GammaRangeCache {
    bool done = false;
    T xmin = 0, xmax = 0;
};

template <class T>
struct RealTable {
    bool done = false;
    T value[9] = {};
};

struct IntegerTable {
    bool done = false;
    int value[18] = {};
};

template <class T>
BaseCache baseCache;
template <class T>
Mdc1Cache<T> mdc1Cache;
template <class T>
GammaRangeCache<T> gammaRangeCache;
template <class T>
RealTable<T> realTable;
template <class T>
IntegerTable integerTable;

// ----------------------------------------------------------------- probes

// Base, digits and rounding (DLAMC1).
template <class T>
void machineBase(int& base, int& t, bool& rnd, bool& ieee1) {
    BaseCache& k = baseCache<T>;
    if (!k.done) {
        const T one = 1;

        // a = 2^m with (a + 1) - a != 1: the first power of two whose
        // successor is not representable.
        T a = 1, c = 1;
        while (c == one) {
            a = stored(2 * a);
            c = add(a, one);
            c = add(c, -a);
        }
        // The smallest power of two that changes a: the gap above a.
        T b = 1;
        c = add(a, b);
        while (c == a) {
            b = stored(2 * b);
            c = add(a, b);
        }
        const T savec = c;
        c = add(c, -a);
        const int beta = static_cast<int>(c + T(0.25));

        const T bb = static_cast<T>(beta);
        T f = add(bb / 2, -bb / 100);
        c = add(f, a);
        bool round = c == a;
        f = add(bb / 2, bb / 100);
        c = add(f, a);
        if (round && c == a) round = false;

        const T t1 = add(bb / 2, a);
        const T t2 = add(bb / 2, savec);
        const bool ieeeRound = t1 == a && t2 > savec && round;

        int digits = 0;
        a = 1;
        c = 1;
        while (c == one) {
            ++digits;
            a = stored(a * bb);
            c = add(a, one);
            c = add(c, -a);
        }

        k.base = beta;
        k.t = digits;
        k.rnd = round;
        k.ieee1 = ieeeRound;
        k.done = true;
    }
    base = k.base;
    t = k.t;
    rnd = k.rnd;
    ieee1 = k.ieee1;
}

// Exponent reached by repeated division of START by the base (DLAMC4).
template <class T>
void minimumExponentProbe(int& emin, T start, int base) {
    const T rbase = stored(T(1) / static_cast<T>(base));
    const T tb = static_cast<T>(base);
    T a = stored(start * rbase);
    int count = 0;
    for (;;) {
        --count;
        const T b1 = stored(a / tb);
        const T c1 = stored(b1 * tb);
        T d1 = 0;
        for (int i = 0; i < base; ++i) d1 = add(d1, b1);
        const T b2 = stored(a * rbase);
        const T c2 = stored(b2 / rbase);
        T d2 = 0;
        for (int i = 0; i < base; ++i) d2 = add(d2, b2);
        // a = 0 would repeat forever; it cannot pass the test on a sound
        // arithmetic, but a flush-to-zero mode must not hang the probe.
        if (c1 == a && c2 == a && d1 == a && d2 == a && b1 != 0) {
            a = b1;
        } else {
            emin = count + 1;
            return;
        }
    }
}

// Minimum exponent and RMIN (the exponent part of DLAMC2).
template <class T>
void minimumExponent(int& emin, T& rmin, int& ieee, int base, int t) {
    const T rbase = stored(T(1) / static_cast<T>(base));
    T small = 1;
    for (int i = 0; i < 3; ++i) small = stored(small * rbase);
    const T a = add(T(1), small);

    int e1, e2, e3, e4;
    minimumExponentProbe<T>(e1, T(1), base);
    minimumExponentProbe<T>(e2, T(-1), base);
    minimumExponentProbe<T>(e3, a, base);
    minimumExponentProbe<T>(e4, -a, base);

    ieee = 0;
    bool warn = false;
    if (e1 == e2 && e3 == e4) {
        if (e1 == e3) {
            emin = e1;
        } else if (e3 - e1 == 3) {
            emin = e1 - 1 + t;
            ieee = 1;
        } else {
            emin = std::min(e1, e3);
            warn = true;
        }
    } else if (e1 == e3 && e2 == e4) {
        if (std::abs(e1 - e2) == 1) {
            emin = std::max(e1, e2);
        } else {
            emin = std::min(e1, e2);
            warn = true;
        }
    } else if (std::abs(e1 - e2) == 1 && e3 == e4) {
        if (e3 - std::min(e1, e2) == 3) {
            emin = std::max(e1, e2) - 1 + t;
        } else {
            emin = std::min(e1, e2);
            warn = true;
        }
    } else {
        emin = std::min(std::min(e1, e2), std::min(e3, e4));
        warn = true;
    }
    if (warn) I05MES(Texts<T>::minimumExponent);

    T r = 1;
    for (int i = 0; i < 1 - emin; ++i) r = stored(r * rbase);
    rmin = r;
}

// EMAX, RMAX and the exponent bits (DLAMC5, searching by the base; the EMAX
// returned is one below the exponent used to form RMAX).
template <class T>
void maximumExponent(int& emax, T& rmax, int& exbits, int base, int t, int emin,
                     bool ieee) {
    int lexp = 1;
    int bits = 1;
    while (lexp * base <= -emin) {
        lexp *= base;
        ++bits;
    }
    int uexp;
    if (lexp == -emin) {
        uexp = lexp;
    } else {
        uexp = lexp * base;
        ++bits;
    }
    const int range = (uexp + emin > -lexp - emin) ? 2 * lexp : 2 * uexp;
    int e = range + emin - 1;
    if ((1 + bits + t) % 2 == 1 && base == 2) --e;
    if (ieee) --e;

    // 1 - base^-t as the sum of (base - 1)/base^k, k = 1..t, kept below 1.
    const T recbas = stored(T(1) / static_cast<T>(base));
    T z = static_cast<T>(base - 1);
    T y = 0, oldy = 0;
    for (int i = 0; i < t; ++i) {
        z = stored(z * recbas);
        if (y < T(1)) oldy = y;
        y = add(y, z);
    }
    if (y >= T(1)) y = oldy;
    const T tb = static_cast<T>(base);
    for (int i = 0; i < e; ++i) y = stored(y * tb);

    rmax = y;
    emax = e - 1;
    exbits = bits;
}

// eps, RMIN, RMAX, SAFE and NDIG (DLAMC2 with a safe-number search).
template <class T>
void precisionSet(T& eps, T& rmin, T& rmax, T& safe, int& ndig) {
    Mdc1Cache<T>& k = mdc1Cache<T>;
    if (!k.done) {
        int base, t;
        bool rnd, ieee1;
        machineBase<T>(base, t, rnd, ieee1);
        const T b = static_cast<T>(base);
        const T one = 1;

        const T a = stored(one / intPower(b, t - 1));

        // Relative precision from the rounding of 1/2 + small quantities.
        const T half = stored(one / 2);
        const T sixth = add(stored(T(2) / 3), -half);
        const T third = add(sixth, sixth);
        T bb = add(third, -half);
        bb = add(bb, sixth);
        bb = std::abs(bb);
        if (bb < a) bb = a;
        T e = 1;
        while (e > bb && bb > 0) {
            e = bb;
            T c = add(stored(half * e), stored(T(32) * stored(e * e)));
            c = add(half, -c);
            bb = add(half, c);
            c = add(half, -bb);
            bb = add(half, c);
        }
        T ep = std::min(e, a);
        while (add(add(one, ep), -one) == 0) ep = stored(2 * ep);

        const T r = ep / a;
        if (r > b * b || r < one / (b * b)) {
            I05MES(Texts<T>::unknownArithmetic);
            ep = a;
        }
        const int digits = static_cast<int>(std::abs(std::log10(ep)) + T(0.5));

        int emin, gradual;
        T rmin3;
        minimumExponent<T>(emin, rmin3, gradual, base, t);
        int emax, exbits;
        T rmax5;
        maximumExponent<T>(emax, rmax5, exbits, base, t, emin,
                           gradual == 1 ? true : ieee1);

        // The safe large number: 1/RMIN or RMAX, whichever is smaller, then
        // lowered until its reciprocal survives log and exp.
        const T w = intPower(b, emax / 2);
        T s = (rmax5 / w > one / (w * rmin3)) ? one / rmin3 : rmax5;
        auto survives = [](T x) { return std::exp(std::log(T(1) / x)) != T(0); };
        if (!survives(s)) {
            T h = s;
            T g = stored(s / 2);
            while (!survives(g)) {
                h = g;
                g = stored(g / 2);
            }
            T m = stored((g + h) / 2);
            while (m - g > ep * m) {
                if (survives(m))
                    g = m;
                else
                    h = m;
                m = stored((g + h) / 2);
            }
            s = g;
        }

        k.eps = ep;
        k.rmin = rmin3;
        k.rmax = rmax5;
        k.safe = s;
        k.ndig = digits;
        k.done = true;
    }
    eps = k.eps;
    rmin = k.rmin;
    rmax = k.rmax;
    safe = k.safe;
    ndig = k.ndig;
}

// Root of (x + H) ln x - x + C + TARGET by Newton steps from X (the
// Stirling form of ln Gamma that DGAMLM solves for both ends of the range);
// an error stop with MESSAGE when ten steps do not settle within 0.005.
template <class T>
T stirlingRoot(T x, T H, T C, T TARGET, const char* message) {
    bool converged = false;
    for (int i = 0; i < 10 && !converged; ++i) {
        const T xold = x;
        const T xln = std::log(x);
        x = x - x * ((x + H) * xln - x + C + TARGET) / (x * xln + H);
        converged = std::abs(x - xold) < T(0.005);
    }
    if (!converged) {
        I05MES(message);
        throw Stop(1, " FATAL ERROR");  // an error stop: status 1
    }
    return x;
}

// Argument range of Gamma (SLATEC DGAMLM): Newton steps on Stirling's
// formula for the arguments where Gamma reaches RMIN and RMAX.
template <class T>
void gammaRange(T& xmin, T& xmax, int& ifail) {
    GammaRangeCache<T>& k = gammaRangeCache<T>;
    if (!k.done) {
        T eps, rmin, rmax, safe;
        int ndig;
        precisionSet<T>(eps, rmin, rmax, safe, ndig);

        // The lower end: (x + 1/2) ln x - x - 0.2258 + ln RMIN = 0.
        const T lnSmall = std::log(rmin);
        T x = stirlingRoot<T>(-lnSmall, T(0.5), -T(0.2258), lnSmall, Texts<T>::gammaMinimum);
        T lo = -x + T(0.01);

        // The upper end: (x - 1/2) ln x - x + 0.9189 - ln RMAX = 0.
        const T lnBig = std::log(rmax);
        x = stirlingRoot<T>(lnBig, -T(0.5), T(0.9189), -lnBig, Texts<T>::gammaMaximum);
        const T hi = x - T(0.01);

        k.xmin = std::max(lo, T(1) - hi);
        k.xmax = hi;
        k.done = true;
    }
    xmin = k.xmin;
    xmax = k.xmax;
    ifail = 0;
}

template <class T>
T realConstant(int code) {
    RealTable<T>& k = realTable<T>;
    if (!k.done) {
        T eps, rmin, rmax, safe;
        int ndig;
        precisionSet<T>(eps, rmin, rmax, safe, ndig);
        int base, t;
        bool rnd, ieee1;
        machineBase<T>(base, t, rnd, ieee1);
        T xmin, xmax;
        int ifail;
        gammaRange<T>(xmin, xmax, ifail);

        const T u = stored(eps / static_cast<T>(base));
        k.value[0] = add(T(1), -u) == T(1) ? eps : u;
        k.value[1] = eps;
        k.value[2] = rmin;
        k.value[3] = rmax;
        k.value[4] = safe;
        k.value[5] = xmin;
        k.value[6] = xmax;
        k.value[7] = std::log(safe);
        k.value[8] = std::log10(safe);
        k.done = true;
    }
    if (code < 1 || code > 9) {
        I05MES(Texts<T>::wrongRealCode);
        return k.value[1];
    }
    return k.value[code - 1];
}

// Largest n with n! <= bound, the product formed in double precision; 0 for
// a bound below 1.
int largestFactorialArgument(double bound) {
    if (bound < 1) return 0;
    double product = 1;
    int n = 1;
    for (;;) {
        product *= n + 1;
        if (product > bound) return n;
        ++n;
    }
}

// Number of integer divisions of n by d until the quotient is 0.
int digitCount(int n, int d) {
    int count = 0;
    while (n != 0) {
        n /= d;
        ++count;
    }
    return count;
}

template <class T>
int integerConstant(int code) {
    IntegerTable& k = integerTable<T>;
    if (!k.done) {
        T eps, rmin, rmax, safe;
        int ndig;
        precisionSet<T>(eps, rmin, rmax, safe, ndig);
        int base, t;
        bool rnd, ieee1;
        machineBase<T>(base, t, rnd, ieee1);
        int emin, gradual;
        T rmin3;
        minimumExponent<T>(emin, rmin3, gradual, base, t);
        int emax, exbits;
        T rmax5;
        maximumExponent<T>(emax, rmax5, exbits, base, t, emin,
                           gradual == 1 ? true : ieee1);
        T xmin, xmax;
        int ifail;
        gammaRange<T>(xmin, xmax, ifail);

        int* v = k.value;
        v[0] = base;
        v[1] = t;
        v[2] = exbits;
        v[3] = ndig;
        v[4] = emin;
        v[5] = emax;
        v[6] = static_cast<int>(std::log(rmin));
        v[7] = static_cast<int>(std::log(rmax));
        v[8] = static_cast<int>(std::log10(rmin));
        v[9] = static_cast<int>(std::log10(rmax));
        v[10] = 0;
        v[11] = INT_MAX;
        v[12] = digitCount(INT_MAX, 10);
        v[13] = digitCount(INT_MAX, base);
        v[14] = 32;
        v[15] = static_cast<int>(xmax) - 1;
        v[16] = largestFactorialArgument(std::pow(10.0, ndig) - 1);
        v[17] = largestFactorialArgument(static_cast<double>(INT_MAX));
        k.done = true;
    }
    if (code < 1 || code > 18 || code == 11) {
        I05MES(Texts<T>::wrongIntegerCode);
        return 0;
    }
    return k.value[code - 1];
}

}  // namespace

// ------------------------------------------------------------ entry points

double X02RMDC(int CODE) { return realConstant<double>(CODE); }
float X02RMDCS(int CODE) { return realConstant<float>(CODE); }
int X02IMDC(int CODE) { return integerConstant<double>(CODE); }
int X02IMDCS(int CODE) { return integerConstant<float>(CODE); }

void X02MDC1(double& EPS, double& RMIN, double& RMAX, double& SAFE, int& NDIG) {
    precisionSet<double>(EPS, RMIN, RMAX, SAFE, NDIG);
}
void X02MDCS1(float& EPS, float& RMIN, float& RMAX, float& SAFE, int& NDIG) {
    precisionSet<float>(EPS, RMIN, RMAX, SAFE, NDIG);
}

void X02MDC3(int& EMIN, double& RMIN, int& IEEE, int BASE, int T) {
    minimumExponent<double>(EMIN, RMIN, IEEE, BASE, T);
}
void X02MDCS3(int& EMIN, float& RMIN, int& IEEE, int BASE, int T) {
    minimumExponent<float>(EMIN, RMIN, IEEE, BASE, T);
}

void X02MDC6(double& XMIN, double& XMAX, int& IFAIL) {
    gammaRange<double>(XMIN, XMAX, IFAIL);
}
void X02MDCS6(float& XMIN, float& XMAX, int& IFAIL) {
    gammaRange<float>(XMIN, XMAX, IFAIL);
}

void MCHBASD(int& BASE, int& T, bool& RND, bool& IEEE1) {
    machineBase<double>(BASE, T, RND, IEEE1);
}
void MCHBASS(int& BASE, int& T, bool& RND, bool& IEEE1) {
    machineBase<float>(BASE, T, RND, IEEE1);
}

void MCHEMND(int& EMIN, double START, int BASE) {
    minimumExponentProbe<double>(EMIN, START, BASE);
}
void MCHEMNS(int& EMIN, float START, int BASE) {
    minimumExponentProbe<float>(EMIN, START, BASE);
}

void MCHEMXD(int& EMAX, double& RMAX, int& EXBITS, int BASE, int T, int EMIN,
             bool IEEE) {
    maximumExponent<double>(EMAX, RMAX, EXBITS, BASE, T, EMIN, IEEE);
}
void MCHEMXS(int& EMAX, float& RMAX, int& EXBITS, int BASE, int T, int EMIN,
             bool IEEE) {
    maximumExponent<float>(EMAX, RMAX, EXBITS, BASE, T, EMIN, IEEE);
}
