// Cost of the Fortran-compatible I/O on the programs' typical lines.

#include "fortio/fortio.h"

#include <benchmark/benchmark.h>

namespace {

void BM_BeadLine(benchmark::State& state) {
    std::string out;
    float x = 12.345f, y = -3.2f, z = 0.5f, r = 1.8f;
    for (auto _ : state) {
        out.clear();
        fortio::Format::get("(1X,I5,3F9.4,3X,F9.4)").write(fortio::List(1001, x, y, z, r), out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_BeadLine);

void BM_SummaryLine(benchmark::State& state) {
    std::string out;
    std::vector<float> v(24);
    for (std::size_t k = 0; k < v.size(); ++k) v[k] = 1.234e-7f * static_cast<float>(k + 1);
    for (auto _ : state) {
        out.clear();
        fortio::Format::get("(A10,250(1P,E10.2))").write(fortio::List("Lysozyme", fortio::items(v)), out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_SummaryLine);

void BM_ListLine(benchmark::State& state) {
    std::string out;
    for (auto _ : state) {
        out.clear();
        fortio::listWrite(fortio::List("Shell with N=", 1234, "   sigma=", 1.6543f), out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ListLine);

void BM_UnitPrint(benchmark::State& state) {
    fortio::Units u;
    u.open(9, "/dev/null", fortio::Status::Old);
    double dt = 1.234e-7;
    for (auto _ : state)
        u.print(9, "('   Translational diffusion coefficient:',1P,E11.3,' cm2/s',/)", dt);
}
BENCHMARK(BM_UnitPrint);

void BM_ReadFixedField(benchmark::State& state) {
    const std::vector<std::string> rec{"  293.15 temperature"};
    double t = 0;
    for (auto _ : state) {
        fortio::Format::get("(F8.4)").read(rec, {t});
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_ReadFixedField);

class Repeat : public fortio::Format::RecordSource {
public:
    std::string next() override { return "   12.345   -3.2    0.5   1.8"; }
};

void BM_ReadListRecord(benchmark::State& state) {
    Repeat src;
    float x, y, z, r;
    for (auto _ : state) {
        fortio::listRead(src, {x, y, z, r});
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_ReadListRecord);

}  // namespace
