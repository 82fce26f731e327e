// The direct method around the inversion: the friction and viscosity pair
// sums over the inverse (order N^2) next to a whole calculation, for models
// of 500, 1000 and 2000 beads.
//
// Run: build with -DMELBO_BENCH=ON, then
//   build/bench/zorfatom/zorfatom_direct_bench

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "context.h"
#include "direct_method.h"
#include "supermatrix.h"

namespace {

using namespace zorfatom;

// A compact globular bead model (jittered cubic lattice, unit spacing).
void fillModel(Coords& c, int N) {
    std::mt19937 gen(12345);
    std::uniform_real_distribution<float> jit(-0.15f, 0.15f), rad(0.35f, 0.55f);
    const int side = static_cast<int>(std::ceil(std::cbrt(static_cast<double>(N))));
    c.N = N;
    c.L = 1.0E-8f;
    for (int i = 1; i <= N; ++i) {
        const int k = i - 1;
        c.x(i) = static_cast<float>(k % side) + jit(gen);
        c.y(i) = static_cast<float>((k / side) % side) + jit(gen);
        c.z(i) = static_cast<float>(k / (side * side)) + jit(gen);
        c.r[k] = rad(gen);
    }
}

std::unique_ptr<Context> contextFor(int N) {
    auto ctx = std::make_unique<Context>();
    ctx->units.open(kScreen, "", fortio::Status::Scratch);
    fillModel(ctx->coords, N);
    return ctx;
}

// origin_d and viscos_d on an inverted supermatrix.
void BM_pair_sums(benchmark::State& state) {
    const int N = static_cast<int>(state.range(0));
    auto ctx = contextFor(N);
    Coords& c = ctx->coords;
    float* ap = ctx->supermatrix.data();
    const std::size_t cap = ctx->supermatrix.capacity();
    build_d(ap, cap, 1, kCoordsLength, N, c.X(), c.r.data());
    int i1 = 0, i2 = 0;
    invsto_d(ap, cap, 3 * N, i1, i2, &ctx->supermatrix.work);
    if (i1 != 0 || i2 != 0) state.SkipWithError("inversion failed");
    cenrad_d(*ctx, 0, 0, kCoordsLength, N, c.X(), c.r.data());
    float dtt[9], drt[9];
    for (auto _ : state) {
        origin_d(*ctx, 0, ap, cap, kCoordsLength, N, c.X(), dtt, drt);
        viscos_d(*ctx, 0, 0, ap, cap, kCoordsLength, N, c.X());
        benchmark::DoNotOptimize(ctx->travis.v.data());
    }
}

// The whole direct method: build, invert, friction, diffusion, viscosity.
void BM_trv_d(benchmark::State& state) {
    const int N = static_cast<int>(state.range(0));
    auto ctx = contextFor(N);
    Coords& c = ctx->coords;
    for (auto _ : state) {
        if (!trv_d(*ctx, 0, 0, 0, 1, 0, kCoordsLength, N, c.X(), c.r.data(),
                   ctx->supermatrix.capacity(), ctx->supermatrix.data()))
            state.SkipWithError("calculation failed");
        benchmark::DoNotOptimize(ctx->travis.v.data());
    }
}

}  // namespace

BENCHMARK(BM_pair_sums)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_trv_d)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
