// Cost of the Fortran-compatible I/O on the programs' typical lines.

#include "fortio/fortio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Formats one bead record per pass: 1001 in I5 after one blank, three coordinates in F9.4, three
// blanks, then the radius in F9.4. Format::get is inside the loop, so its cost is measured on
// every pass.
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

// Twenty-four values from 1.234e-7 up to 24 x 1.234e-7, about 2.96e-6, follow a ten-character
// name, so the list runs out long before the 250 repeats of the E10.2 group.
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

// F8.4 takes only the first eight characters of the record, '  293.15'; the rest of the record is
// not read.
void BM_ReadFixedField(benchmark::State& state) {
    const std::vector<std::string> rec{"  293.15 temperature"};
    double t = 0;
    for (auto _ : state) {
        fortio::Format::get("(F8.4)").read(rec, {t});
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_ReadFixedField);

// Hands listRead the same four-number record on every call, so the reader never reaches an end of
// input however many passes run.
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


// ------------------------------------------------------ reading records
//
// The cost of the record reader per megabyte of a model file, beside a
// plain std::getline loop over the same file.  Under callgrind,
//   valgrind --tool=callgrind --toggle-collect='*readAllRecords*'
//       fortio_bench --benchmark_filter=ReadRecords --benchmark_min_time=0
// (one command) counts the instructions of one pass (likewise
// '*readAllGetline*').

constexpr std::size_t kModelBytes = std::size_t{4} << 20;

// A temporary model file of kModelBytes of 80-column ATOM records,
// removed when the benchmark ends.
char modelName[] = "/tmp/fortio_bench_XXXXXX";

// Registered with atexit once the model file has been written.
void removeModel() { std::remove(modelName); }

// Built once, on first use, by the static's initialiser. mkstemp rewrites the X's of modelName in
// place, so removeModel later removes the real file. Each line is 80 columns plus a newline, and
// the loop stops after the line that reaches kModelBytes, so the file ends on a whole line and is
// a few bytes longer than kModelBytes.
const std::string& modelFile() {
    static const std::string name = [] {
        char* tmpl = modelName;
        const int fd = mkstemp(tmpl);
        // Without a file there is nothing to time.
        if (fd < 0) std::abort();
        close(fd);
        std::ofstream out(tmpl, std::ios::binary);
        char line[96];
        for (std::size_t n = 0, k = 0; n < kModelBytes; ++k) {
            const int len = std::snprintf(
                line, sizeof line,
                "ATOM  %5zu  CA  LYS A%4zu    %8.3f%8.3f%8.3f  1.00 %5.2f           C  \n",
                k % 100000, k % 10000, 0.001 * static_cast<double>(k % 9973),
                -0.002 * static_cast<double>(k % 7919), 1.5, 10.0 + static_cast<double>(k % 40));
            out.write(line, len);
            n += static_cast<std::size_t>(len);
        }
        std::atexit(removeModel);
        return std::string(tmpl);
    }();
    return name;
}

// noinline keeps a function of this name for the callgrind toggle; returning the summed record
// lengths gives the loop a result the optimiser must keep.
[[gnu::noinline]] std::size_t readAllRecords(const std::string& file) {
    fortio::Units u;
    u.open(4, file, fortio::Status::Old);
    std::string rec;
    std::size_t n = 0;
    while (u.readRecord(4, rec)) n += rec.size();
    u.close(4);
    return n;
}

[[gnu::noinline]] std::size_t readAllGetline(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::string rec;
    std::size_t n = 0;
    while (std::getline(in, rec)) n += rec.size();
    return n;
}

// Counts kModelBytes per pass, not the few bytes past it, so the reported rate is per nominal
// megabyte.
void reportPerMB(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(kModelBytes));
}

void BM_ReadRecordsOfAModel(benchmark::State& state) {
    const std::string& file = modelFile();
    for (auto _ : state) benchmark::DoNotOptimize(readAllRecords(file));
    reportPerMB(state);
}
BENCHMARK(BM_ReadRecordsOfAModel);

void BM_ReadRecordsWithGetline(benchmark::State& state) {
    const std::string& file = modelFile();
    for (auto _ : state) benchmark::DoNotOptimize(readAllGetline(file));
    reportPerMB(state);
}
BENCHMARK(BM_ReadRecordsWithGetline);

}  // namespace
