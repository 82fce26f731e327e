#include "vortan/bvls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "test_support/printed.h"

namespace {

// A bounded least-squares problem with its work arrays; the matrix is
// stored by columns with row capacity mdim >= m.
struct Problem {
    int m, n, mdim;
    std::vector<double> a, b, bl, bu;
    std::vector<double> x, w, act, zz;
    std::vector<int> istate;
    int loop = 0, ierr = 99;

    Problem(const std::vector<std::vector<double>>& columns, std::vector<double> rhs,
            std::vector<double> lower, std::vector<double> upper, int extraRows = 3)
        : m(static_cast<int>(rhs.size())),
          n(static_cast<int>(columns.size())),
          mdim(m + extraRows),
          b(std::move(rhs)),
          bl(std::move(lower)),
          bu(std::move(upper)) {
        a.assign(static_cast<std::size_t>(mdim * n), 1e300);   // rows beyond m unused
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < m; ++i) a[j * mdim + i] = columns[j][i];
        x.assign(n, -7.0);
        w.assign(n, -7.0);
        act.assign(static_cast<std::size_t>(mdim * (std::min(m, n) + 2)), 0.0);
        zz.assign(std::max(m, 1), 0.0);
        istate.assign(n + 1, 0);
    }

    std::string solve(int key = 0) {
        return printed([&] {
            F04BVLLS(key, mdim, m, n, a.data(), b.data(), bl.data(), bu.data(), x.data(),
                     w.data(), act.data(), zz.data(), istate.data(), loop, ierr);
        });
    }

    double residualNorm() const {
        double s = 0;
        for (int i = 0; i < m; ++i) {
            double r = b[i];
            for (int j = 0; j < n; ++j) r -= a[j * mdim + i] * x[j];
            s += r * r;
        }
        return std::sqrt(s);
    }
};

const std::vector<double> kOnes = {1, 1, 1, 1};
const std::vector<double> kT = {0, 1, 2, 3};
const std::vector<double> kB = {1, 3, 4, 8};   // least squares: 0.7 + 2.2 t, RSS 1.8

struct BvlsCase {
    const char* name;
    std::vector<std::vector<double>> columns;
    std::vector<double> b, bl, bu;
    std::vector<double> x;   // expected solution
    double norm;             // expected residual norm
};

TEST(F04bvlls, SolutionsWithAndWithoutActiveBounds) {
    const BvlsCase cases[] = {
        {"interior optimum = ordinary least squares", {kOnes, kT}, kB, {-10, -10}, {10, 10},
         {0.7, 2.2}, std::sqrt(1.8)},
        // slope held at 1.5: intercept mean(b - 1.5 t) = 1.75, RSS 4.25
        {"upper bound binds", {kOnes, kT}, kB, {-10, -10}, {10, 1.5}, {1.75, 1.5},
         std::sqrt(4.25)},
        {"upper bound binds, other bound idle", {kOnes, kT}, kB, {1, 0}, {5, 1.5}, {1.75, 1.5},
         std::sqrt(4.25)},
        // intercept held at 1: slope sum t (b - 1) / sum t^2 = 29/14
        {"lower bound binds", {kOnes, kT}, kB, {1, -10}, {10, 10}, {1, 29.0 / 14.0},
         std::sqrt(0.0 + std::pow(2 - 29.0 / 14, 2) + std::pow(3 - 58.0 / 14, 2) +
                   std::pow(7 - 87.0 / 14, 2))},
        // a column of zeros (no background term): its variable keeps its
        // lower bound, the scale is the least-squares one (b = 2 a + e)
        {"zero column", {{1, 2, 2}, {0, 0, 0}}, {2, 4.5, 3.5}, {1e-20, -0.5}, {1e20, 0.5},
         {2, -0.5}, std::sqrt(0.5)},
        // one variable whose optimum 3 lies beyond either interval: it ends
        // on the bound nearer to the optimum
        {"optimum above", {{1, 2, 2}}, {3, 6, 6}, {0}, {1}, {1}, 6},
        {"optimum below", {{1, 2, 2}}, {-3, -6, -6}, {-1}, {1}, {-1}, 6},
        // quadratic 1 + 2t + 3t^2 with the t^2 coefficient held at 1: the
        // rest is the line through 1 + 2t + 2t^2, -3 + 10 t, RSS 56
        {"three variables, one held", {{1, 1, 1, 1, 1}, {0, 1, 2, 3, 4}, {0, 1, 4, 9, 16}},
         {1, 6, 17, 34, 57}, {-100, -100, -100}, {100, 100, 1}, {-3, 10, 1}, std::sqrt(56.0)},
        {"fixed variable", {kOnes, kT}, kB, {-10, 2}, {10, 2}, {1, 2},
         std::sqrt(0.0 + 0 + 1 + 1)},
    };
    for (const auto& c : cases) {
        Problem p(c.columns, c.b, c.bl, c.bu);
        EXPECT_EQ(p.solve(), "") << c.name;
        EXPECT_EQ(p.ierr, 0) << c.name;
        for (int j = 0; j < p.n; ++j) EXPECT_NEAR(p.x[j], c.x[j], 1e-12) << c.name << " x" << j + 1;
        EXPECT_NEAR(p.w[0], c.norm, 1e-12) << c.name;
        EXPECT_EQ(p.istate[p.n], p.n - [&] {
            int free = 0;
            for (int j = 0; j < p.n; ++j) free += (c.x[j] > c.bl[j] && c.x[j] < c.bu[j]);
            return free;
        }()) << c.name;
    }
}

TEST(F04bvlls, DualVectorAndWarmStart) {
    Problem p({kOnes, kT}, kB, {-10, -10}, {10, 1.5});
    p.solve();
    // the held slope's gradient component sum t r pushes against its bound
    EXPECT_NEAR(p.w[1], 3.5, 1e-12);
    EXPECT_EQ(p.istate[2], 1);
    EXPECT_EQ(p.istate[0], 2);
    // restarting from the final state solves the free part at once
    Problem q({kOnes, kT}, kB, {-10, -10}, {10, 1.5});
    q.istate = p.istate;
    EXPECT_EQ(q.solve(1), "");
    EXPECT_EQ(q.ierr, 0);
    EXPECT_NEAR(q.x[0], 1.75, 1e-12);
    EXPECT_NEAR(q.x[1], 1.5, 1e-12);
}

TEST(F04bvlls, WarmStartWithDependentColumns) {
    // parallel columns, both free at the start: the factorisation meets an
    // exactly zero column and the iteration still reaches an optimum
    Problem p({{1, 0, 0}, {2, 0, 0}}, {1, 0, 1}, {0, 0}, {0.25, 10});
    p.istate = {1, 2, 0};
    EXPECT_EQ(p.solve(1), "");
    EXPECT_EQ(p.ierr, 0);
    EXPECT_NEAR(p.x[0] + 2 * p.x[1], 1.0, 1e-12);
    EXPECT_NEAR(p.residualNorm(), 1.0, 1e-12);
    EXPECT_NEAR(p.w[0], 1.0, 1e-12);
}

TEST(F04bvlls, ErrorCodesAndMessages) {
    struct Case {
        const char* name;
        Problem p;
        int key;
        int mdimChange;
        int ierr;
        const char* line;
    };
    Problem twoByFour({kOnes, kT}, kB, {0, 0}, {1, 1});
    Case cases[] = {
        {"no rows", Problem({{}, {}}, {}, {0, 0}, {1, 1}), 0, 0, -1,
         " F04BVLLS -E- Check dimensions.\n"},
        {"row capacity", twoByFour, 0, -4, -1, " F04BVLLS -E- Check dimensions.\n"},
        {"crossed bounds", Problem({kOnes, kT}, kB, {0, 0}, {-1, 1}), 0, 0, -3,
         " F04BVLLS -E- Inconsistent bounds on X.\n"},
        {"all fixed", Problem({kOnes, kT}, kB, {0, 1}, {0, 1}), 0, 0, -4,
         " F04BVLLS -E- No free variables - check input bounds.\n"},
        {"start too free", Problem({{1}, {2}}, {1}, {0, 0}, {1, 1}), 1, 0, -5,
         " F04BVLLS -E- Too many active variables in starting solution!\n"},
    };
    cases[4].p.istate = {1, 2, 0};
    for (auto& c : cases) {
        c.p.mdim += c.mdimChange;
        EXPECT_EQ(c.p.solve(c.key), c.line) << c.name;
        EXPECT_EQ(c.p.ierr, c.ierr) << c.name;
    }
    // a start that names no variable of the problem is refused, not read
    Problem garbage({kOnes, kT}, kB, {0, 0}, {1, 1});
    garbage.istate = {7, -9, 1};
    EXPECT_EQ(garbage.solve(1), " F04BVLLS -E- Too many active variables in starting solution!\n");
    EXPECT_EQ(garbage.ierr, -5);
}

TEST(Bvlsqr, HouseholderLeastSquares) {
    // columns 1 and t over t = 0..3, b = kB, row capacity 5
    std::vector<double> a = {1, 1, 1, 1, 0, 0, 1, 2, 3, 0};
    std::vector<double> b = {1, 3, 4, 8, 0};
    double x[2], resq;
    BVLSQR(5, 4, 2, a.data(), b.data(), x, resq);
    EXPECT_NEAR(x[0], 0.7, 1e-14);
    EXPECT_NEAR(x[1], 2.2, 1e-14);
    EXPECT_NEAR(resq, 1.8, 1e-13);

    // square system: residual 0
    std::vector<double> sq = {2, 1, 1, 3};
    std::vector<double> bs = {5, 10};
    BVLSQR(2, 2, 2, sq.data(), bs.data(), x, resq);
    EXPECT_NEAR(x[0], 1, 1e-14);
    EXPECT_NEAR(x[1], 3, 1e-14);
    EXPECT_EQ(resq, 0.0);

    std::vector<double> wide = {1, 2, 3};
    BVLSQR(1, 1, 3, wide.data(), bs.data(), x, resq);
    EXPECT_EQ(resq, -2.0);

    std::vector<double> zero = {1, 0, 0, 0, 0, 0};
    std::vector<double> b3 = {1, 1, 1};
    BVLSQR(3, 3, 2, zero.data(), b3.data(), x, resq);
    EXPECT_EQ(resq, -1.0);
}

}  // namespace
