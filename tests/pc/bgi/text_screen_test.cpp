// The text screen: conio window, colours, cursor, and DOS standard output.
#include <gtest/gtest.h>

#include <conio.h>
#include <dos.h>
#include <graphics.h>

#include <string>
#include <vector>

#include "pc/bgi/bgi_state.h"
#include "pc/machine.h"

namespace {

using pc::bgi::text_cell;

// Drives the text screen through conio and DOS calls, then checks the cells, cursor and pixels
// that result. Conio counts columns and rows from 1 and text_cell from 0, so the helpers subtract
// one; a cell holds its character in the low byte and its colour attribute above it. Window,
// colours, cursor and cells are state shared by the whole process, so the fixture resets the
// screen before each test.
char ch(int col, int row) { return char(text_cell(col - 1, row - 1) & 0xFF); }
int attr(int col, int row) { return text_cell(col - 1, row - 1) >> 8; }
std::string row_text(int row, int from, int to) {
    std::string s;
    for (int c = from; c <= to; ++c) s += ch(c, row);
    return s;
}

class TextScreen : public ::testing::Test {
protected:
    void SetUp() override { pc::screen::reset(); }
};

TEST_F(TextScreen, BannerWindowIsFilledAndWrittenThroughStandardOutput) {
    EXPECT_TRUE(pc::screen::text_mode());
    EXPECT_EQ(pc::screen::width(), 640);
    EXPECT_EQ(pc::screen::height(), 400);
    window(1, 1, 80, 25);
    textbackground(BLACK);
    clrscr();
    window(11, 5, 70, 18);
    _setcursortype(_NOCURSOR);
    textbackground(BLUE);
    textcolor(YELLOW);
    clrscr();
    EXPECT_EQ(wherex(), 1);
    EXPECT_EQ(wherey(), 1);
    // The attribute is background times 16 plus foreground: blue 1 and yellow 14 give 0x1E.
    EXPECT_EQ(attr(11, 5), 0x1E);
    EXPECT_EQ(attr(70, 18), 0x1E);
    // Cells just outside the window keep 0x07 from the full-screen clear, which shows that the
    // second clrscr stops at the window's edges.
    EXPECT_EQ(attr(10, 5), 0x07);
    EXPECT_EQ(attr(71, 18), 0x07);
    EXPECT_EQ(attr(11, 19), 0x07);
    gotoxy(22, 6);
    EXPECT_EQ(wherex(), 22);
    dos_printf("Velatone %.2f", 1.43);
    // Window positions are relative: column 22, row 6 in a window starting at 11, 5 is screen
    // column 11 + 21 = 32, row 5 + 5 = 10. Thirteen characters end at column 44.
    EXPECT_EQ(row_text(10, 32, 44), "Velatone 1.43");
    EXPECT_EQ(attr(32, 10), 0x1E);  // DOS output keeps the cell's colours
    EXPECT_EQ(wherex(), 22 + 13);

    // Shown: yellow strokes on blue in the cell at column 32, row 10.
    std::vector<uint8_t> rgb(640 * 400 * 3);
    pc::screen::render_rgb(rgb.data());
    int yellow = 0, blue = 0;
    for (int y = 9 * 16; y < 10 * 16; ++y)
        for (int x = 31 * 8; x < 32 * 8; ++x) {
            const uint8_t* p = &rgb[(size_t(y) * 640 + size_t(x)) * 3];
            yellow += p[0] == 0xFF && p[1] == 0xFF && p[2] == 0x55;
            blue += p[0] == 0 && p[1] == 0 && p[2] == 0xAA;
        }
    EXPECT_GT(yellow, 10);
    EXPECT_GT(blue, 40);
    // 8 x 16 = 128, so no pixel in the cell may have a third colour.
    EXPECT_EQ(yellow + blue, 128);
}

TEST_F(TextScreen, CprintfWrapsAndScrollsInsideTheWindow) {
    window(5, 3, 9, 4);  // 5 x 2
    textcolor(LIGHTRED);
    textbackground(GREEN);
    clrscr();
    cprintf("abcdefg");
    EXPECT_EQ(row_text(3, 5, 9), "abcde");
    EXPECT_EQ(row_text(4, 5, 6), "fg");
    EXPECT_EQ(attr(5, 3), 0x2C);
    cprintf("\r\nXY");  // a new line at the bottom scrolls the window
    // "fg" moves up from the bottom row, "abcde" is lost, and the row that opens is blank before
    // "XY" is written.
    EXPECT_EQ(row_text(3, 5, 9), "fg   ");
    EXPECT_EQ(row_text(4, 5, 9), "XY   ");
    EXPECT_EQ(ch(4, 3), ' ');  // outside the window: untouched
    EXPECT_EQ(attr(4, 3), 0x07);
    EXPECT_EQ(wherex(), 3);
    EXPECT_EQ(wherey(), 2);
    gotoxy(6, 1);  // outside the window: ignored
    EXPECT_EQ(wherex(), 3);
    window(0, 1, 10, 10);  // invalid: ignored
    gotoxy(5, 2);
    EXPECT_EQ(wherex(), 5);
}

TEST_F(TextScreen, DosOutputScrollsTheWholeScreen) {
    gotoxy(1, 25);
    dos_printf("last line\r\nnext");
    EXPECT_EQ(row_text(24, 1, 9), "last line");
    EXPECT_EQ(row_text(25, 1, 4), "next");
    gotoxy(78, 1);
    dos_puts("wrap");
    EXPECT_EQ(row_text(1, 78, 80), "wra");
    // Columns 78 to 80 take "wra" and the "p" wraps to row 2. dos_puts then ends the line, which
    // puts the cursor at column 1 of row 3.
    EXPECT_EQ(ch(1, 2), 'p');
    EXPECT_EQ(wherex(), 1);
    EXPECT_EQ(wherey(), 3);
}

TEST_F(TextScreen, GraphicsAndBackShowTheRightMode) {
    int driver = DETECT, mode = 0;
    initgraph(&driver, &mode, "");
    EXPECT_FALSE(pc::screen::text_mode());
    EXPECT_EQ(pc::screen::height(), 480);
    testing::internal::CaptureStdout();  // graphics mode: the process's own standard output
    dos_printf("%s %d\n", "Graphics", 9);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Graphics 9\n");
    // Taken just before the switch, so the mode change by itself has to alter the generation.
    uint64_t g = pc::screen::generation();
    restorecrtmode();
    EXPECT_NE(pc::screen::generation(), g);
    EXPECT_TRUE(pc::screen::text_mode());
    EXPECT_EQ(pc::screen::height(), 400);
    EXPECT_EQ(ch(1, 1), ' ');
    setgraphmode(getgraphmode());
    EXPECT_FALSE(pc::screen::text_mode());
    setgraphmode(VGALO);
    EXPECT_EQ(graphresult(), grInvalidMode);
}

}  // namespace
