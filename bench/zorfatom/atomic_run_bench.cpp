// A whole atomic-structure case, from the PDB file to the results files:
// lysozyme (1hel, 1001 heavy atoms) and a compact 4,500-atom cluster of
// lysozymes, atom radius 3 A, automatic minibead radii, on
// one core.
//
// Run: build with -DMELBO_BENCH=ON, then
//   OPENBLAS_NUM_THREADS=1 build/bench/zorfatom/zorfatom_atomic_run_bench

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "context.h"
#include "driver.h"
#include "driver_run_for_tests.h"
#include "lib/test_support/files.h"
#include "lib/test_support/work_dir.h"

namespace {

using namespace zorfatom;

// A compact 4,500-atom model: the atoms of 1hel centred at the vertices of
// a tetrahedron of edge 30 A, four whole copies, and the first 496 atoms of
// a fifth copy at its centre.
std::string lysozymeCluster() {
    std::vector<std::string> atoms;
    std::istringstream in(readFile(std::string(ZORFATOM_FIXTURES) + "/pdb/1hel.pdb"));
    for (std::string l; std::getline(in, l);)
        if (l.compare(0, 4, "ATOM") == 0) atoms.push_back(l);
    double c[3] = {0, 0, 0};
    for (const std::string& l : atoms)
        for (int a = 0; a < 3; ++a) c[a] += std::atof(l.substr(30 + 8 * a, 8).c_str()) / atoms.size();
    const double s = 30.0 / (2.0 * std::sqrt(2.0));
    const double shift[5][3] = {{s, s, s}, {s, -s, -s}, {-s, s, -s}, {-s, -s, s}, {0, 0, 0}};
    std::string out;
    for (std::size_t k = 0; k < 4500; ++k) {
        std::string l = atoms[k % atoms.size()];
        const double* sh = shift[k / atoms.size()];
        for (int a = 0; a < 3; ++a) {
            char f[16];
            std::snprintf(f, sizeof f, "%8.3f", std::atof(l.substr(30 + 8 * a, 8).c_str()) - c[a] + sh[a]);
            l.replace(30 + 8 * a, 8, f);
        }
        out += l + "\n";
    }
    return out;
}

void runCase(benchmark::State& state, bool cluster) {
    WorkDir dir("zorfatom_bench");
    writeFile("model.pdb", cluster ? lysozymeCluster()
                                   : readFile(std::string(ZORFATOM_FIXTURES) + "/pdb/1hel.pdb"));
    writeFile("zorfatom.dat", "Model\nmodel\nmodel.pdb\n3.0\n-1\n-1.\n-1.\n-1.\n-1.\n1.0\n"
                              "      0\n      0\n      0\n0\n*\n");
    int atoms = 0;
    for (auto _ : state) {
        auto ctx = std::make_unique<Context>();
        if (runDriver(*ctx) > 0) state.SkipWithError("the case stopped");
        atoms = ctx->primary.NPRIM;
    }
    state.counters["atoms"] = atoms;
}

void BM_lysozyme(benchmark::State& state) { runCase(state, false); }
void BM_4500_atoms(benchmark::State& state) { runCase(state, true); }

BENCHMARK(BM_lysozyme)->Unit(benchmark::kSecond)->Iterations(3);
BENCHMARK(BM_4500_atoms)->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
