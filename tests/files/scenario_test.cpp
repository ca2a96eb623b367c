// The real program, headless: save and load from the Graph window, the
// PCX export and printing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "scenario.h"

namespace fs = std::filesystem;

namespace {

std::string script(const char* name) {
    std::ifstream in(std::string(TEST_DIR) + "/" + name);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string fresh_dir(const char* name) {
    fs::path dir = fs::path(BUILD_DIR) / "tests-files-scenario" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

// The Graph window below its title bar: buttons and drawing area.
const int GRAPH_BODY_Y = 22, GRAPH_BODY_H = 313;

rgb_image graph_body(const rgb_image& shot) { return crop(shot, 0, GRAPH_BODY_Y, 639, GRAPH_BODY_H); }

// One run of the sweep, save, export and print, shared by the tests.
const std::string& recorded_dir() {
    static std::string dir;
    if (!dir.empty()) return dir;
    // Tests run as separate processes, side by side: one recording each.
    dir = fresh_dir(("recorded-" + std::to_string(getpid())).c_str());
    run_result r = run_velatone(dir, script("sweep_save_export.txt"),
                                {"VELATONE_DUT=lowpass:2000", "VELATONE_PRINTER=file:job.ps"});
    EXPECT_EQ(r.status, 0) << r.stderr_text;
    return dir;
}

TEST(GraphFileScenario, SavedSweepLoadsBackFromTheList) {
    const std::string& rec = recorded_dir();
    ASSERT_TRUE(fs::exists(rec + "/curve.vel"));
    EXPECT_EQ(fs::file_size(rec + "/curve.vel"), 7012u);

    std::string dir = fresh_dir("load");
    fs::copy_file(rec + "/curve.vel", dir + "/curve.vel");
    run_result r = run_velatone(dir, script("load.txt"));
    EXPECT_EQ(r.status, 0) << r.stderr_text;

    rgb_image sweep, before, loaded;
    ASSERT_TRUE(read_png(rec + "/sweep.png", sweep));
    ASSERT_TRUE(read_png(dir + "/before.png", before));
    ASSERT_TRUE(read_png(dir + "/loaded.png", loaded));
    EXPECT_FALSE(same_pixels(graph_body(before), graph_body(loaded))) << "nothing was loaded";
    EXPECT_TRUE(same_pixels(graph_body(sweep), graph_body(loaded)));
}

TEST(GraphFileScenario, ListWithoutGraphFilesDoesNothing) {
    std::string dir = fresh_dir("no_files");
    std::ofstream(dir + "/notes.txt") << "not a graph\n";
    run_result r = run_velatone(dir, script("load.txt"));
    EXPECT_EQ(r.status, 0) << r.stderr_text;
    rgb_image before, after;
    ASSERT_TRUE(read_png(dir + "/before.png", before));
    ASSERT_TRUE(read_png(dir + "/loaded.png", after));
    EXPECT_TRUE(same_pixels(before, after));
}

void write_graph(const std::string& path, int steps, int level) {
    std::vector<uint8_t> b(7012, 0);
    auto put16 = [&](size_t at, int v) { b[at] = (uint8_t)(v & 0xFF); b[at + 1] = (uint8_t)(v >> 8); };
    put16(0, 0x1A00);
    put16(2, 0);
    put16(4, steps);
    put16(6, 1);
    put16(8, 577 + steps);
    put16(10, 577);
    for (int i = 0; i < steps; i++) b[12 + i * 7] = (uint8_t)(level + (i % 20));
    std::ofstream(path, std::ios::binary).write((const char*)b.data(), (std::streamsize)b.size());
}

TEST(GraphFileScenario, ListHoldsTheFirstTwentyGraphFiles) {
    std::string dir = fresh_dir("twenty");
    // In name order: A07X.VEL, a00 .. a05, (the long name is skipped), a06 ..
    // so the 20th item is a18.vel.
    for (int i = 0; i <= 20; i++) {
        char name[16];
        snprintf(name, sizeof name, "/a%02d.vel", i);
        write_graph(dir + name, 20 + 10 * i, 130 + 5 * i);
    }
    write_graph(dir + "/A07X.VEL", 15, 250);
    write_graph(dir + "/a05" + std::string(57, 'x') + ".vel", 30, 200);
    fs::create_directory(dir + "/dir.vel");
    std::ofstream(dir + "/notes.txt") << "not a graph\n";
    run_result r = run_velatone(dir, script("list_twenty.txt"));
    EXPECT_EQ(r.status, 0) << r.stderr_text;

    std::string log;
    ASSERT_EQ(run_command("cd '" + dir + "' && '" BUILD_DIR "/veltool' png a18.vel a18.png", log), 0) << log;
    rgb_image shot, expected;
    ASSERT_TRUE(read_png(dir + "/loaded.png", shot));
    ASSERT_TRUE(read_png(dir + "/a18.png", expected));
    int ox, oy;
    EXPECT_TRUE(find_in(shot, expected, 40, 0, ox, oy)) << "the 20th item did not load a18.vel";
}

TEST(PcxScenario, ExportDecodesToTheDrawingArea) {
    const std::string& rec = recorded_dir();
    rgb_image shot, pcx;
    ASSERT_TRUE(read_png(rec + "/exported.png", shot));
    ASSERT_TRUE(read_with_convert(rec + "/pic.pcx", pcx)) << "ImageMagick could not read pic.pcx";
    ASSERT_EQ(pcx.w, 610);
    ASSERT_EQ(pcx.h, 311);
    // The rows within the drawing area are the screen's; below it, colour 0.
    int ox, oy;
    ASSERT_TRUE(find_in(shot, crop(pcx, 0, 0, 610, 290), 40, 40, ox, oy));
    int area_rows = 290;
    while (area_rows < 311 && oy + area_rows < shot.h &&
           same_pixels(crop(pcx, 0, area_rows, 610, 1), crop(shot, ox, oy + area_rows, 610, 1)))
        area_rows++;
    EXPECT_GE(area_rows, 300);
    for (int y = area_rows; y < 311; y++)
        for (int x = 0; x < 610; x++) {
            const uint8_t* p = pcx.at(x, y);
            ASSERT_EQ(p[0] | p[1] | p[2], 0) << x << "," << y;
        }
}

TEST(PrintScenario, GhostscriptRendersThePage) {
    const std::string& rec = recorded_dir();
    ASSERT_TRUE(fs::exists(rec + "/job.ps"));
    std::string log;
    int st = run_command("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r72 -sOutputFile='" + rec +
                             "/job.png' '" + rec + "/job.ps'",
                         log);
    ASSERT_EQ(st, 0) << log;
    EXPECT_EQ(log, "");
    rgb_image page;
    ASSERT_TRUE(read_png(rec + "/job.png", page));
    // The curve in light blue (55 55 FF) is on the page.
    int curve = 0;
    for (int y = 0; y < page.h; y++)
        for (int x = 0; x < page.w; x++) {
            const uint8_t* p = page.at(x, y);
            if (p[0] == 0x55 && p[1] == 0x55 && p[2] == 0xFF) curve++;
        }
    EXPECT_GT(curve, 50);
}

TEST(PrintScenario, OfflinePrinterDropsTheJob) {
    std::string dir = fresh_dir("offline");
    run_result r = run_velatone(dir, script("print_offline.txt"), {"VELATONE_PRINTER=none"});
    EXPECT_EQ(r.status, 0) << r.stderr_text;
    EXPECT_TRUE(fs::exists(dir + "/printed.png"));
}

}  // namespace
