/*
 * Checks what the toolkit puts on the screen: window frames, titles, children, the pointer's place
 * and the drawing state around callbacks. Most tests boot a fresh toolkit, build a window with
 * children, show it, and then read single pixels or compare whole screen copies. Comparing copies
 * works because each picture starts from the same boot and the same window place, so any
 * difference comes from the one thing that was varied. A copy must be taken before the next boot,
 * which starts the screen anew. Some tests leave almost no memory free to see that a failed
 * showing changes nothing.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <graphics.h>
#include "toolkit.h"
#include "pc/machine.h"
#include "xview/xview_private.h"

TEST(Drawing, ClampFitsTheScreen) {
    boot_toolkit();
    struct Case {
        int x, y, w, h, minw, minh, ex, ey, ew, eh;
    };
    // A size is first brought between its minimum and the screen's 639 x 479, then the place is
    // moved so that the far edge fits. For example x 600 with width 100 becomes 639 - 100 = 539,
    // and a width of 1000 is cut to 639, which forces x to 0.
    const Case cases[] = {
        {100, 10, 1000, 100, 99, 99, 0, 10, 639, 100}, {600, 10, 100, 100, 99, 99, 539, 10, 100, 100},
        {-5, -7, 20, 30, 99, 99, 0, 0, 99, 99},        {10, 470, 100, 600, 99, 99, 10, 0, 100, 479},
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

static std::vector<uint8_t> title_picture(const char* title) {
    boot_toolkit();
    xobject* win = make_window(20, 20, 99, 99, title);
    xv_show(win);
    return screen_copy();
}

// The title bar of a window 99 wide spans about 90 pixels. Eleven characters of 8 pixels take 88
// and fit, while twelve would take 96.
TEST(Drawing, TitleIsCutToTheTitleBar) {
    auto cut = title_picture("ABCDEFGHIJKLMNOP");
    auto eleven = title_picture("ABCDEFGHIJK");
    auto ten = title_picture("ABCDEFGHIJ");
    EXPECT_TRUE(cut == eleven);
    // Shows that the eleventh character is really drawn, so the cut is not too early.
    EXPECT_FALSE(cut == ten);
}

static viewporttype paint_area;
static void paint(xobject*) { getviewsettings(&paint_area); }

TEST(Drawing, CanvasFillsTheClientArea) {
    boot_toolkit();
    xobject* win = make_window(0, 0, 639, 335);
    xobject* canvas = xv_create(XV_CANVAS);
    canvas->action = paint;
    xv_show(win);
    // The client area lies 5 pixels inside the left, right and bottom edges and 22 below the top:
    // 639 - 10 = 629 and 335 - 27 = 308. The painting area is one pixel further in on each side,
    // from 5 + 1 = 6 to 639 - 5 - 1 = 633.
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
static std::vector<uint8_t> child_picture(void (*setup)(xobject*), int type) {
    boot_toolkit();
    xobject* win = make_window(10, 10, 400, 100);
    xobject* c = xv_create(type);
    c->x = 5;
    c->y = 5;
    // Runs after the default place is set and before the window is shown, so it may change
    // anything that affects the first drawing.
    setup(c);
    xv_show(win);
    return screen_copy();
}

TEST(Drawing, CaptionChangeLeavesNoTraceOfTheOldOne) {
    boot_toolkit();
    xobject* win = make_window(10, 10, 400, 100);
    xobject* b = xv_create(XV_BUTTON);
    b->x = b->y = 5;
    std::strcpy(b->text, "A long caption");
    xv_show(win);
    xv_settext(b, "OK");
    // Copied now, because child_picture() boots the toolkit again. It uses the same window and
    // child place, so the two screens may differ only by leftovers of the long caption.
    auto changed = screen_copy();
    auto fresh = child_picture([](xobject* c) { std::strcpy(c->text, "OK"); }, XV_BUTTON);
    EXPECT_TRUE(changed == fresh);
}

// Fills the items directly instead of through xv_additem(), so count has to be set to match them.
static void two_items(xobject* c, int exclusive, int sel) {
    std::strcpy(c->text, "pick");
    c->items[0] = "one";
    c->items[1] = "two";
    c->count = 2;
    c->exclusive = int16_t(exclusive);
    c->sel = int16_t(sel);
}

// An exclusive choice takes sel as an item number from 1, so 0 and 17 match no item. Otherwise sel
// is a set of bits, where 1 is bit 0 and thus the first item; that is why first and bits look the
// same.
TEST(Drawing, ExclusiveChoiceOutOfRangeShowsAllRaised) {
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

// No length is set, so the default of 20 characters applies: of the 25 letters, those after "t"
// are not drawn.
TEST(Drawing, FieldShowsOnlyItsLength) {
    auto longer =
        child_picture([](xobject* c) { std::strcpy(c->buf, "abcdefghijklmnopqrstuvwxy"); }, XV_FIELD);
    auto twenty = child_picture([](xobject* c) { std::strcpy(c->buf, "abcdefghijklmnopqrst"); }, XV_FIELD);
    auto nineteen = child_picture([](xobject* c) { std::strcpy(c->buf, "abcdefghijklmnopqrs"); }, XV_FIELD);
    EXPECT_TRUE(longer == twenty);
    EXPECT_FALSE(longer == nineteen);
}

TEST(Drawing, NumericFieldsShowTheirValue) {
    boot_toolkit();
    xobject* win = make_window(10, 10, 400, 100);
    xobject* f = xv_create(XV_FIELD);
    f->kind = XV_FIELD_REAL;
    f->rval = 0.1;
    xobject* g = xv_create(XV_FIELD);
    g->kind = XV_FIELD_INTEGER;
    g->ival = -32767;
    xv_show(win);
    // Showing the field writes its number into buf as text.
    EXPECT_STREQ(f->buf, "0.1");
    EXPECT_STREQ(g->buf, "-32767");
    // The width follows from the 20 characters of 8 pixels plus 4 on each side, whatever the value
    // shown.
    EXPECT_EQ(f->w, 4 + 8 * 20 + 4);
}

TEST(Drawing, SettextOnAWindowThatCannotShowOnlyChangesTheText) {
    boot_toolkit(200000);
    xobject* a = make_window(0, 0, 639, 479);
    xobject* b = make_window(100, 100, 300, 200);
    xobject* label = xv_create(XV_LABEL);
    xv_show(a);
    auto before = screen_copy();
    // Window b lies over a and would need a save area for what it covers, which no longer fits in
    // memory.
    leave_free(1000);
    // The label belongs to b, which is still closed. The text is stored even though the window
    // cannot be shown.
    xv_settext(label, "hello");
    EXPECT_STREQ(label->text, "hello");
    EXPECT_EQ(xv_ok, 0);
    EXPECT_EQ(b->open, 0);
    EXPECT_TRUE(screen_copy() == before);
}

// Showing windows: where the pointer goes, what a callback may rely on, and
// a window that cannot be shown.
TEST(Drawing, FocusPutsThePointerOnTheTitleOrTheChild) {
    struct Case {
        int focus;
        int w;
        int ex, ey;
    };
    // Window at (30, 40); child "Go" at (10, 20) is 20 wide once drawn.
    const Case cases[] = {
        {0, 201, 30 + 100, 40 + 11},  // the window: middle of its title bar
        {1, 201, 30 + 10 + 10 + 5, 40 + 20 + 28},
        {2, 201, 123, 456},  // none: the pointer stays
    };
    for (const Case& c : cases) {
        boot_toolkit();
        // A known start position, so that the case without a focus can show that the pointer was
        // left alone.
        ms_setpos(123, 456);
        xobject* win = make_window(30, 40, c.w, 150);
        xobject* go = xv_create(XV_BUTTON);
        std::strcpy(go->text, "Go");
        go->x = 10;
        go->y = 20;
        win->focus = c.focus == 0 ? win : c.focus == 1 ? go : nullptr;
        xv_show(win);
        // For the button, x is window 30 + client offset 5 + child 10 + half its width 10 = 55; y
        // is 40 + 20 + 28 = 88, that is 6 pixels below the button's top.
        EXPECT_EQ(pc::mouse::x(), c.ex) << c.focus;
        EXPECT_EQ(pc::mouse::y(), c.ey) << c.focus;
    }
}

static viewporttype inside;
static int hidden_inside;
// Records the viewport and pointer state it was called with, then changes every drawing setting
// that the test expects to be reset or restored.
static void messy_paint(xobject*) {
    getviewsettings(&inside);
    hidden_inside = !ms_visible;
    setviewport(1, 2, 3, 4, 0);
    settextstyle(SMALL_FONT, VERT_DIR, 4);
    settextjustify(CENTER_TEXT, BOTTOM_TEXT);
    setlinestyle(DASHED_LINE, 0, THICK_WIDTH);
    setwritemode(XOR_PUT);
    setcolor(9);
}

TEST(Drawing, CallbacksRunInTheFrontWindowAndLeaveTheDrawingStateClean) {
    boot_toolkit();
    xobject* win = make_window(50, 60, 300, 200);
    xobject* b = xv_create(XV_BUTTON);
    xv_show(win);
    // A viewport unlike the window's, without clipping, so the checks can tell that the caller's
    // own one is put back.
    setviewport(0, 0, 639, 479, 0);
    ms_show();
    xv_callback(messy_paint, b);
    // The client area of the window at (50, 60), 300 x 200: 50 + 5, 60 + 22, 350 - 5 and 260 - 5.
    EXPECT_EQ(inside.left, 55);
    EXPECT_EQ(inside.top, 82);
    EXPECT_EQ(inside.right, 345);
    EXPECT_EQ(inside.bottom, 255);
    EXPECT_EQ(inside.clip, 1);
    EXPECT_TRUE(hidden_inside);
    EXPECT_EQ(ms_visible, 0);  // left hidden for the loop to show

    viewporttype vp;
    getviewsettings(&vp);
    EXPECT_EQ(vp.left, 0);  // the caller's own viewport is back
    EXPECT_EQ(vp.right, 639);
    EXPECT_EQ(vp.clip, 0);
    textsettingstype ts;
    gettextsettings(&ts);
    EXPECT_EQ(ts.font, DEFAULT_FONT);
    EXPECT_EQ(ts.direction, HORIZ_DIR);
    EXPECT_EQ(ts.charsize, 1);
    EXPECT_EQ(ts.horiz, LEFT_TEXT);
    EXPECT_EQ(ts.vert, TOP_TEXT);
    linesettingstype ls;
    getlinesettings(&ls);
    EXPECT_EQ(ls.linestyle, SOLID_LINE);
    EXPECT_EQ(ls.thickness, 1);
    EXPECT_EQ(getcolor(), 9);  // colour is the callback's business
    // Copy mode again: a line drawn twice stays.
    line(600, 470, 620, 470);
    // In XOR mode the second line would erase the first, and the pixel below would not be 9.
    line(600, 470, 620, 470);
    EXPECT_EQ(screen_pixel(610, 470), 9);

    // The toolkit's no-op is not even called: the pointer stays shown.
    ms_show();
    xv_callback(xv_nop, b);
    EXPECT_EQ(ms_visible, 1);
}

TEST(Drawing, AWindowWithoutRoomForItsSaveAreaStaysClosed) {
    boot_toolkit(200000);
    xv_deskpicture = 1;  // every window needs a save area
    xobject* win = make_window(0, 0, 639, 479);
    auto before = screen_copy();
    leave_free(1000);
    xv_show(win);
    EXPECT_EQ(xv_ok, 0);
    EXPECT_EQ(win->open, 0);
    EXPECT_EQ(xv_top, nullptr);  // no ring with a closed window in it
    EXPECT_TRUE(screen_copy() == before);
}

TEST(Drawing, WindowFrameTitleBarAndGrip) {
    boot_toolkit();
    xobject* win = make_window(100, 100, 200, 120, "T");
    xv_show(win);
    struct Case {
        int x, y, colour;
    };
    // Edges are inclusive, so the right one is at 100 + 200 = 300 and the bottom one at 100 + 120
    // = 220. Raised parts are white (15) at the left and top and black (0) at the right and
    // bottom; the sunken title bar has them the other way round.
    const Case cases[] = {
        {100, 150, 15}, {150, 100, 15}, {300, 150, 0},  {150, 220, 0},                   // raised frame
        {103, 103, 7},  {150, 150, 7},                                                   // face, client area
        {105, 110, 0},  {150, 105, 0},  {295, 110, 15}, {150, 117, 15},                  // sunken title bar
        {120, 110, 2},  {291, 218, 15}, {294, 216, 15}, {296, 213, 15}, {298, 211, 15},  // grip
        {293, 218, 7},  {299, 213, 7},
    };
    for (const Case& c : cases) EXPECT_EQ(screen_pixel(c.x, c.y), c.colour) << c.x << "," << c.y;
    // The title's top row is y + 8, centred on x + w / 2.
    int row7 = 0, row8 = 0, left = 0, right = 0;
    // The title is black, so counting colour 0 finds its pixels. The range is 20 pixels to each
    // side of the centre, 100 + 200 / 2 = 200.
    for (int x = 180; x <= 220; ++x) {
        row7 += screen_pixel(x, 107) == 0;
        row8 += screen_pixel(x, 108) == 0;
    }
    for (int y = 108; y < 116; ++y)
        for (int x = 180; x <= 220; ++x) (x < 200 ? left : right) += screen_pixel(x, y) == 0;
    EXPECT_EQ(row7, 0);
    EXPECT_GT(row8, 0);
    // A centred letter has nearly as many pixels on both sides of x = 200; the margin is there
    // because its shape need not be symmetric.
    EXPECT_LE(std::abs(left - right), 8);
}
