// The multipole amplitude sums of a model: atoms in vacuo and excluded
// volume (ATFALMX, reading and envelope included) and the hydration shell
// (SOLBOR).  Reported per term, a term being one atom (or direction) x one
// harmonic (l, m) x one s point, skipped terms included:
// - lysozyme (1hel, 1001 atoms) at the default order 15, 51 s points up to
//   0.5 1/Å, grid order 17;
// - a synthetic model of 100,000 atoms at order 50, 101 s points up to
//   1.0 1/Å, grid order 18.
//
// Run: build with -DMELBO_BENCH=ON, then
//   build/bench/vortan/vortan_amplitudes_bench

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "bench/vortan/quietly.h"
#include "libtresk/channels.h"
#include "vortan/hydration_shell.h"

#ifndef VORTAN_FIXTURES
#define VORTAN_FIXTURES "tests/vortan"
#endif

namespace {

struct Model {
    HARMTABLES T;
    DIRVECS DIRVEC;
    AMPWORK W;
    ALMARRAY AT, EX, SH;
    double SGRID[ALM_NS];
    double ENVRAD[NDIRMAX];
    double RMAX = 0;
    int NATOM = 0;
};

std::unique_ptr<Model> tables(int LM, int IORD, double smax, int NS) {
    auto m = std::make_unique<Model>();
    FACTAB(m->T.FACTS);
    ANGTABS(LM, IORD, m->T);
    makeDirections(m->T.GRID, m->DIRVEC);
    for (int j = 0; j < NS; ++j) m->SGRID[j] = j * (smax / (NS - 1));
    return m;
}

void atfalmx(Model& m, const std::string& file, int LM, int NS, int noamp = 0) {
    fortio::Units& units = CHANNELS();
    units.open(3, file, fortio::Status::Old);
    units.open(4, "/dev/null", fortio::Status::Unknown);
    int hflag = 0, rescnt[3];
    double rgel, rmsr, mass, vexcl;
    quietly([&] {
        ATFALMX(3, 4, m.ENVRAD, m.RMAX, LM, m.SGRID, NS, m.AT, m.EX, m.NATOM, hflag, rgel, rmsr, noamp,
                mass, vexcl, rescnt, m.T, m.DIRVEC, m.W);
    });
    units.close(4);
}

void amplitudes(benchmark::State& state, const std::string& file, int LM, int IORD, double smax,
                int NS) {
    auto m = tables(LM, IORD, smax, NS);
    for (auto _ : state) atfalmx(*m, file, LM, NS);
    const double terms = static_cast<double>(m->NATOM) * LMINDEX(LM, LM) * NS;
    state.counters["ns_per_term"] =
        benchmark::Counter(terms * state.iterations() * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["atoms"] = m->NATOM;
}

// The same model without amplitudes: reading, classification and envelope,
// the part of the time that does not grow with the order and the s points.
void envelopeOnly(benchmark::State& state, const std::string& file, int LM, int IORD) {
    auto m = tables(LM, IORD, 0.5, 51);
    for (auto _ : state) atfalmx(*m, file, LM, 51, 1);
}

void shell(benchmark::State& state, const std::string& file, int LM, int IORD, double smax, int NS) {
    auto m = tables(LM, IORD, smax, NS);
    atfalmx(*m, file, LM, NS);
    for (auto _ : state)
        quietly([&] { SOLBOR(m->ENVRAD, m->RMAX, LM, m->SGRID, NS, m->SH, 3.0, m->T, m->W); });
    const double terms = static_cast<double>(m->T.GRID.N) * LMINDEX(LM, LM) * NS;
    state.counters["ns_per_term"] =
        benchmark::Counter(terms * state.iterations() * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const std::string kLysozyme = std::string(VORTAN_FIXTURES) + "/1hel.pdb";

// 100,000 atoms of C, N and O in an ellipsoid of half-axes 60, 40, 30 Å,
// eight atoms per residue.
bool syntheticWritten = false;

const std::string& synthetic() {
    static const std::string path = [] {
        syntheticWritten = true;
        const std::string p = "/tmp/vortan_bench_" + std::to_string(::getpid()) + ".pdb";
        std::ofstream out(p);
        std::mt19937 gen(7);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        const char* names[] = {" C  ", " N  ", " O  ", " C  "};
        char buf[100];
        for (int k = 0; k < 100000;) {
            const double x = u(gen), y = u(gen), z = u(gen);
            if (x * x + y * y + z * z > 1.0) continue;
            std::snprintf(buf, sizeof buf,
                          "ATOM  %5d %-4.4s UNK A%4d    %8.3f%8.3f%8.3f  1.00  0.00\n",
                          k % 100000, names[k % 4], (k / 8) % 10000, 60 * x, 40 * y, 30 * z);
            out << buf;
            ++k;
        }
        return p;
    }();
    return path;
}

void BM_AmplitudesLysozyme(benchmark::State& s) { amplitudes(s, kLysozyme, 15, 17, 0.5, 51); }
BENCHMARK(BM_AmplitudesLysozyme)->Unit(benchmark::kMillisecond);

void BM_EnvelopeLysozyme(benchmark::State& s) { envelopeOnly(s, kLysozyme, 15, 17); }
BENCHMARK(BM_EnvelopeLysozyme)->Unit(benchmark::kMillisecond);

void BM_ShellLysozyme(benchmark::State& s) { shell(s, kLysozyme, 15, 17, 0.5, 51); }
BENCHMARK(BM_ShellLysozyme)->Unit(benchmark::kMillisecond);

void BM_Amplitudes100k(benchmark::State& s) { amplitudes(s, synthetic(), 50, 18, 1.0, 101); }
BENCHMARK(BM_Amplitudes100k)->Unit(benchmark::kSecond)->Iterations(1);

void BM_Envelope100k(benchmark::State& s) { envelopeOnly(s, synthetic(), 50, 18); }
BENCHMARK(BM_Envelope100k)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Shell100k(benchmark::State& s) { shell(s, synthetic(), 50, 18, 1.0, 101); }
BENCHMARK(BM_Shell100k)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (syntheticWritten) std::remove(synthetic().c_str());
    return 0;
}
