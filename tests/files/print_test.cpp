// Printing: the port protocol and the PostScript page.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/front_panel.h"
#include "files/print.h"
#include "graphics.h"
#include "offscreen.h"
#include "port_trace.h"
#include "support.h"
#include "measure/graph_window.h"
#include "pc/machine.h"
#include "write_failure.h"
#include "xview/xview.h"

namespace {

// The printer port's accesses while s is printed.
std::vector<traced_access> printing(const char* s) {
    trace_ports(true);
    lpt_puts(s);
    trace_ports(false);
    return accesses_to(0x378, 0x37A);
}

// Each test its own job file: ctest runs them side by side.
std::string printer_path(const char* name) {
    return std::string(BUILD_DIR) + "/tests-files/" + name + ".prn";
}

TEST(Print, EveryByteIsStrobedOut) {
    std::filesystem::create_directories(std::string(BUILD_DIR) + "/tests-files");
    std::string error;
    ASSERT_TRUE(boot_offscreen({.input = "none", .printer = "file:" + printer_path("strobe")}, error))
        << error;
    const std::vector<traced_access> lpt_events = printing("Hi\n\004");
    // Per byte: status read until not busy, data, strobe 0x0D then 0x0C.
    std::vector<uint8_t> sent;
    for (size_t i = 0; i < lpt_events.size(); i++) {
        const traced_access& e = lpt_events[i];
        if (!e.write) {
            EXPECT_EQ(e.port, 0x379);
            continue;
        }
        ASSERT_EQ(e.port, 0x378);
        ASSERT_GT(i, 0u);
        EXPECT_FALSE(lpt_events[i - 1].write);
        EXPECT_TRUE(lpt_events[i - 1].value & 0x80);
        ASSERT_LT(i + 2, lpt_events.size());
        EXPECT_EQ(lpt_events[i + 1].port, 0x37A);
        EXPECT_EQ(lpt_events[i + 1].value, 0x0D);
        EXPECT_EQ(lpt_events[i + 2].port, 0x37A);
        EXPECT_EQ(lpt_events[i + 2].value, 0x0C);
        sent.push_back(e.value);
        i += 2;
    }
    EXPECT_EQ(std::string(sent.begin(), sent.end()), "Hi\n\004");
}

TEST(Print, OfflinePrinterDropsEveryByteWithoutWaiting) {
    std::string error;
    ASSERT_TRUE(boot_offscreen({.input = "none", .printer = "none"}, error)) << error;
    const std::vector<traced_access> lpt_events = printing("Hi\n\004");
    // One status read a byte shows the error bit clear; nothing is written.
    ASSERT_EQ(lpt_events.size(), 4u);
    for (const traced_access& e : lpt_events) {
        EXPECT_FALSE(e.write);
        EXPECT_EQ(e.port, 0x379);
        EXPECT_EQ(e.value & 0x08, 0);
    }
}

// The hex image data of the page, one colour index a pixel.
std::vector<int> page_pixels(const std::string& ps, int& w, int& h) {
    size_t at = ps.find("/Width ");
    w = atoi(ps.c_str() + at + 7);
    at = ps.find("/Height ");
    h = atoi(ps.c_str() + at + 8);
    at = ps.find("filter >> image\n");
    std::vector<int> px;
    for (size_t i = at + 16; i < ps.size() && ps[i] != '>'; i++) {
        char c = ps[i];
        if (c >= '0' && c <= '9') px.push_back(c - '0');
        if (c >= 'A' && c <= 'F') px.push_back(c - 'A' + 10);
    }
    return px;
}

TEST(Print, GraphWindowAsAPostScriptPage) {
    std::filesystem::create_directories(std::string(BUILD_DIR) + "/tests-files");
    std::filesystem::remove(printer_path("page"));
    std::string error;
    ASSERT_TRUE(boot_offscreen({.input = "none", .printer = "file:" + printer_path("page")}, error)) << error;
    strcpy(graph_title, " Filter (2nd) \\ test");
    setpalette(3, 0x3F);  // a changed entry is printed as the screen shows it
    // The screen as printed: the note of the job comes in front afterwards.
    xv_settext(graph_win, graph_title);
    viewporttype vp;
    getviewsettings(&vp);
    std::vector<uint8_t> screen(pc::screen::framebuffer(), pc::screen::framebuffer() + 640 * 480);
    graph_print();
    pc::bus::finish();

    std::string ps = read_file(printer_path("page"));
    ASSERT_GT(ps.size(), 1000u);
    EXPECT_EQ(ps.rfind("%!PS-Adobe-3.0\n", 0), 0u);
    EXPECT_EQ(ps.back(), '\004');
    EXPECT_NE(ps.find("( Filter \\(2nd\\) \\\\ test) show"), std::string::npos);

    // The page's colours are the screen's: brown stays brown, and the
    // changed entry comes out white.
    uint8_t screen_rgb[16][3];
    pc::screen::palette_rgb(screen_rgb);
    std::string colours;
    char hex[8];
    for (int i = 0; i < 16; i++) {
        snprintf(hex, sizeof hex, "%02X%02X%02X", screen_rgb[i][0], screen_rgb[i][1], screen_rgb[i][2]);
        colours += (i ? " " : "") + std::string(hex);
    }
    EXPECT_NE(colours.find("AA5500"), std::string::npos);
    EXPECT_NE(ps.find("/DeviceRGB 15 <" + colours + ">]"), std::string::npos) << colours;

    // The picture is the drawing area as the screen holds it.
    int w = 0, h = 0;
    std::vector<int> px = page_pixels(ps, w, h);
    EXPECT_EQ(w, vp.right - vp.left + 1);
    EXPECT_EQ(h, vp.bottom - vp.top + 1);
    int row = w + (w & 1);
    ASSERT_EQ(px.size(), (size_t)(row * h));
    const uint8_t* fb = screen.data();
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            ASSERT_EQ(px[y * row + x], fb[(vp.top + y) * 640 + vp.left + x]) << x << "," << y;

    if (!tool_installed("gs")) GTEST_SKIP() << "Ghostscript (gs) is not installed";
    std::string png = std::string(BUILD_DIR) + "/tests-files/printer.png";
    std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r72 -sOutputFile=" + png + " " +
                      printer_path("page");
    std::string out;
    EXPECT_EQ(run_command(cmd, out), 0) << out;
    EXPECT_EQ(out, "");
    EXPECT_TRUE(std::filesystem::exists(png));
}

// A stand-in for the spooler on PATH: takes the job, then exits with status.
void fake_lp(const std::string& dir, int status) {
    std::filesystem::create_directories(dir);
    std::string path = dir + "/lp";
    FILE* f = fopen(path.c_str(), "w");
    fprintf(f, "#!/bin/sh\ncat > \"%s/job.ps\"\nexit %d\n", dir.c_str(), status);
    fclose(f);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// The message window says what became of the page: where it went, or that
// it failed.
TEST(Print, TheJobsFateIsSaid) {
    std::string dir = std::string(BUILD_DIR) + "/tests-files/fate";
    std::filesystem::remove_all(dir);
    std::string old_path = getenv("PATH") ? getenv("PATH") : "";
    fake_lp(dir + "/ok", 0);
    fake_lp(dir + "/broken", 1);
    struct {
        const char* what;
        std::string printer, path_dir;
        long write_budget;
        std::string note;
        bool job;
    } cases[] = {
        {"to a file", "file:" + dir + "/page.ps", "", -1, "page written to\r\n" + dir + "/page.ps\r\n", true},
        {"file on a full disk", "file:" + dir + "/full.ps", "", 100, "print job failed !!\r\n", false},
        {"spooler takes it", "lp", dir + "/ok", -1, "page sent to the printer\r\n", true},
        {"spooler refuses", "lp", dir + "/broken", -1, "print job failed !!\r\n", true},
        {"printer off line", "none", "", -1, "print job failed !!\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.path_dir.empty()) setenv("PATH", (c.path_dir + ":" + old_path).c_str(), 1);
        std::string error;
        ASSERT_TRUE(boot_offscreen({.input = "none", .printer = c.printer}, error)) << error;
        strcpy(graph_title, "fate");
        if (c.write_budget >= 0) {
            failing_writes fail(c.write_budget);
            graph_print();
        } else {
            graph_print();
        }
        setenv("PATH", old_path.c_str(), 1);
        EXPECT_EQ(xv_top, msg_win);
        EXPECT_EQ(panel_end(msg_panel, c.note.size()), c.note);
        std::string job_file =
            c.path_dir.empty() ? c.printer.substr(c.printer.find(':') + 1) : c.path_dir + "/job.ps";
        EXPECT_EQ(std::filesystem::exists(job_file), c.job) << job_file;
        xv_close(msg_win);
    }
}

}  // namespace
