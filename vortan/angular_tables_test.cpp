#include "vortan/angular_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "libtresk/special_functions.h"
#include "libtresk/stop.h"

namespace {

const double kPi = 3.141592653589793;

TEST(Fibgrd, SizesAndEnds) {
    // order, directions F_P + 1, step F_(P-1) of the azimuth counter
    const struct {
        int order, n, g;
    } cases[] = {{10, 90, 55}, {17, 2585, 1597}, {18, 4182, 2584}, {2, 3, 1}, {0, 2, 0}, {-3, 2, 0}};
    std::vector<double> theta(NDIRMAX), phi(NDIRMAX);
    for (const auto& c : cases) {
        int n = 0;
        FIBGRD(c.order, n, theta.data(), phi.data(), NDIRMAX);
        ASSERT_EQ(n, c.n) << c.order;
        const int f = n - 1;
        // First direction: azimuth 0, half the first Fibonacci polar angle.
        EXPECT_EQ(phi[0], 0.0);
        EXPECT_NEAR(theta[0], 0.5 * std::acos(1.0 - 2.0 / f), 1e-12) << c.order;
        // Last direction: half way between the south pole and the previous one.
        const double previous = f > 1 ? std::acos(1.0 - 2.0 * (f - 1) / f) : 0.5 * kPi;
        EXPECT_NEAR(theta[n - 1], 0.5 * (kPi + previous), 1e-12) << c.order;
        // Polar angles in between, azimuths (i G mod F) 2 pi / F.
        for (int i = 1; i < f; i += 7) {
            EXPECT_NEAR(theta[i], std::acos(1.0 - 2.0 * i / f), 1e-12) << c.order << " " << i;
            EXPECT_NEAR(phi[i], (static_cast<long>(i) * c.g % f) * 6.2831853072 / f, 1e-12) << c.order << " " << i;
        }
    }
}

TEST(Fibgrd, OrderAboveCapacityStops) {
    std::vector<double> theta(NDIRMAX), phi(NDIRMAX);
    for (const auto& c : {std::pair{19, NDIRMAX}, std::pair{40, NDIRMAX}, std::pair{10, 89}}) {
        int n = -1;
        try {
            FIBGRD(c.first, n, theta.data(), phi.data(), c.second);
            ADD_FAILURE() << "order " << c.first << " accepted";
        } catch (const Stop& s) {
            EXPECT_EQ(s.status, 0);
            EXPECT_EQ(s.text, " FIBGRD -E-: too high order of Fibonacci number");
        }
        EXPECT_EQ(n, -1);
    }
}

TEST(Lmindex, PackedSlots) {
    const int cases[][3] = {{0, 0, 1}, {1, 0, 2}, {1, 1, 3}, {2, 0, 4}, {15, 15, 136}, {20, 20, 231}, {50, 50, 1326}};
    for (const auto& c : cases) EXPECT_EQ(LMINDEX(c[0], c[1]), c[2]) << c[0] << " " << c[1];
}

TEST(Factab, FactorialsDoubleFactorialsAndPowersOfI) {
    FACTORIALS f;
    FACTAB(f);
    // k!, 50 significant digits where not exact.
    const double fact[][2] = {{0, 1}, {1, 1}, {5, 120}, {20, 2432902008176640000.0}, {135, 2.690472707318050483595388e+230}};
    for (const auto& c : fact) EXPECT_NEAR(f.FACT[int(c[0])], c[1], 1e-14 * c[1]) << c[0];
    // (2k + 1)!!
    const double dfact[][2] = {{0, 1}, {1, 3}, {2, 15}, {3, 105}, {20, 1.311307045768798860344063e+25},
                               {135, 1.54064774337247779952663e+272}};
    for (const auto& c : dfact) EXPECT_NEAR(f.DFACT[int(c[0])], c[1], 1e-14 * c[1]) << c[0];
    const std::complex<double> cycle[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    for (int l = 0; l < NIPOW; ++l) EXPECT_EQ(f.IPOW[l], cycle[l % 4]) << l;
}

// Tables of a grid of order 10 (small and quick) at several orders.
class Angtabs : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tables_ = new HARMTABLES(); }
    static void TearDownTestSuite() {
        delete tables_;
        tables_ = nullptr;
    }
    static HARMTABLES* tables_;
};
HARMTABLES* Angtabs::tables_ = nullptr;

TEST_F(Angtabs, GridLegendreAndAzimuthTables) {
    HARMTABLES& t = *tables_;
    ANGTABS(12, 10, t);
    ASSERT_EQ(t.GRID.N, 90);
    std::vector<double> theta(NDIRMAX), phi(NDIRMAX);
    int n = 0;
    FIBGRD(10, n, theta.data(), phi.data(), NDIRMAX);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(t.GRID.COSTH[i], std::cos(theta[i])) << i;
        EXPECT_EQ(t.GRID.PHI[i], phi[i]) << i;
    }

    // Legendre rows at -1 + (k - 1) 0.00199999999; the last at 0.99999999.
    for (int k : {1, 2, 500, 501, 777, 1001}) {
        const double x = -1.0 + (k - 1) * 0.00199999999;
        for (int l = 0; l <= 12; ++l)
            for (int m = 0; m <= l; ++m)
                EXPECT_EQ(t.LEG.at(k - 1, LMINDEX(l, m) - 1), PLGNDR(l, m, x)) << k << " " << l << " " << m;
        for (int s = LMINDEX(13, 0); s <= NSLOTS; ++s) EXPECT_EQ(t.LEG.at(k - 1, s - 1), 0.0) << k << " " << s;
    }
    EXPECT_NEAR(t.LEG.at(1000, LMINDEX(1, 0) - 1), 0.99999999, 1e-15);

    // Azimuth rows: (sin m phi, cos m phi) at phi = (k - 1) pi / 1000.
    for (int k = 1; k <= NAZI; k += 50) {
        EXPECT_EQ(t.AZI.at(k - 1, 0), std::complex<double>(0.0, 1.0)) << k;
        const double phik = (k - 1) * kPi / 1000;
        for (int m = 1; m <= 12; ++m) {
            EXPECT_NEAR(t.AZI.at(k - 1, m).real(), std::sin(m * phik), 1e-13) << k << " " << m;
            EXPECT_NEAR(t.AZI.at(k - 1, m).imag(), std::cos(m * phik), 1e-13) << k << " " << m;
        }
        for (int m = 13; m <= LMAXH; ++m) EXPECT_EQ(t.AZI.at(k - 1, m), std::complex<double>()) << k << " " << m;
    }
    EXPECT_EQ(t.AZI.at(500, 1).real(), 1.0);
    EXPECT_NEAR(t.AZI.at(500, 1).imag(), 0.0, 1e-15);

    // A smaller order clears what the larger one filled; a larger one fills.
    ANGTABS(3, 10, t);
    EXPECT_EQ(t.LEG.at(700, LMINDEX(12, 5) - 1), 0.0);
    EXPECT_EQ(t.LEG.at(700, LMINDEX(4, 0) - 1), 0.0);
    EXPECT_EQ(t.AZI.at(700, 4), std::complex<double>());
    EXPECT_NE(t.AZI.at(700, 3), std::complex<double>());
    ANGTABS(50, 17, t);
    EXPECT_EQ(t.GRID.N, 2585);
    EXPECT_EQ(t.LEG.at(700, LMINDEX(50, 50) - 1), PLGNDR(50, 50, -1.0 + 700 * 0.00199999999));
}

// Tables rebuilt for a changed order keep the values of the orders they
// share with the tables before: every value equals that of tables built
// fresh for the new order, bit for bit, whatever orders came before.
TEST_F(Angtabs, ChangedOrderGivesTheFreshTables) {
    const std::vector<std::vector<int>> sequences = {
        {12, 30, 7, 50, 49, 0, 15},   // up, down, to the top, to nothing
        {1, 2, 3},                    // the first steps of each recurrence
        {50, -1, 20},                 // no order between
    };
    for (const auto& orders : sequences) {
        auto t = std::make_unique<HARMTABLES>();
        for (int lm : orders) {
            ANGTABS(lm, 10, *t);
            auto fresh = std::make_unique<HARMTABLES>();
            ANGTABS(lm, 10, *fresh);
            ASSERT_EQ(t->LEG.LM, fresh->LEG.LM);
            ASSERT_EQ(t->AZI.LM, fresh->AZI.LM);
            int bad = 0;
            for (int k = 0; k < NLEGX; ++k)
                for (int s = 0; s < NSLOTS; ++s) bad += t->LEG.at(k, s) != fresh->LEG.at(k, s);
            for (int k = 0; k < NAZI; ++k)
                for (int m = 0; m <= LMAXH; ++m) bad += t->AZI.at(k, m) != fresh->AZI.at(k, m);
            EXPECT_EQ(bad, 0) << "order " << lm;
        }
    }
}

TEST(TableLookUps, AzimuthRowAndLegendrePosition) {
    const struct {
        double phi;
        int row;
    } rows[] = {{0.0, 1}, {kPi / 2, 501}, {kPi, 1001}, {0.0015, 1}, {0.0016, 2}, {6.283185307179586, 2001}};
    for (const auto& r : rows) EXPECT_EQ(AZIROW(r.phi), r.row) << r.phi;

    const struct {
        double c;
        int k;
        double t;
    } pos[] = {{-1.0, 1, 0.0}, {0.0, 501, 0.0000025}, {1.0, 1000, 1.000005}, {0.99999999, 1000, 0.9999999999},
               {-0.999, 1, 0.5000000}};
    for (const auto& p : pos) {
        const LEGPOS got = LEGPOSITION(p.c);
        EXPECT_EQ(got.K, p.k) << p.c;
        EXPECT_NEAR(got.T, p.t, 1e-6) << p.c;
    }
}

}  // namespace
