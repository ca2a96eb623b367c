// The real program under stress: little memory, and the keyboard-driven
// pointer against the mouse driver, with the screen as the oracle.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support.h"

namespace fs = std::filesystem;

namespace {

fs::path fresh_dir(const std::string& name) {
    fs::path dir = fs::path(BUILD_DIR) / "tests-xview-program" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Samples of a 16-bit mono WAV file that are not silence.
long loud_samples(const fs::path& path) {
    std::string data = read_file(path.string());
    size_t at = data.find("data");
    if (at == std::string::npos || data.size() < at + 8) return -1;
    long loud = 0;
    for (size_t i = at + 8; i + 1 < data.size(); i += 2) {
        int16_t v = int16_t(uint8_t(data[i]) | uint8_t(data[i + 1]) << 8);
        loud += v != 0;
    }
    return loud;
}

const char* const START = "wait 5000\n";  // the banner

TEST(ProgramUnderStress, AResizeThatCannotBeAffordedBeepsAndLeavesTheWindowAsItWas) {
    // The main window holds no image; resized smaller it would cover the
    // frequency window and need one that the heap cannot give.
    const std::string script = std::string(START) +
                               "key Up\nwait 100\nclick left 300 8\nwait 100\nshot before.png\n"
                               "move 638 249\ndown left\nwait 50\nmove 300 360\nwait 50\nup left\n"
                               "wait 100\nshot after.png\nkey Alt-X\nwait 5000\n";
    for (int heap : {80000, 90000, 100000}) {
        fs::path dir = fresh_dir("resize_" + std::to_string(heap));
        int status = run_script(dir.string(), script,
                                {"VELATONE_HEAP=" + std::to_string(heap), "VELATONE_RECORD=out.wav"})
                         .status;
        EXPECT_EQ(status, 0) << heap << ": " << read_file((dir / "stderr.txt").string());
        // One beep: 10 ms of the speaker at 49716 samples a second, the tone off.
        long loud = loud_samples(dir / "out.wav");
        EXPECT_GE(loud, 480) << heap;
        EXPECT_LE(loud, 510) << heap;
        rgb_image before = read_png((dir / "before.png").string()),
                  after = read_png((dir / "after.png").string());
        ASSERT_EQ(before.w, 640) << heap;
        EXPECT_TRUE(before.rgb == after.rgb) << heap;
    }
}

// The least heap the settings allow starts the program (the keyboard
// pointer's save area too) and leaves room for the window that says a
// sweep was refused: F10 with marks set shows "te weinig geheugen !!"
// instead of measuring, and the run ends as the user leaves it.
TEST(ProgramUnderStress, TheLeastHeapStartsAndShowsTheMemoryMessage) {
    const std::string script = std::string(START) +
                               "key F2\nwait 700\nkey Up\nwait 100\nkey F3\nwait 700\nshot before.png\n"
                               "key F10\nwait 500\nshot mem.png\nkey Alt-X\nwait 5000\n";
    fs::path dir = fresh_dir("least_heap");
    run_result r = run_script(dir.string(), script, {"VELATONE_HEAP=57344", "VELATONE_PORTLOG=ports.log"});
    ASSERT_EQ(r.status, 0) << r.stderr_text;
    EXPECT_EQ(read_file((dir / "ports.log").string()).find(" 22c 20"), std::string::npos)
        << "nothing is measured";
    rgb_image before = read_png((dir / "before.png").string()), mem = read_png((dir / "mem.png").string());
    ASSERT_EQ(mem.w, 640);
    // The message window's white panel, with dark text on it, over the desktop.
    int text = 0, paper = 0;
    for (int y = 320; y < 335; y++)
        for (int x = 305; x < 420; x++) {
            text += mem.colour(x, y) == 0;
            paper += mem.colour(x, y) == 15;
        }
    EXPECT_GT(text, 40);
    EXPECT_GT(paper, 1000);
    EXPECT_FALSE(same_pixels(crop(before, 300, 300, 200, 100), crop(mem, 300, 300, 200, 100)));

    fs::path kb = fresh_dir("least_heap_keyboard_pointer");
    r = run_script(kb.string(), std::string(START) + "key Alt-X\nwait 5000\n",
                   {"VELATONE_HEAP=57344", "VELATONE_MOUSE=none"});
    EXPECT_EQ(r.status, 0) << r.stderr_text;
}

// One session written twice: pointer moves as cursor keys for the keyboard
// pointer, as mouse moves for the driver. Keys the program should get are
// typed with Scroll Lock on; the pointer's buttons are Enter and Esc with it
// off, or the mouse's buttons.
struct Session {
    std::string keyboard, mouse;
    int x = 319, y = 239;                    // both pointers start in the screen's middle
    std::vector<std::pair<int, int>> shots;  // the arrow's place at each shot

    Session() { mouse = "move 319 239\n"; }
    void both(const std::string& line) {
        keyboard += line;
        mouse += line;
    }
    void program_key(const char* name) {
        both(std::string("lock scroll on\nwait 50\nkey ") + name + "\nwait 300\nlock scroll off\nwait 50\n");
    }
    void move_to(int tx, int ty) {
        // One key at a time: the BIOS buffer holds only 15.
        auto press = [this](const char* name) { keyboard += std::string("key ") + name + "\nwait 20\n"; };
        for (int step : {32, 8, 1}) {
            press(step == 32 ? "PgUp" : step == 8 ? "PgDn" : "Home");
            for (; std::abs(tx - x) >= step; x += tx > x ? step : -step) press(tx > x ? "Right" : "Left");
            for (; std::abs(ty - y) >= step; y += ty > y ? step : -step) press(ty > y ? "Down" : "Up");
        }
        press("PgDn");
        keyboard += "wait 100\n";
        mouse += "move " + std::to_string(tx) + " " + std::to_string(ty) + "\nwait 100\n";
    }
    void click(const char* button) {
        keyboard +=
            std::string("key ") + (std::strcmp(button, "left") == 0 ? "Enter" : "Esc") + "\nwait 200\n";
        mouse += std::string("click ") + button + "\nwait 200\n";
    }
    void shot() {
        both("shot shot" + std::to_string(shots.size()) + ".png\n");
        shots.push_back({x, y});
    }
};

TEST(ProgramUnderStress, TheKeyboardPointerLeavesTheScreenAsTheMouseDoes) {
    Session s;
    s.both(START);
    s.move_to(30, 120);  // over the main window, where the PCX window opens
    s.program_key("Alt-P");
    s.shot();
    s.program_key("Esc");
    s.shot();
    s.program_key("Up");     // the frequency window
    s.move_to(2, 400);       // on its frame
    s.program_key("Enter");  // tone on: the frequency is drawn again
    s.shot();
    s.move_to(150, 420);  // over the digits
    s.program_key("Enter");
    s.shot();
    s.move_to(420, 60);  // where the help window opens
    s.program_key("F1");
    s.shot();
    s.program_key("Esc");
    s.shot();
    s.program_key("F9");  // the Graph window, then its file list
    s.move_to(9, 188);
    s.click("left");
    s.move_to(20, 205);  // the list's first item
    s.shot();
    s.click("middle");  // leaves the list
    s.shot();
    s.program_key("Esc");
    s.shot();
    s.both("wait 100\n");

    fs::path kdir = fresh_dir("session_keyboard"), mdir = fresh_dir("session_mouse");
    for (const fs::path& dir : {kdir, mdir})
        for (const char* name : {"one.vel", "two.vel"}) std::fclose(std::fopen((dir / name).c_str(), "wb"));
    EXPECT_EQ(run_script(kdir.string(), s.keyboard, {"VELATONE_MOUSE=none"}).status, 4);
    EXPECT_EQ(run_script(mdir.string(), s.mouse).status, 4);

    for (size_t i = 0; i < s.shots.size(); ++i) {
        std::string name = "shot" + std::to_string(i) + ".png";
        rgb_image k = read_png((kdir / name).string()), m = read_png((mdir / name).string());
        ASSERT_EQ(k.w, 640) << name;
        ASSERT_EQ(m.w, 640) << name;
        auto [ax, ay] = s.shots[i];
        int differ = 0, first_x = -1, first_y = -1;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                bool arrow = x >= ax && x <= ax + 8 && y >= ay && y <= ay + 8;
                size_t at = (size_t(y) * 640 + size_t(x)) * 3;
                if (arrow || std::memcmp(&k.rgb[at], &m.rgb[at], 3) == 0) continue;
                if (differ++ == 0) first_x = x, first_y = y;
            }
        EXPECT_EQ(differ, 0) << name << ": first at " << first_x << "," << first_y;
        // The arrow itself is there, and only with the keyboard pointer.
        EXPECT_EQ(k.packed(ax, ay), 0xFFFFFFu) << name;
    }
}

TEST(ProgramUnderStress, ALongNameKeepsItsCursorInsideTheNarrowPcxWindow) {
    // The PCX window at (0, 100), 120 wide; its field's box starts at screen
    // x 20, y 142 and has room for 12 cells inside the window.
    fs::path dir = fresh_dir("long_name");
    std::string script = std::string(START) + "key Alt-P\nwait 200\nclick left 30 146\nwait 200\n";
    for (char c = 'a'; c < 'a' + 20; ++c) script += std::string("key ") + c + "\nwait 20\n";
    script += "wait 100\nshot typed.png\nwait 100\n";
    EXPECT_EQ(run_script(dir.string(), script).status, 4);
    rgb_image shot = read_png((dir / "typed.png").string());
    ASSERT_EQ(shot.w, 640);
    auto count = [&](int x0, uint32_t colour) {
        int n = 0;
        for (int y = 142; y < 150; ++y)
            for (int x = x0; x < x0 + 8; ++x) n += shot.packed(x, y) == colour;
        return n;
    };
    // The last cell holds the cursor (light red "_"), the cell before it the
    // last letter typed (blue), so the text scrolls inside the window.
    EXPECT_GT(count(108, 0xFF5555), 0);
    EXPECT_GT(count(100, 0x0000AA), 0);
    EXPECT_EQ(count(100, 0xFF5555), 0);
}

}  // namespace
