// The fit of an experimental curve on lysozyme (1hel, 1001 atoms, order 15,
// 51 s points up to 0.5 1/Å): a curve of 500 points from 0.012 to 0.495
// 1/Å (rebinned to 201 points) made from the model's own intensity with
// 2 % errors.
// - GridSearch: the 31 x 21 x 31 parameter sets on the 201 rebinned points;
// - FitStage: the whole fit of batch mode: reading the curve, rebinning,
//   Guinier analysis, grid search, evaluation, log lines and the fit file.
//
// Run: build with -DMELBO_BENCH=ON, then
//   build/bench/vortan/vortan_fit_bench

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/vortan/quietly.h"
#include "vortan/context.h"
#include "vortan/fit.h"
#include "vortan/lysozyme_run_for_tests.h"
#include "vortan/model.h"
#include "vortan/model_data.h"

#ifndef VORTAN_FIXTURES
#define VORTAN_FIXTURES "tests/vortan"
#endif

namespace {

using namespace vortan;

// The lysozyme model computed once in a folder of its own, and the curve.
struct Setup {
    Context ctx;
    std::string dir;

    Setup() {
        char tmpl[] = "/tmp/vortan_fit_bench_XXXXXX";
        dir = ::mkdtemp(tmpl);
        std::filesystem::current_path(dir);
        prepareLysozymeRun(ctx, VORTAN_FIXTURES);
        quietly([&] { runModel(ctx, ctx.inputName); });

        const ModelData& md = modelData();
        std::ofstream out("lyso500.dat");
        out << "Lysozyme, 500 points\n";
        for (int k = 0; k < 500; ++k) {
            const double s = 0.012 + k * (0.495 - 0.012) / 499;
            const int j = static_cast<int>(s / 0.01);
            const double t = (s - md.SGRID[j]) / (md.SGRID[j + 1] - md.SGRID[j]);
            const double I =
                3 * std::exp(std::log(md.C.I[j]) * (1 - t) + std::log(md.C.I[j + 1]) * t);
            out << s << " " << I << " " << 0.02 * I << "\n";
        }
        out.close();
        ctx.dataFile = "lyso500.dat";
        ctx.FITDATA = 'Y';
    }
    ~Setup() { std::filesystem::remove_all(dir); }
};

Setup& setup() {
    static Setup s;
    return s;
}

void BM_GridSearch(benchmark::State& state) {
    Setup& su = setup();
    ModelData& md = modelData();
    auto F = std::make_unique<EXPFIT>();
    std::ifstream in("lyso500.dat");
    std::string title;
    std::getline(in, title);
    for (int i = 0; i < 500; ++i) in >> F->s[i] >> F->I[i] >> F->sig[i];
    const int m = rebinGrid(500, F->s[0], F->s[499], F->x);
    for (int k = 0; k < m; ++k) {
        // The rebinned curve is close to the curve at the new abscissae.
        F->Ir[k] = F->I[k * 499 / (m - 1)];
        F->wr[k] = 1 / (0.0004 * F->Ir[k] * F->Ir[k]);
    }
    FitLimits lim = defaultLimits(md.VEX, F->x[m - 1]);
    const FitRange r = fittingRange(F->x, m, md.SGRID, 51, lim.sFit);
    CURVES C = md.C;
    for (auto _ : state) {
        const SearchResult res = gridSearch(C, md.SGRID, md.ENV.NATOM, su.ctx.RUNPAR.DNS, lim, r,
                                            F->x, F->Ir, F->wr, 0.0, *F);
        benchmark::DoNotOptimize(res);
    }
}
BENCHMARK(BM_GridSearch)->Unit(benchmark::kMillisecond);

void BM_FitStage(benchmark::State& state) {
    Setup& su = setup();
    ModelData& md = modelData();
    for (auto _ : state) quietly([&] { fitExperimentalCurve(su.ctx, md); });
}
BENCHMARK(BM_FitStage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
