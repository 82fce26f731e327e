// The shared tables of the multipole work and the sums over them: building
// the grid, Legendre and azimuth tables for a new order, the envelope
// coefficients up to order 20 on the finest grid, and the self and cross
// intensity sums over full amplitude arrays (order 50, 256 s points).
//
// Run: build with -DMELBO_BENCH=ON, then
//   build/bench/vortan/vortan_tables_bench

#include <benchmark/benchmark.h>

#include <complex>
#include <memory>
#include <vector>

#include "vortan/harmonics.h"

namespace {

void BM_Angtabs(benchmark::State& state) {
    auto t = std::make_unique<HARMTABLES>();
    int lm = 50;
    for (auto _ : state) {
        ANGTABS(lm, 18, *t);  // alternate the order: a real rebuild each time
        lm = lm == 50 ? 49 : 50;
        benchmark::DoNotOptimize(t->LEG.at(500, 0));
    }
}
BENCHMARK(BM_Angtabs)->Unit(benchmark::kMillisecond);

void BM_Envharm(benchmark::State& state) {
    auto t = std::make_unique<HARMTABLES>();
    FACTAB(t->FACTS);
    ANGTABS(50, 18, *t);
    std::vector<double> w(static_cast<std::size_t>(t->GRID.N));
    for (int i = 0; i < t->GRID.N; ++i) w[static_cast<std::size_t>(i)] = 20.0 + 3.0 * t->GRID.COSTH[i];
    int ncoef = 0;
    std::vector<int> kflag(NSLOTS), pflag(2 * NSLOTS);
    std::vector<std::complex<double>> f(NSLOTS);
    for (auto _ : state) {
        ENVHARM(w.data(), 20, ncoef, kflag.data(), 20.0, f.data(), pflag.data(), *t);
        benchmark::DoNotOptimize(f.data());
    }
}
BENCHMARK(BM_Envharm)->Unit(benchmark::kMillisecond);

void BM_AlmSums(benchmark::State& state) {
    auto a = std::make_unique<ALMARRAY>();
    auto b = std::make_unique<ALMARRAY>();
    for (int j = 0; j < ALM_NS; ++j)
        for (int s = 0; s < NSLOTS; ++s) {
            a->A[j][s] = {0.001 * s, 0.01 * j};
            b->A[j][s] = {1.0, -0.5};
        }
    double out[ALM_NS];
    for (auto _ : state) {
        ALMSELF(*a, 0, LMAXH, ALM_NS, out);
        ALMCROSS(*a, *b, 0, LMAXH, ALM_NS, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_AlmSums)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
