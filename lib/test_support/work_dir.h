// Tests that write files in the working directory: a WorkDir makes a fresh
// temporary directory and changes into it for its lifetime; the destructor
// changes back and removes the directory with everything in it.

#ifndef TEST_SUPPORT_WORK_DIR_H
#define TEST_SUPPORT_WORK_DIR_H

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

class WorkDir {
public:
    WorkDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "melbo_test_XXXXXX").string();
        const char* d = ::mkdtemp(tmpl.data());
        if (!d) throw std::runtime_error("mkdtemp failed");
        path_ = d;
        old_ = std::filesystem::current_path().string();
        std::filesystem::current_path(path_);
    }
    ~WorkDir() {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
        std::filesystem::remove_all(path_, ec);
    }
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::string old_;
};

#endif
