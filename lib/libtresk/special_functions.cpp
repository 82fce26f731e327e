#include "libtresk/special_functions.h"

void FINDPOS(const double* X, int N, double V, int& J) {
    int lo = 0;
    int hi = N + 1;
    if (N >= 1) {
        const double first = X[0];
        const double last = X[N - 1];
        while (hi - lo > 1) {
            const int mid = (hi + lo) / 2;
            if (last > first) {
                if (V > X[mid - 1]) lo = mid; else hi = mid;
            } else if (last < first) {
                if (V < X[mid - 1]) lo = mid; else hi = mid;
            } else {
                hi = mid;
            }
        }
    }
    J = lo;
}

void MINMAX(int N, const double* X, double& XMIN, double& XMAX) {
    XMIN = X[0];
    XMAX = X[0];
    for (int i = 1; i < N; ++i) {
        if (X[i] < XMIN) XMIN = X[i];
        if (X[i] > XMAX) XMAX = X[i];
    }
}
