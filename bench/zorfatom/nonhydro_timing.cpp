// Time of the non-hydrodynamic properties of large atomic models: longest
// distance and the point form of P(h) (101 vectors) with p(r) (100
// intervals), on synthetic globular and elongated models of 5,000 and
// 50,000 atoms with the density of a protein.  Plain program: prints one
// line per model.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "nonhydro.h"

using namespace zorfatom;

namespace {

struct Model {
    std::vector<float> x, y, z, r;
};

// n atoms at random in an ellipsoid of axis ratio 1:1:q, 0.0085 heavy atoms
// per A^3 as in a protein.
Model synthetic(int n, float q, unsigned seed) {
    const double volume = n / 0.0085;
    const double a = std::cbrt(volume / (4.0 / 3.0 * M_PI * q));
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> U(-1.0f, 1.0f);
    Model m;
    while (static_cast<int>(m.x.size()) < n) {
        const float u = U(gen), v = U(gen), w = U(gen);
        if (u * u + v * v + w * w > 1.0f) continue;
        m.x.push_back(static_cast<float>(a * u));
        m.y.push_back(static_cast<float>(a * v));
        m.z.push_back(static_cast<float>(a * q * w));
        m.r.push_back(2.0f);
    }
    return m;
}

double seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main() {
    fortio::Units u;
    u.open(9, "", fortio::Status::Scratch);
    const float L = 1.0E-8f;
    for (int n : {5000, 50000}) {
        for (float q : {1.0f, 4.0f}) {
            const Model m = synthetic(n, q, 5);
            const SphereSet s{n, m.x.data(), m.y.data(), m.z.data(), m.r.data()};
            const double t0 = seconds();
            const float dlong = lonchord(s);
            const double t1 = seconds();
            std::vector<float> H(101), PR(100);
            std::vector<double> P(101);
            const float hmax = 5.0f / (0.4f * dlong * L);
            for (int k = 0; k < 101; ++k) H[k] = hmax / 100.0f * k;
            discat(u, 9, 2, s, L, 101, 500, H.data(), P.data(), 100, 1000, PR.data(), dlong);
            const double t2 = seconds();
            std::printf("%6d atoms, axis ratio %.0f: longest distance %8.2f A in %6.3f s; "
                        "P(h) and p(r) in %6.3f s\n",
                        n, q, dlong, t1 - t0, t2 - t1);
        }
    }
    return 0;
}
