// The README's tour, run as it stands, and the installation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support.h"

namespace fs = std::filesystem;

namespace {

// The lines of the first fenced block after the line holding marker.
std::vector<std::string> block_after(const std::string& text, const std::string& marker) {
    std::vector<std::string> lines;
    size_t at = text.find(marker);
    // A missing marker gives an empty list, which the size checks in the calling test turn into a
    // failure.
    if (at == std::string::npos) return lines;
    std::istringstream in(text.substr(at));
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        // Indentation is dropped before the fence test and from the lines kept, so a block nested
        // in a list item reads the same as one at the margin. Relative indentation inside the
        // block is lost too.
        size_t first = line.find_first_not_of(' ');
        std::string trimmed = first == std::string::npos ? "" : line.substr(first);
        // A prefix match, so an opening fence that carries a language name also counts. The second
        // fence ends the search, and later blocks are not read.
        if (trimmed.rfind("```", 0) == 0) {
            if (inside) break;
            inside = true;
            continue;
        }
        if (inside) lines.push_back(trimmed);
    }
    return lines;
}

// A fresh directory in the build tree holding the script as sweep.txt.
fs::path dir_with_script(const char* name, const std::vector<std::string>& script) {
    fs::path dir = fs::path(BUILD_DIR) / name;
    // Output left by an earlier run would satisfy the existence checks even if this run wrote
    // nothing.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The stream is closed when the function returns, so the script is completely on disk before a
    // command reads it.
    std::ofstream out(dir / "sweep.txt");
    for (const std::string& l : script) out << l << "\n";
    return dir;
}

// The README's ./build/ stands for the build directory under test.
std::string in_build(std::string cmd) {
    const std::string from = "./build/";
    for (size_t at; (at = cmd.find(from)) != std::string::npos;)
        cmd.replace(at, from.size(), std::string(BUILD_DIR) + "/");
    return cmd;
}

struct csv_row {
    std::vector<std::string> cells;
};

// Splits at every comma and knows no quoting, which is enough for plain numbers and names. The
// first row returned is the header row, so data starts at index 1.
std::vector<csv_row> read_csv(const std::string& text) {
    std::vector<csv_row> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Without this a CRLF file would leave the carriage return in the last cell, and comparing
        // a header name there would fail.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("#", 0) == 0) continue;  // comment lines before the header row
        csv_row r;
        std::stringstream ls(line);
        std::string cell;
        while (std::getline(ls, cell, ',')) r.cells.push_back(cell);
        // getline reports no empty cell after a final comma: "a,b," yields only a and b, so the
        // third, empty cell is added here to keep the column count right.
        if (!line.empty() && line.back() == ',') r.cells.push_back("");
        rows.push_back(r);
    }
    return rows;
}

// Takes script and commands from the README text itself, so an edit there changes what is run. The
// run commands must come first, because the export commands work on the lowpass.vel they save.
TEST(Tour, HeadlessMeasurementOfTheLowPass) {
    std::string readme = read_file(std::string(SOURCE_DIR) + "/README.md");
    std::vector<std::string> script = block_after(readme, "Save this as `sweep.txt`");
    std::vector<std::string> commands = block_after(readme, "and run it:");
    std::vector<std::string> exports = block_after(readme, "`veltool` reads graph files");
    // The count of five is tied to the README: adding or removing an export line there means
    // changing the number checked below.
    ASSERT_GT(script.size(), 10u);
    ASSERT_FALSE(commands.empty());
    ASSERT_EQ(exports.size(), 5u);

    const fs::path dir = dir_with_script("tests-tour", script);

    for (const std::string& c : commands) {
        // Each command gets a shell of its own, so the change of directory has to be repeated for
        // every one.
        std::string log;
        ASSERT_EQ(run_command("cd '" + dir.string() + "' && " + in_build(c), log), 0) << c << "\n" << log;
    }
    ASSERT_TRUE(fs::exists(dir / "graph.png"));
    // 1000 steps of 7 levels are 7000 bytes, and the header takes the other 12.
    ASSERT_EQ(fs::file_size(dir / "lowpass.vel"), 7012u);
    for (const std::string& c : exports) {
        std::string log;
        ASSERT_EQ(run_command("cd '" + dir.string() + "' && " + in_build(c), log), 0) << c << "\n" << log;
    }
    ASSERT_TRUE(fs::exists(dir / "lowpass.png"));
    const std::string svg = read_file((dir / "lowpass.svg").string());
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    // The closing tag shows that the file was not cut short.
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
    // The text: comments first, then one "frequency level" line per step,
    // the lowest frequency the sweep's 1.1 kHz start.
    std::istringstream txt(read_file((dir / "lowpass.txt").string()));
    std::string line;
    size_t steps = 0;
    double first_hz = 0;
    while (std::getline(txt, line)) {
        if (line.rfind("* ", 0) == 0) continue;
        // atof stops at the blank after the frequency, so the level on the same line does not
        // disturb it. The post-increment makes only the first step's line set first_hz.
        if (steps++ == 0) first_hz = atof(line.c_str());
    }
    EXPECT_GT(steps, 700u);
    EXPECT_NEAR(first_hz, 1116, 20);

    // The measured response falls by the filter's slope: about 19 dB more
    // at 5.9 kHz than at 1.1 kHz for a second-order low-pass at 2 kHz.
    std::vector<csv_row> rows = read_csv(read_file((dir / "lowpass.csv").string()));
    // The header row is counted here, so more than 700 rows means at least 700 steps. This also
    // keeps the fixed indices below in range.
    ASSERT_GT(rows.size(), 700u);
    ASSERT_EQ(rows[0].cells.size(), 5u);
    EXPECT_EQ(rows[0].cells[4], "curve0_db");
    double low_hz = atof(rows[1].cells[2].c_str()), high_hz = atof(rows.back().cells[2].c_str());
    EXPECT_NEAR(low_hz, 1116, 20);
    EXPECT_NEAR(high_hz, 5917, 30);
    double low_db = atof(rows[5].cells[4].c_str()), high_db = atof(rows.back().cells[4].c_str());
    EXPECT_GT(low_db, -6.0);
    // The two limits bracket the expected fall of 19 dB by 7 dB either way: with low_db at -1,
    // high_db has to lie between -27 and -13.
    EXPECT_LT(high_db, low_db - 12.0);
    EXPECT_GT(high_db, low_db - 26.0);
}

// The man page's example script, as a reader would copy it.
std::vector<std::string> man_example(const std::string& page) {
    std::vector<std::string> lines;
    size_t at = page.find(".SH EXAMPLE");
    at = page.find(".EX\n", at);
    size_t end = page.find(".EE\n", at);
    // The 4 skips ".EX" and its newline, so the text starts at the first script line and stops
    // just before ".EE".
    std::istringstream in(page.substr(at + 4, end - at - 4));
    std::string line;
    while (std::getline(in, line)) {
        // The page writes a hyphen as a backslash and a minus, so a key written Alt\-X becomes
        // Alt-X. The replacement holds no backslash, which is why searching from the start again
        // comes to an end.
        for (size_t p; (p = line.find("\\-")) != std::string::npos;) line.replace(p, 2, "-");
        lines.push_back(line);
    }
    return lines;
}

TEST(Tour, ManPageExampleSavesAndExports) {
    std::vector<std::string> script = man_example(read_file(std::string(SOURCE_DIR) + "/doc/velatone.1"));
    ASSERT_GT(script.size(), 10u);
    const fs::path dir = dir_with_script("tests-tour-man", script);
    std::string log;
    // The settings are given on the command line, in front of the program, and so apply to this
    // run only.
    ASSERT_EQ(run_command("cd '" + dir.string() +
                              "' && VELATONE_VIDEO=headless VELATONE_DUT=lowpass:2000 "
                              "VELATONE_SCRIPT=sweep.txt '" VELATONE_BIN "'",
                          log),
              0)
        << log;
    // These checks need no outside tool and stand before the skip, so they still count on a
    // machine without ImageMagick.
    EXPECT_EQ(fs::file_size(dir / "lowpass.vel"), 7012u);
    EXPECT_TRUE(fs::exists(dir / "graph.png"));
    rgb_image pcx;
    if (!tool_installed("convert"))
        GTEST_SKIP() << "ImageMagick (convert) is not installed: the PCX was not decoded";
    ASSERT_TRUE(read_with_convert((dir / "lowpass.pcx").string(), pcx));
    EXPECT_EQ(pcx.w, 610);
}

TEST(Install, ManPagesRenderWithoutWarnings) {
    if (!tool_installed("groff") || !tool_installed("man")) GTEST_SKIP() << "groff or man is not installed";
    for (const char* page : {"velatone.1", "veltool.1"}) {
        std::string log;
        std::string path = std::string(SOURCE_DIR) + "/doc/" + page;
        // With -z groff prints no formatted page, so whatever reaches the log is a diagnostic. The
        // empty log is checked as well as the status, since a warning need not change the exit
        // status.
        EXPECT_EQ(run_command("groff -ww -t -man -Tutf8 -z '" + path + "'", log), 0) << page;
        EXPECT_EQ(log, "") << page;
        // The page itself goes to /dev/null, leaving only standard error in the log. The fixed
        // width keeps the result independent of the terminal.
        EXPECT_EQ(run_command("MANWIDTH=80 man --warnings -l '" + path + "' >/dev/null", log), 0) << page;
        EXPECT_EQ(log, "") << page;
    }
}

TEST(Install, DesktopEntryIsValid) {
    if (!tool_installed("desktop-file-validate"))
        GTEST_SKIP() << "desktop-file-validate (desktop-file-utils) is not installed";
    std::string log;
    EXPECT_EQ(run_command("desktop-file-validate '" SOURCE_DIR "/share/velatone.desktop'", log), 0) << log;
    // The validator can print remarks and still exit with 0, so its output has to be empty too.
    EXPECT_EQ(log, "");
}

TEST(Install, MakeInstallPlacesEveryFile) {
    fs::path dest = fs::path(BUILD_DIR) / "tests-install";
    // A file from an earlier install would hide one that the install rule no longer places.
    fs::remove_all(dest);
    std::string log;
    // DESTDIR is put in front of PREFIX, so files land under tests-install/opt/vel in the build
    // tree and the system's own /opt is left alone.
    ASSERT_EQ(
        run_command("make -s -C '" SOURCE_DIR "' install BUILD='" BUILD_DIR "' PREFIX=/opt/vel DESTDIR='" +
                        dest.string() + "'",
                    log),
        0)
        << log;
    struct {
        const char* path;
        const char* source;
        bool exec;
    } files[] = {
        {"bin/velatone", BUILD_DIR "/velatone", true},
        {"bin/veltool", BUILD_DIR "/veltool", true},
        {"share/man/man1/velatone.1", SOURCE_DIR "/doc/velatone.1", false},
        {"share/man/man1/veltool.1", SOURCE_DIR "/doc/veltool.1", false},
        {"share/applications/velatone.desktop", SOURCE_DIR "/share/velatone.desktop", false},
        {"share/icons/hicolor/48x48/apps/velatone.png", SOURCE_DIR "/share/velatone.png", false},
    };
    for (const auto& f : files) {
        fs::path p = dest / "opt/vel" / f.path;
        // This has to come before the comparison: read_file gives an empty string for a file it
        // cannot read, which is a poor account of a missing one.
        ASSERT_TRUE(fs::exists(p)) << f.path;
        EXPECT_EQ(read_file(p.string()), read_file(f.source)) << f.path;
        // Only the owner's execute bit is looked at; the other permission bits are not checked.
        bool exec = (fs::status(p).permissions() & fs::perms::owner_exec) != fs::perms::none;
        EXPECT_EQ(exec, f.exec) << f.path;
    }
    // The icon is drawn in the program's 16 colours only.
    const uint8_t palette[16][3] = {
        {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
        {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
        {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
        {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
    };
    rgb_image icon;
    ASSERT_TRUE(read_png(SOURCE_DIR "/share/velatone.png", icon));
    EXPECT_EQ(icon.w, 48);
    EXPECT_EQ(icon.h, 48);
    for (int y = 0; y < icon.h; y++)
        for (int x = 0; x < icon.w; x++) {
            const uint8_t* p = icon.at(x, y);
            bool known = false;
            for (const auto& c : palette) known = known || (p[0] == c[0] && p[1] == c[1] && p[2] == c[2]);
            // Stops at the first foreign colour and names its position, where an EXPECT could
            // report up to 48 x 48 = 2304 pixels.
            ASSERT_TRUE(known) << x << "," << y;
        }
}

}  // namespace
