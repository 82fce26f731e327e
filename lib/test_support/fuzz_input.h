// libFuzzer targets that hand their input to a file reader: fuzzFileName
// makes a scratch file of the process (removed when the process exits),
// writeFuzzInput writes an input's bytes as the whole of that file, and
// silenceStandardOutput sends the readers' messages to /dev/null (they are
// not what a target tests).

#ifndef TEST_SUPPORT_FUZZ_INPUT_H
#define TEST_SUPPORT_FUZZ_INPUT_H

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// The scratch files named by fuzzFileName in this process.
inline std::vector<std::string>& fuzzScratchFiles() {
    static std::vector<std::string> files;
    return files;
}

// A new scratch file of this process, made by mkstemps(3) in the temporary
// folder ($TMPDIR, else /tmp) as STEM_ and six random characters followed
// by SUFFIX: created empty and only for its owner, under a name that no one
// can foresee, and removed at the normal end of the process (exit, as
// libFuzzer ends a run of -runs or -max_total_time).  An empty name when
// the file cannot be made.
inline std::string fuzzFileName(const std::string& stem, const std::string& suffix) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string dir = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    std::string pattern = dir + "/" + stem + "_XXXXXX" + suffix;
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    const int fd = ::mkstemps(buf.data(), static_cast<int>(suffix.size()));
    if (fd < 0) return {};
    ::close(fd);
    const std::string name(buf.data());
    if (fuzzScratchFiles().empty())
        std::atexit([] {
            for (const std::string& f : fuzzScratchFiles()) ::unlink(f.c_str());
        });
    fuzzScratchFiles().push_back(name);
    return name;
}

// Writes the SIZE bytes at DATA as the whole of NAME; false when NAME cannot
// be opened for writing.
inline bool writeFuzzInput(const std::string& name, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (f == nullptr) return false;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    return true;
}

// Sends standard output to /dev/null; false when it cannot be reopened.
inline bool silenceStandardOutput() { return std::freopen("/dev/null", "w", stdout) != nullptr; }

#endif
