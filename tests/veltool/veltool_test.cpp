// veltool on small graph files: info, CSV, PNG and the refusals.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/generator.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

using bytes = std::vector<uint8_t>;

// Tests put this path into shell command lines inside single quotes, so a build directory with
// spaces still works, while one holding a single quote would break them.
const std::string veltool = std::string(BUILD_DIR) + "/veltool";

// A frequency as veltool and the Graph window print it.
std::string hz_text(int fnumber, double mult) {
    char text[32];
    // The cast makes the division a floating one whatever the type of fnum_per_hz, and the
    // multiplier is applied after it. The one-decimal rounding here must match veltool's, because
    // the results are compared as text.
    snprintf(text, sizeof text, "%.1f", fnumber / (double)fnum_per_hz * mult);
    return text;
}

// The arguments follow the order of vel_file, with stop before start, so a call such as
// graph_file(0, 2, 8, 601, 900) is a sweep falling from 900. A multi of 0 is a file with one
// curve, as the info test checks, and a mult of 0 stands for 0.5.
bytes graph_file(int multi, int steps, int mult, int stop, int start) {
    return vel_file{multi, steps, mult, stop, start}.bytes();
}

// The steps begin at offset 12 and take seven bytes each, one for each possible curve. Step 2 of
// curve 1 is byte 12 + 14 + 1 = 27, and 1000 steps end at 7012, the full file size. Curves count
// from 0 here, although the command line counts them from 1. Nothing checks the indexes, so step
// must stay under 1000 and curve under 7.
void set_step(bytes& b, int step, int curve, int v) { b[12 + step * 7 + curve] = (uint8_t)v; }

// Give each test its own name, since several of them use the same file names, such as two.vel, and
// check which files exist afterwards.
std::string dir_for(const char* name) { return scratch_dir(std::string("tests-veltool/") + name); }

// Returns the path it was given, so a file can be written in the middle of building a command.
std::string write(const std::string& path, const bytes& b) {
    write_file(path, b);
    return path;
}

// Two curves after a MultiGraph of three steps at multiplier 1, with the
// values at the edges of the dB column: 128 (silence), 129, 191, 255.
bytes two_curves() {
    // Start 577 and stop 579 with three steps: here the stop mark is itself the last step.
    bytes b = graph_file(2, 3, 1, 579, 577);
    // Indexed by step, then curve. With 127 counts as 0 dB, 255 gives 0.00, 129 gives
    // 20*log10(1/127) = -42.08 and 191 gives 20*log10(63/127) = -6.09. Both 128 and 100 are not
    // above silence, so their level fields stay empty while the raw value is still printed.
    int values[3][2] = {{128, 255}, {255, 129}, {100, 191}};
    for (int s = 0; s < 3; s++)
        for (int c = 0; c < 2; c++) set_step(b, s, c, values[s][c]);
    set_step(b, 3, 0, 200);  // beyond step_count: not a row
    return b;
}

// The CSV after its comment lines ("# "), which it also hands back.
std::string csv_table(const std::string& csv, std::vector<std::string>* comments = nullptr) {
    std::istringstream in(csv);
    std::string line, table;
    while (std::getline(in, line)) {
        // Comments are taken only ahead of the first table line. A "# " line further down stays in
        // the table and makes the comparison with the expected rows fail.
        if (line.rfind("# ", 0) == 0 && table.empty()) {
            if (comments) comments->push_back(line.substr(2));
            continue;
        }
        // getline removes the LF and this puts it back. A CR would stay in the line, so a file
        // with CR LF ends would not equal the expected text.
        table += line + "\n";
    }
    return table;
}

// Shared by the CSV and the frequency-response tests, which expect the same wording in the
// comments of both formats. The 127 is 255 - 128.
const std::string full_swing = "level: dB relative to the full swing of the input (127 counts above silence)";

TEST(Veltool, CsvOfTwoCurves) {
    std::string dir = dir_for("csv");
    std::string file = write(dir + "/two.vel", two_curves());
    // LF line ends: awk and cut see no CR in the last field.
    const std::string expected =
        "step,fnumber,hz,curve0,curve0_db,curve1,curve1_db\n"
        "0,577," +
        hz_text(577, 1) +
        ",128,,255,0.00\n"
        "1,578," +
        hz_text(578, 1) +
        ",255,0.00,129,-42.08\n"
        "2,579," +
        hz_text(579, 1) + ",100,,191,-6.09\n";
    std::string out;
    // run_command also captures standard error, as the refusal tests rely on, so it is discarded
    // here to leave only the CSV in out.
    ASSERT_EQ(run_command("'" + veltool + "' csv '" + file + "' 2>/dev/null", out), 0);
    std::vector<std::string> comments;
    EXPECT_EQ(csv_table(out, &comments), expected);
    // An ASSERT, since the lines below index into the vector. Only the first two of the three
    // comments have their text checked.
    ASSERT_EQ(comments.size(), 3u) << out;
    EXPECT_EQ(comments[0], "Velatone graph file: " + file);
    EXPECT_EQ(comments[1], full_swing);
    // The next run overwrites out, so the text is kept here to show that writing to a named file
    // gives the same bytes as standard output.
    std::string to_stdout = out;
    ASSERT_EQ(run_command("'" + veltool + "' csv '" + file + "' '" + dir + "/two.csv'", out), 0) << out;
    EXPECT_EQ(out, "");
    EXPECT_EQ(read_file(dir + "/two.csv"), to_stdout);
}

TEST(Veltool, FallingSweepAndHalfMultiplier) {
    std::string dir = dir_for("falling");
    // Two steps from 900 with a stop mark of 601: the rows are 900 and 899, so the stop mark sets
    // the direction and the step count sets the length. The levels are 20*log10(2/127) = -36.06
    // for 130 and 20*log10(12/127) = -20.49 for 140.
    bytes b = graph_file(0, 2, 8, 601, 900);
    set_step(b, 0, 0, 130);
    set_step(b, 1, 0, 140);
    std::string out;
    ASSERT_EQ(run_command("'" + veltool + "' csv '" + write(dir + "/f.vel", b) + "'", out), 0);
    EXPECT_EQ(csv_table(out), "step,fnumber,hz,curve0,curve0_db\n0,900," + hz_text(900, 8) +
                                  ",130,-36.06\n1,899," + hz_text(899, 8) + ",140,-20.49\n");

    ASSERT_EQ(run_command("'" + veltool + "' info '" + dir + "/f.vel'", out), 0);
    EXPECT_NE(out.find("curves      1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("steps       2\n"), std::string::npos) << out;
    EXPECT_NE(out.find("readings    2\n"), std::string::npos) << out;
    EXPECT_NE(out.find("multiplier  8\n"), std::string::npos) << out;
    EXPECT_NE(out.find("start mark  900 (" + hz_text(900, 8) + " Hz)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("stop mark   601 (" + hz_text(601, 8) + " Hz)\n"), std::string::npos) << out;

    // Saved at 0.5: the file holds 0, which stands for 0.5.
    b = graph_file(0, 1, 0, 601, 900);
    set_step(b, 0, 0, 129);
    // The stored 0 has to be turned into 0.5 before the frequency is worked out, or the hz column
    // would read 0.0. The info output below names both values.
    ASSERT_EQ(run_command("'" + veltool + "' csv '" + write(dir + "/h.vel", b) + "'", out), 0);
    EXPECT_EQ(csv_table(out),
              "step,fnumber,hz,curve0,curve0_db\n0,900," + hz_text(900, 0.5) + ",129,-42.08\n");
    ASSERT_EQ(run_command("'" + veltool + "' info '" + dir + "/h.vel'", out), 0);
    EXPECT_NE(out.find("multiplier  0.5 (stored as 0)\n"), std::string::npos) << out;
}

// Each bad input goes through every command and must give status 1, exactly one message line and
// no output file. An unknown command is a usage error instead, with status 2.
TEST(Veltool, DamagedFilesAreRefusedAndNothingIsWritten) {
    std::string dir = dir_for("refused");
    bytes good = two_curves();
    // Each entry is meant to trip one check alone. short.vel is one byte under 7012 and otherwise
    // valid; foreign.vel has the right size, so it gets past the length check; the others have a
    // good size and start but one count just outside its range (8 curves, 1001 or 0 steps).
    struct {
        const char* name;
        bytes data;
        const char* message;
    } cases[] = {
        {"short.vel", bytes(good.begin(), good.begin() + 7011), "shorter than a graph file (7012 bytes)"},
        {"foreign.vel", bytes(7012, 'A'), "not a graph file (no 00 1A at the start)"},
        {"curves.vel", graph_file(8, 3, 1, 579, 577), "curve count outside 0..7"},
        {"steps.vel", graph_file(2, 1001, 1, 579, 577), "step count outside 1..1000"},
        {"nosteps.vel", graph_file(2, 0, 1, 579, 577), "step count outside 1..1000"},
        {"missing.vel", {}, "No such file or directory"},
    };
    for (const auto& c : cases) {
        std::string file = dir + "/" + c.name;
        // missing.vel is never created, so its message is the system's text for a file that cannot
        // be opened.
        if (std::string(c.name) != "missing.vel") write(file, c.data);
        std::string expected = "veltool: " + file + ": " + c.message + "\n";
        for (const char* cmd : {"info", "csv", "txt", "svg", "png"}) {
            std::string target = dir + "/out-" + cmd;
            std::string args = std::string(cmd) + " '" + file + "'";
            // info prints to standard output and gets no target, so for it the check on the target
            // below holds trivially.
            if (std::string(cmd) != "info") args += " '" + target + "'";
            std::string out;
            EXPECT_EQ(run_command("'" + veltool + "' " + args, out), 1) << c.name << " " << cmd;
            EXPECT_EQ(out, expected) << cmd;
            EXPECT_FALSE(fs::exists(target)) << c.name << " " << cmd;
        }
    }
    std::string out;
    EXPECT_EQ(run_command("'" + veltool + "' frobnicate x", out), 2);
    EXPECT_NE(out.find("usage: veltool"), std::string::npos);
}

TEST(Veltool, OutputThatCannotBeWrittenIsAnError) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    std::string dir = dir_for("full");
    std::string file = write(dir + "/two.vel", two_curves());
    for (const char* cmd : {"info", "csv"}) {
        std::string out;
        // Only veltool's standard output goes to /dev/full. The message can still reach out
        // because it is written to standard error.
        EXPECT_EQ(run_command("('" + veltool + "' " + cmd + " '" + file + "' >/dev/full)", out), 1) << cmd;
        EXPECT_EQ(out, "veltool: standard output: cannot be written: disk full\n") << cmd;
    }
}

// A curve worth drawing: a rising, then falling response, two curves.
bytes hill_and_slope() {
    // F-numbers 301 to 700 make exactly 400 steps. Curve 0 climbs from 140 to 240 at step 200 and
    // falls back to 140, and curve 1 goes down from 250 to 151. All values stay above 128, so
    // neither curve has a silent step.
    bytes b = graph_file(2, 400, 4, 700, 301);
    for (int s = 0; s < 400; s++) {
        set_step(b, s, 0, 140 + (s < 200 ? s / 2 : (400 - s) / 2));
        set_step(b, s, 1, 250 - s / 4);
    }
    return b;
}

TEST(Veltool, PngIsTheGraphWindowAsVelatoneShowsIt) {
    std::string dir = dir_for("png");
    std::string file = write(dir + "/two.vel", hill_and_slope());
    std::string out;
    ASSERT_EQ(run_command("'" + veltool + "' png '" + file + "' '" + dir + "/tool.png'", out), 0) << out;
    // The script runs in the directory that holds two.vel and has to leave loaded.png there, the
    // screenshot in which the tool's picture is then searched for.
    run_result r = run_script(dir, read_file(std::string(TEST_DIR) + "/load_two.txt"));
    ASSERT_EQ(r.status, 0) << r.stderr_text;

    rgb_image tool, shot;
    ASSERT_TRUE(read_png(dir + "/tool.png", tool));
    ASSERT_TRUE(read_png(dir + "/loaded.png", shot));
    // The lower bounds on the size keep the search below meaningful, since a very small picture
    // could be found in a screenshot by chance.
    EXPECT_GT(tool.w, 500);
    EXPECT_GT(tool.h, 300);
    int ox, oy;
    EXPECT_TRUE(find_in(shot, tool, 40, 0, ox, oy)) << "not found in the screenshot";
}

// Quotes a word for the shell. A single quote inside s is not escaped, so paths and XPath
// expressions passed through here must not contain one, which is why the XPath strings use double
// quotes.
std::string sq(const std::string& s) { return "'" + s + "'"; }

// args is shell text, so callers can add redirections to it and must quote file names themselves
// with sq.
int veltool_run(const std::string& args, std::string& out) {
    return run_command(sq(veltool) + " " + args, out);
}

// The unrounded counterpart of hz_text, for outputs that are read back as numbers and compared
// within a tolerance.
double hz_of(int fnumber, double mult) { return fnumber / (double)fnum_per_hz * mult; }
// Valid only for v above 128: at 128 the logarithm is minus infinity and below it NaN. Callers
// filter silent and unplayed steps out first.
double db_of(int v) { return 20 * std::log10((v - 128) / 127.0); }

// Frequency-response text as the format describes it: comment lines
// begin with "* ", every other line is "frequency level", two numbers and
// one space; frequencies ascending.
struct response_text {
    std::vector<std::string> comments;
    std::vector<std::pair<double, double>> points;
    std::string problem;  // empty when the text keeps to the format
};

// Parses leniently and goes on after a fault, so that tests can still look at the other lines.
// problem is overwritten by each new fault and ends up holding the last one found. A line that is
// not two numbers adds no point.
response_text read_response(const std::string& text) {
    response_text r;
    std::istringstream in(text);
    std::string line;
    // These two checks look at the whole text because getline hides whether the last line had its
    // LF.
    if (text.find('\r') != std::string::npos) r.problem = "CR in the text";
    if (!text.empty() && text.back() != '\n') r.problem = "last line unended";
    while (std::getline(in, line)) {
        if (line.rfind("* ", 0) == 0) {
            r.comments.push_back(line.substr(2));
            continue;
        }
        double f = 0, db = 0;
        int used = 0;
        size_t space = line.find(' ');
        // sscanf alone would accept several blanks between the numbers, so a second space is
        // looked for separately. %n is not counted in the return value; it stores how far the scan
        // got, and comparing that with the line length rejects trailing text.
        if (space == std::string::npos || line.find(' ', space + 1) != std::string::npos ||
            sscanf(line.c_str(), "%lf %lf%n", &f, &db, &used) != 2 || used != (int)line.size()) {
            r.problem = "not two numbers: " + line;
            continue;
        }
        std::string freq = line.substr(0, space), level = line.substr(space + 1);
        if (freq.find('.') == std::string::npos) r.problem = "frequency without a decimal: " + line;
        // With two decimals the third character from the end is the point, as in "-6.09".
        if (level.size() < 3 || level[level.size() - 3] != '.')
            r.problem = "level not to two decimals: " + line;
        // Two equal frequencies count as a fault too, since the order has to be strictly
        // ascending.
        if (!r.points.empty() && f <= r.points.back().first) r.problem = "frequencies not ascending: " + line;
        r.points.push_back({f, db});
    }
    return r;
}

// Matches any part of a comment, so a search for a count should include the character after the
// number: "lines: 22," cannot match "lines: 220,".
bool has_comment(const response_text& r, const std::string& text) {
    for (const std::string& c : r.comments)
        if (c.find(text) != std::string::npos) return true;
    return false;
}

// Two curves on a falling sweep at multiplier 0.5, with silent steps.
bytes falling_two_curves(int steps) {
    // Step s is at F-number 400 + steps - 1 - s, ending at 400. Curve 0 is at silence on steps 3,
    // 8, 13 and so on, and curve 1 is below it, at 100, on multiples of 7. The remaining values
    // are at least 140 and 136, so the two curves leave out different steps.
    bytes b = graph_file(2, steps, 0, 400, 400 + steps - 1);
    for (int s = 0; s < steps; s++) {
        set_step(b, s, 0, s % 5 == 3 ? 128 : 140 + s % 100);
        set_step(b, s, 1, s % 7 == 0 ? 100 : 255 - s % 120);
    }
    return b;
}

TEST(Veltool, TxtIsFrequencyResponseTextOfOneCurve) {
    std::string dir = dir_for("txt");
    const int steps = 300;
    bytes b = falling_two_curves(steps);
    std::string file = write(dir + "/fall.vel", b);
    for (int curve = 1; curve <= 2; curve++) {
        SCOPED_TRACE(curve);
        std::string out;
        // Covers both ways to reach standard output: curve 1 by default with no target, and curve
        // 2 by option with "-" as the target.
        std::string args = curve == 1 ? "txt " + sq(file) : "txt --curve 2 " + sq(file) + " -";
        ASSERT_EQ(veltool_run(args + " 2>/dev/null", out), 0);
        response_text r = read_response(out);
        EXPECT_EQ(r.problem, "");
        EXPECT_TRUE(has_comment(r, file));
        EXPECT_TRUE(has_comment(r, "title: fall.vel"));
        EXPECT_TRUE(has_comment(r, "curve: " + std::to_string(curve) + " of 2"));
        EXPECT_TRUE(has_comment(r, "multiplier: 0.5"));
        EXPECT_TRUE(has_comment(r, "downward"));
        EXPECT_TRUE(has_comment(r, "linear"));
        EXPECT_TRUE(has_comment(r, full_swing));
        // Every step of every curve, silent ones out; the comment counts the lines.
        std::map<double, double> expected;
        // The map sorts by frequency, which turns the falling sweep into the ascending order the
        // text must have. The option counts curves from 1 and the bytes from 0, hence curve - 1.
        for (int s = 0; s < steps; s++) {
            int v = b[12 + s * 7 + curve - 1];
            if (v > 128) expected[hz_of(400 + steps - 1 - s, 0.5)] = db_of(v);
        }
        ASSERT_EQ(r.points.size(), expected.size());
        EXPECT_TRUE(has_comment(r, "lines: " + std::to_string(expected.size()) + ","));
        size_t i = 0;
        for (auto [f, db] : expected) {
            // The tolerances are half a unit of the third decimal for the frequency and half a
            // unit of the second for the level, just enough for rounding in print.
            EXPECT_NEAR(r.points[i].first, f, 0.0005) << i;
            EXPECT_NEAR(r.points[i].second, db, 0.005) << i;
            i++;
        }
    }
    // --all: one file a curve, the same texts.
    std::string out, one, two;
    // The argument of --all is a prefix: each curve goes to the prefix plus "_1.txt", "_2.txt" and
    // so on, with nothing on standard output.
    ASSERT_EQ(veltool_run("txt --all " + sq(dir + "/each") + " " + sq(file), out), 0) << out;
    EXPECT_EQ(out, "");
    ASSERT_EQ(veltool_run("txt --curve 1 " + sq(file) + " 2>/dev/null", one), 0);
    ASSERT_EQ(veltool_run("txt --curve 2 " + sq(file) + " 2>/dev/null", two), 0);
    EXPECT_EQ(read_file(dir + "/each_1.txt"), one);
    EXPECT_EQ(read_file(dir + "/each_2.txt"), two);
    EXPECT_FALSE(fs::exists(dir + "/each_3.txt"));
    // Curve 3 could exist in another file, so asking for it fails with status 1 after reading this
    // one. Curve 0 can exist in none and is a usage error, status 2.
    EXPECT_EQ(veltool_run("txt --curve 3 " + sq(file), out), 1);
    EXPECT_EQ(out, "veltool: " + file + ": has no curve 3 (2 in the file)\n");
    EXPECT_EQ(veltool_run("txt --curve 0 " + sq(file), out), 2);
}

// The 1-2-5 values around a frequency, as the plot's axis takes them.
double floor_125(double f) {
    // d is the power of ten at or below f and m the rest, from 1 to 10. For 730, d is 100 and m is
    // 7.3, which gives 500 here and 1000 in ceil_125. The 1e-9 keeps rounding in log10 from
    // putting an exact value such as 1000 into the decade or step below.
    double d = std::pow(10.0, std::floor(std::log10(f) + 1e-9)), m = f / d;
    return (m >= 5 - 1e-9 ? 5 : m >= 2 - 1e-9 ? 2 : 1) * d;
}
double ceil_125(double f) {
    double d = std::pow(10.0, std::floor(std::log10(f) + 1e-9)), m = f / d;
    // An exact 1, 2 or 5 is its own ceiling, so 50 gives 50 in both functions. Anything above 5
    // goes up to the next decade.
    return (m <= 1 + 1e-9 ? 1 : m <= 2 + 1e-9 ? 2 : m <= 5 + 1e-9 ? 5 : 10) * d;
}

// Evaluates an XPath expression and drops the line end that follows the result. The exit status is
// not looked at: if xmllint fails, its message is returned and will not equal the expected value.
std::string xpath(const std::string& file, const std::string& path) {
    std::string out;
    run_command("xmllint --nonet --xpath " + sq(path) + " " + sq(file), out);
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

TEST(Veltool, SvgIsAPlotWithLogFrequencyAndDbScales) {
    std::string dir = dir_for("svg");
    // One curve at -11.97 dB for its first 100 steps, -2.79 dB after, at
    // multiplier 4 from F-number 300.
    const int steps = 200, start = 300, mult = 4;
    bytes b = graph_file(1, steps, mult, start + steps - 1, start);
    for (int s = 0; s < steps; s++) set_step(b, s, 0, s < 100 ? 160 : 220);
    std::string file = write(dir + "/known.vel", b);
    std::string out;
    ASSERT_EQ(veltool_run("svg " + sq(file) + " " + sq(dir + "/known.svg"), out), 0) << out;
    std::string svg = dir + "/known.svg";

    // Skipping only here means the veltool run above is still checked on machines without xmllint.
    // The rendering part further down skips in the same way.
    if (!tool_installed("xmllint")) GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
    ASSERT_EQ(run_command("xmllint --nonet --noout " + sq(svg), out), 0) << out;
    // SVG elements are in a namespace, and a plain name in XPath matches only elements without
    // one, so the root is found by local-name. The other lookups go by id and do not need it.
    EXPECT_EQ(xpath(svg, "string(/*[local-name()=\"svg\"]/@version)"), "1.1");
    EXPECT_EQ(xpath(svg, "string(//*[@id=\"plot\"]/@x)"), "80");
    EXPECT_EQ(xpath(svg, "string(//*[@id=\"plot\"]/@y)"), "60");
    EXPECT_EQ(xpath(svg, "string(//*[@id=\"plot\"]/@width)"), "680");
    EXPECT_EQ(xpath(svg, "string(//*[@id=\"plot\"]/@height)"), "380");
    EXPECT_NE(xpath(svg, "string(//*[@id=\"legend\"])").find("curve 1"), std::string::npos);
    EXPECT_NE(read_file(svg).find("known.vel"), std::string::npos);

    // Where the scales put step 50 and step 150.
    double f_lo = floor_125(hz_of(start, mult)), f_hi = ceil_125(hz_of(start + steps - 1, mult));
    auto x_of = [&](int step) {
        // The share of the log axis that a frequency covers, scaled to the plot's width of 680 and
        // moved by its left edge of 80, the values asserted above. The base of the logarithm
        // cancels out.
        return 80 + 680 * std::log(hz_of(start + step, mult) / f_lo) / std::log(f_hi / f_lo);
    };
    // Levels -11.97 and -2.79: a span under 24 dB, so 3 dB lines, 0 to -12.
    auto y_of = [&](int v) { return 60 + 380 * (0 - db_of(v)) / 12.0; };
    EXPECT_NE(xpath(svg, "string(//*[@id=\"level-axis\"])").find("-12 dB"), std::string::npos);
    EXPECT_NE(xpath(svg, "string(//*[@id=\"level-axis\"])").find("-3 dB"), std::string::npos);

    if (!tool_installed("rsvg-convert")) GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";
    ASSERT_EQ(run_command("rsvg-convert -o " + sq(dir + "/known.png") + " " + sq(svg), out), 0) << out;
    rgb_image img;
    ASSERT_TRUE(read_png(dir + "/known.png", img));
    ASSERT_EQ(img.w, 800);
    ASSERT_EQ(img.h, 520);
    // Looks through a square of five by five pixels, so line width and rounding do not matter. Red
    // and green must both be low, which keeps white paper, where blue is high too, from counting.
    auto blue_near = [&](double x, double y) {
        for (int dy = -2; dy <= 2; dy++)
            for (int dx = -2; dx <= 2; dx++) {
                const uint8_t* p = img.at((int)std::lround(x) + dx, (int)std::lround(y) + dy);
                if (p[2] > 200 && p[0] < 160 && p[1] < 160) return true;
            }
        return false;
    };
    // The sampled steps stay clear of the jump at step 100. Looking for the line at one level and
    // for its absence at the other shows that the curve is in the right place and not drawn in
    // both.
    for (int step : {10, 50, 90}) {
        EXPECT_TRUE(blue_near(x_of(step), y_of(160))) << step;
        EXPECT_FALSE(blue_near(x_of(step), y_of(220))) << step;
    }
    for (int step : {110, 150, 190}) {
        EXPECT_TRUE(blue_near(x_of(step), y_of(220))) << step;
        EXPECT_FALSE(blue_near(x_of(step), y_of(160))) << step;
    }
}

TEST(Veltool, SvgDrawsPaleCurvesDarkerOnWhite) {
    std::string dir = dir_for("svg_pale");
    bytes b = graph_file(7, 50, 1, 649, 600);
    for (int s = 0; s < 50; s++)
        for (int c = 0; c < 7; c++) set_step(b, s, c, 140 + 15 * c);
    // Seven flat curves from 140 to 230, 15 counts apart, so every curve the format can hold is
    // drawn and none is silent.
    std::string out;
    ASSERT_EQ(veltool_run("svg " + sq(write(dir + "/seven.vel", b)) + " -", out), 0);
    for (const char* pale : {"#FFFFFF\"", "#FFFF55", "#55FFFF"})
        EXPECT_EQ(out.find(std::string("stroke=\"") + pale), std::string::npos) << pale;
    for (int c = 1; c <= 7; c++)
        EXPECT_NE(out.find("curve " + std::to_string(c) + "<"), std::string::npos) << c;
}

// A log sweep's file as the single-graph sweep stores it: each reading at
// the step of the F-number it was taken at (the truncations of start x
// 1.05^k), every other step 0, no reading. The fourth reading is at
// silence.
struct log_file {
    bytes data;
    std::vector<int> played;  // F-numbers, in the order of the sweep
    int silent;               // the F-number of the silent reading
};

log_file log_sweep(int start, int stop, int mult) {
    bool up = start < stop;
    // The stop mark is not a step of its own: 100 to 300 makes 200 steps, the last at 299.
    log_file f{graph_file(0, std::abs(stop - start), mult, stop, start), {}, 0};
    // x stays a double and only the stored F-number is truncated, so the error does not build up:
    // 100, 105, 110.25 and 115.76 give 100, 105, 110 and 115. Between 100 and 300 the readings are
    // about five or more apart, so no F-number comes twice and the size of played is the number of
    // readings.
    for (double x = start; up ? x < stop : x > stop; x = up ? x * 1.05 : x / 1.05) {
        int fnum = (int)x;
        f.played.push_back(fnum);
        // Has to be set before the step is written, since the next line uses it to choose 128.
        // Until then silent is 0, which no F-number here equals. Going up from 100 the silent
        // reading is 115, going down from 300 it is 259.
        if (f.played.size() == 4) f.silent = fnum;
        set_step(f.data, std::abs(fnum - start), 0, fnum == f.silent ? 128 : 150 + (int)f.played.size());
    }
    return f;
}

// Moves on by one character after a match, so overlapping matches would be counted too.
int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

TEST(Veltool, LogSweepRowsAreAtTheFrequenciesPlayed) {
    std::string dir = dir_for("log");
    for (bool up : {true, false}) {
        SCOPED_TRACE(up ? "upward" : "downward");
        log_file f = up ? log_sweep(100, 300, 32) : log_sweep(300, 100, 32);
        std::string file = write(dir + (up ? "/up.vel" : "/down.vel"), f.data);
        // Reads the stored byte back from the file image, taking the step as the distance from the
        // start in either direction.
        auto level_of = [&](int fnum) { return f.data[12 + std::abs(fnum - (up ? 100 : 300)) * 7]; };
        std::string out;
        ASSERT_EQ(veltool_run("info " + sq(file), out), 0);
        EXPECT_NE(out.find("steps       200\n"), std::string::npos) << out;
        EXPECT_NE(out.find("readings    " + std::to_string(f.played.size()) + "\n"), std::string::npos)
            << out;

        // CSV: a row for each reading, none for the steps not played.
        ASSERT_EQ(veltool_run("csv " + sq(file), out), 0);
        std::istringstream rows(csv_table(out));
        std::string row;
        std::getline(rows, row);
        std::set<int> seen;
        while (std::getline(rows, row)) {
            int step = 0, fnum = 0, v = 0;
            char hz[32] = {};
            // The frequency is read as text up to the comma, because it is compared with the
            // printed form and not as a number.
            ASSERT_EQ(sscanf(row.c_str(), "%d,%d,%31[^,],%d", &step, &fnum, hz, &v), 4) << row;
            EXPECT_EQ(fnum, up ? 100 + step : 300 - step) << row;
            EXPECT_EQ(hz, hz_text(fnum, 32)) << row;
            EXPECT_EQ(v, level_of(fnum)) << row;
            seen.insert(fnum);
        }
        // Comparing whole sets catches both a missing reading and a row for a step that was not
        // played. The silent reading is among them: it has a row, only no level.
        EXPECT_EQ(seen, std::set<int>(f.played.begin(), f.played.end()));

        // Text: one line a reading above silence, at its frequency.
        ASSERT_EQ(veltool_run("txt " + sq(file), out), 0);
        response_text r = read_response(out);
        EXPECT_EQ(r.problem, "");
        std::map<double, double> expected;
        for (int fnum : f.played)
            if (level_of(fnum) > 128) expected[hz_of(fnum, 32)] = db_of(level_of(fnum));
        ASSERT_EQ(r.points.size(), expected.size());
        size_t i = 0;
        for (auto [hz, db] : expected) {
            EXPECT_NEAR(r.points[i].first, hz, 0.0005) << i;
            EXPECT_NEAR(r.points[i].second, db, 0.005) << i;
            i++;
        }
        EXPECT_TRUE(has_comment(r, "readings: at " + std::to_string(f.played.size()) + " of 200 steps"));
        EXPECT_TRUE(has_comment(r, "lines: " + std::to_string(expected.size()) + ","));
        // The falling sweep with a value at every step is expected to say "linear"; one with gaps
        // must not.
        EXPECT_FALSE(has_comment(r, "linear"));

        // Plot: the steps not played do not break the line; the silent
        // reading does, into the readings below and above it.
        ASSERT_EQ(veltool_run("svg " + sq(file) + " -", out), 0);
        EXPECT_EQ(count_of(out, "<circle"), 0);
        ASSERT_EQ(count_of(out, "<polyline"), 2);
        size_t below = 0;
        // Going up, 3 readings lie below the silent one and 19 above it; going down, 19 lie below
        // and 3 above. The polylines are expected with the lower frequencies first in both
        // directions.
        for (int fnum : f.played) below += fnum < f.silent;
        std::vector<size_t> pairs;
        for (size_t at = out.find("points=\""); at != std::string::npos; at = out.find("points=\"", at + 1))
            pairs.push_back(count_of(out.substr(at, out.find('"', at + 8) - at), ","));
        EXPECT_EQ(pairs, (std::vector<size_t>{below, expected.size() - below}));
    }
}

// Levels against a cable run saved as a reference: the difference of the
// two at the same F-number, whatever the reference's direction and extent.
TEST(Veltool, LevelsRelativeToACurveOfAnotherFile) {
    std::string dir = dir_for("relative");
    bytes dut = graph_file(1, 100, 4, 399, 300);
    for (int s = 0; s < 100; s++) set_step(dut, s, 0, 140 + s);
    // Two curves downward from 450 to 251; curve 2 is the reference, with
    // no reading at F-number 310 and silence at 320.
    bytes cable = graph_file(2, 200, 4, 250, 450);
    auto cable_value = [](int fnum) { return fnum == 310 ? 0 : fnum == 320 ? 128 : 200 + fnum % 50; };
    for (int s = 0; s < 200; s++) {
        // Curve 1 is at full value throughout, so taking the wrong curve as the reference would
        // give different levels.
        set_step(cable, s, 0, 255);
        set_step(cable, s, 1, cable_value(450 - s));
    }
    std::string file = write(dir + "/dut.vel", dut), ref = write(dir + "/cable.vel", cable);
    auto expected_db = [&](int fnum) {
        // Both values are measured from silence and the full swing cancels out. At F-number 300
        // that is 20*log10(12/72) = -15.56. Not to be used at 310 and 320, where the reference has
        // no level.
        return 20 * std::log10((140 + fnum - 300 - 128) / (double)(cable_value(fnum) - 128));
    };
    const std::string option = "--relative-to " + sq(ref + ":2") + " ";

    std::string out;
    ASSERT_EQ(veltool_run("csv " + option + sq(file), out), 0) << out;
    std::vector<std::string> comments;
    std::istringstream rows(csv_table(out, &comments));
    EXPECT_NE(std::find(comments.begin(), comments.end(),
                        "level: dB relative to curve 2 of " + ref + " at the same F-number"),
              comments.end())
        << out;
    std::string row;
    std::getline(rows, row);
    int n = 0;
    while (std::getline(rows, row)) {
        int step = 0, fnum = 0, v = 0;
        double hz = 0;
        int used = 0;
        // The %n after the fourth comma gives the start of the level field, which may be empty and
        // so cannot be left to sscanf.
        ASSERT_EQ(sscanf(row.c_str(), "%d,%d,%lf,%d,%n", &step, &fnum, &hz, &v, &used), 4) << row;
        std::string db = row.substr(used);
        if (cable_value(fnum) <= 128)
            EXPECT_EQ(db, "") << row;
        else
            EXPECT_NEAR(atof(db.c_str()), expected_db(fnum), 0.005) << row;
        n++;
    }
    EXPECT_EQ(n, 100);

    ASSERT_EQ(veltool_run("txt " + option + sq(file), out), 0) << out;
    response_text r = read_response(out);
    EXPECT_EQ(r.problem, "");
    // The CSV keeps all 100 rows and leaves two levels empty, while the text can only drop those
    // lines: F-numbers 310 and 320.
    ASSERT_EQ(r.points.size(), 98u);
    EXPECT_TRUE(has_comment(r, "level: dB relative to curve 2 of " + ref));
    EXPECT_TRUE(has_comment(r, "(2 left out)"));
    for (const auto& [hz, db] : r.points) {
        // Turns the printed frequency back into its F-number; rounding absorbs the decimals lost
        // in print.
        int fnum = (int)std::lround(hz * fnum_per_hz / 4);
        EXPECT_NEAR(db, expected_db(fnum), 0.005) << fnum;
    }

    // Curve 1 by default; the plot's axis names the reference.
    ASSERT_EQ(veltool_run("svg --relative-to " + sq(ref) + " " + sq(file) + " -", out), 0) << out;
    EXPECT_NE(out.find("dB re curve 1 of " + ref), std::string::npos);
    ASSERT_EQ(veltool_run("svg " + sq(file) + " -", out), 0) << out;
    EXPECT_NE(out.find("dB re full input swing (127 counts above silence)"), std::string::npos);
}

TEST(Veltool, AReferenceOnOtherAxesIsRefused) {
    std::string dir = dir_for("relative_refused");
    bytes dut = graph_file(1, 100, 4, 399, 300);
    for (int s = 0; s < 100; s++) set_step(dut, s, 0, 200);
    std::string file = write(dir + "/dut.vel", dut);
    auto ref_file = [&](const char* name, int mult, int start, int stop) {
        // Here both marks are steps, hence the + 1, so the file covers start to stop inclusive in
        // either direction.
        bytes b = graph_file(1, std::abs(stop - start) + 1, mult, stop, start);
        for (int s = 0; s <= std::abs(stop - start); s++) set_step(b, s, 0, 220);
        return write(dir + "/" + name, b);
    };
    // The first two share the F-numbers but not the multiplier. short.vel begins one step too
    // late, at 301, and low.vel ends one too early, at 398; it was swept downward, yet the message
    // gives its range in ascending order. Curve 2 of a file with one curve is an error of the
    // data, status 1, while 0 and 8 are outside 1..7 and are usage errors, status 2.
    struct {
        std::string ref;
        int status;
        std::string message;  // after "veltool: REF: "
    } cases[] = {
        {ref_file("times8.vel", 8, 300, 399), 1,
         "recorded at multiplier 8, " + file + " at 4: the same F-number is another frequency"},
        {ref_file("half.vel", 0, 300, 399), 1,
         "recorded at multiplier 0.5, " + file + " at 4: the same F-number is another frequency"},
        {ref_file("short.vel", 4, 301, 500), 1, "covers F-numbers 301..500, not all of 300..399 in " + file},
        {ref_file("low.vel", 4, 398, 200), 1, "covers F-numbers 200..398, not all of 300..399 in " + file},
        {ref_file("one.vel", 4, 300, 399) + ":2", 1, "has no curve 2 (1 in the file)"},
        {dir + "/missing.vel", 1, "No such file or directory"},
        {ref_file("zero.vel", 4, 300, 399) + ":0", 2, ""},
        {ref_file("eight.vel", 4, 300, 399) + ":8", 2, ""},
    };
    for (const auto& c : cases)
        for (const char* cmd : {"csv", "txt", "svg"}) {
            SCOPED_TRACE(c.ref + " " + cmd);
            std::string target = dir + "/out", out;
            EXPECT_EQ(veltool_run(std::string(cmd) + " --relative-to " + sq(c.ref) + " " + sq(file) + " " +
                                      sq(target),
                                  out),
                      c.status);
            if (c.status == 1) {
                // The message names the file without the curve suffix, so everything after ".vel"
                // is cut off.
                std::string name = c.ref.substr(0, c.ref.rfind(".vel") + 4);
                EXPECT_EQ(out, "veltool: " + name + ": " + c.message + "\n");
            } else {
                EXPECT_NE(out.find("usage: veltool"), std::string::npos) << out;
            }
            EXPECT_FALSE(fs::exists(target));
        }
    // The same axes, a wider reference: accepted.
    std::string out;
    EXPECT_EQ(veltool_run("csv --relative-to " + sq(ref_file("wide.vel", 4, 100, 900)) + " " + sq(file), out),
              0)
        << out;
    // Levels need no reference where nothing is exported.
    EXPECT_EQ(veltool_run("info --relative-to " + sq(dir + "/wide.vel") + " " + sq(file), out), 2);
}

// The input is read once: a pipe and /dev/stdin give what the file gives.
TEST(Veltool, InputFromAPipeOrStandardInput) {
    std::string dir = dir_for("stdin");
    std::string file = write(dir + "/two.vel", hill_and_slope());
    std::string from_file, piped, redirected;
    ASSERT_EQ(veltool_run("csv " + sq(file), from_file), 0);
    // The status of a pipeline is that of its last command, here veltool. In the /dev/stdout run
    // below that is cat, so there only the comparison of the text shows that veltool did its work.
    ASSERT_EQ(run_command("cat " + sq(file) + " | " + sq(veltool) + " csv /dev/stdin", piped), 0);
    ASSERT_EQ(veltool_run("csv - - < " + sq(file), redirected), 0);
    // The same table; only the comment naming the input differs.
    EXPECT_EQ(csv_table(piped), csv_table(from_file));
    EXPECT_EQ(csv_table(redirected), csv_table(from_file));
    EXPECT_NE(piped.find("# Velatone graph file: /dev/stdin\n"), std::string::npos);
    EXPECT_NE(redirected.find("# Velatone graph file: -\n"), std::string::npos);
    // /dev/stdout on a pipe is the pipe, written in place.
    std::string to_pipe;
    ASSERT_EQ(run_command("(" + sq(veltool) + " csv " + sq(file) + " /dev/stdout | cat)", to_pipe), 0);
    EXPECT_EQ(to_pipe, from_file);

    std::string log;
    ASSERT_EQ(veltool_run("png " + sq(file) + " " + sq(dir + "/file.png"), log), 0) << log;
    ASSERT_EQ(run_command(
                  "cat " + sq(file) + " | " + sq(veltool) + " png /dev/stdin " + sq(dir + "/pipe.png"), log),
              0)
        << log;
    ASSERT_EQ(veltool_run("png - - < " + sq(file) + " > " + sq(dir + "/stdout.png"), log), 0) << log;
    rgb_image a, p, o;
    ASSERT_TRUE(read_png(dir + "/file.png", a));
    ASSERT_TRUE(read_png(dir + "/pipe.png", p));
    ASSERT_TRUE(read_png(dir + "/stdout.png", o));
    // The same drawing below the title bar, where only the name differs.
    ASSERT_EQ(a.w, p.w);
    ASSERT_EQ(a.h, p.h);
    // The top 25 rows hold the title bar and are cut from both pictures before they are compared.
    EXPECT_TRUE(same_pixels(crop(a, 0, 25, a.w, a.h - 25), crop(p, 0, 25, p.w, p.h - 25)));
    EXPECT_TRUE(same_pixels(crop(a, 0, 25, a.w, a.h - 25), crop(o, 0, 25, o.w, o.h - 25)));
}

TEST(Veltool, HelpAndVersionAnswerLikeVelatone) {
    std::string help, version, velatone_version;
    ASSERT_EQ(run_command(sq(veltool) + " --help 2>/dev/null", help), 0);
    EXPECT_EQ(help.rfind("Usage: veltool", 0), 0u) << help;
    // Every command and option in the help, and in the man page.
    std::string page = read_file(std::string(SOURCE_DIR) + "/doc/veltool.1");
    for (const char* cmd : {"info", "csv", "txt", "svg", "png"}) {
        EXPECT_NE(help.find(std::string("  ") + cmd + " "), std::string::npos) << cmd;
        EXPECT_NE(page.find(std::string(".B veltool ") + cmd), std::string::npos) << cmd;
    }
    for (const char* option : {"curve", "all", "relative-to"}) {
        std::string roff;  // the name as the page spells it: every '-' as "\\-"
        // "relative-to" becomes "relative\-to", the spelling searched for in the page source.
        for (const char* c = option; *c; c++) roff += *c == '-' ? std::string("\\-") : std::string(1, *c);
        EXPECT_NE(help.find(std::string("--") + option + " "), std::string::npos) << option;
        EXPECT_NE(page.find("\\-\\-" + roff), std::string::npos) << option;
    }
    ASSERT_EQ(run_command(sq(veltool) + " --version", version), 0);
    ASSERT_EQ(run_command(sq(VELATONE_BIN) + " --version", velatone_version), 0);
    // pop_back on an empty string is undefined, so the test has to stop here first. The line end
    // is removed because the text goes inside veltool's parentheses.
    ASSERT_FALSE(velatone_version.empty());
    velatone_version.pop_back();
    EXPECT_EQ(version, "veltool (" + velatone_version + ")\n");
}

// Outputs that cannot be written: status 1 with one line of ours, and
// whatever was at the target left as it was.
TEST(Veltool, FailedOutputsKeepWhatWasThere) {
    std::string dir = dir_for("outputs");
    std::string file = write(dir + "/two.vel", two_curves());
    bool have_full = fs::exists("/dev/full");
    if (have_full) fs::create_symlink("/dev/full", dir + "/full-link");
    fs::create_directory(dir + "/empty");
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before veltool runs.
    std::ofstream(dir + "/old") << "old output\n";
    // A sanitizer build lets the preloaded library come before its run time.
    const std::string fail_io = "ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=" + sq(FAIL_IO_LIB) + " ";
    // The fifo case below sets FAIL_IO_AFTER a second time; env applies assignments in order, so
    // its 0 replaces this 100.
    const std::string preload = fail_io + "FAIL_IO_AFTER=100 ";
    for (const char* cmd : {"csv", "txt", "svg", "png"}) {
        SCOPED_TRACE(cmd);
        struct {
            std::string target, env, cause;
        } cases[] = {
            {dir + "/empty", "", "illegal file name"},
            {dir + "/old", preload + "FAIL_IO_MATCH=old", "disk full"},
            {dir + "/old", fail_io + "FAIL_IO_DENY=1 FAIL_IO_MATCH=old", "not allowed"},
            {dir + "/fifo", preload + "FAIL_IO_MATCH=fifo FAIL_IO_AFTER=0", "disk full"},
            {dir + "/full-link", "", "disk full"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.target + " " + c.env);
            if (c.target == dir + "/full-link" && !have_full) continue;
            // Opening a FIFO for writing waits until someone reads from it, so a cat runs in the
            // background. The timeout ends it if veltool never opens the FIFO, which would
            // otherwise leave the wait below hanging.
            std::string reader =
                c.target == dir + "/fifo" ? "timeout 20 cat " + sq(c.target) + " >/dev/null & " : "";
            std::string out;
            // veltool's status is saved before wait, which would replace it, and is then handed on
            // as the status of the subshell.
            EXPECT_EQ(run_command("(" + reader + "env " + c.env + " " + sq(veltool) + " " + cmd + " " +
                                      sq(file) + " " + sq(c.target) + "; st=$?; wait; exit $st)",
                                  out),
                      1);
            EXPECT_EQ(out, "veltool: " + c.target + ": cannot be written: " + c.cause + "\n");
        }
        EXPECT_EQ(read_file(dir + "/old"), "old output\n");
        EXPECT_TRUE(fs::is_directory(dir + "/empty") && fs::is_empty(dir + "/empty"));
        EXPECT_TRUE(fs::is_fifo(dir + "/fifo"));
        if (have_full) {
            // The link itself must survive: replacing the target by a new file under the same name
            // would turn it into a regular file.
            EXPECT_TRUE(fs::is_symlink(dir + "/full-link"));
        }
        std::set<std::string> expected = {"two.vel", "empty", "fifo", "old"};
        if (have_full) expected.insert("full-link");
        // Comparing the full list of names also shows that no temporary file stays behind after a
        // failure.
        EXPECT_EQ(names_in(dir), expected);
    }
    if (have_full) {
        EXPECT_TRUE(fs::is_character_file("/dev/full"));
    }
}

}  // namespace
