// Parameters of the floating-point arithmetic.
//
// X02RMDC and X02IMDC give the parameters of double precision by an action
// code, X02RMDCS and X02IMDCS those of single precision.  Each determines all
// its values on its first call by probing the arithmetic (the method of
// LAPACK's machine-parameter routines) and keeps them for the life of the
// process; the double and single families have separate storage.  On IEEE
// arithmetic the probes give exactly the IEEE parameters:
//
//   X02RMDC(code)                        double                  single
//     1  unit roundoff u                 2^-53                   2^-24
//     2  machine precision eps           2^-52                   2^-23
//     3  smallest normalised RMIN        2^-1022                 2^-126
//     4  largest finite RMAX             (1-2^-53) 2^1024        (1-2^-24) 2^128
//     5  safe large number SAFE          2^1022                  2^126
//     6  smallest Gamma argument XMIN    -170.5674972726612      -33.96258
//     7  largest Gamma argument XMAX     171.6144788718230       35.03078
//     8  ln SAFE                         708.3964185322641       87.33655
//     9  log10 SAFE                      307.6526555685888       37.92978
//     other: message "X02RMDC --E- Wrong action code.", result of code 2
//
//   X02IMDC(code)                        double  single
//     1  base                            2       2
//     2  significand digits              53      24
//     3  exponent bits                   11      8
//     4  decimal digits NDIG             16      7
//     5  EMIN (RMIN = base^(EMIN-1))     -1021   -125
//     6  EMAX                            1023    127
//     7  ln RMIN, truncated              -708    -87
//     8  ln RMAX, truncated              709     88
//     9  log10 RMIN, truncated           -307    -37
//    10  log10 RMAX, truncated           308     38
//    12  largest integer                 2147483647
//    13  its decimal digits              10
//    14  its base digits                 31
//    15  bits of an integer              32
//    16  largest n with finite n!        170     34
//    17  largest n with n! < 10^NDIG     18      10
//    18  largest n with n! <= 2^31-1     12      12
//     other (11 included): message "X02IMDC --E- Wrong argument value.", 0

#ifndef LIBTRESK_MACHINE_CONSTANTS_H
#define LIBTRESK_MACHINE_CONSTANTS_H

double X02RMDC(int CODE);
int X02IMDC(int CODE);
float X02RMDCS(int CODE);
int X02IMDCS(int CODE);

// ---------------------------------------------------------------------------
// The probing routines behind them.  Every probing sum goes through DADD
// (SADD) called by APPLY2D (APPLY2S), so that it is rounded to the working
// precision and stored before it is compared.

// eps, RMIN, RMAX, SAFE and NDIG (decimal digits); computed once.
void X02MDC1(double& EPS, double& RMIN, double& RMAX, double& SAFE, int& NDIG);
void X02MDCS1(float& EPS, float& RMIN, float& RMAX, float& SAFE, int& NDIG);

// EMIN, RMIN and IEEE = 1 when gradual underflow was detected.
void X02MDC3(int& EMIN, double& RMIN, int& IEEE, int BASE, int T);
void X02MDCS3(int& EMIN, float& RMIN, int& IEEE, int BASE, int T);

// Argument range in which Gamma neither underflows nor overflows; IFAIL = 0.
// Computed once.  Throws Stop when the Newton iteration does not converge.
void X02MDC6(double& XMIN, double& XMAX, int& IFAIL);
void X02MDCS6(float& XMIN, float& XMAX, int& IFAIL);

// Base, significand digits, rounding flag and IEEE-rounding flag; computed
// once.
void MCHBASD(int& BASE, int& T, bool& RND, bool& IEEE1);
void MCHBASS(int& BASE, int& T, bool& RND, bool& IEEE1);

// Exponent reached by dividing START by BASE until the division is no longer
// exact.
void MCHEMND(int& EMIN, double START, int BASE);
void MCHEMNS(int& EMIN, float START, int BASE);

// EMAX, RMAX and the number of exponent bits.
void MCHEMXD(int& EMAX, double& RMAX, int& EXBITS, int BASE, int T, int EMIN,
             bool IEEE);
void MCHEMXS(int& EMAX, float& RMAX, int& EXBITS, int BASE, int T, int EMIN,
             bool IEEE);

// F(A, B).
double APPLY2D(double (*F)(double, double), double A, double B);
float APPLY2S(float (*F)(float, float), float A, float B);

// A + B, rounded and stored.
double DADD(double A, double B);
float SADD(float A, float B);

#endif
