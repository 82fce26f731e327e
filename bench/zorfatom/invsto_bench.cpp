// Inversion of the interaction supermatrix: the blocked full-storage route
// (SPOTRF/SPOTRI on an unpacked copy) beside the packed route
// (SPPTRF/SPPTRI), for models of 500, 1000 and 2000 beads.  Also the
// building of the matrix, which is of order N^2.
//
// Run: build with -DMELBO_BENCH=ON, then
//   build/bench/zorfatom/zorfatom_invsto_bench

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

#include "limits.h"
#include "supermatrix.h"

namespace {

using namespace zorfatom;

// A compact globular bead model: beads on a jittered cubic lattice of unit
// spacing with radii between 0.35 and 0.55 (some neighbours overlap), the
// shape of a shell or filling model.
struct Model {
    int N;
    std::vector<float> X, e, matrix;

    explicit Model(int n) : N(n) {
        std::mt19937 gen(12345);
        std::uniform_real_distribution<float> jit(-0.15f, 0.15f), rad(0.35f, 0.55f);
        X.assign(3 * static_cast<std::size_t>(kCoordsLength), 0.0f);
        e.assign(N, 0.0f);
        const int side = static_cast<int>(std::ceil(std::cbrt(static_cast<double>(N))));
        for (int i = 0; i < N; ++i) {
            X[i] = static_cast<float>(i % side) + jit(gen);
            X[kCoordsLength + i] = static_cast<float>((i / side) % side) + jit(gen);
            X[2 * kCoordsLength + i] = static_cast<float>(i / (side * side)) + jit(gen);
            e[i] = rad(gen);
        }
        matrix.assign(static_cast<std::size_t>(packedSize(3 * N)), 0.0f);
        build_d(matrix.data(), matrix.size(), 1, kCoordsLength, N, X.data(), e.data());
    }
};

const Model& model(int N) {
    static std::vector<Model*> cache;
    for (Model* m : cache)
        if (m->N == N) return *m;
    cache.push_back(new Model(N));
    return *cache.back();
}

void BM_invsto_full(benchmark::State& state) {
    const Model& m = model(static_cast<int>(state.range(0)));
    const int n = 3 * m.N;
    std::vector<float> a(m.matrix.size());
    std::vector<float> work;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(a.data(), m.matrix.data(), a.size() * sizeof(float));
        state.ResumeTiming();
        int info1 = 0, info2 = 0;
        invsto_d(a.data(), a.size(), n, info1, info2, &work);
        if (info1 != 0 || info2 != 0) state.SkipWithError("inversion failed");
        benchmark::DoNotOptimize(a.data());
    }
}

void BM_invsto_packed(benchmark::State& state) {
    const Model& m = model(static_cast<int>(state.range(0)));
    const int n = 3 * m.N;
    std::vector<float> a(m.matrix.size());
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(a.data(), m.matrix.data(), a.size() * sizeof(float));
        state.ResumeTiming();
        int info1 = 0, info2 = 0;
        invsto_d_packed(a.data(), a.size(), n, info1, info2);
        if (info1 != 0 || info2 != 0) state.SkipWithError("inversion failed");
        benchmark::DoNotOptimize(a.data());
    }
}

void BM_build_d(benchmark::State& state) {
    const Model& m = model(static_cast<int>(state.range(0)));
    std::vector<float> a(m.matrix.size());
    for (auto _ : state) {
        build_d(a.data(), a.size(), 1, kCoordsLength, m.N, m.X.data(), m.e.data());
        benchmark::DoNotOptimize(a.data());
    }
}

}  // namespace

BENCHMARK(BM_invsto_full)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kSecond);
BENCHMARK(BM_invsto_packed)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kSecond);
BENCHMARK(BM_build_d)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
