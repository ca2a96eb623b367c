/*
 * Drives measuring tests by queueing keyboard words, writing WAV input and hooking the port trace
 * to act on what the code under test does. The key feeder, visit counter and conversion counter
 * all install themselves through set_trace and keep their progress in file statics, so arm one at
 * a time and before the run it should watch.
 */
#include "drive.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "pc/machine.h"
#include "support.h"

static std::vector<uint16_t> key_queue;
static size_t key_next = 0;

static void feed(uint64_t, bool, uint16_t, uint8_t) {
    if (key_next < key_queue.size() && pc::keyboard::empty()) pc::keyboard::push(key_queue[key_next++]);
}

void feed_keys(const std::vector<uint16_t>& words) {
    key_queue = words;
    key_next = 0;
    // An empty list removes the trace, which is how a test stops the feeding.
    pc::bus::set_trace(words.empty() ? nullptr : feed);
}

std::string write_wav(const char* name, const std::vector<uint8_t>& samples, int rate) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(BUILD_DIR) / "tests-measure";
    fs::create_directories(dir);
    // Each test its own file: tests run side by side write the same names.
    std::string test = "none";
    if (const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info())
        test = std::string(t->test_suite_name()) + "." + t->name();
    // Parameterised tests have slashes in their names, which would otherwise become directories
    // that nobody created: "A/B.C/0" gives "A_B.C_0".
    for (char& ch : test)
        if (ch == '/') ch = '_';
    std::string path = (dir / (test + "-" + name)).string();
    write_file(path, wav_bytes(rate, 1, 8, std::vector<int>(samples.begin(), samples.end())));
    return path;
}

void push_keys(const std::vector<uint16_t>& words) {
    for (uint16_t w : words) pc::keyboard::push(w);
}

static uint16_t key_due = 0;

static int visit_fnum = -1, visit_due = 0, visits = 0, tuned = -1, fm_reg = -1, fnum_low = 0;

static void count_visits(uint64_t, bool write, uint16_t port, uint8_t value) {
    if (!write) return;
    if (port == 0x388) fm_reg = value;
    if (port == 0x389 && fm_reg == 0xA0) fnum_low = value;
    if (port == 0x389 && fm_reg == 0xB0) {
        int fnum = fnum_low | (value & 3) << 8;
        // Only a change of F-number starts a visit, so rewriting 0xB0 with the same number adds
        // none. Low byte 0x05 with high bits 1 gives 261.
        if (fnum != tuned && fnum == visit_fnum) visits++;
        tuned = fnum;
    }
    if (port == 0x22C && value == 0x20 && tuned == visit_fnum && visits == visit_due) {
        pc::keyboard::push(key_due);
        // No count equals -1, so the key goes in once.
        visit_due = -1;
    }
}

void key_at_visit(int fnum, int visit, uint16_t word) {
    visit_fnum = fnum;
    visit_due = visit;
    visits = 0;
    tuned = -1;
    key_due = word;
    pc::bus::set_trace(count_visits);
}

static std::vector<long> call_at;
static size_t call_next = 0;
static long conversions = 0;
static void (*call_fn)() = nullptr;

static void count_conversions(uint64_t, bool write, uint16_t port, uint8_t value) {
    if (!write || port != 0x22C || value != 0x20) return;
    conversions++;
    while (call_next < call_at.size() && call_at[call_next] == conversions) {
        // Advance first, so that fn may arm a new list without its reset position being
        // incremented.
        call_next++;
        call_fn();
    }
}

void call_at_conversions(const std::vector<long>& at, void (*fn)()) {
    call_at = at;
    call_next = 0;
    conversions = 0;
    call_fn = fn;
    pc::bus::set_trace(count_conversions);
}

long conversions_counted() { return conversions; }
