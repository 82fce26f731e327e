#include "libtresk/special_functions.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct FindposCase {
    std::vector<double> x;
    double v;
    int j;
};

TEST(Findpos, BisectionPosition) {
    const FindposCase cases[] = {
        {{1, 2, 3}, 0.0, 0}, {{1, 2, 3}, 2.0, 1}, {{1, 2, 3}, 4.0, 3},
        {{3, 2, 1}, 2.5, 1}, {{2, 5, 2}, 3.0, 0}, {{1}, 5.0, 0},
        {{1, 2, 3, 4, 5, 6, 7, 8}, 7.5, 7},
    };
    for (const auto& c : cases) {
        int j = -99;
        FINDPOS(c.x.data(), static_cast<int>(c.x.size()), c.v, j);
        EXPECT_EQ(j, c.j) << "v=" << c.v;
    }
}

TEST(Minmax, SmallestAndLargest) {
    const double x[] = {3.0, -1.5, 7.25, 0.0};
    double lo = 0, hi = 0;
    MINMAX(4, x, lo, hi);
    EXPECT_EQ(lo, -1.5);
    EXPECT_EQ(hi, 7.25);
}

}  // namespace
