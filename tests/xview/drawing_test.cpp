#include <gtest/gtest.h>
#include <cstring>
#include <graphics.h>
#include "toolkit.h"

TEST(Drawing, ClampFitsTheScreen)
{
    boot_toolkit();
    struct Case { int x, y, w, h, minw, minh, ex, ey, ew, eh; };
    const Case cases[] = {
        {100, 10, 1000, 100, 99, 99, 0, 10, 639, 100},
        {600, 10, 100, 100, 99, 99, 539, 10, 100, 100},
        {-5, -7, 20, 30, 99, 99, 0, 0, 99, 99},
        {10, 470, 100, 600, 99, 99, 10, 0, 100, 479},
        {630, 400, 12, 20, 12, 20, 627, 400, 12, 20},
    };
    for (const Case& c : cases) {
        int16_t x = int16_t(c.x), y = int16_t(c.y), w = int16_t(c.w), h = int16_t(c.h);
        xv_clamp(&x, &y, &w, &h, c.minw, c.minh);
        EXPECT_EQ(x, c.ex) << c.x << "," << c.y;
        EXPECT_EQ(y, c.ey) << c.x << "," << c.y;
        EXPECT_EQ(w, c.ew) << c.x << "," << c.y;
        EXPECT_EQ(h, c.eh) << c.x << "," << c.y;
    }
}

static std::vector<uint8_t> title_picture(const char* title)
{
    boot_toolkit();
    xobject* win = make_window(20, 20, 99, 99, title);
    xv_show(win);
    return screen_copy();
}

TEST(Drawing, TitleIsCutToTheTitleBar)
{
    auto cut = title_picture("ABCDEFGHIJKLMNOP");
    auto eleven = title_picture("ABCDEFGHIJK");
    auto ten = title_picture("ABCDEFGHIJ");
    EXPECT_TRUE(cut == eleven);
    EXPECT_FALSE(cut == ten);
}

static viewporttype paint_area;
static void paint(xobject*) { getviewsettings(&paint_area); }

TEST(Drawing, CanvasFillsTheClientArea)
{
    boot_toolkit();
    xobject* win = make_window(0, 0, 639, 335);
    xobject* canvas = xv_create(XV_CANVAS);
    canvas->action = paint;
    xv_show(win);
    EXPECT_EQ(canvas->w, 629);
    EXPECT_EQ(canvas->h, 308);
    EXPECT_EQ(paint_area.left, 6);
    EXPECT_EQ(paint_area.top, 23);
    EXPECT_EQ(paint_area.right, 633);
    EXPECT_EQ(paint_area.bottom, 329);
    EXPECT_EQ(win->view.left, 6);
    EXPECT_EQ(win->view.bottom, 329);
}

// Draws one child in a fresh window and gives back the screen.
static std::vector<uint8_t> child_picture(void (*setup)(xobject*), int type)
{
    boot_toolkit();
    xobject* win = make_window(10, 10, 400, 100);
    xobject* c = xv_create(type);
    c->x = 5;
    c->y = 5;
    setup(c);
    xv_show(win);
    return screen_copy();
}

TEST(Drawing, CaptionChangeLeavesNoTraceOfTheOldOne)
{
    boot_toolkit();
    xobject* win = make_window(10, 10, 400, 100);
    xobject* b = xv_create(XV_BUTTON);
    b->x = b->y = 5;
    std::strcpy(b->text, "A long caption");
    xv_show(win);
    xv_settext(b, "OK");
    auto changed = screen_copy();
    auto fresh = child_picture([](xobject* c) { std::strcpy(c->text, "OK"); }, XV_BUTTON);
    EXPECT_TRUE(changed == fresh);
}

static void two_items(xobject* c, int exclusive, int sel)
{
    std::strcpy(c->text, "pick");
    c->items[0] = "one";
    c->items[1] = "two";
    c->count = 2;
    c->exclusive = int16_t(exclusive);
    c->sel = int16_t(sel);
}

TEST(Drawing, ExclusiveChoiceOutOfRangeShowsAllRaised)
{
    auto raised = child_picture([](xobject* c) { two_items(c, 0, 0); }, XV_CHOICE);
    auto zero = child_picture([](xobject* c) { two_items(c, 1, 0); }, XV_CHOICE);
    auto high = child_picture([](xobject* c) { two_items(c, 1, 17); }, XV_CHOICE);
    auto first = child_picture([](xobject* c) { two_items(c, 1, 1); }, XV_CHOICE);
    auto bits = child_picture([](xobject* c) { two_items(c, 0, 1); }, XV_CHOICE);
    EXPECT_TRUE(zero == raised);
    EXPECT_TRUE(high == raised);
    EXPECT_FALSE(first == raised);
    EXPECT_TRUE(first == bits);
}

TEST(Drawing, FieldShowsOnlyItsLength)
{
    auto longer = child_picture([](xobject* c) { std::strcpy(c->buf, "abcdefghijklmnopqrstuvwxy"); },
                                XV_FIELD);
    auto twenty = child_picture([](xobject* c) { std::strcpy(c->buf, "abcdefghijklmnopqrst"); },
                                XV_FIELD);
    auto nineteen = child_picture([](xobject* c) { std::strcpy(c->buf, "abcdefghijklmnopqrs"); },
                                  XV_FIELD);
    EXPECT_TRUE(longer == twenty);
    EXPECT_FALSE(longer == nineteen);
}

TEST(Drawing, NumericFieldsShowTheirValue)
{
    boot_toolkit();
    xobject* win = make_window(10, 10, 400, 100);
    xobject* f = xv_create(XV_FIELD);
    f->kind = 1;
    f->rval = 0.1;
    xobject* g = xv_create(XV_FIELD);
    g->kind = 2;
    g->ival = -32767;
    xv_show(win);
    EXPECT_STREQ(f->buf, "0.1");
    EXPECT_STREQ(g->buf, "-32767");
    EXPECT_EQ(f->w, 4 + 8 * 20 + 4);
}

TEST(Drawing, SettextOnAWindowThatCannotShowOnlyChangesTheText)
{
    boot_toolkit(200000);
    xobject* a = make_window(0, 0, 639, 479);
    xobject* b = make_window(100, 100, 300, 200);
    xobject* label = xv_create(XV_LABEL);
    xv_show(a);
    auto before = screen_copy();
    leave_free(1000);
    xv_settext(label, "hello");
    EXPECT_STREQ(label->text, "hello");
    EXPECT_EQ(xv_ok, 0);
    EXPECT_EQ(b->open, 0);
    EXPECT_TRUE(screen_copy() == before);
}
