// The double-sum approximation (pair sums, order N^2) for models of 2,000
// and 20,000 beads, and one block of the iterative method (five
// Gauss-Seidel sweeps of the six rigid motions) for 500 to 2,000 beads.
//
// Run: build with -DMELBO_BENCH=ON, then
//   build/bench/zorfatom/zorfatom_treatments_bench

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "context.h"
#include "double_sum.h"
#include "iterative.h"
#include "supermatrix.h"

namespace {

using namespace zorfatom;

// A spherical shell of beads of radius 0.5 on a jittered spiral.
std::unique_ptr<Context> shellModel(int N) {
    // Log and screen units go to /dev/null, so output written to them does not reach the terminal
    // during timing.
    auto ctx = std::make_unique<Context>();
    ctx->units.open(kLog, "/dev/null", fortio::Status::Replace);
    ctx->units.open(kScreen, "/dev/null", fortio::Status::Replace);
    std::mt19937 gen(4321);
    std::uniform_real_distribution<float> jit(-0.05f, 0.05f);
    Coords& c = ctx->coords;
    c.N = N;
    c.L = 1.0E-8f;
    // R grows as the square root of N, so the shell area per bead stays near 4π·0.36 ≈ 4.5; for N
    // = 2000, R ≈ 26.8.
    const float R = 0.6f * std::sqrt(static_cast<float>(N));
    for (int i = 1; i <= N; ++i) {
        // h steps evenly through (-1, 1), giving polar angles from one pole to the other. For N =
        // 2000 it runs from -0.9995 to 0.9995. The azimuth ph rises in step with th, which winds
        // the beads along a spiral.
        const float h = -1.0f + 2.0f * (i - 0.5f) / N;
        const float th = std::acos(h), ph = 3.6f * std::sqrt(static_cast<float>(N)) * th;
        c.x(i) = 50.0f + R * std::sin(th) * std::cos(ph) + jit(gen);
        c.y(i) = 50.0f + R * std::sin(th) * std::sin(ph) + jit(gen);
        c.z(i) = 50.0f + R * std::cos(th) + jit(gen);
        // Coordinates are set through the 1-based accessors, while radii are stored 0-based in
        // c.r, hence the i - 1.
        c.r[i - 1] = 0.5f;
    }
    return ctx;
}

void DoubleSum(benchmark::State& state) {
    const int N = static_cast<int>(state.range(0));
    auto ctx = shellModel(N);
    Coords& c = ctx->coords;
    std::vector<float> work(N);
    for (auto _ : state)
        benchmark::DoNotOptimize(dobsum(*ctx, 0, 0, 0, 0, kCoordsLength, N, c.X(), c.r.data(), work.data()));
    // Each iteration is credited with the N(N-1)/2 distinct bead pairs, divided by the measured
    // time. For N = 2000 that is 1,999,000 pairs.
    state.counters["pairs/s"] = benchmark::Counter(0.5 * N * (N - 1.0), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(DoubleSum)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void IterativeBlock(benchmark::State& state) {
    const int N = static_cast<int>(state.range(0));
    auto ctx = shellModel(N);
    Coords& c = ctx->coords;
    // The supermatrix is built once, outside the timed loop, so only syssol is measured.
    build_d(ctx->supermatrix.data(), ctx->supermatrix.capacity(), 1, kCoordsLength, N, c.X(), c.r.data());
    const Iter it{5, 1, 1.0E-4f};
    float dtt[9], drt[9];
    for (auto _ : state)
        benchmark::DoNotOptimize(syssol(*ctx, ctx->supermatrix.data(), ctx->supermatrix.capacity(), c.X(),
                                        kCoordsLength, N, 0, 0, dtt, drt, 1, it, kForceRows,
                                        ctx->forces.column(1)));
}
BENCHMARK(IterativeBlock)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
