// A graphics screen in the start-up state, and pixel helpers in screen
// coordinates.
#pragma once
#include <gtest/gtest.h>

#include <graphics.h>

#include <cstdint>
#include <string>

#include "pc/machine.h"
#include "screen.h"

class Bgi : public ::testing::Test {
protected:
    void SetUp() override {
        pc::screen::reset();
        int driver = DETECT, mode = 0;
        initgraph(&driver, &mode, "");
        ASSERT_EQ(graphresult(), grOk);
    }
    static void fill_screen(int colour) {
        setviewport(0, 0, 639, 479, 1);
        setfillstyle(SOLID_FILL, colour);
        bar(0, 0, 639, 479);
    }
    // Pixels of colour c in the rectangle, bounds included.
    static int count(int l, int t, int r, int b, int c) {
        int n = 0;
        for (int y = t; y <= b; ++y)
            for (int x = l; x <= r; ++x) n += screen_pixel(x, y) == c;
        return n;
    }
    // Pixels other than colour c, and their bounding box.
    struct Box {
        int n = 0, l = 9999, t = 9999, r = -1, b = -1;
    };
    static Box ink(int l, int t, int r, int b, int background = 0) {
        Box box;
        for (int y = t; y <= b; ++y)
            for (int x = l; x <= r; ++x)
                if (screen_pixel(x, y) != background) {
                    ++box.n;
                    box.l = std::min(box.l, x);
                    box.t = std::min(box.t, y);
                    box.r = std::max(box.r, x);
                    box.b = std::max(box.b, y);
                }
        return box;
    }
    // The rectangle as rows of hex digits, one per pixel.
    static std::string art(int l, int t, int r, int b) {
        std::string s;
        for (int y = t; y <= b; ++y) {
            for (int x = l; x <= r; ++x) s += "0123456789ABCDEF"[screen_pixel(x, y)];
            s += '\n';
        }
        return s;
    }
};
