// Rebinning by the overlap of unit-area triangles: the weights of a bin
// that is the grid itself, the mean of a straight line and of a constant
// over bins inside evenly spaced data, the conservation of the total weight,
// empty bins and refused grids.

#include "rebin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vortan {
namespace {

// Onto its own evenly spaced abscissae, bin k (as wide as one step) holds
// 3/4 of point k's triangle and 1/8 of each neighbour's; the end bins miss
// the neighbour beyond the data.
TEST(Rebin, OntoTheDataGridItself) {
    const int n = 6;
    const double s[n] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
    const double I[n] = {8, 4, 2, 1, 3, 9};
    const double e[n] = {1, 2, 1, 2, 1, 2};
    double In[n], en[n];
    ASSERT_EQ(REBINEX(n, s, I, e, n, s, In, en), 0);
    for (int k = 0; k < n; ++k) {
        double w = 0.75, si = 0.75 * I[k], q = 0.75 * e[k] * e[k];
        for (int j : {k - 1, k + 1}) {
            if (j < 0 || j >= n) continue;
            w += 0.125;
            si += 0.125 * I[j];
            q += 0.125 * e[j] * e[j];
        }
        EXPECT_NEAR(In[k], si / w, 1e-13) << k;
        EXPECT_NEAR(en[k], std::sqrt(q) / w, 1e-13) << k;
    }
}

// Evenly spaced data of a straight line a + b s (and constant errors): the
// sum of the triangles is flat inside the data and reproduces s, so a bin
// inside gets the line at its centre, the weight (width / spacing) and the
// error sigma / sqrt(weight).
TEST(Rebin, StraightLineOverBinsInsideTheData) {
    struct Case {
        double a, b;    // the line
        double h;       // data spacing from 0 to 1
        double x0, dx;  // new grid
        int m;
    } const cases[] = {
        {5.0, 0.0, 0.001, 0.1, 0.01, 81},  // constant, 10 points per bin
        {2.0, -1.5, 0.001, 0.1, 0.01, 81},
        {1.0, 3.0, 0.002, 0.2, 0.0137, 40},  // bins not aligned with the data
        {-4.0, 7.0, 0.01, 0.3, 0.004, 50},   // bins narrower than the spacing
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(std::lround(1.0 / c.h)) + 1;
        std::vector<double> s(n), I(n), e(n, 0.3);
        for (int i = 0; i < n; ++i) {
            s[i] = i * c.h;
            I[i] = c.a + c.b * s[i];
        }
        std::vector<double> x(c.m), In(c.m), en(c.m);
        for (int k = 0; k < c.m; ++k) x[k] = c.x0 + k * c.dx;
        ASSERT_EQ(REBINEX(n, s.data(), I.data(), e.data(), c.m, x.data(), In.data(), en.data()), 0);
        for (int k = 0; k + 1 < c.m; ++k) {  // the last bin is centred the same way
            EXPECT_NEAR(In[k], c.a + c.b * x[k], 1e-10) << c.h << " " << k;
            EXPECT_NEAR(en[k], 0.3 / std::sqrt(c.dx / c.h), 1e-10) << c.h << " " << k;
        }
    }
}

// Bins that cover the data and its extension hold the whole unit area of
// every point; bins beyond it get nothing (0 and 0).
TEST(Rebin, TotalWeightAndEmptyBins) {
    const int n = 7;
    const double s[n] = {1.0, 1.1, 1.25, 1.3, 1.6, 1.7, 2.0};
    const double I[n] = {1, 1, 1, 1, 1, 1, 1};
    const double e[n] = {1, 1, 1, 1, 1, 1, 1};
    // Bins of 0.05 from 0.8 to 2.5: the extended data reach 0.9 .. 2.3.
    const int m = 35;
    double x[m], In[m], en[m];
    for (int k = 0; k < m; ++k) x[k] = 0.8 + 0.05 * k;
    ASSERT_EQ(REBINEX(n, s, I, e, m, x, In, en), 0);
    // With unit intensities and errors, sum over bins of W = sum of
    // (sigma_new * W)^2 = sum of W; each non-empty bin has In = 1.
    double total = 0;
    for (int k = 0; k < m; ++k) {
        if (In[k] == 0) continue;
        EXPECT_NEAR(In[k], 1.0, 1e-14) << k;
        const double w = 1.0 / (en[k] * en[k]);  // sigma_new = 1 / sqrt(W)
        total += w;
    }
    EXPECT_NEAR(total, n, 1e-12);
    EXPECT_EQ(In[0], 0.0);  // 0.775 .. 0.825: before the extended data
    EXPECT_EQ(en[0], 0.0);
    EXPECT_EQ(In[m - 1], 0.0);  // beyond 2.3
}

TEST(Rebin, GridsTooShortAreRefused) {
    const double s[3] = {0.1, 0.2, 0.3}, I[3] = {1, 2, 3};
    double In[3] = {7, 7, 7}, en[3] = {7, 7, 7};
    EXPECT_EQ(REBINEX(1, s, I, I, 3, s, In, en), -1);
    EXPECT_EQ(REBINEX(3, s, I, I, 1, s, In, en), -1);
    EXPECT_EQ(In[0], 7.0);
}

}  // namespace
}  // namespace vortan
