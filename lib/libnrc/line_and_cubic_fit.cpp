/*
 * Fits a straight line by the centred-abscissa method and a local cubic by weighted normal
 * equations. LINFIT returns the line, its errors, chi-square and Q from GAMMQ. CUBFIT sums
 * weighted moments, inverts the 4 x 4 normal matrix with SPDINV into COV and multiplies COV by the
 * right-hand side to get C. CUBVAL and CUBERR then evaluate that cubic and its standard error from
 * the C and COV that CUBFIT produces.
 */
#include "libnrc/line_and_cubic_fit.h"

#include <cmath>

#include "libnrc/incomplete_gamma.h"
#include "libnrc/packed_cholesky.h"

void LINFIT(const double* X, const double* Y, int N, const double* SIG, int MWT,
            double& A, double& B, double& SIGA, double& SIGB, double& CHI2, double& Q) {
    double sx = 0.0, sy = 0.0, st2 = 0.0, ss = 0.0;
    B = 0.0;
    if (MWT != 0) {
        for (int i = 0; i < N; ++i) {
            const double wt = 1.0 / (SIG[i] * SIG[i]);
            ss += wt;
            sx += X[i] * wt;
            sy += Y[i] * wt;
        }
    } else {
        for (int i = 0; i < N; ++i) {
            sx += X[i];
            sy += Y[i];
        }
        ss = N;
    }
    const double sxoss = ss > 0.0 ? sx / ss : 0.0;
    if (MWT != 0) {
        for (int i = 0; i < N; ++i) {
            // Centring x on the weighted mean sxoss gives the slope directly. For x = 0, 1, 2 with
            // unit weights: sxoss = 1, t = -1, 0, 1 and st2 = 2. With y = 2, -1, -4 this gives B =
            // -6/2 = -3 and A = (-3 + 9)/3 = 2.
            const double t = (X[i] - sxoss) / SIG[i];
            st2 += t * t;
            B += t * Y[i] / SIG[i];
        }
    } else {
        for (int i = 0; i < N; ++i) {
            const double t = X[i] - sxoss;
            st2 += t * t;
            B += t * Y[i];
        }
    }
    if (st2 > 0.0) {
        B /= st2;
        A = (sy - sx * B) / ss;
        SIGA = std::sqrt((1.0 + sx * sx / (ss * st2)) / ss);
        SIGB = std::sqrt(1.0 / st2);
    } else {
        B = 0.0;
        A = ss > 0.0 ? sy / ss : 0.0;
        SIGA = 0.0;
        SIGB = 0.0;
    }
    CHI2 = 0.0;
    Q = 1.0;
    if (MWT == 0) {
        for (int i = 0; i < N; ++i) {
            const double r = Y[i] - A - B * X[i];
            CHI2 += r * r;
        }
        if (N > 2) {
            // Unit-weight errors are rescaled by the residual standard deviation on N - 2 degrees
            // of freedom.
            const double sigdat = std::sqrt(CHI2 / (N - 2));
            SIGA *= sigdat;
            SIGB *= sigdat;
        }
    } else {
        for (int i = 0; i < N; ++i) {
            const double r = (Y[i] - A - B * X[i]) / SIG[i];
            CHI2 += r * r;
        }
        if (N > 2) Q = GAMMQ(0.5 * (N - 2), 0.5 * CHI2);
    }
}

void CUBFIT(int K, int IC, const double* T, const double* Y, const double* SIG,
            double* C, double* COV) {
    // Weighted moments sum w t^m (m = 0..6) and sum w y t^m (m = 0..3).
    double mom[7] = {0, 0, 0, 0, 0, 0, 0};
    double rhs[4] = {0, 0, 0, 0};
    // With K = 2 and IC = 5, first = 2, so Y[2..6] pair with T[0..4].
    const int first = IC - K - 1;   // 0-based index of the window's first point
    for (int m = 0; m < 2 * K + 1; ++m) {
        const double t = T[m];
        const double s = SIG[first + m];
        const double w = 1.0 / (s * s);
        const double wy = w * Y[first + m];
        double p = 1.0;
        for (int e = 0; e <= 6; ++e) {
            mom[e] += w * p;
            if (e <= 3) rhs[e] += wy * p;
            p *= t;
        }
    }
    // Normal matrix of the basis (t^3, t^2, t, 1): element (p, q) is the
    // moment of order 8 - p - q; packed lower triangle by rows.
    double packed[10];
    for (int p = 1; p <= 4; ++p)
        for (int q = 1; q <= p; ++q) packed[p * (p - 1) / 2 + q - 1] = mom[8 - p - q];
    // The inversion works in place. A non-positive pivot from a degenerate window gives zero rows
    // in COV instead of a division by zero.
    SPDINV(packed, packed, 4);
    for (int p = 1; p <= 4; ++p) {
        for (int q = 1; q <= p; ++q) {
            const double v = packed[p * (p - 1) / 2 + q - 1];
            COV[(q - 1) * 4 + (p - 1)] = v;
            COV[(p - 1) * 4 + (q - 1)] = v;
        }
    }
    for (int p = 0; p < 4; ++p) {
        double s = 0.0;
        // rhs is indexed by ascending power, but the basis runs t^3 down to 1, hence rhs[3 - q].
        for (int q = 0; q < 4; ++q) s += COV[q * 4 + p] * rhs[3 - q];
        C[p] = s;
    }
}

double CUBVAL(double T, const double* C) { return ((C[0] * T + C[1]) * T + C[2]) * T + C[3]; }

double CUBERR(double T, const double* COV) {
    const double p[4] = {T * T * T, T * T, T, 1.0};
    double s = 0.0;
    for (int q = 0; q < 4; ++q) {
        // Only the diagonal and the upper triangle (row r < column q) are read. Each off-diagonal
        // term is doubled for its symmetric twin.
        s += COV[q * 4 + q] * p[q] * p[q];
        for (int r = 0; r < q; ++r) s += 2.0 * COV[q * 4 + r] * p[r] * p[q];
    }
    return s > 0.0 ? std::sqrt(s) : 0.0;
}
