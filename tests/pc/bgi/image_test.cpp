// getimage / putimage / imagesize: the 16-colour driver's layout and size.
#include "bgi_fixture.h"

#include <cstring>
#include <vector>

namespace {

TEST_F(Bgi, ImagesizeIsTheDriversFigureWithItsLimit) {
    struct Case {
        int l, t, r, b;
        unsigned size;
    };
    const Case cases[] = {
        {0, 0, 639, 59, 19206},  // one 60-row band of the whole width
        {0, 0, 8, 8, 78},        // 9 x 9: two bytes a plane row
        {5, 5, 20, 20, 134},     // 16 x 16
        {0, 0, 0, 0, 10},         {0, 0, 7, 0, 10}, {0, 0, 639, 203, 65286},  // the largest band that fits
        {0, 0, 639, 204, 0xFFFF},                                             // one row more reaches 64 KB
        {0, 0, 639, 479, 0xFFFF}, {8, 8, 0, 0, 78},                           // corners in either order
    };
    for (const Case& c : cases)
        EXPECT_EQ(imagesize(c.l, c.t, c.r, c.b), c.size) << c.l << "," << c.t << "-" << c.r << "," << c.b;
}

// A 9 x 2 image: header words width - 1 and height - 1, then per row the
// planes 3, 2, 1, 0 of two bytes each, leftmost pixel in bit 7.
TEST_F(Bgi, GetimageWritesTheHeaderAndFourPlanesPerRow) {
    const int row0[9] = {15, 0, 1, 2, 4, 8, 0, 0, 9};
    for (int x = 0; x < 9; ++x) putpixel(x, 0, row0[x]);
    putpixel(0, 1, 3);
    std::vector<uint8_t> buf(imagesize(0, 0, 8, 1));
    ASSERT_EQ(buf.size(), 6u + 4 * 2 * 2);
    getimage(0, 0, 8, 1, buf.data());
    const uint8_t expected[] = {
        8,    0,    1,    0,    0x84, 0x80,              // plane 3: pixels 0 and 5, and 8 (value 9)
        0x88, 0x00,                                      // plane 2: pixels 0 and 4
        0x90, 0x00,                                      // plane 1: pixels 0 and 3
        0xA0, 0x80,                                      // plane 0: pixels 0, 2 and 8
        0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x80, 0x00,  // row 1: pixel 0 = 3
        0x00, 0x00,                                      // reserved word
    };
    ASSERT_EQ(buf.size(), sizeof expected);
    EXPECT_EQ(std::memcmp(buf.data(), expected, sizeof expected), 0);
}

TEST_F(Bgi, ImagesRoundTripAtOddWidths) {
    for (int x = 0; x < 640; ++x)
        for (int y = 0; y < 64; ++y) putpixel(x, y, (x * 7 + y * 3 + x / 5) & 15);
    for (int w : {1, 7, 8, 9, 17, 63, 640}) {
        int l = w == 640 ? 0 : 3;
        std::vector<uint8_t> buf(imagesize(l, 1, l + w - 1, 60));
        getimage(l, 1, l + w - 1, 60, buf.data());
        setviewport(0, 100, 639, 479, 1);  // putimage is viewport-relative
        clearviewport();
        putimage(0, 10, buf.data(), COPY_PUT);
        setviewport(0, 0, 639, 479, 1);
        SCOPED_TRACE(testing::Message() << "width " << w);
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(screen_pixel(x, 110 + y), screen_pixel(l + x, 1 + y)) << x << "," << y;
        if (w < 640) {
            EXPECT_EQ(screen_pixel(w, 110), 0);  // nothing beyond the width
        }
    }
}

TEST_F(Bgi, PutimageOperationsWorkOnTheColourIndices) {
    struct Case {
        int op;
        int src, dst, result;
    };
    const Case cases[] = {
        {COPY_PUT, 0x9, 0x6, 0x9}, {XOR_PUT, 0x9, 0xC, 0x5}, {OR_PUT, 0x9, 0x6, 0xF},
        {AND_PUT, 0x9, 0xC, 0x8},  {NOT_PUT, 0x9, 0x6, 0x6},
    };
    for (const Case& c : cases) {
        setfillstyle(SOLID_FILL, c.src);
        bar(0, 0, 10, 2);
        std::vector<uint8_t> buf(imagesize(0, 0, 10, 2));
        getimage(0, 0, 10, 2, buf.data());
        setfillstyle(SOLID_FILL, c.dst);
        bar(20, 20, 40, 30);
        putimage(21, 21, buf.data(), c.op);
        SCOPED_TRACE(testing::Message() << "op " << c.op);
        EXPECT_EQ(count(21, 21, 31, 23, c.result), 11 * 3);
        EXPECT_EQ(screen_pixel(32, 21), c.dst);
        EXPECT_EQ(screen_pixel(21, 24), c.dst);
    }
}

// At the screen edge (and the viewport's, when clipping) only the part that
// fits is drawn; reading beyond the screen gives 0 pixels.
TEST_F(Bgi, ImagesAreClippedAtTheScreenAndViewportEdges) {
    setfillstyle(SOLID_FILL, 10);
    bar(0, 0, 8, 8);
    std::vector<uint8_t> buf(imagesize(0, 0, 8, 8));
    getimage(0, 0, 8, 8, buf.data());
    putimage(635, 475, buf.data(), COPY_PUT);
    EXPECT_EQ(count(635, 475, 639, 479, 10), 25);
    putimage(-4, 200, buf.data(), COPY_PUT);
    EXPECT_EQ(count(0, 200, 8, 208, 10), 5 * 9);

    setviewport(300, 300, 303, 303, 1);
    putimage(0, 0, buf.data(), COPY_PUT);
    setviewport(0, 0, 639, 479, 1);
    EXPECT_EQ(count(300, 300, 310, 310, 10), 16);
    setviewport(300, 320, 303, 323, 0);
    putimage(0, 0, buf.data(), COPY_PUT);
    setviewport(0, 0, 639, 479, 1);
    EXPECT_EQ(count(300, 320, 310, 330, 10), 81);

    // The pointer's save area near the bottom-right corner.
    std::vector<uint8_t> edge(imagesize(636, 476, 644, 484));
    getimage(636, 476, 644, 484, edge.data());
    EXPECT_EQ(edge[0], 8);
    EXPECT_EQ(edge[2], 8);
    cleardevice();
    putimage(100, 100, edge.data(), COPY_PUT);
    EXPECT_EQ(count(100, 100, 108, 108, 10), 16);
    EXPECT_EQ(screen_pixel(104, 100), 0);
}

TEST_F(Bgi, ScreenSavedAndRestoredThroughBands) {
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) putpixel(x, y, (x ^ y) & 15);
    std::vector<uint8_t> original = screen_copy();
    std::vector<std::vector<uint8_t>> bands(8, std::vector<uint8_t>(imagesize(0, 0, 639, 59)));
    for (int i = 0; i < 8; ++i) getimage(0, 60 * i, 639, 60 * i + 59, bands[size_t(i)].data());
    cleardevice();
    for (int i = 0; i < 8; ++i) putimage(0, 60 * i, bands[size_t(i)].data(), COPY_PUT);
    EXPECT_TRUE(screen_copy() == original);
}

}  // namespace
