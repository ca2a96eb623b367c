#include <gtest/gtest.h>

#include <graphics.h>

#include <algorithm>
#include <vector>

#include "app/front_panel.h"
#include "app/generator.h"
#include "fm/fm.h"
#include "measure/graph_window.h"
#include "measure/sweep.h"
#include "measure/sweep_graph.h"
#include "drive.h"
#include "offscreen.h"
#include "port_trace.h"
#include "xview/xview.h"

namespace {

// Pixels of a rectangle of the current drawing area.
std::vector<unsigned> grab(int x1, int y1, int x2, int y2) {
    std::vector<unsigned> px;
    for (int y = y1; y <= y2; y++)
        for (int x = x1; x <= x2; x++) px.push_back(getpixel(x, y));
    return px;
}

// Rows of the horizontal grid lines do not count.
bool column_has(int x, int y1, int y2, unsigned colour) {
    for (int y = y1; y <= y2; y++)
        if (y % 30 && getpixel(x, y) == colour) return true;
    return false;
}

bool row_has(int y, int x1, int x2, unsigned colour) {
    for (int x = x1; x <= x2; x++)
        if (getpixel(x, y) == colour) return true;
    return false;
}

class GraphWindow : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(boot_offscreen({.input = "silence"}, error)) << error;
        // A background of 128 puts a flat curve at row 525 - 256 = 269, well away from the rows
        // the tests fill in.
        std::fill(std::begin(graph_buf), std::end(graph_buf), 128);
        // 540 steps: one pixel per step, labels every 60 F-numbers.
        step_count = 540;
        multi_count = 0;
        sweep_start = 100;
        sweep_stop = 640;
        sweep_log = 0;
        mult_factor = 2.0f;
        grid_on = 1;
        scope_mode = 0;
        xv_show(graph_win);
    }
    // SetUp does not know which test comes next in the process, so the multiplier, grid, scope
    // mode and port trace are put back here for tests outside this fixture too.
    void TearDown() override {
        mult_factor = 1.0f;
        grid_on = 1;
        scope_mode = 0;
        trace_ports(false);
    }
    void fill_graph(int g, uint8_t v) {
        // The curves are interleaved: all values of one step stand together, so graph g takes
        // every GRAPH_CURVES-th byte and the other graphs keep their 128.
        for (int s = 0; s < GRAPH_STEPS; s++) graph_buf[s * GRAPH_CURVES + g] = v;
    }
};

TEST_F(GraphWindow, DrawsGridAxesAndGraphZeroToScale) {
    fill_graph(0, 200);  // y = 525 - 400
    draw_graph();
    EXPECT_EQ(getpixel(22, 150), 14u) << "amplitude axis";
    EXPECT_EQ(getpixel(300, 280), 14u) << "frequency axis";
    EXPECT_TRUE(column_has(90, 0, 279, 15)) << "dashed grid line";
    EXPECT_FALSE(column_has(91, 0, 279, 15));
    EXPECT_TRUE(row_has(10, 23, 600, 4)) << "MAX line";
    EXPECT_EQ(getpixel(31, 125), 9u) << "graph 0 starts at step 1";
    EXPECT_EQ(getpixel(300, 125), 9u);
    EXPECT_EQ(getpixel(569, 125), 9u);
    // Row 269 belongs to the fixture's 128; a hit here would mean the fill of 200 was not what got
    // drawn.
    EXPECT_NE(getpixel(300, 269), 9u);
}

TEST_F(GraphWindow, GridOffKeepsAxesAndLabels) {
    // No draw_graph follows, so the toggle has to redraw the window itself.
    graph_grid_toggle();
    EXPECT_EQ(grid_on, 0);
    EXPECT_FALSE(column_has(90, 0, 279, 15));
    EXPECT_FALSE(row_has(10, 23, 600, 4));
    EXPECT_EQ(getpixel(22, 150), 14u);
    EXPECT_TRUE(row_has(295, 72, 120, 15)) << "labels";
}

TEST_F(GraphWindow, MultiGraphCurvesInTheirColours) {
    fill_graph(0, 200);
    fill_graph(1, 180);  // y 165
    fill_graph(2, 160);  // y 205
    fill_graph(3, 150);  // not drawn with multi_count 3
    multi_count = 3;
    draw_graph();
    EXPECT_EQ(getpixel(300, 125), 9u);
    EXPECT_EQ(getpixel(300, 165), 10u);
    EXPECT_EQ(getpixel(300, 205), 11u);
    // The value 150 would lie at row 525 - 300 = 225 in colour 12, the next after 9, 10 and 11.
    EXPECT_NE(getpixel(300, 225), 12u);
    EXPECT_EQ(getpixel(30, 165), 10u) << "further curves start at step 0";
}

TEST_F(GraphWindow, ShortCountStillDrawsOneLine) {
    step_count = 1;
    fill_graph(0, 200);
    draw_graph();
    // Column 575 lies right of column 570, where step 540 would fall, so the line of a tiny count
    // must run on past it.
    EXPECT_EQ(getpixel(575, 125), 9u);
    step_count = 0;  // as a graph file could hold
    draw_graph();
    EXPECT_EQ(getpixel(575, 125), 9u);
}

TEST_F(GraphWindow, StepsWithoutAReadingArePassedOverUnderEitherLaw) {
    // A log sweep's readings at steps 100, 105, 110, ... (one pixel a step),
    // 0 between them: a line from reading to reading, none down to 0.
    fill_graph(0, 0);
    for (int s = 100; s < 540; s += 5) graph_buf[s * GRAPH_CURVES] = (uint8_t)(s < 300 ? 200 : 150);
    for (int law : {1, 0}) {
        sweep_log = (int16_t)law;
        draw_graph();
        EXPECT_EQ(getpixel(132, 125), 9u) << "between two readings of 200";
        EXPECT_TRUE(column_has(328, 125, 225, 9)) << "the step down from 200 to 150 is joined";
        EXPECT_FALSE(column_has(200, 226, 279, 9)) << "nothing is drawn towards a 0 step";
        EXPECT_FALSE(column_has(100, 126, 279, 9)) << "nor before the first reading";
    }
    sweep_log = 0;
}

TEST_F(GraphWindow, ScopeModeDrawsTraceWithoutAxes) {
    scope_mode = 1;
    fill_graph(0, 200);
    draw_graph();
    EXPECT_EQ(getpixel(300, 125), 11u);
    EXPECT_NE(getpixel(22, 150), 14u);
    EXPECT_FALSE(row_has(10, 23, 600, 4));
    EXPECT_FALSE(row_has(295, 72, 120, 15));
}

// The labels as draw_graph writes them, against the same texts written
// by hand in the same font.
void expect_labels(const std::vector<const char*>& texts) {
    draw_graph();
    // The drawn labels must be taken before clearviewport wipes them for the handwritten copy.
    std::vector<unsigned> drawn = grab(0, 288, 620, 305);
    clearviewport();
    setcolor(14);
    line(22, 0, 22, 290);  // the amplitude axis reaches into the label row
    setcolor(15);
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    outtextxy(2, 290, texts[0]);
    // The first text stands at the left edge for the sweep's start; the other nine follow 60
    // pixels, and so 60 F-numbers, apart.
    for (int j = 0; j < 9; j++) outtextxy(72 + 60 * j, 290, texts[j + 1]);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    EXPECT_TRUE(drawn == grab(0, 288, 620, 305)) << texts[0];
}

TEST_F(GraphWindow, LabelsGiveHertzOfTheGridLines) {
    // F-number 100 at factor 2 gives 100 * 16 * 49716 / 2^20 * 2 = 151.7 Hz, and each further 60
    // F-numbers add about 91.0 Hz.
    expect_labels(
        {"Hz 151.7", "242.8", "333.8", "424.8", "515.9", "606.9", "697.9", "789.0", "880.0", "971.0"});
    sweep_start = 640;
    sweep_stop = 100;
    expect_labels(
        {"Hz 971.0", "880.0", "789.0", "697.9", "606.9", "515.9", "424.8", "333.8", "242.8", "151.7"});
}

TEST_F(GraphWindow, TrackingTunesTheGeneratorToThePointer) {
    fill_graph(0, 200);
    for (int down : {0, 1}) {
        SCOPED_TRACE(down);
        sweep_start = down ? 640 : 100;
        sweep_stop = down ? 100 : 640;
        xv_show(graph_win);
        draw_graph();
        track_on = 1;
        xv_event = 256;
        xv_mx = 300;
        xv_my = 126;  // one below the curve still counts
        trace_ports(true);
        graph_event();
        // Column 300 is step 270, counted up from 100 or down from 640, so both directions happen
        // to give 370.
        int expected = down ? 640 - 270 : 100 + 270;
        EXPECT_EQ(freq_number, expected);
        std::vector<int> tuned = fnums_written();
        ASSERT_FALSE(tuned.empty());
        // The variable alone would not prove that the chip was retuned, so the last F-number
        // written to the ports must agree.
        EXPECT_EQ(tuned.back(), expected);
        trace_ports(false);
    }
    // "C" off: moving over the curve changes nothing.
    graph_track_toggle();
    // The sweep still runs down from 640, so tracking at column 200 would set 640 - 170 = 470; 577
    // can only survive if nothing was tuned.
    freq_number = 577;
    xv_show(graph_win);
    draw_graph();
    xv_mx = 200;
    xv_my = 125;
    graph_event();
    EXPECT_EQ(freq_number, 577);
    graph_track_toggle();
}

TEST_F(GraphWindow, LeftPressOnTheCurveWritesAReadout) {
    fill_graph(0, 200);  // the curve at y 125
    // With tracking off, the yellow pixels can only come from the press itself.
    track_on = 0;
    draw_graph();
    xv_event = 1001;
    xv_mx = 310;
    xv_my = 123;  // the curve two rows below the pointer still counts
    graph_event();
    EXPECT_EQ(getpixel(310, 115), 14u) << "readout tick";
    EXPECT_TRUE(row_has(110, 300, 360, 14) || row_has(112, 300, 360, 14)) << "readout text";
    // Three rows above the curve is off it: nothing is written.
    draw_graph();
    xv_my = 122;
    graph_event();
    EXPECT_NE(getpixel(310, 116), 14u);
    track_on = 1;
}

TEST_F(GraphWindow, NextEventErasesTheMarkerButSparesReadoutTicks) {
    fill_graph(0, 200);  // the curve at y 125
    track_on = 1;
    draw_graph();
    xv_event = 256;
    xv_mx = 300;
    xv_my = 126;
    graph_event();
    EXPECT_EQ(getpixel(300, 123), 13u) << "tracking marker";
    // The marker is remembered by its foot in the pointer's row, 126, not in the curve's row, 125;
    // the next event erases from there.
    EXPECT_EQ(marker_x, 300);
    EXPECT_EQ(marker_y, 126);
    xv_event = 257;  // a drag: no tracking, only the erase
    xv_mx = 100;
    xv_my = 50;
    graph_event();
    EXPECT_EQ(getpixel(300, 123), 0u);
    EXPECT_EQ(getpixel(300, 126), 9u) << "the foot is redrawn in the curve's colour";
    // A marker foot on a yellow readout tick is left alone.
    xv_event = 1001;
    xv_mx = 310;
    xv_my = 125;
    graph_event();
    // The case below needs a yellow pixel under the planted marker foot, so without the tick the
    // test stops here.
    ASSERT_EQ(getpixel(310, 120), 14u);
    marker_x = 310;
    marker_y = 120;
    xv_event = 257;
    graph_event();
    EXPECT_EQ(getpixel(310, 118), 14u);
    EXPECT_EQ(getpixel(310, 120), 14u);
}

TEST_F(GraphWindow, NoMarkerIsErasedBeforeOneWasDrawn) {
    fill_graph(0, 200);  // the curve at y 125
    track_on = 1;
    // At start-up, and after a redraw took away a marker drawn earlier.
    for (int x : {0, 40}) {
        SCOPED_TRACE(x);
        draw_graph();
        // The position is planted after the redraw with no marker on the screen, so graph_event
        // must not take the coordinates alone as proof that there is one to erase.
        marker_x = (int16_t)x;
        marker_y = 200;
        unsigned before = getpixel(x, 200);
        xv_event = 256;
        xv_mx = 100;
        xv_my = 50;  // off the curve
        graph_event();
        EXPECT_EQ(getpixel(x, 200), before) << "no curve-coloured pixel where no marker stood";
        // This also covers the case where the pixel was already in the curve's colour before the
        // event, which the comparison above would let through.
        EXPECT_NE(getpixel(x, 200), 9u);
    }
}

TEST_F(GraphWindow, TitleFieldSetsTheTitleWithALeadingSpace) {
    // The text goes straight into the field's buffer and the handler is called by hand, so no key
    // events are involved.
    std::snprintf(title_field->buf, sizeof title_field->buf, "%s", "woofer");
    graph_title_entered(title_field);
    EXPECT_STREQ(graph_title, " woofer");
    EXPECT_STREQ(graph_win->text, " woofer");
    EXPECT_EQ(xv_top, graph_win);
}

}  // namespace
