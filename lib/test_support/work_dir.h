// Tests that write files: a TempDir is a fresh temporary directory that is
// removed with everything in it when the TempDir ends.  A WorkDir is a
// TempDir that is also the working directory for its lifetime (the
// destructor changes back before the directory is removed).

#ifndef TEST_SUPPORT_WORK_DIR_H
#define TEST_SUPPORT_WORK_DIR_H

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

class TempDir {
public:
    // STEM begins the directory's name (a help when a test leaves one).
    explicit TempDir(const std::string& stem = "melbo_test") {
        std::string tmpl = (std::filesystem::temp_directory_path() / (stem + "_XXXXXX")).string();
        const char* d = ::mkdtemp(tmpl.data());
        if (!d) throw std::runtime_error("mkdtemp failed");
        path_ = d;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }

    // The path of NAME inside the directory.
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    // The names of the entries in the directory, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(path_))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    std::string path_;
};

class WorkDir : public TempDir {
public:
    explicit WorkDir(const std::string& stem = "melbo_test") : TempDir(stem) {
        old_ = std::filesystem::current_path().string();
        std::filesystem::current_path(path());
    }
    ~WorkDir() {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
    }

private:
    std::string old_;
};

#endif
