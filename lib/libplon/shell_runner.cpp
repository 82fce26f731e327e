// Running a command text through the POSIX shell; starting a program.

#include "libplon/shell_runner.h"

#include <string>
#include <vector>

#include "libplon/process.h"
#include "libtresk/messages.h"
#include "libtresk/string_utilities.h"

namespace {

constexpr int kCommandCapacity = 1024;

std::string_view trimmed(std::string_view s) {
    return s.substr(0, static_cast<std::size_t>(TRIMLEN(s)));
}

// The status of a finished command, printing the system's text when the
// system gave an error number (at most TEXTLEN characters of it).
int commandStatus(const plon::Status& st, std::size_t textLen) {
    if (st.ok()) return 0;
    if (st.error != 0) {
        const std::string text = st.text.substr(0, textLen);
        if (TRIMLEN(text) > 0) I05MES(text);
        return st.error;
    }
    // The command ran and failed; its exit status says so.  (A failed
    // wait without an error number cannot happen; keep it non-zero.)
    return st.status > 0 ? st.status : 1;
}

}  // namespace

int S_SYSTEM(std::string_view COMMAND) {
    const std::string_view command = trimmed(COMMAND);
    if (static_cast<int>(command.size()) > kCommandCapacity) {
        I05MES("S_SYSTEM -E- Command line is longer than 1024 characters!");
        return -1;
    }
    // run_program flushes every output stream before the shell starts.
    return commandStatus(plon::run_program({"/bin/sh", "-c", std::string(command)}), 256);
}

int S_RUNQQ(std::string_view PROGRAM, std::string_view ARGS) {
    const std::string_view program = trimmed(PROGRAM);
    const std::string_view args = trimmed(ARGS);
    if (static_cast<int>(program.size() + args.size()) > kCommandCapacity - 1) {
        I05MES("S_RUNQQ --E- Command line is longer than 1024 characters!");
        return -1;
    }
    std::vector<std::string> argv{std::string(program)};
    std::size_t k = 0;
    while (k < args.size()) {
        while (k < args.size() && ISBLANK(args[k])) ++k;
        const std::size_t start = k;
        while (k < args.size() && !ISBLANK(args[k])) ++k;
        if (k > start) argv.emplace_back(args.substr(start, k - start));
    }
    return commandStatus(plon::run_program(argv), 80);
}
