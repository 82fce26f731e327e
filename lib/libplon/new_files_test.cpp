// New output files: every kind of entry at the name stops the creation and
// the renaming; temporary names stay beside the final one.

#include "libplon/new_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "test_support/work_dir.h"

namespace {

namespace fs = std::filesystem;

std::string contents(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// What stands at an output name before the output is made.
enum class Entry { File, Folder, Link, Dangling };

struct EntryCase {
    Entry entry;
    const char* what;
};
void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.what; }

class TakenName : public ::testing::TestWithParam<EntryCase> {
protected:
    void SetUp() override {
        std::ofstream(dir.file("target")) << "kept\n";
        const std::string at = dir.file("out.sav");
        switch (GetParam().entry) {
        case Entry::File: std::ofstream(at) << "kept\n"; break;
        case Entry::Folder: fs::create_directory(at); break;
        case Entry::Link: fs::create_symlink(dir.file("target"), at); break;
        case Entry::Dangling: fs::create_symlink(dir.file("nowhere/x"), at); break;
        }
    }
    TempDir dir{"new_files"};
};

TEST_P(TakenName, IsNeitherCreatedNorRenamedOver) {
    const std::string at = dir.file("out.sav");
    errno = 0;
    EXPECT_EQ(plon::create_new_file(at), -1);
    EXPECT_EQ(errno, EEXIST);

    std::string temp;
    const int fd = plon::create_beside(at, temp);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(temp, at + ".part");
    ASSERT_EQ(::write(fd, "new\n", 4), 4);
    ::close(fd);
    EXPECT_EQ(plon::rename_no_replace(temp, at), EEXIST);
    // The temporary file keeps its name; what was there stays as it was.
    EXPECT_EQ(contents(temp), "new\n");
    EXPECT_EQ(contents(dir.file("target")), "kept\n");
    if (GetParam().entry == Entry::File) {
        EXPECT_EQ(contents(at), "kept\n");
    }
    if (GetParam().entry == Entry::Dangling) {
        EXPECT_FALSE(fs::exists(dir.file("nowhere")));
    }
}

INSTANTIATE_TEST_SUITE_P(Entries, TakenName,
                         ::testing::Values(EntryCase{Entry::File, "file"},
                                           EntryCase{Entry::Folder, "folder"},
                                           EntryCase{Entry::Link, "link"},
                                           EntryCase{Entry::Dangling, "dangling"}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(NewFiles, AFreeNameIsCreatedAndTakesTheCompleteFile) {
    TempDir dir("new_files");
    const std::string at = dir.file("out.int");
    const int fd = plon::create_new_file(at);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // The umask governs the permissions, as for any file the program makes.
    struct stat st;
    ASSERT_EQ(::stat(at.c_str(), &st), 0);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

    const std::string final_name = dir.file("out.alm");
    std::string temp;
    const int t = plon::create_beside(final_name, temp);
    ASSERT_GE(t, 0);
    ASSERT_EQ(::write(t, "whole\n", 6), 6);
    ::close(t);
    EXPECT_FALSE(fs::exists(final_name));  // nothing under the final name while written
    EXPECT_EQ(plon::rename_no_replace(temp, final_name), 0);
    EXPECT_EQ(contents(final_name), "whole\n");
    EXPECT_FALSE(fs::exists(temp));
}

TEST(NewFiles, TemporaryNamesPassTakenOnesAndStayInTheFolder) {
    TempDir dir("new_files");
    fs::create_directory(dir.file("sub"));
    const std::string final_name = dir.file("sub/m00.sav");
    std::ofstream(final_name + ".part") << "left by a killed run\n";
    ::symlink("nowhere", (final_name + ".part1").c_str());
    std::string temp;
    const int fd = plon::create_beside(final_name, temp);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(temp, final_name + ".part2");
    EXPECT_EQ(contents(final_name + ".part"), "left by a killed run\n");

    // A last element as long as a name can be leaves room for the suffix.
    const std::string longest = dir.file(std::string(255, 'n'));
    const int l = plon::create_beside(longest, temp);
    ASSERT_GE(l, 0) << std::strerror(errno);
    ::close(l);
    EXPECT_EQ(temp, dir.file(std::string(247, 'n') + ".part"));
}

}  // namespace
