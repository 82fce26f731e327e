// Started by the process-layer tests: writes "child:" and each of its
// arguments 2.. followed by a NUL byte to standard output, then ends with
// the exit status given as argument 1, or by SIGTERM when it is "signal".
// With "wait" it writes "child:", its process number and a line end and
// waits for a signal to end it.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "wait") == 0) {
        std::printf("child:%ld\n", static_cast<long>(getpid()));
        std::fflush(stdout);
        for (;;) pause();
    }
    std::fputs("child:", stdout);
    for (int i = 2; i < argc; ++i) std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, stdout);
    std::fflush(stdout);
    if (argc > 1 && std::strcmp(argv[1], "signal") == 0) std::raise(SIGTERM);
    return argc > 1 ? std::atoi(argv[1]) : 0;
}
