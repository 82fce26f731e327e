// Same-file check: symbolic and hard links, chains of links, missing files.

#include "libplon/same_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "test_support/work_dir.h"

namespace {

namespace fs = std::filesystem;

// A scratch folder with two files of the same contents.
class Folder : public TempDir {
public:
    // Both files hold the same bytes, so a check by contents would match them; only device and
    // inode tell them apart.
    Folder() : TempDir("same_file") {
        std::ofstream(at("in.txt")) << "input\n";
        std::ofstream(at("other.txt")) << "input\n";   // same contents, another file
    }
    std::string at(const std::string& name) const { return file(name); }
};

TEST(SameFile, LinksLeadToTheirTarget) {
    Folder f;
    // sym.txt links to in.txt, chain.txt links to sym.txt, relative.txt uses a name relative to
    // the folder, hard.txt shares the inode, and dangling.txt points at a file never made.
    fs::create_symlink(f.at("in.txt"), f.at("sym.txt"));
    fs::create_symlink(f.at("sym.txt"), f.at("chain.txt"));
    fs::create_symlink("in.txt", f.at("relative.txt"));
    fs::create_hard_link(f.at("in.txt"), f.at("hard.txt"));
    fs::create_symlink(f.at("missing.txt"), f.at("dangling.txt"));
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"in.txt", "in.txt", true},        {"sym.txt", "in.txt", true},
        {"chain.txt", "in.txt", true},     {"relative.txt", "in.txt", true},
        {"hard.txt", "in.txt", true},      {"hard.txt", "sym.txt", true},
        {"other.txt", "in.txt", false},    {"missing.txt", "in.txt", false},
        {"missing.txt", "missing.txt", false},
        {"dangling.txt", "missing.txt", false},
    };
    for (const auto& c : cases) EXPECT_EQ(plon::same_file(f.at(c.a), f.at(c.b)), c.same) << c.a << " " << c.b;
    EXPECT_FALSE(plon::same_file("", ""));
    // A name with an embedded NUL is refused even though its part before the NUL names in.txt.
    EXPECT_FALSE(plon::same_file(f.at("in.txt") + std::string(1, '\0'), f.at("in.txt")));
}

TEST(SameFile, FirstInputBehindAnOutput) {
    Folder f;
    fs::create_hard_link(f.at("other.txt"), f.at("out.txt"));
    // The empty name is passed over; other.txt comes before out.txt, so the first hit returned is
    // other.txt, the hard link's target.
    const std::vector<std::string> inputs = {"", f.at("in.txt"), f.at("other.txt"), f.at("out.txt")};
    const std::string* hit = plon::input_behind(f.at("out.txt"), inputs);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(*hit, f.at("other.txt"));
    // A missing output matches nothing, and in.txt is not behind other.txt despite equal contents.
    EXPECT_EQ(plon::input_behind(f.at("new.txt"), inputs), nullptr);
    EXPECT_EQ(plon::input_behind(f.at("in.txt"), {f.at("other.txt")}), nullptr);
}

}  // namespace
