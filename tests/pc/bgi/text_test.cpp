// Text in graphics mode: widths, justification, the current position, and
// the two fonts.
#include "bgi_fixture.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

TEST_F(Bgi, TextWidthsAndHeightsOfBothFonts) {
    EXPECT_EQ(textwidth("Velatone 1."), 88);  // 11 characters fit a 99-pixel title
    EXPECT_EQ((99 - 10) / textwidth("M"), 11);
    EXPECT_EQ(textheight("M"), 8);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 2);
    EXPECT_EQ(textwidth("abc"), 48);
    EXPECT_EQ(textheight("abc"), 16);
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    EXPECT_EQ(textwidth("440.0 Hz"), 46);
    EXPECT_EQ(textheight("440.0 Hz"), 9);
    EXPECT_EQ(textwidth("i!"), 5 + 2);
    EXPECT_EQ(textwidth("Il:;"), 4 * 5);
    EXPECT_EQ(textwidth("kjr%|'"), 6 + 6 + 6 + 7 + 3 + 4);
    EXPECT_EQ(textwidth("440.0\r\n"), textwidth("440.0"));  // control codes take no room
    outtextxy(100, 100, "\r\n\t");
    EXPECT_EQ(ink(0, 0, 639, 479).n, 0) << "control codes draw nothing";
    settextstyle(SMALL_FONT, HORIZ_DIR, 7);  // twice the native size
    EXPECT_EQ(textwidth("440.0 Hz"), 92);
    // The heights of the small font at sizes 1..10.
    const int heights[] = {5, 6, 6, 9, 12, 15, 18, 22, 27, 36};
    for (int size = 1; size <= 10; ++size) {
        settextstyle(SMALL_FONT, HORIZ_DIR, size);
        EXPECT_EQ(textheight("x"), heights[size - 1]) << "size " << size;
    }
    settextstyle(TRIPLEX_FONT, HORIZ_DIR, 1);  // not compiled in
    EXPECT_EQ(graphresult(), grFontNotFound);
    textsettingstype t;
    gettextsettings(&t);
    EXPECT_EQ(t.font, DEFAULT_FONT);
}

// Justification around the given point, with a full block (code 0xDB)
// filling its cell so the drawn box is the text's box.
TEST_F(Bgi, JustificationPlacesTheTextBoxAroundThePoint) {
    struct Case {
        int h, v;
        int left, top;
    };
    const Case cases[] = {
        {LEFT_TEXT, TOP_TEXT, 100, 100},    {CENTER_TEXT, TOP_TEXT, 92, 100},
        {RIGHT_TEXT, TOP_TEXT, 84, 100},    {LEFT_TEXT, CENTER_TEXT, 100, 96},
        {CENTER_TEXT, CENTER_TEXT, 92, 96}, {RIGHT_TEXT, CENTER_TEXT, 84, 96},
        {LEFT_TEXT, BOTTOM_TEXT, 100, 92},  {CENTER_TEXT, BOTTOM_TEXT, 92, 92},
        {RIGHT_TEXT, BOTTOM_TEXT, 84, 92},
    };
    for (const Case& c : cases) {
        cleardevice();
        settextjustify(c.h, c.v);
        outtextxy(100, 100, "\xDB\xDB");
        Box box = ink(0, 0, 200, 200);
        SCOPED_TRACE(testing::Message() << "h " << c.h << " v " << c.v);
        EXPECT_EQ(box.n, 16 * 8);
        EXPECT_EQ(box.l, c.left);
        EXPECT_EQ(box.t, c.top);
    }
}

TEST_F(Bgi, OuttextMovesTheCurrentPositionOnlyForLeftHorizontalText) {
    struct Case {
        int font, h;
        const char* text;
        int advance;
    };
    const Case cases[] = {
        {DEFAULT_FONT, LEFT_TEXT, "abc", 24},
        {DEFAULT_FONT, CENTER_TEXT, "abc", 0},
        {DEFAULT_FONT, RIGHT_TEXT, "abc", 0},
        {SMALL_FONT, LEFT_TEXT, "Hz", 12},
    };
    for (const Case& c : cases) {
        settextstyle(c.font, HORIZ_DIR, c.font == SMALL_FONT ? 4 : 1);
        settextjustify(c.h, TOP_TEXT);
        moveto(10, 20);
        outtext(c.text);
        EXPECT_EQ(getx(), 10 + c.advance) << c.text << " h " << c.h;
        EXPECT_EQ(gety(), 20);
    }
    settextjustify(LEFT_TEXT, TOP_TEXT);
    moveto(10, 20);
    outtextxy(50, 50, "abc");
    EXPECT_EQ(getx(), 10);
}

// The message panel draws one small-font character at a time at the pen's
// last position: characters written one by one land where the whole string
// would.
TEST_F(Bgi, SmallFontCharactersOneByOneMatchTheWholeString) {
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    setviewport(10, 10, 300, 100, 1);
    moveto(3, 0);
    outtext("Freq 440.0 Hz");
    std::string whole = art(10, 10, 120, 22);
    clearviewport();
    moveto(3, 0);
    for (const char* p = "Freq 440.0 Hz"; *p; ++p) {
        char one[2] = {*p, 0};
        outtext(one);
    }
    EXPECT_EQ(art(10, 10, 120, 22), whole);
    Box box = ink(10, 10, 300, 100);
    EXPECT_EQ(box.t, 10 + 3);   // the baseline lies a text height (9) down
    EXPECT_EQ(box.b, 10 + 10);  // the q hangs one row below the baseline
    cleardevice();
    outtextxy(3, 0, "gjpqy,");
    EXPECT_LE(ink(10, 10, 300, 100).b, 10 + 11);  // within the panels' 12-row line
}

// Small-font text's baseline for each vertical justification, against a
// capital whose bottom row sits on it.
TEST_F(Bgi, SmallFontBaselineFollowsTheVerticalJustification) {
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    struct Case {
        int v;
        int base;
    };
    const Case cases[] = {{TOP_TEXT, 100 + 9}, {CENTER_TEXT, 100 + 4}, {BOTTOM_TEXT, 100}};
    for (const Case& c : cases) {
        cleardevice();
        settextjustify(LEFT_TEXT, c.v);
        outtextxy(100, 100, "H");
        Box box = ink(0, 0, 200, 200);
        EXPECT_EQ(box.b, c.base) << "v " << c.v;
        EXPECT_EQ(box.t, c.base - 6) << "v " << c.v;
    }
}

TEST_F(Bgi, BitmapTextIsTransparentAndClippedAtTheViewport) {
    fill_screen(1);
    setcolor(14);
    setviewport(100, 100, 111, 199, 1);
    outtextxy(0, 0, "\xDB\xDB");  // the second cell is half outside
    setviewport(0, 0, 639, 479, 1);
    EXPECT_EQ(count(100, 100, 111, 107, 14), 12 * 8);
    EXPECT_EQ(screen_pixel(112, 100), 1);
    outtextxy(200, 200, "-");  // 0 bits leave the background
    EXPECT_EQ(screen_pixel(200, 200), 1);
    EXPECT_EQ(screen_pixel(202, 203), 14);
}

// Every printable glyph of both fonts has ink, stays in its cell, and
// differs from every other one.
TEST_F(Bgi, EveryPrintableGlyphIsDrawnWithinItsCell) {
    for (int font : {DEFAULT_FONT, SMALL_FONT}) {
        settextstyle(font, HORIZ_DIR, font == SMALL_FONT ? 4 : 1);
        std::set<std::string> shapes;
        for (int c = 33; c < 127; ++c) {
            char s[2] = {char(c), 0};
            cleardevice();
            outtextxy(20, 20, s);
            int w = textwidth(s), h = textheight(s);
            SCOPED_TRACE(testing::Message() << "font " << font << " char '" << s << "'");
            Box box = ink(0, 0, 60, 60);
            EXPECT_GT(box.n, 0);
            EXPECT_GE(box.l, 20);
            EXPECT_GE(box.t, 20);
            EXPECT_LT(box.r, 20 + w - (font == SMALL_FONT ? 0 : 1));  // a column of space stays free
            // Small-font descenders hang up to two rows below the text height.
            int bottom = font == SMALL_FONT ? 20 + h + 2 : 20 + h;
            EXPECT_LT(box.b, bottom);
            EXPECT_TRUE(shapes.insert(art(20, 20, 20 + w - 1, bottom - 1)).second) << "same shape as another";
        }
    }
}

TEST_F(Bgi, DefaultFontHasHeavyStrokesWithOpenInnerGaps) {
    outtextxy(0, 0, "Hm");
    EXPECT_EQ(art(0, 0, 7, 0), "0FF00FF0\n");   // stems two columns wide, the last column blank
    EXPECT_EQ(art(8, 3, 15, 3), "0F0F0FF0\n");  // m's one-pixel gaps stay open
}

TEST_F(Bgi, EveryBitmapCodeDrawsWithinItsCell) {
    for (int c = 1; c < 256; ++c) {
        char s[2] = {char(c), 0};
        cleardevice();
        outtextxy(16, 16, s);
        Box box = ink(0, 0, 40, 40);
        if (c == ' ' || c == 0xFF) {  // the blanks
            EXPECT_EQ(box.n, 0);
            continue;
        }
        EXPECT_GT(box.n, 0) << c;
        EXPECT_GE(box.l, 16) << c;
        EXPECT_GE(box.t, 16) << c;
        EXPECT_LE(box.r, 23) << c;
        EXPECT_LE(box.b, 23) << c;
    }
}

TEST_F(Bgi, ScaledBitmapTextFillsWholeCells) {
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 3);
    outtextxy(0, 0, "\xDB");
    EXPECT_EQ(ink(0, 0, 50, 50).n, 24 * 24);
    cleardevice();
    settextstyle(DEFAULT_FONT, VERT_DIR, 1);
    outtextxy(100, 100, "\xDB\xDB");  // bottom to top from the point
    Box box = ink(0, 0, 200, 200);
    EXPECT_EQ(box.n, 2 * 64);
    EXPECT_EQ(box.r - box.l + 1, 8);
    EXPECT_EQ(box.b - box.t + 1, 16);
}

}  // namespace
