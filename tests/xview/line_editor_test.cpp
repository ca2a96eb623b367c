/*
 * Runs the toolkit's one-line text editor on scripted keys and checks the text it returns, the
 * pixels it draws and the state it leaves. The edit helper queues the keys before the editor
 * starts, and its closing Enter ends the call. The pixel helpers then read the box left on the
 * screen at (10, 10), so they mean something only after a call to edit. Insert mode and the last
 * accepted line are globals that outlive a call.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <graphics.h>
#include "toolkit.h"

enum : uint16_t {
    HOME = 0x4700,
    LEFT = 0x4B00,
    RIGHT = 0x4D00,
    END = 0x4F00,
    INS = 0x5200,
    DEL = 0x5300,
    UP = 0x4800,
    BS = 0x0E08,
    ENTER = 0x1C0D,
    CTRL_R = 0x1312,
    ESC = 0x011B,
    TAB = 0x0F09
};

// The cast to unsigned char keeps a character above 127 from being sign-extended into the high
// byte, where the scan code sits.
static uint16_t ch(char c) { return uint16_t((unsigned char)c); }

static std::string edit(const char* start, int cursor, std::vector<uint16_t> keys, int insert = 0,
                        int width = 20) {
    char buf[XV_TEXTLEN] = {};
    std::strcpy(buf, start);
    xv_insert = int16_t(insert);
    keys.push_back(ENTER);
    for (uint16_t k : keys) key(k);
    // Graphics calls count from the viewport's corner. With the whole screen as viewport, (10, 10)
    // is also the screen point the pixel helpers read.
    setviewport(0, 0, 639, 479, 1);
    xv_editline(buf, 10, 10, cursor, width);
    return buf;
}

TEST(LineEditor, KeyTable) {
    boot_toolkit();
    struct Case {
        const char* start;
        int cursor;
        std::vector<uint16_t> keys;
        int insert;
        const char* result;
    };
    // Cursor positions count from 1, so 4 is just past "123". A character typed as the very first
    // key replaces the whole text, but after another key it edits: in "ab" from 3, Left goes to 2,
    // and x overwrites the b or, in insert mode, goes before it.
    const Case cases[] = {
        {"123", 4, {ch('5')}, 0, "5"},
        {"ab", 3, {LEFT, ch('x')}, 0, "ax"},
        {"ab", 3, {LEFT, ch('x')}, 1, "axb"},
        {"abc", 1, {HOME, BS}, 0, "abc"},
        {"abc", 4, {BS}, 0, "ab"},
        {"abc", 4, {LEFT, LEFT, DEL}, 0, "ac"},
        {"abc", 4, {LEFT, LEFT, DEL, ch('z')}, 0, "az"},
        {"abc", 4, {DEL}, 0, "abc"},
        {"abc", 1, {RIGHT, RIGHT, RIGHT, RIGHT, ch('d')}, 0, "abcd"},
        {"abc", 4, {HOME, ch('x')}, 1, "xabc"},
        {"abc", 4, {HOME, END, ch('d')}, 1, "abcd"},
        {"abc", 4, {ESC, TAB, UP, 0x3B00, ch('d')}, 0, "abcd"},
        {"abc", 4, {INS, ch('x')}, 0, "abcx"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(edit(c.start, c.cursor, c.keys, c.insert), c.result)
            << c.start << " insert " << c.insert << " keys " << c.keys.size();
}

TEST(LineEditor, NeverMoreThan59Characters) {
    boot_toolkit();
    std::string full(59, 'a');
    for (int insert : {0, 1}) {
        // The text is already full, so b and then c each take the last place: 58 a's and a c
        // remain, in insert mode too.
        auto r = edit(full.c_str(), 1, {END, ch('b'), ch('c')}, insert);
        EXPECT_EQ(r, std::string(58, 'a') + "c") << insert;
    }
}

TEST(LineEditor, CtrlRRecallsTheLastAcceptedLine) {
    boot_toolkit();
    edit("", 1, {ch('4'), ch('4'), ch('0')});
    EXPECT_STREQ(xv_lastline, "440");
    // This call accepts "440" in its turn, so the next check still recalls the same line.
    EXPECT_EQ(edit("12345678", 9, {CTRL_R}), "440");
    // The cursor is put just after the recalled text, so typing appends.
    EXPECT_EQ(edit("12345678", 9, {CTRL_R, ch('1')}), "4401");
}

// Colour of the cell of position `pos` in a box at (10, 10) showing from 1.
static int cell_colours(int cell, int colour) {
    int n = 0;
    for (int y = 10; y < 18; ++y)
        for (int x = 10 + 8 * cell; x < 18 + 8 * cell; ++x) n += screen_pixel(x, y) == colour;
    return n;
}

TEST(LineEditor, CursorColourShowsTheMode) {
    boot_toolkit();
    edit("123", 4, {}, 0);
    EXPECT_GT(cell_colours(3, 12), 0);  // "_" in the overwrite colour
    EXPECT_EQ(cell_colours(3, 14), 0);
    EXPECT_GT(cell_colours(0, 1), 0);  // text in the text colour
    edit("123", 4, {INS}, 0);
    EXPECT_EQ(xv_insert, 1);
    EXPECT_GT(cell_colours(3, 14), 0);
}

static std::vector<uint8_t> cell_pixels(int left, int top) {
    std::vector<uint8_t> v;
    for (int y = top; y < top + 8; ++y)
        for (int x = left; x < left + 8; ++x) v.push_back(screen_pixel(x, y));
    return v;
}

TEST(LineEditor, LongTextScrollsToKeepTheCursorInTheBox) {
    boot_toolkit();
    // 29 characters, End, one more: the cursor at 31 is the last of 20 cells,
    // so the box starts with position 12.
    std::string text = "abcdefghijklmnopqrstuvwxyzABC";
    EXPECT_EQ(edit(text.c_str(), 1, {END, ch('D')}), text + "D");
    auto first_cell = cell_pixels(10, 10);
    EXPECT_GT(cell_colours(19, 12), 0);
    setfillstyle(SOLID_FILL, xv_face);
    bar(300, 300, 307, 307);
    setcolor(xv_textcolor);
    outtextxy(300, 300, "l");
    EXPECT_TRUE(cell_pixels(300, 300) == first_cell);
    outtextxy(300, 300, "k");
    // The neighbouring letter must differ, or the match above would prove nothing.
    EXPECT_FALSE(cell_pixels(300, 300) == first_cell);
}

// The cell at (left, top) as `c` drawn in `colour` on the box's face.
static bool cell_shows(int left, int top, const char* c, int colour) {
    auto shown = cell_pixels(left, top);
    setfillstyle(SOLID_FILL, xv_face);
    bar(300, 300, 307, 307);
    setcolor(colour);
    outtextxy(300, 300, c);
    return cell_pixels(300, 300) == shown;
}

TEST(LineEditor, TheBoxScrollsBackAndMarksASpaceUnderTheCursor) {
    boot_toolkit();
    std::string text = "abcdefghijklmnopqrstuvwxyzABC";
    edit(text.c_str(), 1, {END, HOME});  // scrolled out to the end, then back
    EXPECT_TRUE(cell_shows(10, 10, "a", xv_curcolor));
    EXPECT_TRUE(cell_shows(18, 10, "b", xv_textcolor));
    // End puts the cursor at 30, so the box starts at 30 - 20 + 1 = 11, the k. Two Lefts reach 28,
    // the B, in cell 17.
    edit(text.c_str(), 1, {END, LEFT, LEFT});  // no scrolling while the cursor stays in the box
    EXPECT_TRUE(cell_shows(10 + 8 * 17, 10, "B", xv_curcolor));
    EXPECT_TRUE(cell_shows(10, 10, "k", xv_textcolor));
    edit("a b", 2, {});
    EXPECT_TRUE(cell_shows(18, 10, "_", xv_curcolor));
    EXPECT_TRUE(cell_shows(26, 10, "b", xv_textcolor));
}
