// The machine's sound output: the FM chip and the PC speaker mixed at the
// chip's rate, rendered up to machine time on demand, then handed to the
// recording (VELATONE_RECORD), the host's audio device and the loopback.
//
// Recording: RIFF/WAVE, PCM, 1 channel, 49716 Hz, 16 bits, little-endian.
//   0 "RIFF"  4 file size - 8  8 "WAVE"  12 "fmt " 16 16  20 1 (PCM)  22 1
//   24 rate  28 rate*2  32 2  34 16  36 "data"  40 data bytes  44 samples
// The sizes are made true after every second of audio (the samples flushed
// first), so a run killed outright leaves a file that reads up to the last
// second, and again when the run ends. A file that was already there is
// cut only once the run has started: a refused start leaves it whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "dos.h"
#include "pc/bus/bus_devices.h"
#include "pc/bus/opl2/opl2.h"

namespace pc::sound {
namespace {

constexpr size_t CHUNK = 1024;
// What the host may hold back: beyond this the oldest samples go, so a
// stalled device never delays the present sound by more.
constexpr size_t DEVICE_QUEUE_MAX = RATE / 5;

struct Output {
    FILE* record = nullptr;
    std::string record_path;
    uint64_t recorded = 0;  // samples
    uint64_t declared = 0;  // samples the header on disk says
    bool failed = false;    // a write failed: said once
    // A file that was there is cut and given its header only once the run
    // has started, so a refused start leaves it as it was.
    bool cut_first = false;
    bool device = false;
};
Output g_out;

std::mutex g_device_mutex;
std::vector<int16_t> g_device_queue;  // guarded by g_device_mutex
size_t g_device_head = 0;

void put_le(uint8_t* p, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = uint8_t(v >> (8 * i));
}

void record_failed() {
    if (g_out.failed) return;
    g_out.failed = true;
    pc::output_lost("VELATONE_RECORD=" + g_out.record_path + ": cannot write the recording (" +
                    std::strerror(errno) + ")");
}

void write_first_header() {
    g_out.cut_first = false;
    uint8_t h[WAV_HEADER];
    wav_header(h, 0);
    if (::ftruncate(fileno(g_out.record), 0) != 0 || std::fwrite(h, 1, sizeof h, g_out.record) != sizeof h)
        record_failed();
}

// In place, not through the stream, which stays at the end of the data; the
// samples reach the file before the header counts them.
void update_header(uint64_t samples) {
    if (g_out.cut_first) write_first_header();
    uint8_t h[WAV_HEADER];
    wav_header(h, samples);
    if (std::fflush(g_out.record) != 0 || ::pwrite(fileno(g_out.record), h, sizeof h, 0) != ssize_t(sizeof h))
        record_failed();
    g_out.declared = samples;
}

void deliver(const int16_t* s, size_t n) {
    if (g_out.record) {
        if (g_out.cut_first) write_first_header();
        uint8_t bytes[CHUNK * 2];
        for (size_t i = 0; i < n; ++i) put_le(bytes + 2 * i, uint16_t(s[i]), 2);
        if (std::fwrite(bytes, 2, n, g_out.record) != n) record_failed();
        g_out.recorded += n;
        // Twice a second: the stream's buffer and the chunk in hand reach the
        // file past the header too, and a kill must cost at most a second.
        if (g_out.recorded - g_out.declared >= uint64_t(RATE / 2)) update_header(g_out.recorded);
    }
    if (g_out.device) {
        std::lock_guard<std::mutex> lock(g_device_mutex);
        g_device_queue.insert(g_device_queue.end(), s, s + n);
        size_t queued = g_device_queue.size() - g_device_head;
        if (queued > DEVICE_QUEUE_MAX) g_device_head += queued - DEVICE_QUEUE_MAX;
        if (g_device_head > 4 * DEVICE_QUEUE_MAX) {
            g_device_queue.erase(g_device_queue.begin(), g_device_queue.begin() + long(g_device_head));
            g_device_head = 0;
        }
    }
    if (pc::input::wants_output()) pc::input::feed(s, n);
}

}  // namespace

uint64_t samples_at(uint64_t t_us) { return t_us * RATE / 1000000; }

void wav_header(uint8_t* h, uint64_t samples) {
    uint32_t data = uint32_t(std::min<uint64_t>(samples * 2, 0xFFFFFFFFull - 36));
    std::copy_n("RIFF", 4, h);
    put_le(h + 4, data + 36, 4);
    std::copy_n("WAVEfmt ", 8, h + 8);
    put_le(h + 16, 16, 4);
    put_le(h + 20, 1, 2);
    put_le(h + 22, 1, 2);
    put_le(h + 24, RATE, 4);
    put_le(h + 28, RATE * 2, 4);
    put_le(h + 32, 2, 2);
    put_le(h + 34, 16, 2);
    std::copy_n("data", 4, h + 36);
    put_le(h + 40, data, 4);
}

void render_until(uint64_t t) {
    opl2::Chip& chip = pc::fm_port::chip();
    uint64_t target = samples_at(t);
    int16_t buf[CHUNK];
    while (chip.samples() < target) {
        uint64_t first = chip.samples();
        size_t n = size_t(std::min<uint64_t>(target - first, CHUNK));
        chip.render(buf, n);
        pc::speaker::mix(buf, n, first);
        deliver(buf, n);
    }
    pc::lpt::check_idle();  // the host renders often, also while the program waits
}

size_t take(int16_t* out, size_t max) {
    std::lock_guard<std::mutex> lock(g_device_mutex);
    size_t n = std::min(max, g_device_queue.size() - g_device_head);
    std::copy_n(g_device_queue.begin() + long(g_device_head), n, out);
    g_device_head += n;
    return n;
}

void set_device_output(bool on) {
    std::lock_guard<std::mutex> lock(g_device_mutex);
    g_out.device = on;
    if (!on) {
        g_device_queue.clear();
        g_device_head = 0;
    }
}

void silence() {
    render_until(pc::clock::now());
    pc::fm_port::chip().key_off_all();
    ::nosound();
}

void reset() {
    if (g_out.record) std::fclose(g_out.record);
    g_out = Output{};
    set_device_output(false);
}

bool configure(const Settings& s, std::string& error) {
    if (s.record.empty()) return true;
    struct stat st;
    if (::stat(s.record.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        // Opened for writing, which is what a refusal must show, but not cut yet.
        int fd = ::open(s.record.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        g_out.record = fd < 0 ? nullptr : ::fdopen(fd, "wb");
        if (!g_out.record) {
            if (fd >= 0) ::close(fd);
            error = "VELATONE_RECORD=" + s.record + ": cannot create the file";
            return false;
        }
        g_out.record_path = s.record;
        g_out.cut_first = true;
        std::setvbuf(g_out.record, nullptr, _IOFBF, 1 << 16);
        return true;
    }
    g_out.record = std::fopen(s.record.c_str(), "wb");
    if (!g_out.record) {
        error = "VELATONE_RECORD=" + s.record + ": cannot create the file";
        return false;
    }
    g_out.record_path = s.record;
    std::setvbuf(g_out.record, nullptr, _IOFBF, 1 << 16);
    uint8_t h[WAV_HEADER];
    wav_header(h, 0);
    if (std::fwrite(h, 1, sizeof h, g_out.record) != sizeof h || std::fflush(g_out.record) != 0) {
        error = "VELATONE_RECORD=" + s.record + ": cannot write the file (" + std::strerror(errno) + ")";
        return false;
    }
    return true;
}

void finish() {
    render_until(pc::clock::now());
    if (g_out.record) {
        update_header(g_out.recorded);
        if (std::fclose(g_out.record) != 0) record_failed();
        g_out.record = nullptr;
    }
}

}  // namespace pc::sound
