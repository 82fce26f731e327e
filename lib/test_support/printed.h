// Tests of routines that write to standard output: printed(f) runs f with
// standard output captured and returns what it wrote (C stdio and the
// output of child processes alike, since they share the descriptor).  An
// exception from f ends the capture and is passed on.

#ifndef TEST_SUPPORT_PRINTED_H
#define TEST_SUPPORT_PRINTED_H

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

template <class F>
std::string printed(F&& f) {
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
    try {
        f();
    } catch (...) {
        std::fflush(stdout);
        ::testing::internal::GetCapturedStdout();
        throw;
    }
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

#endif
