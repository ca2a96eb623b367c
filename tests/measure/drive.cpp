/*
 * Keys reach the emulated keyboard from inside the port trace, so their timing follows the port
 * accesses of the code under test and not a clock. The two hooks share the one trace, so arming
 * either replaces the other.
 */
#include "drive.h"

#include <filesystem>

#include "pc/machine.h"
#include "support.h"

static std::vector<uint16_t> key_queue;
static size_t key_next = 0;

static void feed(uint64_t, bool, uint16_t, uint8_t) {
    // At most one key goes in per port access, and only into an empty buffer, so a long list
    // cannot overrun it.
    if (key_next < key_queue.size() && pc::keyboard::empty()) pc::keyboard::push(key_queue[key_next++]);
}

void feed_keys(const std::vector<uint16_t>& words) {
    key_queue = words;
    key_next = 0;
    pc::bus::set_trace(words.empty() ? nullptr : feed);
}

std::string write_wav(const char* name, const std::vector<uint8_t>& samples, int rate) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(BUILD_DIR) / "tests-measure";
    fs::create_directories(dir);
    std::string path = (dir / name).string();
    write_file(path, wav_bytes(rate, 1, 8, std::vector<int>(samples.begin(), samples.end())));
    return path;
}

void push_keys(const std::vector<uint16_t>& words) {
    for (uint16_t w : words) pc::keyboard::push(w);
}

static int samples_left = 0;
static uint16_t key_due = 0;

static void count_samples(uint64_t, bool write, uint16_t port, uint8_t value) {
    // With n = 3 the third 0x20 written to port 0x22C pushes the key; the counter then rests at
    // zero and later commands do nothing.
    if (!write || port != 0x22C || value != 0x20 || samples_left <= 0) return;
    if (--samples_left == 0) pc::keyboard::push(key_due);
}

void key_at_sample(int n, uint16_t word) {
    samples_left = n;
    key_due = word;
    pc::bus::set_trace(count_samples);
}
