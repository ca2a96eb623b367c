#include "drive.h"

#include <filesystem>
#include <fstream>

#include "pc/machine.h"

static std::vector<uint16_t> key_queue;
static size_t key_next = 0;

static void feed(uint64_t, bool, uint16_t, uint8_t) {
    if (key_next < key_queue.size() && pc::keyboard::empty()) pc::keyboard::push(key_queue[key_next++]);
}

void feed_keys(const std::vector<uint16_t>& words) {
    key_queue = words;
    key_next = 0;
    pc::bus::set_trace(words.empty() ? nullptr : feed);
}

static void put16(std::ofstream& f, uint16_t v) { f.put((char)(v & 0xFF)).put((char)(v >> 8)); }
static void put32(std::ofstream& f, uint32_t v) {
    put16(f, (uint16_t)(v & 0xFFFF));
    put16(f, (uint16_t)(v >> 16));
}

std::string write_wav(const char* name, const std::vector<uint8_t>& samples, int rate) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(BUILD_DIR) / "tests-measure";
    fs::create_directories(dir);
    std::string path = (dir / name).string();
    std::ofstream f(path, std::ios::binary);
    f.write("RIFF", 4);
    put32(f, 36 + (uint32_t)samples.size());
    f.write("WAVEfmt ", 8);
    put32(f, 16);
    put16(f, 1);
    put16(f, 1);
    put32(f, (uint32_t)rate);
    put32(f, (uint32_t)rate);
    put16(f, 1);
    put16(f, 8);
    f.write("data", 4);
    put32(f, (uint32_t)samples.size());
    f.write((const char*)samples.data(), (std::streamsize)samples.size());
    return path;
}

void push_keys(const std::vector<uint16_t>& words) {
    for (uint16_t w : words) pc::keyboard::push(w);
}

static int samples_left = 0;
static uint16_t key_due = 0;

static void count_samples(uint64_t, bool write, uint16_t port, uint8_t value) {
    if (!write || port != 0x22C || value != 0x20 || samples_left <= 0) return;
    if (--samples_left == 0) pc::keyboard::push(key_due);
}

void key_at_sample(int n, uint16_t word) {
    samples_left = n;
    key_due = word;
    pc::bus::set_trace(count_samples);
}
