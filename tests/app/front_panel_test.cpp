// The front panel as built: every window and every child in creation order,
// with the fields a user sees (texts with their blanks, places, colours).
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
#include "restart.h"
#include "xview/xview.h"

namespace {

enum { DEF = -1 };  // the default xv_create gives

struct window_row {
    xobject** win;
    const char* title;
    int x, y, w, h, minw, minh, fg;
};

struct child_row {
    int type;
    const char* text;
    int x, y, h, fg;
    xv_callback_fn action;  // nullptr: a callback of the panel's own
};

struct panel_window {
    window_row win;
    std::vector<child_row> children;
};

// Children in the order they were created: the window's list holds the
// newest first.
std::vector<xobject*> created_children(xobject* win) {
    std::vector<xobject*> out;
    for (xobject* o = win->next; o; o = o->next) out.insert(out.begin(), o);
    return out;
}

// Other tests move and retitle windows for good: this runs in a process of
// its own, on the panel as start-up built it.
TEST(FrontPanel, EveryWindowAndChildAsBuilt) {
    if (!in_own_process("FrontPanel.EveryWindowAndChildAsBuilt")) return;
    std::string error;
    ASSERT_TRUE(boot_offscreen({}, error)) << error;
    const panel_window panel[] = {
        {{&msg_win, "help..help", 300, 300, 200, 99, DEF, DEF, DEF},
         {{XV_PANEL, "", 0, 0, DEF, DEF, nullptr}}},
        {{&err_win, "error", 100, 100, 220, 100, DEF, DEF, 4}, {{XV_PANEL, "", 0, 0, DEF, DEF, nullptr}}},
        {{&help_win, "help", 300, 20, 300, 220, DEF, DEF, DEF},
         {{XV_PANEL, "", 12, 0, DEF, DEF, nullptr}, {XV_BUTTON, "-", 0, 0, DEF, DEF, nullptr}}},
        {{&freq_win, "frequency", 0, 350, 350, 125, 50, 50, DEF},
         {{XV_BUTTON, "-", 0, 0, DEF, DEF, nullptr}, {XV_CANVAS, "", 12, 0, DEF, DEF, show_frequency}}},
        {{&sgraf_win, "SweepGraf", 100, 375, 450, 175, DEF, DEF, DEF},
         {{XV_BUTTON, "-", 0, 0, DEF, DEF, nullptr},
          {XV_BUTTON, "Z", 0, 15, DEF, DEF, nullptr},
          {XV_CANVAS, "", 12, 0, DEF, DEF, nullptr}}},
        {{&graph_win, "Graph", 0, 0, 639, 335, 639, 335, 15},
         {{XV_BUTTON, "-", 0, 0, DEF, DEF, nullptr},
          {XV_BUTTON, "T", 0, 20, DEF, DEF, nullptr},
          {XV_BUTTON, "G", 0, 40, DEF, DEF, nullptr},
          {XV_BUTTON, "P", 0, 60, DEF, DEF, nullptr},
          {XV_BUTTON, "R", 0, 80, DEF, DEF, nullptr},
          {XV_BUTTON, "C", 0, 100, DEF, DEF, nullptr},
          {XV_BUTTON, "X", 0, 120, DEF, DEF, nullptr},
          {XV_BUTTON, "S", 0, 140, DEF, DEF, nullptr},
          {XV_BUTTON, "L", 0, 160, DEF, DEF, nullptr},
          {XV_BUTTON, "O", 0, 180, DEF, DEF, nullptr},
          {XV_CANVAS, "", 12, 0, DEF, DEF, nullptr}}},
        {{&title_win, "graph title text", 0, 0, 150, 60, 99, 50, DEF},
         {{XV_FIELD, ":", 0, 20, DEF, DEF, graph_title_entered}, {XV_BUTTON, "-", 0, 0, DEF, DEF, nullptr}}},
        {{&pcx_win, "pcx filename", 0, 100, 120, 60, 99, 50, DEF},
         {{XV_FIELD, ":", 0, 20, DEF, DEF, nullptr}, {XV_BUTTON, "-", 0, 0, DEF, DEF, nullptr}}},
        {{&save_win, "save filename", 0, 120, 120, 60, 99, 50, DEF},
         {{XV_FIELD, ":", 0, 20, DEF, DEF, nullptr}, {XV_BUTTON, "-", 0, 0, DEF, DEF, nullptr}}},
        {{&ss_win, "start/stop", 200, 10, 300, 210, DEF, DEF, 9}, {{XV_CANVAS, "", 0, 0, DEF, DEF, nullptr}}},
        {{&atten_win, "attenuation in dB", 400, 350, 200, 125, 50, 50, 8},
         {{XV_BUTTON, "-", 0, 0, DEF, DEF, nullptr}, {XV_CANVAS, "", 12, 0, DEF, DEF, show_attenuation}}},
        {{&main_win, "Velatone 1.43", 0, 0, 639, 250, 50, 50, 15},
         {{XV_BUTTON, "BURST GO", 280, 180, 40, 14, nullptr},
          {XV_BUTTON, "SweepMul", 500, 132, 30, 9, nullptr},
          {XV_BUTTON, "   GraphWindow   ", 427, 166, 15, 9, nullptr},
          {XV_BUTTON, "   Scope   ", 445, 200, 15, 11, nullptr},
          {XV_BUTTON, "SWEEP GO", 425, 90, 30, 9, nullptr},
          {XV_BUTTON, "SGshowfr", 500, 90, 30, 9, nullptr},
          {XV_BUTTON, "SweepGra", 425, 132, 30, 9, nullptr},
          {XV_CHOICE, "", 350, 100, DEF, 9, sweep_law_changed},
          {XV_CHOICE, "waveform", 150, 0, DEF, DEF, wave_changed},
          {XV_CHOICE, "sweeptimex", 100, 125, DEF, 9, sweep_timex_changed},
          {XV_CHOICE, "sweeptime ", 100, 100, DEF, 9, sweep_time_changed},
          {XV_BUTTON, "SWEEP start", 0, 100, 15, 1, nullptr},
          {XV_BUTTON, "SWEEP stop ", 0, 125, 15, 9, nullptr},
          {XV_CHOICE, "MULTIPLIER", 200, 25, 20, DEF, mult_changed},
          {XV_BUTTON, "level -", 550, 50, DEF, 8, nullptr},
          {XV_BUTTON, "level +", 550, 25, DEF, 8, nullptr},
          {XV_CHOICE, "FS", 0, 50, DEF, DEF, fs_changed},
          {XV_CHOICE, "GraCor", 305, 150, DEF, 9, gracor_changed},
          {XV_BUTTON, "FREQ down", 90, 25, 20, DEF, nullptr},
          {XV_BUTTON, "FREQ up  ", 0, 25, 20, DEF, nullptr},
          {XV_BUTTON, "STOP", 550, 0, DEF, 0, nullptr},
          {XV_BUTTON, "OFF", 60, 0, DEF, 2, nullptr},
          {XV_BUTTON, " ON", 20, 0, DEF, 4, nullptr},
          {XV_CHOICE, "burstTIMEon ", 0, 180, DEF, 14, burst_on_changed},
          {XV_CHOICE, "burstTIMEoff", 0, 205, DEF, 14, burst_off_changed}}},
    };
    for (const panel_window& p : panel) {
        const window_row& w = p.win;
        xobject* win = *w.win;
        ASSERT_NE(win, nullptr) << w.title;
        EXPECT_EQ(win->type, XV_WINDOW) << w.title;
        EXPECT_STREQ(win->text, w.title);
        EXPECT_EQ(win->x, w.x) << w.title;
        EXPECT_EQ(win->y, w.y) << w.title;
        EXPECT_EQ(win->w, w.w) << w.title;
        EXPECT_EQ(win->h, w.h) << w.title;
        EXPECT_EQ(win->minw, w.minw == DEF ? 99 : w.minw) << w.title;
        EXPECT_EQ(win->minh, w.minh == DEF ? 99 : w.minh) << w.title;
        EXPECT_EQ(win->fg, w.fg == DEF ? 0 : w.fg) << w.title;
        EXPECT_EQ(win->closable, win == main_win ? 0 : 1) << w.title;
        std::vector<xobject*> kids = created_children(win);
        ASSERT_EQ(kids.size(), p.children.size()) << w.title;
        for (size_t i = 0; i < kids.size(); i++) {
            const child_row& c = p.children[i];
            const xobject* o = kids[i];
            std::string where = std::string(w.title) + " child " + std::to_string(i) + " \"" + c.text + "\"";
            EXPECT_EQ(o->type, c.type) << where;
            EXPECT_STREQ(o->text, c.text) << where;
            EXPECT_EQ(o->x, c.x) << where;
            EXPECT_EQ(o->y, c.y) << where;
            if (c.h != DEF || (c.type != XV_CANVAS && c.type != XV_PANEL)) {
                EXPECT_EQ(o->h, c.h == DEF ? 12 : c.h) << where;
            }
            EXPECT_EQ(o->fg, c.fg == DEF ? 0 : c.fg) << where;
            if (c.action) {
                EXPECT_EQ(o->action, c.action) << where;
            }
        }
    }
    // The Graph canvas alone reads the pointer itself.
    EXPECT_NE(graph_canvas->on_event, xv_nop);
    EXPECT_EQ(graph_canvas, created_children(graph_win).back());
}

// Each choice's items as built; the text of an item is what the user reads.
TEST(FrontPanel, ChoiceItemsInOrder) {
    std::string error;
    ASSERT_TRUE(boot_offscreen({}, error)) << error;
    const struct {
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
        ASSERT_EQ(c->count, (int)r.items.size()) << c->text;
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
