// The real program, headless: save and load from the Graph window, the
// PCX export and printing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <memory>
#include <set>

#include "app/generator.h"
#include "disks.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

std::string script(const char* name) { return read_file(std::string(TEST_DIR) + "/" + name); }

std::string fresh_dir(const std::string& name) { return scratch_dir("tests-files-scenario/" + name); }

// The Graph window below its title bar: buttons and drawing area.
const int GRAPH_BODY_Y = 22, GRAPH_BODY_H = 313;

rgb_image graph_body(const rgb_image& shot) { return crop(shot, 0, GRAPH_BODY_Y, 639, GRAPH_BODY_H); }

// One run of the sweep, save, export and print, shared by the tests.
const std::string& recorded_dir() {
    static std::string dir;
    if (!dir.empty()) return dir;
    // Tests run as separate processes, side by side: one recording each.
    dir = fresh_dir("recorded-" + std::to_string(getpid()));
    run_result r = run_script(dir, script("sweep_save_export.txt"),
                              {"VELATONE_DUT=lowpass:2000", "VELATONE_PRINTER=file:job.ps"});
    EXPECT_EQ(r.status, 0) << r.stderr_text;
    return dir;
}

TEST(GraphFileScenario, SavedSweepLoadsBackFromTheList) {
    const std::string& rec = recorded_dir();
    ASSERT_TRUE(fs::exists(rec + "/curve.vel"));
    EXPECT_EQ(fs::file_size(rec + "/curve.vel"), 7012u);

    std::string dir = fresh_dir("load");
    fs::copy_file(rec + "/curve.vel", dir + "/curve.vel");
    run_result r = run_script(dir, script("load.txt"));
    EXPECT_EQ(r.status, 0) << r.stderr_text;

    rgb_image sweep, before, loaded;
    ASSERT_TRUE(read_png(rec + "/sweep.png", sweep));
    ASSERT_TRUE(read_png(dir + "/before.png", before));
    ASSERT_TRUE(read_png(dir + "/loaded.png", loaded));
    EXPECT_FALSE(same_pixels(graph_body(before), graph_body(loaded))) << "nothing was loaded";
    EXPECT_TRUE(same_pixels(graph_body(sweep), graph_body(loaded)));
}

TEST(GraphFileScenario, ListWithoutGraphFilesDoesNothing) {
    std::string dir = fresh_dir("no_files");
    std::ofstream(dir + "/notes.txt") << "not a graph\n";
    run_result r = run_script(dir, script("load.txt"));
    EXPECT_EQ(r.status, 0) << r.stderr_text;
    rgb_image before, after;
    ASSERT_TRUE(read_png(dir + "/before.png", before));
    ASSERT_TRUE(read_png(dir + "/loaded.png", after));
    EXPECT_TRUE(same_pixels(before, after));
}

void write_graph(const std::string& path, int steps, int level) {
    vel_file v{0, steps, 1, 577 + steps, 577};
    for (int i = 0; i < steps; i++) v.buf[(size_t)i * 7] = (uint8_t)(level + (i % 20));
    write_file(path, v.bytes());
}

TEST(GraphFileScenario, ListHoldsTheFirstTwentyGraphFiles) {
    std::string dir = fresh_dir("twenty");
    // In name order: A07X.VEL, a00 .. a05, (the long name is skipped), a06 ..
    // so the 20th item is a18.vel.
    for (int i = 0; i <= 20; i++) {
        char name[16];
        snprintf(name, sizeof name, "/a%02d.vel", i);
        write_graph(dir + name, 20 + 10 * i, 130 + 5 * i);
    }
    write_graph(dir + "/A07X.VEL", 15, 250);
    write_graph(dir + "/a05" + std::string(57, 'x') + ".vel", 30, 200);
    fs::create_directory(dir + "/dir.vel");
    std::ofstream(dir + "/notes.txt") << "not a graph\n";
    run_result r = run_script(dir, script("list_twenty.txt"));
    EXPECT_EQ(r.status, 0) << r.stderr_text;

    std::string log;
    ASSERT_EQ(run_command("cd '" + dir + "' && '" BUILD_DIR "/veltool' png a18.vel a18.png", log), 0) << log;
    rgb_image shot, expected;
    ASSERT_TRUE(read_png(dir + "/loaded.png", shot));
    ASSERT_TRUE(read_png(dir + "/a18.png", expected));
    int ox, oy;
    EXPECT_TRUE(find_in(shot, expected, 40, 0, ox, oy)) << "the 20th item did not load a18.vel";
}

TEST(PcxScenario, ExportDecodesToTheDrawingArea) {
    const std::string& rec = recorded_dir();
    rgb_image shot, pcx;
    ASSERT_TRUE(read_png(rec + "/exported.png", shot));
    if (!tool_installed("convert")) GTEST_SKIP() << "ImageMagick (convert) is not installed";
    ASSERT_TRUE(read_with_convert(rec + "/pic.pcx", pcx)) << "ImageMagick could not read pic.pcx";
    ASSERT_EQ(pcx.w, 610);
    ASSERT_EQ(pcx.h, 311);
    // The rows within the drawing area are the screen's; below it, colour 0.
    int ox, oy;
    ASSERT_TRUE(find_in(shot, crop(pcx, 0, 0, 610, 290), 40, 40, ox, oy));
    int area_rows = 290;
    while (area_rows < 311 && oy + area_rows < shot.h &&
           same_pixels(crop(pcx, 0, area_rows, 610, 1), crop(shot, ox, oy + area_rows, 610, 1)))
        area_rows++;
    EXPECT_GE(area_rows, 300);
    for (int y = area_rows; y < 311; y++)
        for (int x = 0; x < 610; x++) {
            const uint8_t* p = pcx.at(x, y);
            ASSERT_EQ(p[0] | p[1] | p[2], 0) << x << "," << y;
        }
}

TEST(PrintScenario, GhostscriptRendersThePage) {
    if (!tool_installed("gs")) GTEST_SKIP() << "Ghostscript (gs) is not installed";
    const std::string& rec = recorded_dir();
    ASSERT_TRUE(fs::exists(rec + "/job.ps"));
    std::string log;
    int st = run_command("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r72 -sOutputFile='" + rec +
                             "/job.png' '" + rec + "/job.ps'",
                         log);
    ASSERT_EQ(st, 0) << log;
    EXPECT_EQ(log, "");
    rgb_image page;
    ASSERT_TRUE(read_png(rec + "/job.png", page));
    // The curve in light blue (55 55 FF) is on the page.
    int curve = 0;
    for (int y = 0; y < page.h; y++)
        for (int x = 0; x < page.w; x++) {
            const uint8_t* p = page.at(x, y);
            if (p[0] == 0x55 && p[1] == 0x55 && p[2] == 0xFF) curve++;
        }
    EXPECT_GT(curve, 50);
}

TEST(PrintScenario, OfflinePrinterDropsTheJob) {
    std::string dir = fresh_dir("offline");
    run_result r = run_script(dir, script("print_offline.txt"), {"VELATONE_PRINTER=none"});
    EXPECT_EQ(r.status, 0) << r.stderr_text;
    EXPECT_TRUE(fs::exists(dir + "/printed.png"));
}

// F6 with the pointer moving every millisecond, so that the host's
// deadlines, where a signal is seen, fall inside the job.
std::string print_with_moves() {
    std::string text = "wait 3500\nkey F9\nwait 300\nkey F6\n";
    for (int i = 0; i < 3000; i++) text += "move " + std::to_string(100 + i % 200) + " 400\nwait 1\n";
    return text + "wait 3000\nkey Alt-X\nwait 4000\n";
}

struct signalled_run {
    int status = -1;  // exit status, or -1 when killed
    int killed_by = 0;
    std::string stderr_text;
};

// Runs the print with the port log in a FIFO: after the job's first
// thousand strobes went through the port, the run gets the first signal,
// after four thousand the second. The program runs at most the log's 64 KiB
// buffer, about 1300 bytes of the job, ahead of what the log shows, so a
// strobe past that was made after the first signal: the program had run
// and seen it, and the two cannot arrive as one.
signalled_run print_interrupted(const std::string& dir, const std::vector<int>& signals,
                                std::vector<std::string> env) {
    signalled_run out;
    std::string fifo = dir + "/ports.fifo";
    EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    env.push_back("VELATONE_PORTLOG=ports.fifo");
    int pid = start_script(dir, print_with_moves(), env);
    FILE* log = fopen(fifo.c_str(), "r");
    EXPECT_NE(log, nullptr);
    char line[128];
    int strobes = 0;
    size_t sent = 0;
    while (log && fgets(line, sizeof line, log)) {
        if (sent < signals.size() && strstr(line, " out 37a 0c") && ++strobes == 1000 + 3000 * int(sent))
            kill(pid, signals[sent++]);
    }
    if (log) fclose(log);
    EXPECT_EQ(sent, signals.size()) << "the job did not reach the port";
    int st = 0;
    waitpid(pid, &st, 0);
    out.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    out.killed_by = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
    out.stderr_text = read_file(dir + "/stderr.txt");
    return out;
}

bool whole_job(const std::string& job) {
    const std::string end = "%%EOF\n\x04";
    return job.rfind("%!PS-Adobe-3.0\n", 0) == 0 && job.size() > 100000 &&
           job.compare(job.size() - end.size(), end.size(), end) == 0;
}

// A clean leave while the page goes out finishes the page: the print file
// is the whole new job, never part of it over the old one, and the run
// ends as the signal says.
TEST(PrintScenario, ASignalWhileThePageGoesOutFinishesThePage) {
    const std::string old_job = "%!PS-Adobe-3.0\nan older page\nshowpage\n%%EOF\n\x04";
    struct {
        int sig, status, killed_by;
    } cases[] = {{SIGTERM, 0, 0}, {SIGINT, -1, SIGINT}, {SIGHUP, -1, SIGHUP}};
    for (const auto& c : cases) {
        SCOPED_TRACE(strsignal(c.sig));
        std::string dir = fresh_dir("print_signal_" + std::to_string(c.sig));
        write_file(dir + "/job.prn", old_job);
        signalled_run r = print_interrupted(dir, {c.sig}, {"VELATONE_PRINTER=file:job.prn"});
        EXPECT_EQ(r.status, c.status) << r.stderr_text;
        EXPECT_EQ(r.killed_by, c.killed_by);
        EXPECT_EQ(r.stderr_text, "");
        std::string job = read_file(dir + "/job.prn");
        EXPECT_TRUE(whole_job(job)) << job.size() << " bytes";
    }
}

// A second signal does not wait for the page: it is dropped, the old print
// file stays, and standard error and the status say that it was.
TEST(PrintScenario, ASecondSignalDropsThePageAndKeepsTheOldFile) {
    const std::string old_job = "%!PS-Adobe-3.0\nan older page\nshowpage\n%%EOF\n\x04";
    std::string dir = fresh_dir("print_two_signals");
    write_file(dir + "/job.prn", old_job);
    signalled_run r = print_interrupted(dir, {SIGTERM, SIGTERM}, {"VELATONE_PRINTER=file:job.prn"});
    EXPECT_EQ(r.status, 5) << r.stderr_text;
    EXPECT_EQ(read_file(dir + "/job.prn"), old_job);
    EXPECT_EQ(r.stderr_text.rfind("velatone: a print job for \"job.prn\" was dropped after ", 0), 0u)
        << r.stderr_text;
    EXPECT_EQ(std::count(r.stderr_text.begin(), r.stderr_text.end(), '\n'), 1) << r.stderr_text;
    EXPECT_EQ(names_in(dir),
              (std::set<std::string>{"script.txt", "stdout.txt", "stderr.txt", "ports.fifo", "job.prn"}));
}

// A script that runs out while the page still comes in stops the run from
// outside: the page is dropped, not written in part.
TEST(PrintScenario, AScriptThatEndsDuringThePageDropsIt) {
    const std::string old_job = "%!PS-Adobe-3.0\nan older page\nshowpage\n%%EOF\n\x04";
    std::string dir = fresh_dir("print_script_ends");
    write_file(dir + "/job.prn", old_job);
    run_result r =
        run_script(dir, "wait 3500\nkey F9\nwait 300\nkey F6\nwait 10\n", {"VELATONE_PRINTER=file:job.prn"});
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(read_file(dir + "/job.prn"), old_job);
    EXPECT_EQ(r.stderr_text.substr(0, 29), "velatone: input script ended\n");
    EXPECT_EQ(r.stderr_text.find("velatone: a print job for \"job.prn\" was dropped after "), 29u)
        << r.stderr_text;
}

// The spooler gets the whole page or nothing: a stand-in lp on PATH keeps
// each job it is handed.
TEST(PrintScenario, TheSpoolerGetsOnlyWholePages) {
    std::string dir = fresh_dir("print_lp");
    std::string bin = dir + "/bin";
    fs::create_directory(bin);
    write_file(bin + "/lp", "#!/bin/sh\ncat > \"$LP_JOBS/job.$$\"\n");
    fs::permissions(bin + "/lp", fs::perms::owner_all);
    fs::create_directory(dir + "/jobs");
    for (int signals : {1, 2}) {
        SCOPED_TRACE(signals);
        fs::remove_all(dir + "/jobs");
        fs::create_directory(dir + "/jobs");
        fs::remove(dir + "/ports.fifo");
        std::vector<int> sigs(signals, SIGINT);
        signalled_run r = print_interrupted(
            dir, sigs,
            {"VELATONE_PRINTER=lp", "LP_JOBS=" + dir + "/jobs", "PATH=" + bin + ":" + getenv("PATH")});
        EXPECT_EQ(r.killed_by, SIGINT) << r.stderr_text;
        std::set<std::string> jobs = names_in(dir + "/jobs");
        if (signals == 1) {
            ASSERT_EQ(jobs.size(), 1u) << r.stderr_text;
            EXPECT_TRUE(whole_job(read_file(dir + "/jobs/" + *jobs.begin())));
        } else {
            EXPECT_EQ(jobs.size(), 0u);
            EXPECT_NE(r.stderr_text.find("a print job for lp was dropped"), std::string::npos)
                << r.stderr_text;
        }
    }
}

// Bursts of sound in the 16-bit mono recording: runs of 10 ms blocks whose
// peak passes a tenth of the loudest, as their lengths in ms.
std::vector<int> bursts_ms(const std::string& wav) {
    recording rec;
    std::vector<int> bursts;
    if (!read_wav(wav, rec)) return bursts;
    const int block = 49716 / 100;
    std::vector<int> peaks;
    for (size_t p = 0; p + block <= rec.samples.size(); p += block) {
        int peak = 0;
        for (int i = 0; i < block; i++) peak = std::max(peak, std::abs((int)rec.samples[p + i]));
        peaks.push_back(peak);
    }
    int loudest = peaks.empty() ? 0 : *std::max_element(peaks.begin(), peaks.end());
    int run = 0;
    for (int p : peaks) {
        if (loudest > 0 && p * 10 > loudest) {
            run++;
        } else if (run) {
            bursts.push_back(run * 10);
            run = 0;
        }
    }
    if (run) bursts.push_back(run * 10);
    return bursts;
}

// The error report's two beeps of 200 ms, and nothing else sounding.
void expect_two_beeps(const std::string& wav) {
    std::vector<int> bursts = bursts_ms(wav);
    ASSERT_EQ(bursts.size(), 2u);
    for (int ms : bursts) {
        EXPECT_GE(ms, 150);
        EXPECT_LE(ms, 400);
    }
}

// The preloaded library that makes writes fail; a sanitizer build lets it
// come before its own run time.
const std::vector<std::string> fail_io = {"LD_PRELOAD=" FAIL_IO_LIB, "ASAN_OPTIONS=verify_asan_link_order=0"};

// Recorded at multiplier 0.5, which the file stores as 0: loaded again the
// Graph window shows the labels of the sweep, and veltool the same hertz.
TEST(GraphFileScenario, HalfMultiplierSurvivesTheFile) {
    std::string rec = fresh_dir("half_recorded");
    run_result r = run_script(rec, script("half_sweep_save.txt"), {"VELATONE_DUT=lowpass:2000"});
    ASSERT_EQ(r.status, 0) << r.stderr_text;
    std::string file = read_file(rec + "/half.vel");
    ASSERT_EQ(file.size(), 7012u);
    EXPECT_EQ(file[6] | file[7], 0) << "0.5 is stored as 0";

    std::string dir = fresh_dir("half_load");
    fs::copy_file(rec + "/half.vel", dir + "/half.vel");
    r = run_script(dir, script("load.txt"));
    ASSERT_EQ(r.status, 0) << r.stderr_text;
    rgb_image sweep, loaded;
    ASSERT_TRUE(read_png(rec + "/sweep.png", sweep));
    ASSERT_TRUE(read_png(dir + "/loaded.png", loaded));
    EXPECT_TRUE(same_pixels(graph_body(sweep), graph_body(loaded)));

    std::string csv;
    ASSERT_EQ(run_command("'" BUILD_DIR "/veltool' csv '" + dir + "/half.vel'", csv), 0) << csv;
    std::istringstream lines(csv);
    std::string line;
    while (std::getline(lines, line) && line.rfind("#", 0) == 0) {}  // comments, then the header row
    int rows = 0;
    while (std::getline(lines, line)) {
        int step = 0, fnumber = 0;
        double hz = 0;
        ASSERT_EQ(sscanf(line.c_str(), "%d,%d,%lf", &step, &fnumber, &hz), 3) << line;
        char expected[32];
        snprintf(expected, sizeof expected, "%.1f", fnumber / (double)fnum_per_hz * 0.5);
        EXPECT_EQ(line.substr(line.find(',', line.find(',') + 1) + 1, strlen(expected)), expected) << line;
        EXPECT_GT(hz, 0.0);
        rows++;
    }
    EXPECT_GT(rows, 10);
}

// A graph file the system wrote: the one the save must not harm.
void old_graph(const std::string& path) { write_graph(path, 50, 180); }

// Saving over a graph file when the disk fills part way, on a full disk,
// on a real filesystem that is full, in a directory where nothing may be
// written and through a symlink to /dev/full: the error report sounds, the
// "save filename" window stays, the old file (or the link and the device)
// is as it was, and a script's caller reads the file and the cause on
// standard error and a status of its own.
TEST(GraphFileScenario, FailedSaveKeepsWhatWasThere) {
    struct {
        const char* what;
        std::vector<std::string> env;
        bool old_file, full_link, full_disk;
        const char* cause;
    } cases[] = {
        {"disk full part way", {"FAIL_IO_AFTER=4096"}, true, false, false, "disk full"},
        {"disk full", {"FAIL_IO_AFTER=0"}, false, false, false, "disk full"},
        {"a real full filesystem", {}, true, false, true, "disk full"},
        {"read-only directory", {"FAIL_IO_DENY=1"}, true, false, false, "not allowed"},
        {"symlink to /dev/full", {}, false, true, false, "disk full"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.full_link && !fs::exists("/dev/full")) continue;
        std::string dir = fresh_dir("save_fails");
        std::string before;
        std::unique_ptr<small_disk> disk;
        if (c.full_disk) {
            disk =
                std::make_unique<small_disk>(fs::path(dir).parent_path().string() + "/save_fails_disk", 64);
            if (!disk->ok) {
                std::cout << "skipped: " << disk->why << "\n";
                continue;
            }
            old_graph(disk->path + "/curve.vel");
            before = read_file(disk->path + "/curve.vel");
            disk->fill();
            fs::create_symlink(disk->path + "/curve.vel", dir + "/curve.vel");
        } else if (c.old_file) {
            old_graph(dir + "/curve.vel");
            before = read_file(dir + "/curve.vel");
        }
        if (c.full_link) fs::create_symlink("/dev/full", dir + "/curve.vel");
        std::vector<std::string> env = c.env;
        if (!c.env.empty()) env.insert(env.end(), fail_io.begin(), fail_io.end());
        env.push_back("FAIL_IO_MATCH=curve.vel");
        env.push_back("VELATONE_RECORD=rec.wav");
        run_result r = run_script(dir, script("save_fails.txt"), env);
        EXPECT_EQ(r.status, 5) << r.stderr_text;
        EXPECT_EQ(r.stderr_text,
                  std::string("velatone: cannot write the graph file \"curve.vel\": ") + c.cause + "\n");
        expect_two_beeps(dir + "/rec.wav");

        std::set<std::string> expected = {"script.txt", "stdout.txt", "stderr.txt",
                                          "rec.wav",    "start.png",  "after.png"};
        if (c.old_file || c.full_link) expected.insert("curve.vel");
        EXPECT_EQ(names_in(dir), expected);
        if (c.full_disk) {
            EXPECT_EQ(read_file(disk->path + "/curve.vel"), before);
            EXPECT_EQ(names_in(disk->path), (std::set<std::string>{"curve.vel", "filler", "filler2"}));
        } else if (c.old_file) {
            EXPECT_EQ(read_file(dir + "/curve.vel"), before);
        }
        if (c.full_link) {
            EXPECT_TRUE(fs::is_symlink(dir + "/curve.vel"));
            EXPECT_TRUE(fs::is_character_file("/dev/full"));
        }
        rgb_image start, after;
        ASSERT_TRUE(read_png(dir + "/start.png", start));
        ASSERT_TRUE(read_png(dir + "/after.png", after));
        EXPECT_FALSE(same_pixels(crop(start, 0, 120, 121, 61), crop(after, 0, 120, 121, 61)))
            << "the save window closed";
    }
}

// A file its owner made read-only stays as it is, although the folder
// would let a rename replace it: veltool refuses with one line, "S" with
// the error report, the line on standard error and status 5. Root, whom
// no permission stops, replaces it.
TEST(WriteProtectedFiles, AreNotReplacedByAnOrdinaryUser) {
    std::string why;
    if (as_nobody("true", why).empty()) GTEST_SKIP() << why;
    std::string dir = fresh_dir("protected");
    fs::permissions(dir, fs::perms::all);
    write_graph(dir + "/new.vel", 40, 170);
    old_graph(dir + "/curve.vel");
    write_file(dir + "/ref.csv", "the reference measurement\n");
    for (const char* name : {"curve.vel", "ref.csv", "new.vel"})
        ASSERT_EQ(chown((dir + "/" + name).c_str(), 65534, 65534), 0);
    for (const char* name : {"curve.vel", "ref.csv"})
        fs::permissions(dir + "/" + name,
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string old_csv = read_file(dir + "/ref.csv"), old_vel = read_file(dir + "/curve.vel");
    std::ofstream(dir + "/script.txt") << script("save_fails.txt");

    std::string out;
    int st =
        run_command(as_nobody("cd '" + dir + "' && '" BUILD_DIR "/veltool' csv new.vel ref.csv", why), out);
    EXPECT_EQ(st, 1);
    EXPECT_EQ(out, "veltool: ref.csv: cannot be written: not allowed\n");
    EXPECT_EQ(read_file(dir + "/ref.csv"), old_csv);

    st = run_command(
        as_nobody("cd '" + dir +
                      "' && VELATONE_VIDEO=headless VELATONE_SCRIPT=script.txt VELATONE_PRINTER=none "
                      "VELATONE_RECORD=rec.wav '" VELATONE_BIN "' 2>stderr.txt",
                  why),
        out);
    EXPECT_EQ(st, 5) << out;
    EXPECT_EQ(read_file(dir + "/stderr.txt"),
              "velatone: cannot write the graph file \"curve.vel\": not allowed\n");
    EXPECT_EQ(read_file(dir + "/curve.vel"), old_vel);
    expect_two_beeps(dir + "/rec.wav");
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"new.vel", "curve.vel", "ref.csv", "script.txt",
                                                    "stderr.txt", "rec.wav", "start.png", "after.png"}));
    EXPECT_EQ(fs::status(dir + "/ref.csv").permissions(),
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    ASSERT_EQ(geteuid(), 0u);
    st = run_command("cd '" + dir + "' && '" BUILD_DIR "/veltool' csv new.vel ref.csv", out);
    EXPECT_EQ(st, 0) << out;
    EXPECT_NE(read_file(dir + "/ref.csv"), old_csv) << "root replaces it";
}

// An export that fails part way keeps the old picture; a screenshot to a
// device node that fails leaves the node.
TEST(PcxScenario, FailedExportAndShotKeepWhatWasThere) {
    std::string dir = fresh_dir("export_fails");
    std::ofstream(dir + "/pic.pcx") << "an old picture";
    bool have_node = mknod((dir + "/node").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;  // as /dev/full
    std::vector<std::string> env = {"FAIL_IO_MATCH=pic.pcx", "FAIL_IO_AFTER=5000", "VELATONE_RECORD=rec.wav"};
    env.insert(env.end(), fail_io.begin(), fail_io.end());
    run_result r = run_script(dir, script("export_shot_fails.txt"), env);
    EXPECT_EQ(r.status, 5) << r.stderr_text;
    EXPECT_NE(r.stderr_text.find("velatone: cannot write the PCX file \"pic.pcx\": disk full\n"),
              std::string::npos)
        << r.stderr_text;
    expect_two_beeps(dir + "/rec.wav");
    EXPECT_EQ(read_file(dir + "/pic.pcx"), "an old picture");
    std::set<std::string> expected = {"script.txt", "stdout.txt", "stderr.txt", "rec.wav", "pic.pcx"};
    if (have_node) expected.insert("node");
    EXPECT_EQ(names_in(dir), expected);
    if (!have_node) GTEST_SKIP() << "mknod refused: the device node case did not run";
    EXPECT_TRUE(fs::is_character_file(dir + "/node"));
    EXPECT_NE(r.stderr_text.find("cannot write the screenshot \"node\""), std::string::npos) << r.stderr_text;
}

}  // namespace
