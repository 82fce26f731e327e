// Tests that write files: a fresh working directory for the life of the
// object, entered on construction; on destruction the previous directory is
// entered again and the files left in the new one are removed (a flat
// directory).

#ifndef TEST_SUPPORT_WORK_DIR_H
#define TEST_SUPPORT_WORK_DIR_H

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string& prefix = "/tmp/melbo_test_") {
        std::string templ = prefix + "XXXXXX";
        if (!::mkdtemp(&templ[0])) throw std::runtime_error("mkdtemp failed");
        path_ = templ;
        char cwd[4096];
        if (!::getcwd(cwd, sizeof cwd)) throw std::runtime_error("getcwd failed");
        old_ = cwd;
        if (::chdir(path_.c_str()) != 0) throw std::runtime_error("chdir failed");
    }
    ~WorkingDirectory() {
        if (::chdir(old_.c_str()) != 0) std::perror("chdir");
        if (DIR* d = ::opendir(path_.c_str())) {
            while (dirent* e = ::readdir(d)) {
                const std::string n = e->d_name;
                if (n != "." && n != "..") ::unlink((path_ + "/" + n).c_str());
            }
            ::closedir(d);
        }
        ::rmdir(path_.c_str());
    }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_, old_;
};

#endif
