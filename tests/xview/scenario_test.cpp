// The demo program driven through the real event loop by headless scripts.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <sys/wait.h>

#include "support.h"

namespace fs = std::filesystem;

struct DemoRun {
    int status = -1;
    std::vector<std::string> log;
    fs::path dir;
};

static DemoRun run_demo(const std::string& script, const std::string& env = "") {
    DemoRun r;
    r.dir = fs::path(BUILD_DIR) / ("xview_scenario_" + script);
    fs::remove_all(r.dir);
    fs::create_directories(r.dir);
    std::string cmd = "cd '" + r.dir.string() + "' && " + env + " XVDEMO_LOG=log.txt" +
                      " VELATONE_VIDEO=headless VELATONE_SCRIPT='" + std::string(TEST_DIR) + "/scripts/" +
                      script + ".txt' '" + XVIEW_DEMO + "' 2>stderr.txt";
    int st = std::system(cmd.c_str());
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream in(r.dir / "log.txt");
    for (std::string line; std::getline(in, line);) r.log.push_back(line);
    return r;
}

enum : uint32_t { BLACK = 0x000000, GREEN = 0x00AA00, GREY = 0xAAAAAA, WHITE = 0xFFFFFF };

TEST(Scenario, MouseWorksButtonsChoicesFieldsMenusAndWindows) {
    DemoRun r = run_demo("mouse");
    EXPECT_EQ(r.status, 4);  // the script ends; the program was still running
    const std::vector<std::string> expected = {
        "key 107",     // over a canvas a key goes to the global handler,
        "canvas 107",  // then to the canvas
        "button Go 0",
        "choice mode 2",
        "field count 7",  // 11 was refused and edited again
        "menu Sub 2",     // the submenu's action, with its item
        "geom Main 0 0 400 200 1",
        "geom Notes 300 150 202 102 1",
        "geom Pad 370 290 200 120 1",
        "panel top 198",  // one line up
        "panel top 0",    // the track's top
        "panel top 8",    // one line down: past "line 1\r\n"
        "close Pad 1",
        "geom Main 0 0 400 200 1",
        "geom Notes 300 150 99 99 1",  // resized below its minimum
        "geom Pad 370 290 200 120 0",
    };
    EXPECT_EQ(r.log, expected);

    rgb_image before = read_png((r.dir / "before_menu.png").string());
    ASSERT_EQ(before.w, 640);
    rgb_image menu = read_png((r.dir / "menu.png").string());
    rgb_image submenu = read_png((r.dir / "submenu.png").string());
    EXPECT_FALSE(menu == before);
    EXPECT_FALSE(submenu == menu);
    EXPECT_TRUE(read_png((r.dir / "after_menu.png").string()) == before);
    EXPECT_TRUE(read_png((r.dir / "after_menu2.png").string()) == before);
    // The menu at the pointer (200, 120): 60 x 32, raised.
    EXPECT_EQ(menu.packed(200, 120), WHITE);
    EXPECT_EQ(menu.packed(259, 140), GREY);
    EXPECT_EQ(menu.packed(260, 140), BLACK);
    EXPECT_EQ(menu.packed(230, 152), BLACK);
    EXPECT_EQ(before.packed(259, 140), GREY);  // Main's face under it
    EXPECT_NE(before.packed(260, 140), BLACK);

    // Opened at (615, 15), the 60-pixel menu ends on the last column; the
    // pointer on the title rows highlights nothing, one row lower item 1.
    rgb_image edge = read_png((r.dir / "edge_menu.png").string());
    rgb_image item1 = read_png((r.dir / "edge_menu_item1.png").string());
    EXPECT_EQ(edge.packed(579, 20), WHITE);
    EXPECT_EQ(edge.packed(639, 20), BLACK);
    EXPECT_EQ(edge.packed(620, 15), WHITE);
    auto white_in_item1 = [](const rgb_image& img) {
        int n = 0;
        for (int y = 30; y <= 37; ++y)
            for (int x = 582; x <= 595; ++x) n += img.packed(x, y) == WHITE;
        return n;
    };
    EXPECT_EQ(white_in_item1(edge), 0);
    EXPECT_GT(white_in_item1(item1), 0);

    // Pad moved from (420, 10) to (370, 290): its title bar travelled.
    rgb_image moved = read_png((r.dir / "moved.png").string());
    EXPECT_EQ(moved.packed(378, 298), GREEN);
    EXPECT_NE(moved.packed(428, 18), GREEN);
    // Notes resized to 202 x 102: its right edge is dark at x 502.
    EXPECT_EQ(moved.packed(502, 200), BLACK);
    EXPECT_NE(moved.packed(600, 200), GREY);
}

TEST(Scenario, KeyboardDrivesThePointerWithoutAMouse) {
    DemoRun r = run_demo("keyboard_pointer", "VELATONE_MOUSE=none");
    EXPECT_EQ(r.status, 4);
    const std::vector<std::string> expected = {
        "button Go 0",
        "key 2072",  // Up with Scroll Lock on
        "geom Main 0 0 400 200 1",
        "geom Notes 300 150 320 127 1",
        "geom Pad 420 90 200 120 1",  // dragged 80 pixels down with Caps Lock
    };
    EXPECT_EQ(r.log, expected);
    // The arrow's tip at (31, 39), drawn in white, on the Go button.
    rgb_image on_go = read_png((r.dir / "on_go.png").string());
    ASSERT_EQ(on_go.w, 640);
    EXPECT_EQ(on_go.packed(31, 39), WHITE);
    EXPECT_EQ(on_go.packed(33, 40), BLACK);
}
