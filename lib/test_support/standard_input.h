// Tests of routines that read standard input (channel 5): a StandardInput
// holds a temporary file; feed(text) writes TEXT into it and connects it to
// channel 5.  The destructor disconnects the channel and removes the file.

#ifndef TEST_SUPPORT_STANDARD_INPUT_H
#define TEST_SUPPORT_STANDARD_INPUT_H

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fortio/fortio.h"
#include "libtresk/channels.h"

class StandardInput {
public:
    StandardInput() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "stdin-XXXXXX").string();
        const int fd = ::mkstemp(tmpl.data());
        if (fd < 0) std::abort();
        ::close(fd);
        path_ = tmpl;
    }
    ~StandardInput() {
        CHANNELS().close(5);
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    StandardInput(const StandardInput&) = delete;
    StandardInput& operator=(const StandardInput&) = delete;

    void feed(const std::string& text) {
        CHANNELS().close(5);
        std::ofstream(path_, std::ios::binary) << text;
        CHANNELS().open(5, path_.string(), fortio::Status::Old);
    }

private:
    std::filesystem::path path_;
};

#endif
