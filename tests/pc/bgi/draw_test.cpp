// Lines, outlines, fills and the drawing settings at the pixel level.
#include "bgi_fixture.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

TEST_F(Bgi, StartsInVgaHiWithTheLibraryDefaults) {
    int driver = DETECT, mode = 0;
    initgraph(&driver, &mode, nullptr);
    EXPECT_EQ(driver, VGA);
    EXPECT_EQ(mode, VGAHI);
    EXPECT_EQ(getmaxx(), 639);
    EXPECT_EQ(getmaxy(), 479);
    EXPECT_EQ(getmaxcolor(), 15);
    EXPECT_EQ(getcolor(), 15);
    EXPECT_FALSE(pc::screen::text_mode());
    EXPECT_EQ(pc::screen::width(), 640);
    EXPECT_EQ(pc::screen::height(), 480);
    fillsettingstype f;
    getfillsettings(&f);
    EXPECT_EQ(f.pattern, SOLID_FILL);
    EXPECT_EQ(f.color, 15);
    textsettingstype t;
    gettextsettings(&t);
    EXPECT_EQ(t.font, DEFAULT_FONT);
    EXPECT_EQ(t.horiz, LEFT_TEXT);
    EXPECT_EQ(t.vert, TOP_TEXT);
}

TEST_F(Bgi, ErrorsAreReportedOnceAndNamed) {
    setlinestyle(SOLID_LINE, 0, 2);  // no such thickness
    EXPECT_EQ(graphresult(), grError);
    EXPECT_EQ(graphresult(), grOk);  // reading clears it
    linesettingstype l;
    getlinesettings(&l);
    EXPECT_EQ(l.thickness, NORM_WIDTH);
    setviewport(10, 10, 5, 20, 1);
    EXPECT_EQ(graphresult(), grError);
    int driver = EGA, mode = 0;
    initgraph(&driver, &mode, "");
    EXPECT_EQ(driver, grNotDetected);
    EXPECT_EQ(graphresult(), grNotDetected);
    EXPECT_STREQ(grapherrormsg(grNotDetected), "Graphics hardware not detected");
    EXPECT_STREQ(grapherrormsg(grOk), "No error");
    EXPECT_STREQ(grapherrormsg(grInvalidMode), "Invalid graphics mode for selected driver");
}

TEST_F(Bgi, CompiledInDriverAndFontRegister) {
    EXPECT_EQ(registerfarbgidriver(EGAVGA_driver_far), VGA);
    EXPECT_EQ(registerfarbgifont(small_font_far), SMALL_FONT);
    EXPECT_EQ(graphresult(), grOk);
    unsigned char other[16] = {};
    EXPECT_LT(registerfarbgidriver(other), 0);
    EXPECT_EQ(graphresult(), grInvalidDriver);
    EXPECT_LT(registerfarbgifont(other), 0);
    EXPECT_EQ(graphresult(), grInvalidFont);
}

// Lines include both end points, in every octant, and visit each pixel once.
TEST_F(Bgi, LinesCoverBothEndPointsInEveryOctant) {
    struct Case {
        int x1, y1, x2, y2;
    };
    const Case cases[] = {
        {100, 100, 100, 100}, {100, 100, 130, 100}, {130, 100, 100, 100}, {100, 100, 100, 130},
        {100, 130, 100, 100}, {100, 100, 130, 110}, {100, 100, 110, 130}, {130, 110, 100, 100},
        {110, 130, 100, 100}, {100, 110, 130, 100}, {130, 100, 100, 110}, {100, 130, 110, 100},
        {110, 100, 100, 130}, {100, 100, 120, 120},
    };
    for (const Case& c : cases) {
        cleardevice();
        line(c.x1, c.y1, c.x2, c.y2);
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2);
        EXPECT_EQ(screen_pixel(c.x1, c.y1), 15);
        EXPECT_EQ(screen_pixel(c.x2, c.y2), 15);
        int expected = std::max(std::abs(c.x2 - c.x1), std::abs(c.y2 - c.y1)) + 1;
        EXPECT_EQ(ink(90, 90, 140, 140).n, expected);
    }
}

// Coordinates are relative to the viewport; the clip flag decides whether
// drawing may leave it.
TEST_F(Bgi, ViewportClipsLinesAtEachEdge) {
    struct Case {
        int x1, y1, x2, y2, clip;
        int n, l, t, r, b;
    };
    const Case cases[] = {
        {-5, 5, 30, 5, 1, 20, 100, 105, 119, 105},  // through left and right edges
        {-5, 5, 30, 5, 0, 36, 95, 105, 130, 105},
        {5, -8, 5, 20, 1, 10, 105, 100, 105, 109},  // through top and bottom edges
        {5, -8, 5, 20, 0, 29, 105, 92, 105, 120},
        {0, 0, 19, 9, 1, 20, 100, 100, 119, 109},  // corner to corner, all inside
        {25, 0, 40, 9, 1, 0, 9999, 9999, -1, -1},  // wholly outside
    };
    for (const Case& c : cases) {
        cleardevice();
        setviewport(100, 100, 119, 109, c.clip);
        line(c.x1, c.y1, c.x2, c.y2);
        Box box = ink(0, 0, 639, 479);
        SCOPED_TRACE(testing::Message()
                     << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2 << " clip " << c.clip);
        EXPECT_EQ(box.n, c.n);
        EXPECT_EQ(box.l, c.l);
        EXPECT_EQ(box.t, c.t);
        EXPECT_EQ(box.r, c.r);
        EXPECT_EQ(box.b, c.b);
    }
}

TEST_F(Bgi, CurrentPositionFollowsLinetoAndIsViewportRelative) {
    setviewport(50, 60, 300, 300, 1);
    EXPECT_EQ(getx(), 0);
    moveto(10, 10);
    lineto(20, 10);
    EXPECT_EQ(getx(), 20);
    EXPECT_EQ(gety(), 10);
    linerel(0, 5);
    moverel(3, 0);
    EXPECT_EQ(getx(), 23);
    EXPECT_EQ(gety(), 15);
    line(0, 0, 5, 5);  // line() leaves it
    EXPECT_EQ(getx(), 23);
    EXPECT_EQ(screen_pixel(60, 70), 15);
    EXPECT_EQ(screen_pixel(70, 75), 15);
    clearviewport();
    EXPECT_EQ(getx(), 0);
    EXPECT_EQ(count(50, 60, 300, 300, 0), 251 * 241);
}

// The toolkit's 3-D box: one path with inclusive end points, so the two
// colours meet at the bottom-left and top-right corners, which the second
// colour takes.
TEST_F(Bgi, FramePathCoversTheBoxPerimeterOnce) {
    const int x = 20, y = 30, w = 10, h = 4;
    setfillstyle(SOLID_FILL, 7);
    bar(x + 1, y + 1, x + w - 1, y + h - 1);
    moveto(x, y + h);
    setcolor(15);
    lineto(x, y);
    lineto(x + w, y);
    setcolor(8);
    lineto(x + w, y + h);
    lineto(x, y + h);
    EXPECT_EQ(art(x - 1, y - 1, x + w + 1, y + h + 1),
              "0000000000000\n"
              "0FFFFFFFFFF80\n"
              "0F77777777780\n"
              "0F77777777780\n"
              "0F77777777780\n"
              "0888888888880\n"
              "0000000000000\n");
    EXPECT_EQ(count(x - 1, y - 1, x + w + 1, y + h + 1, 15) + count(x - 1, y - 1, x + w + 1, y + h + 1, 8),
              2 * (w + h));
    EXPECT_EQ(count(x + 1, y + 1, x + w - 1, y + h - 1, 7), (w - 1) * (h - 1));
}

// Line styles: the pattern's top bit is the first pixel; thick lines are
// three pixels across.
TEST_F(Bgi, LineStylesRepeatTheirSixteenBitPatterns) {
    struct Case {
        int style;
        unsigned user;
        uint16_t pattern;
    };
    const Case cases[] = {
        {SOLID_LINE, 0, 0xFFFF},  {DOTTED_LINE, 0, 0xCCCC},       {CENTER_LINE, 0, 0xFC78},
        {DASHED_LINE, 0, 0xF8F8}, {USERBIT_LINE, 0x8001, 0x8001},
    };
    for (const Case& c : cases) {
        for (int thickness : {NORM_WIDTH, THICK_WIDTH}) {
            cleardevice();
            setlinestyle(c.style, c.user, thickness);
            line(10, 20, 41, 20);
            SCOPED_TRACE(testing::Message() << "style " << c.style << " thickness " << thickness);
            for (int i = 0; i < 32; ++i) {
                int on = (c.pattern >> (15 - i % 16)) & 1;
                EXPECT_EQ(screen_pixel(10 + i, 20), on ? 15 : 0) << "pixel " << i;
                EXPECT_EQ(screen_pixel(10 + i, 19), thickness == THICK_WIDTH && on ? 15 : 0) << "pixel " << i;
                EXPECT_EQ(screen_pixel(10 + i, 21), thickness == THICK_WIDTH && on ? 15 : 0) << "pixel " << i;
            }
        }
    }
    cleardevice();
    setlinestyle(DASHED_LINE, 0, THICK_WIDTH);
    line(5, 5, 5, 20);  // mostly vertical: widened across x
    EXPECT_EQ(screen_pixel(4, 5), 15);
    EXPECT_EQ(screen_pixel(6, 5), 15);
    EXPECT_EQ(screen_pixel(5, 4), 0);
}

// XOR drawing twice restores the screen; a rectangle's corners are drawn once.
TEST_F(Bgi, XorOutlinesDrawnTwiceLeaveTheScreenUnchanged) {
    setfillstyle(INTERLEAVE_FILL, 5);
    bar(0, 0, 200, 200);
    std::vector<uint8_t> before = screen_copy();
    setwritemode(XOR_PUT);
    setcolor(9);
    const int poly[] = {10, 10, 80, 20, 60, 90, 10, 10};
    for (int pass = 0; pass < 2; ++pass) {
        line(3, 7, 150, 99);
        rectangle(20, 30, 120, 80);
        drawpoly(4, poly);
        if (pass == 0) {
            EXPECT_FALSE(screen_copy() == before);
        }
    }
    EXPECT_TRUE(screen_copy() == before);

    cleardevice();
    rectangle(10, 10, 19, 14);  // still XOR: every perimeter pixel once
    EXPECT_EQ(ink(0, 0, 40, 40).n, 2 * (10 + 5) - 4);
    EXPECT_EQ(screen_pixel(10, 10), 9);
    EXPECT_EQ(screen_pixel(19, 14), 9);
    setwritemode(COPY_PUT);
    setfillstyle(SOLID_FILL, 3);
    bar(10, 10, 19, 14);  // fills ignore the write mode
    EXPECT_EQ(screen_pixel(10, 10), 3);
}

TEST_F(Bgi, BarFillsWithoutOutlineAndBar3dOutlinesInTheLineColour) {
    setcolor(14);
    setfillstyle(SOLID_FILL, 2);
    bar(10, 10, 20, 15);
    EXPECT_EQ(count(10, 10, 20, 15, 2), 11 * 6);
    EXPECT_EQ(ink(0, 0, 60, 60).n, 11 * 6);

    cleardevice();
    bar3d(10, 10, 20, 15, 0, 0);  // depth 0: an outlined 2-D bar
    EXPECT_EQ(count(10, 10, 20, 15, 14), 2 * (11 + 6) - 4);
    EXPECT_EQ(count(11, 11, 19, 14, 2), 9 * 4);
    EXPECT_EQ(ink(0, 0, 60, 60).n, 11 * 6);

    cleardevice();
    setviewport(100, 100, 300, 300, 1);
    bar3d(10, 20, 30, 40, 5, 1);            // depth 5 with a top, viewport-relative
    EXPECT_EQ(screen_pixel(135, 115), 14);  // back top-right corner (right + depth, top - depth)
    EXPECT_EQ(screen_pixel(115, 115), 14);  // back top-left corner
    EXPECT_EQ(screen_pixel(135, 135), 14);  // back right edge ends at bottom - depth
    EXPECT_EQ(screen_pixel(135, 136), 0);
    EXPECT_EQ(screen_pixel(120, 130), 2);

    cleardevice();
    bar3d(10, 20, 30, 40, 5, 0);  // no top
    EXPECT_EQ(screen_pixel(115, 115), 0);
    EXPECT_EQ(screen_pixel(135, 115), 14);
}

// Each fill style at two x offsets: the top bit is the left pixel and the
// pattern is anchored to the screen, not to the bar.
TEST_F(Bgi, FillStylesUseTheirPatternsAnchoredToTheScreen) {
    const uint8_t rows[12][8] = {
        {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
        {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00}, {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},
        {0x07, 0x0E, 0x1C, 0x38, 0x70, 0xE0, 0xC1, 0x83}, {0x07, 0x83, 0xC1, 0xE0, 0x70, 0x38, 0x1C, 0x0E},
        {0x5A, 0x2D, 0x96, 0x4B, 0xA5, 0xD2, 0x69, 0xB4}, {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88},
        {0x18, 0x24, 0x42, 0x81, 0x81, 0x42, 0x24, 0x18}, {0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33},
        {0x80, 0x00, 0x08, 0x00, 0x80, 0x00, 0x08, 0x00}, {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00},
    };
    for (int style = EMPTY_FILL; style <= CLOSE_DOT_FILL; ++style) {
        for (int offset : {0, 3}) {
            fill_screen(7);  // the background must show through 0 bits as colour 0
            setfillstyle(style, 12);
            setviewport(offset, 0, 639, 479, 1);
            bar(16, 8, 31, 15);
            SCOPED_TRACE(testing::Message() << "style " << style << " offset " << offset);
            for (int y = 8; y <= 15; ++y)
                for (int x = 16 + offset; x <= 31 + offset; ++x)
                    ASSERT_EQ(screen_pixel(x, y), (rows[style][y % 8] & (0x80 >> (x % 8))) ? 12 : 0)
                        << x << "," << y;
        }
    }
    const char user[8] = {char(0xF0), 0, 0, 0, 0, 0, 0, 0x0F};
    setviewport(0, 0, 639, 479, 1);
    setfillpattern(user, 6);
    char back[8];
    getfillpattern(back);
    EXPECT_EQ(std::memcmp(back, user, 8), 0);
    bar(0, 0, 15, 7);
    EXPECT_EQ(art(0, 0, 15, 7),
              "6666000066660000\n"
              "0000000000000000\n0000000000000000\n0000000000000000\n"
              "0000000000000000\n0000000000000000\n0000000000000000\n"
              "0000666600006666\n");
}

// The pointer arrow of the emulated mouse: fill colour 0 inside an outline
// of colour 15, on a coloured desktop, in a viewport at the pointer.
TEST_F(Bgi, FillpolyFillsThePointerArrowAndOutlinesIt) {
    fill_screen(3);
    setcolor(15);
    setfillstyle(SOLID_FILL, 0);
    setviewport(100, 50, 639, 479, 1);
    const int arrow[] = {0, 0, 8, 0, 6, 2, 8, 4, 4, 8, 2, 6, 0, 8};
    fillpoly(7, arrow);
    EXPECT_EQ(art(100, 50, 109, 59),
              "FFFFFFFFF3\n"
              "F000000F33\n"
              "F00000F333\n"
              "F000000F33\n"
              "F0000000F3\n"
              "F000000F33\n"
              "F0F000F333\n"
              "FF3F0F3333\n"
              "F333F33333\n"
              "3333333333\n");
}

TEST_F(Bgi, FillpolyClipsToTheViewportAndClosesThePolygon) {
    setviewport(10, 10, 29, 29, 1);
    setfillstyle(SOLID_FILL, 4);
    const int triangle[] = {-10, 0, 40, 0, 15, 40};
    fillpoly(3, triangle);
    Box box = ink(0, 0, 100, 100);
    EXPECT_EQ(box.l, 10);
    EXPECT_EQ(box.t, 10);
    EXPECT_EQ(box.r, 29);
    EXPECT_EQ(box.b, 29);
    EXPECT_EQ(screen_pixel(25, 15), 4);  // inside, away from the outline
}

TEST_F(Bgi, FloodfillStopsAtTheBorderColourOnly) {
    setcolor(4);
    rectangle(10, 10, 40, 30);
    setcolor(2);
    line(12, 20, 38, 20);  // another colour inside: filled over
    setcolor(4);
    line(20, 11, 30, 29);  // a diagonal border line must hold
    setfillstyle(SOLID_FILL, 1);
    floodfill(13, 13, 4);
    EXPECT_EQ(screen_pixel(13, 13), 1);
    EXPECT_EQ(screen_pixel(15, 20), 1);  // the colour-2 line is filled over left of the diagonal
    EXPECT_EQ(screen_pixel(35, 20), 2);  // right of the diagonal: unreached
    EXPECT_EQ(screen_pixel(38, 12), 0);
    EXPECT_EQ(screen_pixel(5, 5), 0);  // outside the rectangle
    EXPECT_EQ(count(10, 10, 40, 30, 4), 2 * (31 + 21) - 4 + 19);

    setfillstyle(LINE_FILL, 6);  // a pattern fill writes 0s, and must still end
    floodfill(35, 25, 4);
    EXPECT_EQ(screen_pixel(35, 24), 6);
    EXPECT_EQ(screen_pixel(35, 26), 0);
    EXPECT_EQ(screen_pixel(5, 5), 0);

    std::vector<uint8_t> before = screen_copy();
    floodfill(10, 10, 4);  // a seed on the border does nothing
    EXPECT_TRUE(screen_copy() == before);

    setviewport(100, 100, 149, 149, 1);
    setfillstyle(SOLID_FILL, 9);
    floodfill(5, 5, 4);  // no border: the viewport bounds the fill
    EXPECT_EQ(count(100, 100, 149, 149, 9), 50 * 50);
    EXPECT_EQ(screen_pixel(99, 100), 0);
    EXPECT_EQ(screen_pixel(150, 149), 0);
}

// The small arrow of the panel's scroll bar: a path, then a flood fill of
// its inside.
TEST_F(Bgi, FloodfillInsideTheScrollArrowStaysInside) {
    int X = 50, Y = 58;
    setcolor(0);
    fill_screen(7);
    setcolor(0);
    moveto(X, Y);
    lineto(X + 6, Y);
    lineto(X + 3, Y - 6);
    lineto(X, Y - 1);
    setfillstyle(SOLID_FILL, 7);
    std::vector<uint8_t> before = screen_copy();
    setfillstyle(SOLID_FILL, 12);
    floodfill(X + 2, Y - 3, 0);
    EXPECT_EQ(screen_pixel(X + 2, Y - 3), 12);
    EXPECT_EQ(screen_pixel(X + 3, Y - 2), 12);
    EXPECT_EQ(screen_pixel(X - 1, Y - 3), 7);
    EXPECT_EQ(screen_pixel(X + 7, Y - 3), 7);
    EXPECT_EQ(screen_pixel(X + 3, Y - 8), 7);
}

TEST_F(Bgi, PaletteRecoloursShownPixelsWithoutRewritingThem) {
    setfillstyle(SOLID_FILL, 6);
    bar(0, 0, 9, 9);
    uint8_t rgb[16][3];
    pc::screen::palette_rgb(rgb);
    EXPECT_EQ(rgb[6][0], 0xAA);  // brown
    EXPECT_EQ(rgb[6][1], 0x55);
    EXPECT_EQ(rgb[6][2], 0x00);
    EXPECT_EQ(rgb[13][0], 0xFF);  // light magenta
    EXPECT_EQ(rgb[13][1], 0x55);
    EXPECT_EQ(rgb[13][2], 0xFF);

    // Colour 6 shows DAC register 20, not 6.
    uint64_t g = pc::screen::generation();
    setrgbpalette(6, 63, 63, 63);
    EXPECT_NE(pc::screen::generation(), g);
    pc::screen::palette_rgb(rgb);
    EXPECT_EQ(rgb[6][1], 0x55);
    setrgbpalette(20, 0, 63, 0);
    pc::screen::palette_rgb(rgb);
    EXPECT_EQ(rgb[6][0], 0x00);
    EXPECT_EQ(rgb[6][1], 0xFF);

    // The picture loader's way: load register i, then map entry i to it.
    setrgbpalette(1, 0, 32, 63);
    setpalette(1, 1);
    pc::screen::palette_rgb(rgb);
    EXPECT_EQ(rgb[1][1], 0x82);
    EXPECT_EQ(rgb[1][2], 0xFF);

    putpixel(639, 479, 15);
    putpixel(10, 0, 4);
    std::vector<uint8_t> shown(640 * 480 * 3);
    pc::screen::render_rgb(shown.data());
    const uint8_t first[] = {0x00, 0xFF, 0x00, 0x00, 0xFF, 0x00};  // pixels 0 and 1: colour 6, recoloured
    EXPECT_EQ(std::memcmp(shown.data(), first, sizeof first), 0);
    const uint8_t red[] = {0xAA, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(&shown[30], red, 3), 0);
    const uint8_t white[] = {0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(&shown[shown.size() - 3], white, 3), 0);
    EXPECT_EQ(screen_pixel(0, 0), 6);

    palettetype p;
    getpalette(&p);
    EXPECT_EQ(p.size, 16);
    EXPECT_EQ(p.colors[1], 1);
    getdefaultpalette(&p);
    const int defaults[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(p.colors[i], defaults[i]);
    setpalette(16, 3);
    EXPECT_EQ(graphresult(), grError);

    setbkcolor(BLUE);  // entry 0 takes the colour of entry 1
    pc::screen::palette_rgb(rgb);
    EXPECT_EQ(rgb[0][1], 0x82);
    EXPECT_EQ(getbkcolor(), BLUE);
    EXPECT_EQ(screen_pixel(20, 20), 0);
}

TEST_F(Bgi, GenerationChangesWithEveryDrawingOperation) {
    void (*ops[])() = {
        [] { putpixel(1, 1, 3); },    [] { line(0, 0, 5, 5); }, [] { bar(0, 0, 3, 3); },
        [] { outtextxy(0, 0, "A"); }, [] { setpalette(2, 9); }, [] { cleardevice(); },
        [] { restorecrtmode(); },
    };
    for (auto op : ops) {
        uint64_t g = pc::screen::generation();
        op();
        EXPECT_NE(pc::screen::generation(), g);
    }
}

TEST_F(Bgi, PixelsAreViewportRelativeAndClipped) {
    setviewport(100, 100, 109, 109, 1);
    putpixel(0, 0, 5);
    putpixel(10, 0, 5);  // outside, clipped
    EXPECT_EQ(screen_pixel(100, 100), 5);
    EXPECT_EQ(screen_pixel(110, 100), 0);
    EXPECT_EQ(getpixel(0, 0), 5u);
    setviewport(100, 100, 109, 109, 0);
    putpixel(10, 0, 6);
    EXPECT_EQ(screen_pixel(110, 100), 6);
    putpixel(-200, 0, 6);  // off the screen: dropped
    EXPECT_EQ(getpixel(-200, 0), 0u);
}

}  // namespace
