// The front panel: every window and control where the screen shows it, the
// choices' items, and what each button and choice does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/burst.h"
#include "app/front_panel.h"
#include "app/generator.h"
#include "measure/sweep.h"
#include "measure/sweep_graph.h"
#include "measure/graph_window.h"
#include "support.h"
#include "offscreen.h"
#include "screen_text.h"
#include "xview/xview_private.h"
#include "restart.h"
#include "xview/xview.h"

namespace {

// What the screen shows of a control: its kind, its text, the top-left
// corner of its box on the screen (the text starts 3 pixels in), the box's
// height and the text's colour; a choice's items follow its caption, each in
// a box of its own, the selected one pressed in. A canvas (its outline in
// its colour) and a text panel (its scroll bar at the right) reach the
// client area's right and bottom edges, 5 pixels in from the frame.
enum { BUTTON, CHOICE, CAPTION, CANVAS, PANEL };
struct shown_control {
    int kind;
    std::string text;
    int x, y, h, colour;
    std::vector<std::string> items = {};
    int sel = 0;
};
// A window where the screen shows it: its raised frame from (x, y), w x h,
// its title centred in the title bar in its colour, and the least size it
// can be made.
struct shown_window {
    xobject** win;
    std::string title;
    int x, y, w, h, colour, least_w, least_h;
    std::vector<shown_control> controls;
};

// One-letter buttons in a column from (x, y), step pixels apart.
std::vector<shown_control> button_column(const std::string& letters, int x, int y, int step) {
    std::vector<shown_control> column;
    for (size_t i = 0; i < letters.size(); i++)
        column.push_back({BUTTON, letters.substr(i, 1), x, y + step * (int)i, 12, 0});
    return column;
}

int text_pixels(const std::string& text) { return 8 * (int)text.size(); }

void expect_box(int x, int y, int w, int h, bool pressed, const std::string& what) {
    int top_left = pressed ? xv_dark : xv_light, bottom_right = pressed ? xv_light : xv_dark;
    EXPECT_EQ(screen_pixel(x, y), top_left) << what << ": the box's top-left corner at " << x << "," << y;
    EXPECT_EQ(screen_pixel(x + w, y + h), bottom_right)
        << what << ": the box's bottom-right corner at " << x + w << "," << y + h;
}

void expect_text(int x, int y, const std::string& text, int colour, const std::string& what) {
    EXPECT_EQ(screen_text(x, y, (int)text.size(), colour), text) << what << " at " << x << "," << y;
}

std::vector<shown_control> with(std::vector<shown_control> controls, const shown_control& more) {
    controls.push_back(more);
    return controls;
}

void expect_control(const shown_control& c, const shown_window& p) {
    const std::string& window = p.title;
    int right = p.x + p.w - 5, bottom = p.y + p.h - 5;
    // An edge is where its colour stops: the pixel past the corner is not it.
    auto expect_corner = [&](const std::string& what, int x, int y, int colour, int dx, int dy) {
        EXPECT_EQ(screen_pixel(x, y), colour) << what << " at " << x << "," << y;
        EXPECT_NE(screen_pixel(x + dx, y + dy), colour) << what << ": not at " << x + dx << "," << y + dy;
    };
    if (c.kind == CANVAS) {
        expect_corner(window + ": its canvas's top-left corner", c.x, c.y, c.colour, 0, -1);
        expect_corner(window + ": its canvas's bottom-left corner", c.x, bottom, c.colour, -1, 0);
        expect_corner(window + ": its canvas's bottom-right corner", right, bottom, c.colour, 0, 1);
        return;
    }
    if (c.kind == PANEL) {
        expect_corner(window + ": its text panel's scroll bar, top-left", right - 10, c.y, xv_dark, 0, -1);
        // Its bottom edge is light to the corner; the window's resize grip
        // stands right of it.
        expect_corner(window + ": its text panel's scroll bar, bottom-left", right - 10, bottom, xv_light, 0,
                      1);
        return;
    }
    std::string what = window + ": \"" + c.text + "\"";
    expect_text(c.x + 3, c.y + 3, c.text, c.colour, what);
    if (c.kind == BUTTON) expect_box(c.x, c.y, text_pixels(c.text) + 4, c.h, false, what);
    if (c.kind != CHOICE) return;
    int x = c.x + text_pixels(c.text) + 4;
    for (size_t k = 0; k < c.items.size(); k++) {
        std::string item = what + " item \"" + c.items[k] + "\"";
        int w = text_pixels(c.items[k]) + 5;
        expect_box(x, c.y, w - 1, c.h, (int)k + 1 == c.sel, item);
        expect_text(x + 3, c.y + 3, c.items[k], c.colour, item);
        x += w;
    }
}

// Other tests move and retitle windows for good: this runs in a process of
// its own, on the panel as start-up built it. Each window is shown in front
// (the main window is, from the start) and read off the screen.
TEST(FrontPanel, EveryWindowAndControlWhereTheScreenShowsIt) {
    if (!in_own_process("FrontPanel.EveryWindowAndControlWhereTheScreenShowsIt")) return;
    std::string error;
    ASSERT_TRUE(boot_offscreen({}, error)) << error;
    // clang-format off
    const shown_window panel[] = {
        {&msg_win, "help..help", 300, 300, 200, 99, 0, 99, 99, {{PANEL, "", 305, 322, 0, 0}}},
        {&err_win, "error", 100, 100, 220, 100, 4, 99, 99, {{PANEL, "", 105, 122, 0, 0}}},
        {&help_win, "help", 300, 20, 300, 220, 0, 99, 99, {{PANEL, "", 317, 42, 0, 0}, {BUTTON, "-", 305, 42, 12, 0}}},
        {&freq_win, "frequency", 0, 350, 350, 125, 0, 50, 50, {{CANVAS, "", 17, 372, 0, 0}, {BUTTON, "-", 5, 372, 12, 0}}},
        // Placed at y 375, it is kept on the screen: 479 - 175.
        {&sgraf_win, "SweepGraf", 100, 304, 450, 175, 0, 99, 99, {{CANVAS, "", 117, 326, 0, 0}, {BUTTON, "-", 105, 326, 12, 0}, {BUTTON, "Z", 105, 341, 12, 0}}},
        {&graph_win, "Graph", 0, 0, 639, 335, 15, 639, 335, with(button_column("-TGPRCXSLO", 5, 22, 20), {CANVAS, "", 17, 22, 0, 0})},
        {&title_win, "graph title text", 0, 0, 150, 60, 0, 99, 50, {{CAPTION, ":", 5, 42, 12, 0}, {BUTTON, "-", 5, 22, 12, 0}}},
        {&pcx_win, "pcx filename", 0, 100, 120, 60, 0, 99, 50, {{CAPTION, ":", 5, 142, 12, 0}, {BUTTON, "-", 5, 122, 12, 0}}},
        {&save_win, "save filename", 0, 120, 120, 60, 0, 99, 50, {{CAPTION, ":", 5, 162, 12, 0}, {BUTTON, "-", 5, 142, 12, 0}}},
        {&ss_win, "start/stop", 200, 10, 300, 210, 9, 99, 99, {{CANVAS, "", 205, 32, 0, 0}}},
        {&atten_win, "attenuation in dB", 400, 350, 200, 125, 8, 50, 50, {{CANVAS, "", 417, 372, 0, 0}, {BUTTON, "-", 405, 372, 12, 0}}},
        {&main_win, "Velatone 1.43", 0, 0, 639, 250, 15, 50, 50,
         {{BUTTON, "BURST GO", 285, 202, 40, 14},
          {BUTTON, "SweepMul", 505, 154, 30, 9},
          {BUTTON, "   GraphWindow   ", 432, 188, 15, 9},
          {BUTTON, "   Scope   ", 450, 222, 15, 11},
          {BUTTON, "SWEEP GO", 430, 112, 30, 9},
          {BUTTON, "SGshowfr", 505, 112, 30, 9},
          {BUTTON, "SweepGra", 430, 154, 30, 9},
          {CHOICE, "", 355, 122, 12, 9, {"LIN", "log"}, 1},
          {CHOICE, "waveform", 155, 22, 12, 0, {"SINE", "WAVE1", "WAVE2", "WAVE3"}, 1},
          {CHOICE, "sweeptimex", 105, 147, 12, 9, {"1", "2", "3", "4", "5", "10", "20", "50", "100", "1000"}, 1},
          {CHOICE, "sweeptime ", 105, 122, 12, 9, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}, 2},
          {BUTTON, "SWEEP start", 5, 122, 15, 1},
          {BUTTON, "SWEEP stop ", 5, 147, 15, 9},
          {CHOICE, "MULTIPLIER", 205, 47, 20, 0, {"0.5", "1", "2", "3", "4", "5", "6"}, 2},
          {BUTTON, "level -", 555, 72, 12, 8},
          {BUTTON, "level +", 555, 47, 12, 8},
          {CHOICE, "FS", 5, 72, 12, 0, {"1", "2", "5", "10", "20", "100"}, 1},
          {CHOICE, "GraCor", 310, 172, 12, 9, {"Nor", "Cor"}, 1},
          {BUTTON, "FREQ down", 95, 47, 20, 0},
          {BUTTON, "FREQ up  ", 5, 47, 20, 0},
          {BUTTON, "STOP", 555, 22, 12, 0},
          {BUTTON, "OFF", 65, 22, 12, 2},
          {BUTTON, " ON", 25, 22, 12, 4},
          {CHOICE, "burstTIMEon ", 5, 202, 12, 14, {"10", "20", "50", "100", "200", "1S", "5S"}, 1},
          {CHOICE, "burstTIMEoff", 5, 227, 12, 14, {"10", "20", "50", "100", "200", "1S", "5S"}, 1}}},
    };
    // clang-format on
    ASSERT_EQ(xv_top, main_win);
    for (const shown_window& p : panel) {
        xobject* win = *p.win;
        ASSERT_NE(win, nullptr) << p.title;
        bool was_open = win->open;
        xv_show(win);
        ASSERT_EQ(xv_top, win) << p.title;
        expect_box(p.x, p.y, p.w, p.h, false, p.title);
        expect_text(p.x + p.w / 2 - text_pixels(p.title) / 2, p.y + 8, p.title, p.colour,
                    p.title + ", its title");
        for (const shown_control& c : p.controls) expect_control(c, p);
        if (!was_open) xv_close(win);
        int16_t x = 0, y = 0, w = 0, h = 0;
        xv_clampwindow(win, &x, &y, &w, &h);
        EXPECT_EQ(w, p.least_w) << p.title << ", shrunk";
        EXPECT_EQ(h, p.least_h) << p.title << ", shrunk";
    }
    // The Graph canvas alone reads the pointer itself.
    EXPECT_EQ(graph_canvas->parent, graph_win);
    EXPECT_NE(graph_canvas->on_event, xv_nop);
}

// Each choice's items as built; the text of an item is what the user reads.
TEST(FrontPanel, ChoiceItemsInOrder) {
    std::string error;
    ASSERT_TRUE(boot_offscreen({}, error)) << error;
    const struct {
        // The address of the pointer is kept, as in the window rows, and followed in the loop
        // below.
        xobject** choice;
        std::vector<std::string> items;
    } rows[] = {
        {&law_choice, {"LIN", "log"}},
        {&wave_choice, {"SINE", "WAVE1", "WAVE2", "WAVE3"}},
        {&timex_choice, {"1", "2", "3", "4", "5", "10", "20", "50", "100", "1000"}},
        {&time_choice, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
        {&mult_choice, {"0.5", "1", "2", "3", "4", "5", "6"}},
        {&fs_choice, {"1", "2", "5", "10", "20", "100"}},
        {&gracor_choice, {"Nor", "Cor"}},
        {&burst_on_choice, {"10", "20", "50", "100", "200", "1S", "5S"}},
        {&burst_off_choice, {"10", "20", "50", "100", "200", "1S", "5S"}},
    };
    for (const auto& r : rows) {
        const xobject* c = *r.choice;
        // A wrong count stops the test before the item loop, so entries beyond the choice's own
        // count are not read as strings.
        ASSERT_EQ(c->count, (int)r.items.size()) << c->text;
        // The items array counts from 0 while sel counts from 1, so the message adds 1 and names
        // the item by the number sel would hold.
        for (size_t i = 0; i < r.items.size(); i++)
            EXPECT_EQ(c->items[i], r.items[i]) << c->text << " item " << i + 1;
    }
}

// What each button and choice of the panel does when used, on the booted
// system with the generator as start-up left it.
class FrontPanelControls : public booted_panel {};

xobject* child(xobject* win, const char* text) {
    for (xobject* o = win->next; o; o = o->next)
        if (std::string(o->text) == text) return o;
    return nullptr;
}

void click(xobject* win, const char* text) {
    xobject* o = child(win, text);
    ASSERT_NE(o, nullptr) << text;
    o->action(o);
}

TEST_F(FrontPanelControls, ButtonsReachTheirOperations) {
    click(main_win, " ON");
    EXPECT_EQ(fm_shadow.key_block[0] & 0x20, 0x20);
    click(main_win, "OFF");
    EXPECT_EQ(fm_shadow.key_block[0] & 0x20, 0);
    click(main_win, "FREQ up  ");
    EXPECT_EQ(base_freq, 441.0f);
    click(main_win, "FREQ down");
    EXPECT_EQ(base_freq, 440.0f);
    click(main_win, "level -");
    EXPECT_EQ(car_atten, 1);
    click(main_win, "level +");
    EXPECT_EQ(car_atten, 0);
    click(main_win, "SWEEP start");
    EXPECT_EQ(start_set, 1);
    click(main_win, "SWEEP stop ");
    EXPECT_EQ(stop_set, 1);
    sweep_end_state();
    click(main_win, "   GraphWindow   ");
    EXPECT_EQ(xv_top, graph_win);
    click(graph_win, "T");
    EXPECT_EQ(xv_top, title_win);
    click(title_win, "-");
    EXPECT_FALSE(title_win->open);
    click(graph_win, "X");
    EXPECT_EQ(xv_top, pcx_win);
    click(pcx_win, "-");
    click(graph_win, "S");
    EXPECT_EQ(xv_top, save_win);
    click(save_win, "-");
    EXPECT_FALSE(save_win->open);
    click(graph_win, "-");
    EXPECT_FALSE(graph_win->open);
    EXPECT_EQ(xv_top, main_win);
    click(freq_win, "-");
    EXPECT_FALSE(freq_win->open);
    click(atten_win, "-");
    EXPECT_FALSE(atten_win->open);
    xv_show(sgraf_win);
    click(sgraf_win, "Z");
    EXPECT_EQ(xv_top, graph_win);
    click(sgraf_win, "-");
    EXPECT_FALSE(sgraf_win->open);
    EXPECT_EQ(child(main_win, "STOP")->fg, 0);
    EXPECT_EQ(main_win->closable, 0);
}

TEST_F(FrontPanelControls, ChoicesStartAsShown) {
    const struct {
        xobject* choice;
        int count, sel;
        const char* first;
    } cases[] = {
        {law_choice, 2, 1, "LIN"},    {wave_choice, 4, 1, "SINE"},   {timex_choice, 10, 1, "1"},
        {time_choice, 10, 2, "0"},    {mult_choice, 7, 2, "0.5"},    {fs_choice, 6, 1, "1"},
        {gracor_choice, 2, 1, "Nor"}, {burst_on_choice, 7, 1, "10"}, {burst_off_choice, 7, 1, "10"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.choice->count, c.count) << c.choice->text;
        EXPECT_EQ(c.choice->exclusive, 1) << c.choice->text;
        EXPECT_STREQ(c.choice->items[0], c.first) << c.choice->text;
        EXPECT_EQ(c.choice->sel, c.sel) << c.choice->text;
    }
    select(burst_on_choice, 6);
    select(burst_off_choice, 7);
    EXPECT_EQ(burst_on_time, 100);
    EXPECT_EQ(burst_off_time, 500);
    select(burst_off_choice, 0);
    EXPECT_EQ(burst_off_time, 500);
    // Back to the start-up items and times for whatever runs next.
    select(burst_on_choice, 1);
    select(burst_off_choice, 1);
    EXPECT_EQ(burst_on_time, 1);
    EXPECT_EQ(burst_off_time, 1);
}

}  // namespace
