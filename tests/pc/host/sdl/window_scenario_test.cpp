// The SDL host in a real X server (Xvfb) with SDL's dummy sound driver:
// the window opens at twice the size (the largest whole factor that fits
// 1600 x 1200), shows what the machine's screen
// holds, answers keys and clicks sent through the X server, and closing it
// ends the program with status 0.
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support.h"

#include "window_harness.h"

using namespace window_harness;

// The probe: a banner, then one button; clicks and Enter swap its colour.
TEST(SdlWindow, ShowsTheScreenAndAnswersKeysClicksAndClosing) {
    XServer xs;
    if (!xs.why_not().empty()) GTEST_SKIP() << "no X server for the window test: " << xs.why_not();
    App app(xs, SDL_PROBE_BIN, "probe");
    ASSERT_TRUE(app.find_window()) << app.log();

    rgb_image im;
    auto button_is = [&](const int(&c)[3]) {
        return wait_for(
            [&] {
                im = app.shot();
                return colour_at(im, 320, 240, c);
            },
            5000ms);
    };
    ASSERT_TRUE(button_is(BLUE)) << "the button never showed\n" << app.log();
    EXPECT_EQ(im.w, 1280) << "twice the size on a desktop with room";
    EXPECT_EQ(im.h, 960);
    // The banner's delay(300) kept pace with the wall clock, to the host's
    // tolerance (1 ms ahead before it sleeps, 2 ms behind before it jumps).
    long long took = -1;
    size_t at = app.log().find("delay 300 took ");
    if (at != std::string::npos) took = std::atoll(app.log().c_str() + at + 15);
    EXPECT_GE(took, 297) << app.log();
    EXPECT_LT(took, 2000) << app.log();
    // Sharp: the light grey around the button is one colour up to its edge.
    EXPECT_TRUE(is(im, 2 * 199 + 1, 2 * 240, 0xAA, 0xAA, 0xAA));
    EXPECT_TRUE(is(im, 2 * 200, 2 * 240, 0x00, 0x00, 0xAA));

    // A click where the window's own coordinates would miss the button but
    // the screen pixel is on it, and the reverse: the position is scaled.
    app.click(150, 130);  // window (301, 261): inside the button if unscaled
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(colour_at(app.shot(), 320, 240, BLUE)) << "a click beside the button pressed it";
    app.click(220, 250);  // window (441, 501): outside if unscaled
    EXPECT_TRUE(button_is(RED)) << "the click on the button did not reach it";

    app.key("Return");
    EXPECT_TRUE(button_is(BLUE)) << "Enter did not reach the program";

    // Keys through the X server arrive as the BIOS words, with the held keys
    // and the locks in the shift flags; Alt-Enter is the host's (full
    // screen) and reaches the program as nothing. (Without a window manager
    // Xvfb cannot show full screen itself.)
    for (const char* k : {"F1", "alt+o", "ctrl+c", "shift+a", "Up", "alt+Return", "BackSpace", "Caps_Lock",
                          "a", "Caps_Lock", "Scroll_Lock", "b", "Scroll_Lock", "c"}) {
        app.key(k);
        std::this_thread::sleep_for(50ms);
    }
    // Held Alt, Ctrl and Shift may be up again by the time the program
    // reads its key; the locks stay until pressed again.
    struct Read {
        unsigned word, locks;
    };
    const std::vector<Read> expected = {{0x1C0D, 0x00},  // the Enter above
                                        {0x3B00, 0x00}, {0x1800, 0x00}, {0x2E03, 0x00},
                                        {0x1E41, 0x00}, {0x4800, 0x00}, {0x0E08, 0x00},
                                        {0x1E41, 0x40}, {0x3062, 0x10}, {0x2E63, 0x00}};
    std::vector<Read> got;
    wait_for(
        [&] {
            got.clear();
            std::istringstream log(app.log());
            std::string line;
            unsigned w, f;
            while (std::getline(log, line))
                if (std::sscanf(line.c_str(), "key %x shift %x", &w, &f) == 2) got.push_back({w, f & 0x70});
            return got.size() >= expected.size();
        },
        3000ms);
    ASSERT_EQ(got.size(), expected.size()) << app.log();
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].word, expected[i].word) << "key " << i << "\n" << app.log();
        EXPECT_EQ(got[i].locks, expected[i].locks) << "key " << i << "\n" << app.log();
    }

    // A window of 960 x 600 holds the picture at 1 time, whole pixels,
    // centred on black: 160 columns each side, 60 rows above and below.
    app.x("windowsize " + app.wid() + " 960 600");
    auto window_shows = [&](int wx, int wy, const int(&c)[3]) { return shows(app, im, 960, wx, wy, c); };
    EXPECT_TRUE(window_shows(160 + 200, 60 + 200, BLUE)) << "the button's corner at 1 time";
    EXPECT_TRUE(is(im, 160 + 199, 60 + 200, 0xAA, 0xAA, 0xAA));
    EXPECT_TRUE(is(im, 100, 300, 0, 0, 0)) << "the black margin";
    EXPECT_TRUE(is(im, 480, 30, 0, 0, 0));
    // Left of the button, but on it if the margin were not taken off.
    app.click_window(160 + 190, 60 + 250);
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(window_shows(160 + 320, 60 + 240, BLUE)) << "a click beside the button pressed it";
    app.click_window(160 + 435, 60 + 250);
    EXPECT_TRUE(window_shows(160 + 320, 60 + 240, RED)) << "a click at 1 time missed";

    command_output(xs.env() + " " X_CLOSE_BIN " " + app.wid());
    EXPECT_EQ(app.end_status(5000ms), 0) << app.log();
    // The driver and the devices opened are named on one line, with their
    // rates and buffers; nothing of the libraries' own comes before it.
    EXPECT_EQ(
        app.log().rfind("velatone: sound driver dummy; out: the driver's default device, 48000 Hz, "
                        "480-frame buffer; in: the driver's default device, 48000 Hz, 512-frame buffer\n",
                        0),
        0u)
        << app.log();
}

TEST(SdlWindow, AltXCtrlBreakAndSignalsEndTheProgramAndNoDisplayIsStatusTwo) {
    XServer xs;
    if (!xs.why_not().empty()) GTEST_SKIP() << "no X server for the window test: " << xs.why_not();
    {
        App app(xs, SDL_PROBE_BIN, "probe_alt_x");
        ASSERT_TRUE(app.find_window()) << app.log();
        ASSERT_TRUE(wait_for([&] { return colour_at(app.shot(), 320, 240, BLUE); }, 5000ms));
        app.key("alt+x");
        EXPECT_EQ(app.end_status(5000ms), 0) << app.log();
    }
    // Ctrl-Break, and Ctrl-Scroll Lock for keyboards without Pause: with no
    // break handler installed, DOS ends the program.
    for (const char* k : {"ctrl+Pause", "ctrl+Scroll_Lock"}) {
        App app(xs, SDL_PROBE_BIN, "probe_break");
        ASSERT_TRUE(app.find_window()) << app.log();
        ASSERT_TRUE(wait_for([&] { return colour_at(app.shot(), 320, 240, BLUE); }, 5000ms));
        app.key(k);
        EXPECT_EQ(app.end_status(5000ms), 0) << k << "\n" << app.log();
    }
    // Signals from the terminal end the windowed run too, as a shell reports them.
    for (int sig : {SIGINT, SIGHUP, SIGTERM}) {
        App app(xs, SDL_PROBE_BIN, "probe_signal");
        ASSERT_TRUE(app.find_window()) << app.log();
        ASSERT_TRUE(wait_for([&] { return colour_at(app.shot(), 320, 240, BLUE); }, 5000ms));
        app.signal(sig);
        EXPECT_EQ(app.end_status(5000ms), sig == SIGTERM ? 0 : 128 + sig) << strsignal(sig) << "\n"
                                                                          << app.log();
    }
    // No X server at all, with the X11 driver asked for by name or left to
    // SDL (which then falls back to a driver that shows nothing): one line,
    // status 2, at once.
    for (const char* driver : {"SDL_VIDEODRIVER=x11", ""}) {
        auto t0 = std::chrono::steady_clock::now();
        std::string out =
            command_output(std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ") + driver +
                           " VELATONE_VIDEO=sdl " SDL_PROBE_BIN " 2>&1; echo status=$?");
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s) << driver;
        EXPECT_NE(out.find("VELATONE_VIDEO=headless"), std::string::npos) << out;
        EXPECT_NE(out.find("status=2"), std::string::npos) << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2)
            << "one line of error, then the status: " << out;
    }
}

// VELATONE_SCALE=fit: any window size, the picture filling it with its
// aspect kept; a window of 960 x 600 holds it at 1.25 times, 800 x 600 with
// 80 columns of black each side, and the pointer still lands on screen pixels.
TEST(SdlWindow, FitScalesSmoothlyAndClicksStillLand) {
    XServer xs;
    if (!xs.why_not().empty()) GTEST_SKIP() << "no X server for the window test: " << xs.why_not();
    App app(xs, SDL_PROBE_BIN, "probe_fit", {"VELATONE_SCALE=fit"});
    ASSERT_TRUE(app.find_window()) << app.log();
    ASSERT_TRUE(wait_for([&] { return colour_at(app.shot(), 320, 240, BLUE); }, 5000ms)) << app.log();
    app.x("windowsize " + app.wid() + " 960 600");
    rgb_image im;
    auto window_shows = [&](int wx, int wy, const int(&c)[3]) { return shows(app, im, 960, wx, wy, c); };
    EXPECT_TRUE(window_shows(80 + 400, 300, BLUE)) << "the button at 1.25 times";
    EXPECT_TRUE(is(im, 40, 300, 0, 0, 0)) << "the letterbox bar";
    // Left of the button, but on it if the bar were not taken off.
    app.click_window(80 + 238, 313);  // screen pixel (190, 250)
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(window_shows(80 + 400, 300, BLUE)) << "a click beside the button pressed it";
    // On its right edge, but beside it if the bar were not taken off.
    app.click_window(80 + 544, 313);  // screen pixel (435, 250)
    EXPECT_TRUE(window_shows(80 + 400, 300, RED)) << "a click at 1.25 times missed";
    app.key("alt+x");
    EXPECT_EQ(app.end_status(5000ms), 0) << app.log();
}

// The largest whole factor that fits the desktop, a title bar allowed for:
// 4 on 3840 x 2160 (1920 + 32 rows of 2160), 1 on 1280 x 980; VELATONE_SCALE
// sets the factor.
TEST(SdlWindow, OpensAtTheLargestWholeFactorThatFits) {
    struct Case {
        const char* screen;
        std::vector<std::string> env;
        int w, h;
    };
    const Case cases[] = {
        {"3840x2160x24", {}, 2560, 1920},
        {"1280x980x24", {}, 640, 480},
        {"1600x1200x24", {"VELATONE_SCALE=1"}, 640, 480},
        {"3840x2160x24", {"VELATONE_SCALE=3"}, 1920, 1440},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.screen) + (c.env.empty() ? "" : " " + c.env[0]));
        XServer xs(c.screen);
        if (!xs.why_not().empty()) GTEST_SKIP() << "no X server for the window test: " << xs.why_not();
        App app(xs, SDL_PROBE_BIN, "probe_scale", c.env);
        ASSERT_TRUE(app.find_window()) << app.log();
        rgb_image im;
        // The button's centre, at the factor: the picture is whole-pixel.
        const int k = c.w / 640;
        EXPECT_TRUE(wait_for(
            [&] {
                im = app.shot();
                return im.w == c.w && im.h == c.h && is(im, 320 * k, 240 * k, BLUE[0], BLUE[1], BLUE[2]);
            },
            5000ms))
            << im.w << " x " << im.h << "\n"
            << app.log();
        app.key("alt+x");
        EXPECT_EQ(app.end_status(5000ms), 0) << app.log();
    }
}

// SDL's disk sound driver with no capture file: the output opens, the
// capture does not. Left to its default the input is the simulated loopback,
// and the window's title says so; named, it is an error before any window.
TEST(SdlWindow, ASimulatedInputIsInTheTitleAndANamedOneMustOpen) {
    XServer xs;
    if (!xs.why_not().empty()) GTEST_SKIP() << "no X server for the window test: " << xs.why_not();
    const std::vector<std::string> disk = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=/dev/null",
                                           "SDL_DISKAUDIOFILEIN=/nonexistent/capture.raw"};
    // The whole title in both of X's names, whatever the locale: a
    // window manager shows one or the other.
    for (const char* locale : {"LC_ALL=C.UTF-8", "LC_ALL=C"}) {
        std::vector<std::string> env = disk;
        env.push_back(locale);
        env.push_back("LANG=");
        App app(xs, VELATONE_BIN, "simulated", env);
        ASSERT_TRUE(app.find_window("Velatone 1.43 .+ input: simulated loopback")) << locale << "\n"
                                                                                   << app.log();
        EXPECT_EQ(app.title(), "Velatone 1.43 - input: simulated loopback");
        const std::string names = xs.x("xprop -id " + app.wid() + " WM_NAME _NET_WM_NAME 2>&1");
        EXPECT_NE(names.find("WM_NAME(STRING) = \"Velatone 1.43 - input: simulated loopback\"\n"),
                  std::string::npos)
            << locale << "\n"
            << names;
        EXPECT_NE(names.find("_NET_WM_NAME(UTF8_STRING) = \"Velatone 1.43 - input: simulated loopback\"\n"),
                  std::string::npos)
            << locale << "\n"
            << names;
        EXPECT_NE(app.log().find("; in: simulated loopback ("), std::string::npos) << app.log();
        EXPECT_NE(app.log().find("DUT: none (a cable)"), std::string::npos) << app.log();
        command_output(xs.env() + " " X_CLOSE_BIN " " + app.wid());
        EXPECT_EQ(app.end_status(5000ms), 0) << app.log();
    }
    // An unknown name lists the names there are.
    struct Named {
        const char* setting;
        const char* says;
    };
    for (const Named& n :
         {Named{"VELATONE_INPUT=device", "the capture device does not open"},
          Named{"VELATONE_INPUT=device:nothing such", "the names are: \"System audio capture device\""},
          Named{"VELATONE_OUTPUT=device:nothing such", "the names are: \"System audio output device\""}}) {
        std::vector<std::string> env = disk;
        env.push_back(n.setting);
        App app(xs, VELATONE_BIN, "named_device", env);
        EXPECT_EQ(app.end_status(3000ms), 2) << n.setting << "\n" << app.log();
        const std::string log = app.log();
        EXPECT_EQ(log.rfind(std::string("velatone: ") + n.setting + ": ", 0), 0u) << log;
        EXPECT_NE(log.find(n.says), std::string::npos) << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    }
}

// The real program: the window shows, pixel for pixel, what a headless run
// of the same input shows: the banner, the main window after it, the Graph
// window after a click on "   GraphWindow   ", the main window after Esc.
TEST(SdlWindow, TheRealProgramShowsWhatItsScreenHolds) {
    XServer xs;
    if (!xs.why_not().empty()) GTEST_SKIP() << "no X server for the window test: " << xs.why_not();
    const std::string refs = std::string(BUILD_DIR) + "/host_sdl_refs";
    std::filesystem::remove_all(refs);
    std::filesystem::create_directories(refs);
    std::string headless = command_output("cd '" + refs +
                                          "' && VELATONE_VIDEO=headless VELATONE_SCRIPT=" TEST_DIR
                                          "/main_window.txt " VELATONE_BIN " 2>&1; echo status=$?");
    ASSERT_NE(headless.find("status=4"), std::string::npos) << headless;
    const rgb_image banner = read_png(refs + "/banner.png"), main = read_png(refs + "/main.png"),
                    graph = read_png(refs + "/graph.png"), back = read_png(refs + "/back.png");
    ASSERT_EQ(banner.h, 400) << "the banner is on the text screen";
    ASSERT_EQ(main.h, 480);

    App app(xs, VELATONE_BIN, "velatone");
    ASSERT_TRUE(app.find_window()) << app.log();
    long bad = 0;
    auto shows = [&](const rgb_image& ref, int y0, std::chrono::milliseconds limit) {
        return wait_for([&] { return (bad = differences(app.shot(), ref, y0)) == 0; }, limit);
    };
    // The text screen's 640 x 400 letterboxed in 1280 x 960: 80 rows above.
    EXPECT_TRUE(shows(banner, 40, 3000ms)) << bad << " pixels of the banner differ";
    ASSERT_TRUE(shows(main, 0, 8000ms)) << bad << " pixels of the main window differ\n" << app.log();

    app.click(500, 194);
    EXPECT_TRUE(shows(graph, 0, 3000ms)) << bad << " pixels of the Graph window differ";
    app.key("Escape");
    EXPECT_TRUE(shows(back, 0, 3000ms)) << bad << " pixels differ after Esc";

    command_output(xs.env() + " " X_CLOSE_BIN " " + app.wid());
    EXPECT_EQ(app.end_status(5000ms), 0) << app.log();
}
