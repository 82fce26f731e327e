#include "libplon/standard_output.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "test_support/child_process.h"
#include "test_support/files.h"
#include "test_support/work_dir.h"

namespace {

// The standard descriptors that a process was started without.
struct ClosedCase {
    const char* label;
    std::vector<int> closed;
};

void PrintTo(const ClosedCase& c, std::ostream* os) { *os << c.label; }

// What a descriptor is after the call, as a number the child can return:
// 0 when it is the null device, opened so that its use fails as on a closed
// one (standard input write-only, the others read-only), else a reason.
int nullAndUnusable(int fd) {
    struct stat at, null;
    if (::fstat(fd, &at) != 0 || ::stat("/dev/null", &null) != 0) return 10;
    if (at.st_rdev != null.st_rdev || !S_ISCHR(at.st_mode)) return 11;
    const int access = ::fcntl(fd, F_GETFL) & O_ACCMODE;
    if (access != (fd == 0 ? O_WRONLY : O_RDONLY)) return 12;
    char byte = 'x';
    errno = 0;
    const ssize_t used = fd == 0 ? ::read(fd, &byte, 1) : ::write(fd, &byte, 1);
    return used == -1 && errno == EBADF ? 0 : 13;
}

class ClosedStandardDescriptors : public ::testing::TestWithParam<ClosedCase> {};

// Each closed standard descriptor is taken by the null device, the open
// ones are left as they are, and the first file the program opens then
// gets a number above them.
TEST_P(ClosedStandardDescriptors, AreTakenBeforeAnyFile) {
    const TempDir dir("plon_standard");
    const std::string kept = dir.file("kept");
    const std::string data = dir.file("data");
    writeFile(data, "data\n");
    ChildProcess run([&] {
        // The descriptors left open lead to a file of their own.
        const int own = ::open(kept.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (own < 0) return 20;
        for (int fd = 0; fd < 3; ++fd)
            if (::dup2(own, fd) != fd) return 21;
        ::close(own);
        for (int fd : GetParam().closed) ::close(fd);
        plon::open_closed_standard_descriptors("prog");
        for (int fd = 0; fd < 3; ++fd) {
            bool closed = false;
            for (int c : GetParam().closed) closed = closed || c == fd;
            if (closed) {
                if (const int why = nullAndUnusable(fd); why != 0) return why + fd;
            } else {
                struct stat at, file;
                if (::fstat(fd, &at) != 0 || ::stat(kept.c_str(), &file) != 0 || at.st_ino != file.st_ino)
                    return 30 + fd;
            }
        }
        const int first = ::open(data.c_str(), O_RDONLY);
        return first > 2 ? 0 : 40;
    });
    const int status = run.wait(60);
    ASSERT_TRUE(status != -1 && WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readFile(kept), "");
}

INSTANTIATE_TEST_SUITE_P(Plon, ClosedStandardDescriptors,
                         ::testing::Values(ClosedCase{"input", {0}}, ClosedCase{"output", {1}},
                                           ClosedCase{"error", {2}}, ClosedCase{"input_output", {0, 1}},
                                           ClosedCase{"output_error", {1, 2}}, ClosedCase{"all", {0, 1, 2}}),
                         [](const ::testing::TestParamInfo<ClosedCase>& info) {
                             return std::string(info.param.label);
                         });

// A closed descriptor that the null device cannot take (no descriptor left
// for the process) ends the process at once with status 2 and a message
// on standard error; nothing after the call runs.
TEST(ClosedStandardDescriptor, ThatCannotBeTakenEndsTheProgram) {
    const TempDir dir("plon_standard");
    const std::string error = dir.file("error");
    ChildProcess run([&] {
        const int err = ::open(error.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (err < 0 || ::dup2(err, 2) != 2) return 20;
        ::close(err);
        ::close(1);
        // Descriptor 0 alone: the next open finds no number.
        const rlimit one{1, 1};
        if (::setrlimit(RLIMIT_NOFILE, &one) != 0) return 21;
        plon::open_closed_standard_descriptors("prog");
        return 0;
    });
    const int status = run.wait(60);
    ASSERT_TRUE(status != -1 && WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(readFile(error), "prog: cannot open /dev/null for the closed standard output: Too many open files\n");
}

}  // namespace
