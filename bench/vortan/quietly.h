// Benchmarks of stages that write progress marks and reports: quietly(f)
// runs f with standard output sent to /dev/null.

#ifndef BENCH_VORTAN_QUIETLY_H
#define BENCH_VORTAN_QUIETLY_H

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

template <class F>
void quietly(F&& f) {
    std::fflush(stdout);
    const int saved = ::dup(1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::close(null);
    f();
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
}

#endif
