// Graph files: the layout, round trips and the refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/front_panel.h"
#include "app/generator.h"
#include "files/graph_file.h"
#include "fm/fm.h"
#include "dos.h"
#include "files/pcx.h"
#include "offscreen.h"
#include "port_trace.h"
#include "support.h"
#include "write_failure.h"
#include "measure/sweep.h"
#include "measure/sweep_graph.h"
#include "pc/machine.h"
#include "xview/xview.h"

namespace {

using bytes = std::vector<uint8_t>;

// A graph file as the system writes it.
bytes graph_bytes(int multi, int steps, int mult, int stop, int start, uint8_t seed) {
    // The stop comes before the start here, while set_state takes them the other way round. The
    // fill steps by 31 where set_state steps by 7, so the two curve patterns can't be mistaken for
    // each other.
    vel_file v{multi, steps, mult, stop, start};
    for (int i = 0; i < 7000; i++) v.buf[i] = (uint8_t)(i * 31 + seed);
    return v.bytes();
}

void set_state(int multi, int steps, float mult, int start, int stop, uint8_t seed) {
    multi_count = (int16_t)multi;
    step_count = (int16_t)steps;
    mult_factor = mult;
    sweep_start = (int16_t)start;
    sweep_stop = (int16_t)stop;
    for (int i = 0; i < 7000; i++) graph_buf[i] = (uint8_t)(i * 7 + seed);
}

// What a load may replace, plus the two set flags it must leave alone. The curves are copied, so a
// snapshot stays as it was when graph_buf changes.
struct snapshot {
    int16_t multi, steps, start, stop, start_flag, stop_flag;
    float mult;
    bytes buf;
    bool operator==(const snapshot&) const = default;
};

snapshot snapshot_now() {
    // The values go in by position, and the first six share a type, so a swapped pair would
    // compile unnoticed.
    return {multi_count, step_count, sweep_start, sweep_stop,
            start_set,   stop_set,   mult_factor, bytes(graph_buf, graph_buf + 7000)};
}

TEST(GraphFile, SavedByteForByteAndLoadedBack) {
    std::string error;
    ASSERT_TRUE(boot_offscreen({.input = "none", .printer = "none"}, error)) << error;
    enter_scratch_dir("tests-files/round_trip");
    // After a MultiGraph of five curves on a falling sweep.
    set_state(5, 300, 8.0f, 900, 601, 3);
    ASSERT_TRUE(graph_save("multi"));
    std::string file = read_file("multi.vel");
    ASSERT_EQ(file.size(), 7012u);
    // A falling sweep from 900 to 601 takes both ends, 900 - 601 + 1 = 300 steps. The header is
    // built on its own, then the curves behind its 12 bytes are replaced by those in memory, as
    // the two patterns differ.
    bytes expected = graph_bytes(5, 300, 8, 601, 900, 0);
    memcpy(expected.data() + 12, graph_buf, 7000);
    EXPECT_EQ(bytes(file.begin(), file.end()), expected);

    snapshot saved = snapshot_now();
    // The flags change after the snapshot and are patched into it by hand, so the comparison fails
    // if the load touches them.
    start_set = 1;
    stop_set = 0;
    saved.start_flag = 1;
    saved.stop_flag = 0;
    // Every stored value is overwritten first, so a match can only come from the file.
    set_state(0, 1, 2.0f, 1, 2, 99);
    ASSERT_TRUE(graph_load("multi.vel"));
    EXPECT_TRUE(snapshot_now() == saved);  // the marks' set flags untouched too
}

TEST(GraphFile, HalfMultiplierIsStoredAsZeroAndReadBackAsHalf) {
    std::string error;
    ASSERT_TRUE(boot_offscreen({.input = "none", .printer = "none"}, error)) << error;
    enter_scratch_dir("tests-files/half");
    set_state(0, 11, 0.5f, 577, 587, 1);
    int16_t item = mult_item;
    ASSERT_TRUE(graph_save("half"));
    std::string file = read_file("half.vel");
    // The two multiplier bytes hold a whole number, so 0.5 is kept as 0.
    EXPECT_EQ(file[6], 0);
    EXPECT_EQ(file[7], 0);
    mult_factor = 4.0f;
    ASSERT_TRUE(graph_load("half.vel"));
    EXPECT_EQ(mult_factor, 0.5f);
    EXPECT_EQ(mult_item, item);  // only the factor comes from the file
}

TEST(GraphFile, NamesGetVelAppendedAndReplaceOldFiles) {
    std::string error;
    ASSERT_TRUE(boot_offscreen({.input = "none", .printer = "none"}, error)) << error;
    enter_scratch_dir("tests-files/names");
    set_state(0, 10, 1.0f, 100, 109, 1);
    ASSERT_TRUE(graph_save("abc"));
    set_state(0, 20, 1.0f, 100, 119, 2);
    ASSERT_TRUE(graph_save("abc"));
    // The extension is added even to a name that already has it, which gives abc.vel.vel and
    // leaves abc.vel with the 20 steps of the second save.
    ASSERT_TRUE(graph_save("abc.vel"));
    EXPECT_EQ(read_file("abc.vel").size(), 7012u);
    EXPECT_EQ(read_file("abc.vel")[4], 20);
    EXPECT_EQ(read_file("abc.vel.vel").size(), 7012u);
}

TEST(GraphFile, ProblemsOfForeignFiles) {
    // A null problem marks a file that is accepted. The first has 1000 steps between marks 999 and
    // 1, which span only 999, so the step count is checked against its limits and not against the
    // marks.
    struct {
        const char* what;
        bytes data;
        const char* problem;
    } cases[] = {
        {"a graph file", graph_bytes(7, 1000, 32, 1, 999, 0), nullptr},
        {"single curve", graph_bytes(0, 1, 1, 5, 5, 0), nullptr},
        {"short",
         [] {
             bytes b = graph_bytes(1, 10, 1, 1, 10, 0);
             b.pop_back();
             return b;
         }(),
         "shorter than a graph file (7012 bytes)"},
        {"empty", bytes(), "shorter than a graph file (7012 bytes)"},
        {"id the wrong way round",
         [] {
             bytes b = graph_bytes(1, 10, 1, 1, 10, 0);
             b[0] = 0x1A;
             b[1] = 0;
             return b;
         }(),
         "not a graph file (no 00 1A at the start)"},
        {"eight curves", graph_bytes(8, 10, 1, 1, 10, 0), "curve count outside 0..7"},
        {"negative curves", graph_bytes(-1, 10, 1, 1, 10, 0), "curve count outside 0..7"},
        {"no steps", graph_bytes(1, 0, 1, 1, 10, 0), "step count outside 1..1000"},
        {"1001 steps", graph_bytes(1, 1001, 1, 1, 10, 0), "step count outside 1..1000"},
    };
    for (const auto& c : cases) {
        const char* got = graph_file_problem(c.data.data(), c.data.size());
        if (c.problem)
            EXPECT_STREQ(got, c.problem) << c.what;
        else
            EXPECT_EQ(got, nullptr) << c.what;
    }
}

// The error report: two beeps at F-number 1500 (bits 9..0 reach the chip),
// block 5, the pauses, and the generator's tuning back with the tone off.
void expect_error_report(uint64_t elapsed_us, const std::string& text = " illegal filename!\r\n\r\n") {
    // A beep ends where the key goes off (the chip then gets 0) after
    // sounding at that tuning.
    int beeps = 0, fnum_low = -1;
    // The report's tuning shows in two registers: 1500 is 0x5DC, so 0xA0 gets 0xDC, and 0xB0 gets
    // 0x20 for the key, 5 << 2 for the block and 1 for bits 9..8, together 0x35. The tuning is
    // judged at the key-on write, with the low byte last seen before it.
    bool sounding = false, beep_tuning = false;
    for (auto [reg, value] : fm_register_writes()) {
        if (reg == 0xA0) fnum_low = value;
        if (reg != 0xB0) continue;
        if (value & 0x20) {
            sounding = true;
            beep_tuning =
                fnum_low == (1500 & 0xFF) && (value & 3) == ((1500 >> 8) & 3) && ((value >> 2) & 7) == 5;
        } else {
            // Key-off writes with nothing sounding don't count, nor does the end of a tone at
            // another tuning, such as one playing before the report.
            if (sounding && beep_tuning) beeps++;
            sounding = false;
        }
    }
    EXPECT_EQ(beeps, 2);
    EXPECT_GE(elapsed_us, 2300000u);
    // After the beeps channel 0 must hold the generator's own tuning again, with mult_item as its
    // block and the key bit clear.
    EXPECT_EQ(fm_shadow.fnum_low[0], freq_number & 0xFF);
    EXPECT_EQ(fm_shadow.key_block[0] & 0x20, 0);
    EXPECT_EQ((fm_shadow.key_block[0] >> 2) & 7, mult_item);
    EXPECT_EQ(err_win->open, 0);
    EXPECT_STREQ(err_win->text, "error");
    EXPECT_EQ(panel_end(err_panel, text.size()), text);
}

TEST(GraphFile, RefusedFilesChangeNothing) {
    std::string error;
    ASSERT_TRUE(boot_offscreen({.input = "none", .printer = "none"}, error)) << error;
    enter_scratch_dir("tests-files/refused");
    bytes good = graph_bytes(2, 10, 1, 1, 10, 0);
    struct {
        const char* name;
        // short.vel is a header alone; the others have full length, so each of them is refused for
        // its contents.
        bytes data;
    } fixtures[] = {
        {"short.vel", bytes(good.begin(), good.begin() + 12)},
        {"foreign.vel",
         [] {
             bytes b(7012, 'x');
             return b;
         }()},
        {"curves.vel", graph_bytes(8, 10, 1, 1, 10, 0)},
        {"steps.vel", graph_bytes(1, 1001, 1, 1, 10, 0)},
        {"nosteps.vel", graph_bytes(1, 0, 1, 1, 10, 0)},
    };
    for (const auto& f : fixtures) write_file(f.name, f.data);
    // missing.vel is listed but never written, so the load also meets a file that isn't there.
    const char* names[] = {"short.vel", "foreign.vel", "curves.vel",
                           "steps.vel", "nosteps.vel", "missing.vel"};
    for (const char* name : names) {
        set_state(3, 50, 4.0f, 300, 349, 5);
        // With the tone sounding beforehand, the report has a key to switch off.
        tone_on = 1;
        fm_key_on(1);
        snapshot before = snapshot_now();
        trace_ports(true);
        uint64_t t0 = pc::clock::now();
        EXPECT_FALSE(graph_load(name)) << name;
        uint64_t elapsed = pc::clock::now() - t0;
        trace_ports(false);
        EXPECT_TRUE(snapshot_now() == before) << name;
        SCOPED_TRACE(name);
        expect_error_report(elapsed);
    }
}

TEST(GraphFile, UncreatableFileGivesTheErrorReport) {
    std::string error;
    ASSERT_TRUE(boot_offscreen({.input = "none", .printer = "none"}, error)) << error;
    enter_scratch_dir("tests-files/uncreatable");
    fm_key_on(1);
    trace_ports(true);
    uint64_t t0 = pc::clock::now();
    // The directory does not exist, so the file can't be created; this gives the same text as a
    // refused name.
    EXPECT_FALSE(graph_save("no-such-dir/abc"));
    uint64_t elapsed = pc::clock::now() - t0;
    trace_ports(false);
    expect_error_report(elapsed);
}

// Runs an action with the FM trace on and checks its error report.
template <class F>
void expect_report_of(F action, const std::string& text) {
    trace_ports(true);
    uint64_t t0 = pc::clock::now();
    action();
    uint64_t elapsed = pc::clock::now() - t0;
    trace_ports(false);
    expect_error_report(elapsed, text);
}

std::set<std::string> names_here() { return names_in("."); }

// A save or export that cannot be written whole says why, leaves the file
// that had the name as it was, and no temporary file beside it.
TEST(GraphFile, FailedSaveKeepsTheOldFileAndSaysWhy) {
    std::string error;
    ASSERT_TRUE(boot_offscreen({.input = "none", .printer = "none"}, error)) << error;
    enter_scratch_dir("tests-files/failed_save");
    set_state(2, 100, 1.0f, 100, 199, 4);
    ASSERT_TRUE(graph_save("keep"));
    const std::string old = read_file("keep.vel");
    // Each budget is the number of bytes that get through before the error: for the graph file
    // none, a part, all but the last of 7012, or just the header.
    struct {
        long budget;
        int error;
        const char* text;
    } cases[] = {
        {0, ENOSPC, " disk full!\r\n\r\n"},    {4096, ENOSPC, " disk full!\r\n\r\n"},
        {7011, ENOSPC, " disk full!\r\n\r\n"}, {12, EIO, " write error!\r\n\r\n"},
        {0, EROFS, " not allowed!\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.budget);
        // The new state differs from the saved one, so a keep.vel that was overwritten would not
        // equal the old bytes.
        set_state(3, 300, 2.0f, 300, 599, 9);
        snprintf(save_field->buf, sizeof save_field->buf, "keep");
        xv_show(save_win);
        {
            // The block ends the write failures before the files are read back.
            failing_writes fail(c.budget, c.error);
            expect_report_of([] { save_entered(save_field); }, c.text);
        }
        EXPECT_EQ(save_win->open, 1) << "the save window stays open";
        EXPECT_EQ(read_file("keep.vel"), old);
        EXPECT_EQ(names_here(), std::set<std::string>{"keep.vel"});
        {
            failing_writes fail(c.budget, c.error);
            // The export gets a budget of its own, as the save before it may have used up the
            // first.
            expect_report_of([] { EXPECT_FALSE(pcx_export("pic")); }, c.text);
        }
        EXPECT_EQ(names_here(), std::set<std::string>{"keep.vel"});
    }
    // Each failed save leaves the window open, so it is closed here for later tests.
    xv_close(save_win);
}

// The "L" list shows names of up to 59 characters: a typed name gets
// ".vel", so 55 is the longest a save takes; an empty one would be the
// hidden ".vel".
TEST(GraphFile, SaveRefusesNamesTheListCannotLoad) {
    std::string error;
    ASSERT_TRUE(boot_offscreen({.input = "none", .printer = "none"}, error)) << error;
    enter_scratch_dir("tests-files/save_names");
    set_state(0, 10, 1.0f, 100, 109, 1);
    // 56 characters and .vel make 60, one over the 59 the list can show; 59 is too long although
    // the bare name would fit.
    for (const std::string& name : {std::string(), std::string(56, 'n'), std::string(59, 'n')}) {
        SCOPED_TRACE(name.size());
        expect_report_of([&] { EXPECT_FALSE(graph_save(name.c_str())); }, " illegal filename!\r\n\r\n");
        EXPECT_TRUE(names_here().empty());
    }
    ASSERT_TRUE(graph_save(std::string(55, 'n').c_str()));
    EXPECT_EQ(names_here(), std::set<std::string>{std::string(55, 'n') + ".vel"});
    ffblk ff;
    // The search must give back the whole name, 55 + 4 = 59 characters, not a shortened one.
    ASSERT_EQ(findfirst("*.vel", &ff, FA_NORMAL), 0);
    EXPECT_EQ(strlen(ff.ff_name), 59u);
}

}  // namespace
