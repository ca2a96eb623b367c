// findfirst/findnext: ordinary files, case-insensitive wildcards, name order.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dos.h"

namespace fs = std::filesystem;

namespace {

// Fills a scratch directory with mixed-case names and checks which of them findfirst and findnext
// report, and in what order. The find helper runs the usual loop, one findfirst and then findnext
// until the result is not 0, with the ffblk carrying the search from call to call. The process id
// in the directory name keeps test processes running at the same time apart.
class DirSearch : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("vel_find_" + std::to_string(getpid()));
        // A directory left by an interrupted run under the same process id would add names to the
        // results.
        fs::remove_all(dir);
        fs::create_directories(dir / "sub.vel");  // a directory that matches
        for (auto [name, size] : std::vector<std::pair<const char*, int>>{{"b.VEL", 3},
                                                                          {"A.vel", 7012},
                                                                          {"Z.Vel", 0},
                                                                          {"c.vel.txt", 1},
                                                                          {"notes.txt", 2},
                                                                          {"x.ve", 1},
                                                                          {"ab.vel", 5}}) {
            std::ofstream(dir / name) << std::string(size, 'x');
        }
    }
    void TearDown() override { fs::remove_all(dir); }

    // A findfirst that fails at once gives an empty list, so no match and a missing directory look
    // the same here.
    std::vector<std::string> find(const std::string& pattern, int attrib = FA_NORMAL) {
        std::vector<std::string> names;
        ffblk f;
        for (int r = findfirst(pattern.c_str(), &f, attrib); r == 0; r = findnext(&f))
            names.push_back(f.ff_name);
        return names;
    }
};

using Names = std::vector<std::string>;

// Matching ignores case but the order does not: capitals sort before small letters, so "Z.Vel"
// comes ahead of "ab.vel". A "?" takes one character, which drops "ab.vel" from "?.vel". The
// directory "sub.vel" stays out of each list because the default attribute does not ask for
// directories.
TEST_F(DirSearch, MatchesAndOrders) {
    std::string d = dir.string() + "/";
    struct Case {
        std::string pattern;
        Names want;
    };
    const Case cases[] = {
        {d + "*.vel", {"A.vel", "Z.Vel", "ab.vel", "b.VEL"}},
        {d + "*.VEL", {"A.vel", "Z.Vel", "ab.vel", "b.VEL"}},
        {d + "?.vel", {"A.vel", "Z.Vel", "b.VEL"}},
        {d + "*", {"A.vel", "Z.Vel", "ab.vel", "b.VEL", "c.vel.txt", "notes.txt", "x.ve"}},
        {d + "*.vel*", {"A.vel", "Z.Vel", "ab.vel", "b.VEL", "c.vel.txt"}},
        {d + "a*", {"A.vel", "ab.vel"}},
        {d + "*.pcx", {}},
        {d + "missing/*.vel", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(find(c.pattern), c.want) << c.pattern;
}

TEST_F(DirSearch, ReportsSizeAndPlainNameAndUsesTheCurrentDirectory) {
    // The pattern below has no path, so the search depends on the current directory. It is put
    // back midway, before the last matches are read.
    fs::path cwd = fs::current_path();
    fs::current_path(dir);
    ffblk f;
    ASSERT_EQ(findfirst("*.vel", &f, 0), 0);
    EXPECT_STREQ(f.ff_name, "A.vel");
    EXPECT_EQ(f.ff_fsize, 7012);
    EXPECT_EQ(f.ff_attrib & FA_DIREC, 0);
    ASSERT_EQ(findnext(&f), 0);
    EXPECT_STREQ(f.ff_name, "Z.Vel");
    EXPECT_EQ(f.ff_fsize, 0);
    fs::current_path(cwd);
    EXPECT_EQ(findnext(&f), 0) << "the search was taken whole at findfirst";
    EXPECT_EQ(findnext(&f), 0);
    // Four names match "*.vel". Two were read before the directory changed and two after it, so
    // the search is now used up and stays so on a repeated call.
    EXPECT_EQ(findnext(&f), -1);
    EXPECT_EQ(findnext(&f), -1);
}

TEST_F(DirSearch, DirectoriesOnlyWhenAskedFor) {
    std::string d = dir.string() + "/";
    EXPECT_EQ(find(d + "sub*"), Names{});
    EXPECT_EQ(find(d + "sub*", FA_DIREC), Names{"sub.vel"});
}

}  // namespace
