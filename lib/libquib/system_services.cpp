// System services: date and time texts, the command line, start and end
// hooks, the file dialog.

#include "libquib/system_services.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "libtresk/conversion.h"
#include "libtresk/messages.h"
#include "libtresk/shown_names.h"
#include "libtresk/stop.h"
#include "libtresk/string_utilities.h"
#include "libtresk/word_grammar.h"

namespace {

constexpr std::string_view kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";

// Longest joined command line and longest shell command.
constexpr std::size_t kLineCapacity = 1024;

// Copies SRC into DST from its start, cut to DST's length, blank-padding
// the rest of DST.
void deliver(std::string_view src, std::string& DST) {
    const std::size_t n = std::min(src.size(), DST.size());
    std::copy_n(src.begin(), n, DST.begin());
    std::fill(DST.begin() + static_cast<std::ptrdiff_t>(n), DST.end(), ' ');
}

std::tm readClock() {
    const SystemHooks& hooks = systemHooks();
    if (hooks.localTime) return hooks.localTime();
    std::tm t{};
    const std::time_t now = std::time(nullptr);
    if (now == static_cast<std::time_t>(-1) || localtime_r(&now, &t) == nullptr) t = std::tm{};
    return t;
}

// N as decimal text of at least WIDTH digits, zeros in front.
std::string digits(int n, int width) {
    std::string text(16, ' ');
    int nch = 0, ierr = 0;
    R02I2C1(n, text, nch, ierr);
    text.resize(static_cast<std::size_t>(nch));
    if (n >= 0 && nch < width) text.insert(0, static_cast<std::size_t>(width - nch), '0');
    return text;
}

std::string dateText(const std::tm& t) {
    const int month = std::clamp(t.tm_mon, 0, 11);
    return digits(t.tm_mday, 2) + "-" + std::string(kMonths.substr(3 * month, 3)) + "-" +
           digits(t.tm_year + 1900, 4);
}

std::string timeText(const std::tm& t) {
    return digits(t.tm_hour, 2) + ":" + digits(t.tm_min, 2) + ":" + digits(t.tm_sec, 2);
}

// ------------------------------------------------------------ command line

// The argument vector of the process: the recorded one, else the one the
// kernel holds.
std::vector<std::string> processArguments() {
    const SystemHooks& hooks = systemHooks();
    if (hooks.arguments) return *hooks.arguments;
    std::vector<std::string> args;
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        args.emplace_back(all, start, end - start);
        start = end + 1;
    }
    return args;
}

// The command line of one operation, built on its first call.
struct CommandLineStore {
    bool firstCall = true;
    std::string line;   // the joined line
    int count = 0;      // NCMDARG: the word count
};

CommandLineStore& ncmdargStore() {
    static CommandLineStore store;
    return store;
}

CommandLineStore& cmdlineStore() {
    static CommandLineStore store;
    return store;
}

// Arguments 1..n joined by blanks.
std::string joinArguments() {
    const std::vector<std::string> args = processArguments();
    std::string line;
    for (std::size_t k = 1; k < args.size(); ++k) {
        if (k > 1) line += ' ';
        line += joinedArgument(args[k]);
    }
    return line;
}

[[noreturn]] void refuseLength(std::string_view name, std::size_t capacity) {
    I05MES(std::string(name) + " -E- Command line is longer than " + std::to_string(capacity) +
           " characters!");
    throw Stop(1);
}

}  // namespace

std::string joinedArgument(std::string_view arg) {
    arg = arg.substr(0, static_cast<std::size_t>(TRIMLEN(arg)));
    const bool quote = std::any_of(arg.begin(), arg.end(), [](char c) { return c == ',' || ISBLANK(c); });
    std::string word;
    if (quote) word += '"';
    word += arg;
    if (quote) word += '"';
    return word;
}

SystemHooks& systemHooks() {
    static SystemHooks hooks;
    return hooks;
}

void setProcessArguments(int argc, const char* const* argv) {
    std::vector<std::string> args;
    for (int k = 0; k < argc && argv != nullptr; ++k)
        args.emplace_back(argv[k] != nullptr ? argv[k] : "");
    systemHooks().arguments = std::move(args);
    resetCommandLineStores();
}

void resetCommandLineStores() {
    ncmdargStore() = CommandLineStore{};
    cmdlineStore() = CommandLineStore{};
}

// ----------------------------------------------------------- date and time

void S_DATECH(std::string& DATE) {
    const std::string date = dateText(readClock());
    if (DATE.size() < date.size())
        I05MES("S_DATECH -E- Unsufficient length of S_DATECH, must be at least 11.");
    deliver(date, DATE);
}

void S_TIMECH(std::string& TIME) {
    if (TIME.size() < 8)
        I05MES("S_TIMECH -E- Unsufficient length of S_TIMECH, must be at least 8.");
    deliver(timeText(readClock()), TIME);
}

void DATETIME(std::string& STAMP) {
    const std::tm now = readClock();
    deliver("  " + dateText(now) + "   " + timeText(now), STAMP);
}

// ------------------------------------------------------------ command line

int NCMDARG() {
    CommandLineStore& store = ncmdargStore();
    if (store.firstCall) {
        store.line = joinArguments();
        if (store.line.size() > kLineCapacity) refuseLength("NCMDARG", kLineCapacity);

        // Count the words: blank and comma delimit, apostrophes and double
        // quotes enclose, "=" links.  The work word holds the whole line, so
        // no word is ever cut while counting.
        std::string word(kLineCapacity, ' ');
        std::string stack(32, ' ');
        int nch = 0, nfound = 0, wstart = 0, pos = 0, state = 1, depth = 0, ierr = 0;
        char ch = ' ', dch = ' ';
        R02GEL(store.line, 0, " ,", "''\"\"", "=", 0, word, nch, nfound, wstart, pos, ch, dch,
               state, depth, stack, ierr);
        if (ierr <= -2) {
            // The grammar has said what it found; say what it means.
            I05MES("NCMDARG -E- The command line cannot be split into words:");
            I05MES("             " + shownName(store.line));
            throw Stop(1);
        }
        store.count = nfound;
        store.firstCall = false;
    }
    return store.count;
}

int CMDLINE(std::string& LINE) {
    BLKFILL(LINE);
    CommandLineStore& store = cmdlineStore();
    if (store.firstCall) {
        store.line = joinArguments();
        store.firstCall = false;
    }
    const std::size_t capacity = std::min(kLineCapacity, LINE.size());
    if (store.line.size() > capacity) refuseLength("CMDLINE", capacity);
    deliver(store.line, LINE);
    return static_cast<int>(store.line.size());
}

void GETARG(int K, std::string& ARG) {
    const std::vector<std::string> args = processArguments();
    if (K >= 0 && static_cast<std::size_t>(K) < args.size())
        deliver(args[static_cast<std::size_t>(K)], ARG);
    else
        BLKFILL(ARG);
}

int IARGC() {
    const std::size_t n = processArguments().size();
    return n > 0 ? static_cast<int>(n - 1) : 0;
}

// ------------------------------------------------------- hooks and dialog

void PRGBEG() {}

void PRGEND() {}

void FILEDLG(int /*CHANNEL*/, std::string_view /*PROGRAM*/, std::string_view /*TITLE*/,
             std::string_view /*FILTER*/, std::string_view /*STATUS*/, std::string& PATH,
             std::string& NAME) {
    BLKFILL(PATH);
    BLKFILL(NAME);
}
