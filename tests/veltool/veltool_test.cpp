// veltool on small graph files: info, CSV, PNG and the refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scenario.h"

namespace fs = std::filesystem;

namespace {

using bytes = std::vector<uint8_t>;

const std::string veltool = std::string(BUILD_DIR) + "/veltool";

void put16(bytes& b, size_t at, int v) {
    b[at] = (uint8_t)(v & 0xFF);
    b[at + 1] = (uint8_t)((v >> 8) & 0xFF);
}

bytes graph_file(int multi, int steps, int mult, int stop, int start) {
    bytes b(7012, 0);
    put16(b, 0, 0x1A00);
    put16(b, 2, multi);
    put16(b, 4, steps);
    put16(b, 6, mult);
    put16(b, 8, stop);
    put16(b, 10, start);
    return b;
}

void set_step(bytes& b, int step, int curve, int v) { b[12 + step * 7 + curve] = (uint8_t)v; }

std::string dir_for(const char* name) {
    fs::path dir = fs::path(BUILD_DIR) / "tests-veltool" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

std::string write(const std::string& path, const bytes& b) {
    std::ofstream(path, std::ios::binary).write((const char*)b.data(), (std::streamsize)b.size());
    return path;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Two curves after a MultiGraph of three steps at multiplier 1, with the
// values at the edges of the dB column: 128 (silence), 129, 191, 255.
bytes two_curves() {
    bytes b = graph_file(2, 3, 1, 579, 577);
    int values[3][2] = {{128, 255}, {255, 129}, {100, 191}};
    for (int s = 0; s < 3; s++)
        for (int c = 0; c < 2; c++) set_step(b, s, c, values[s][c]);
    set_step(b, 3, 0, 200);   // beyond step_count: not a row
    return b;
}

TEST(Veltool, CsvOfTwoCurves) {
    std::string dir = dir_for("csv");
    std::string file = write(dir + "/two.vel", two_curves());
    const char* expected =
        "step,fnumber,hz,curve0,curve0_db,curve1,curve1_db\r\n"
        "0,577,437.7,128,,255,0.00\r\n"
        "1,578,438.5,255,0.00,129,-42.08\r\n"
        "2,579,439.2,100,,191,-6.09\r\n";
    std::string out;
    ASSERT_EQ(run_command("'" + veltool + "' csv '" + file + "' 2>/dev/null", out), 0);
    EXPECT_EQ(out, expected);
    ASSERT_EQ(run_command("'" + veltool + "' csv '" + file + "' '" + dir + "/two.csv'", out), 0) << out;
    EXPECT_EQ(out, "");
    EXPECT_EQ(slurp(dir + "/two.csv"), expected);
}

TEST(Veltool, FallingSweepAndHalfMultiplier) {
    std::string dir = dir_for("falling");
    bytes b = graph_file(0, 2, 8, 601, 900);
    set_step(b, 0, 0, 130);
    set_step(b, 1, 0, 140);
    std::string out;
    ASSERT_EQ(run_command("'" + veltool + "' csv '" + write(dir + "/f.vel", b) + "'", out), 0);
    EXPECT_EQ(out, "step,fnumber,hz,curve0,curve0_db\r\n0,900,5462.0,130,-36.06\r\n1,899,5455.9,140,-20.49\r\n");

    ASSERT_EQ(run_command("'" + veltool + "' info '" + dir + "/f.vel'", out), 0);
    EXPECT_NE(out.find("curves      1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("steps       2\n"), std::string::npos) << out;
    EXPECT_NE(out.find("multiplier  8\n"), std::string::npos) << out;
    EXPECT_NE(out.find("start mark  900 (5462.0 Hz)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("stop mark   601 (3647.4 Hz)\n"), std::string::npos) << out;

    // Saved at 0.5: the file holds 0, and so do the frequencies.
    b = graph_file(0, 1, 0, 601, 900);
    ASSERT_EQ(run_command("'" + veltool + "' csv '" + write(dir + "/h.vel", b) + "'", out), 0);
    EXPECT_EQ(out, "step,fnumber,hz,curve0,curve0_db\r\n0,900,0.0,0,\r\n");
}

TEST(Veltool, DamagedFilesAreRefusedAndNothingIsWritten) {
    std::string dir = dir_for("refused");
    bytes good = two_curves();
    struct { const char* name; bytes data; const char* message; } cases[] = {
        {"short.vel", bytes(good.begin(), good.begin() + 7011), "shorter than a graph file (7012 bytes)"},
        {"foreign.vel", bytes(7012, 'A'), "not a graph file (no 00 1A at the start)"},
        {"curves.vel", graph_file(8, 3, 1, 579, 577), "curve count outside 0..7"},
        {"steps.vel", graph_file(2, 1001, 1, 579, 577), "step count outside 1..1000"},
        {"nosteps.vel", graph_file(2, 0, 1, 579, 577), "step count outside 1..1000"},
        {"missing.vel", {}, "No such file or directory"},
    };
    for (const auto& c : cases) {
        std::string file = dir + "/" + c.name;
        if (std::string(c.name) != "missing.vel") write(file, c.data);
        std::string expected = "veltool: " + file + ": " + c.message + "\n";
        for (const char* cmd : {"info", "csv", "png"}) {
            std::string target = dir + "/out-" + cmd;
            std::string args = std::string(cmd) + " '" + file + "'";
            if (std::string(cmd) != "info") args += " '" + target + "'";
            std::string out;
            EXPECT_EQ(run_command("'" + veltool + "' " + args, out), 1) << c.name << " " << cmd;
            EXPECT_EQ(out, expected) << cmd;
            EXPECT_FALSE(fs::exists(target)) << c.name << " " << cmd;
        }
    }
    std::string out;
    EXPECT_EQ(run_command("'" + veltool + "' frobnicate x", out), 2);
    EXPECT_NE(out.find("usage: veltool"), std::string::npos);
}

TEST(Veltool, OutputThatCannotBeWrittenIsAnError) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    std::string dir = dir_for("full");
    std::string file = write(dir + "/two.vel", two_curves());
    for (const char* cmd : {"info", "csv"}) {
        std::string out;
        EXPECT_EQ(run_command("('" + veltool + "' " + cmd + " '" + file + "' >/dev/full)", out), 1) << cmd;
        EXPECT_EQ(out, "veltool: standard output: cannot be written\n") << cmd;
    }
}

TEST(Veltool, PngIsTheGraphWindowAsVelatoneShowsIt) {
    std::string dir = dir_for("png");
    // A curve worth drawing: a rising, then falling response, two curves.
    bytes b = graph_file(2, 400, 4, 700, 301);
    for (int s = 0; s < 400; s++) {
        set_step(b, s, 0, 140 + (s < 200 ? s / 2 : (400 - s) / 2));
        set_step(b, s, 1, 250 - s / 4);
    }
    std::string file = write(dir + "/two.vel", b);
    std::string out;
    ASSERT_EQ(run_command("'" + veltool + "' png '" + file + "' '" + dir + "/tool.png'", out), 0) << out;
    run_result r = run_velatone(dir, slurp(std::string(TEST_DIR) + "/load_two.txt"));
    ASSERT_EQ(r.status, 0) << r.stderr_text;

    rgb_image tool, shot;
    ASSERT_TRUE(read_png(dir + "/tool.png", tool));
    ASSERT_TRUE(read_png(dir + "/loaded.png", shot));
    EXPECT_GT(tool.w, 500);
    EXPECT_GT(tool.h, 300);
    int ox, oy;
    EXPECT_TRUE(find_in(shot, tool, 40, 0, ox, oy)) << "not found in the screenshot";
}

}  // namespace
