// veltool replay LOG [OUT.wav]: a port log (VELATONE_PORTLOG) played through
// the emulated card, written as VELATONE_RECORD writes the running program's
// sound: 16-bit mono PCM at the chip's rate.
//
// Each write is made where the running program made it: every sample before
// floor(t x 49716 / 10^6) is rendered with the registers as they stood, then
// the write at t microseconds is applied. The recording ends at the time of
// the log's last line. Reads are skipped (they change no sound); writes to
// other ports than the FM chip's do not reach the sound either. The PC
// speaker is driven by sound() and nosound(), not through ports, so a log
// holds nothing of it and the replay has the speaker silent.
//
// Log line:  <microseconds, decimal> out|in <port, hex> <value, hex>
// WAV file:  0 "RIFF"  4 file size - 8  8 "WAVE"  12 "fmt " 16 16  20 1 (PCM)
//            22 1 (mono)  24 49716  28 49716*2  32 2  34 16  36 "data"
//            40 data bytes  44 samples, 16-bit little-endian
// The sample count is known before the first sample (the log's last time),
// so the header is right from the start and standard output can take it.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pc/bus/bus_devices.h"
#include "pc/bus/opl2/opl2.h"

// veltool.cpp: standard output for "-" or none, else the file, written whole.
int emit(const char* out, const void* data, size_t size);

namespace {

struct Access {
    uint64_t t;
    bool out;
    uint16_t port;
    uint8_t value;
};

bool hex_field(const char*& p, unsigned max, unsigned& v) {
    const char* start = p;
    v = 0;
    for (; *p && *p != ' '; ++p) {
        int d = *p >= '0' && *p <= '9'   ? *p - '0'
                : *p >= 'a' && *p <= 'f' ? *p - 'a' + 10
                : *p >= 'A' && *p <= 'F' ? *p - 'A' + 10
                                         : -1;
        if (d < 0 || p - start >= 4) return false;
        v = v * 16 + unsigned(d);
    }
    return p > start && v <= max;
}

// "<microseconds> out|in <port> <value>", the fields as the bus writes them.
bool parse_line(std::string line, Access& a) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const char* p = line.c_str();
    if (*p < '0' || *p > '9') return false;
    a.t = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (a.t > (UINT64_MAX - 9) / 10) return false;
        a.t = a.t * 10 + uint64_t(*p - '0');
    }
    if (std::strncmp(p, " out ", 5) == 0) {
        a.out = true;
        p += 5;
    } else if (std::strncmp(p, " in ", 4) == 0) {
        a.out = false;
        p += 4;
    } else {
        return false;
    }
    unsigned port, value;
    if (!hex_field(p, 0xFFFF, port) || *p++ != ' ' || !hex_field(p, 0xFF, value) || *p) return false;
    a.port = uint16_t(port);
    a.value = uint8_t(value);
    return true;
}

void put_le(uint8_t* p, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = uint8_t(v >> (8 * i));
}

int fail(const std::string& what, const std::string& why) {
    std::fprintf(stderr, "veltool: %s: %s\n", what.c_str(), why.c_str());
    return 1;
}

// The whole recording into f; false when a write fails.
bool render_log(const std::vector<Access>& log, FILE* f) {
    const uint64_t total = log.empty() ? 0 : pc::sound::samples_at(log.back().t);
    uint8_t h[pc::sound::WAV_HEADER];
    pc::sound::wav_header(h, total);
    bool ok = std::fwrite(h, 1, sizeof h, f) == sizeof h;

    pc::opl2::Chip chip;
    uint8_t address = 0;
    int16_t buf[4096];
    uint8_t bytes[sizeof buf];
    auto render_to = [&](uint64_t target) {
        while (ok && chip.samples() < target) {
            size_t n = size_t(std::min<uint64_t>(target - chip.samples(), 4096));
            chip.render(buf, n);
            for (size_t i = 0; i < n; ++i) put_le(bytes + 2 * i, uint16_t(buf[i]), 2);
            ok = std::fwrite(bytes, 2, n, f) == n;
        }
    };
    for (const Access& a : log) {
        if (!a.out) continue;
        if (a.port == 0x388) {
            address = a.value;
        } else if (a.port == 0x389) {
            render_to(pc::sound::samples_at(a.t));
            chip.write(address, a.value);
        }
    }
    render_to(total);
    return ok;
}

}  // namespace

int replay_command(int argc, char** argv) {
    if (argc < 1 || argc > 2) {
        std::fputs("usage: veltool replay LOG [OUT.wav]\n", stderr);
        return 2;
    }
    const std::string path = argv[0];
    FILE* in = std::fopen(path.c_str(), "r");
    if (!in) return fail(path, std::strerror(errno));
    std::vector<Access> log;
    std::string line;
    size_t number = 0;
    int c;
    bool bad = false;
    while (!bad) {
        line.clear();
        while ((c = std::fgetc(in)) != EOF && c != '\n') line += char(c);
        if (c == EOF && line.empty()) break;
        ++number;
        Access a;
        if (!parse_line(line, a)) {
            bad = true;
        } else if (!log.empty() && a.t < log.back().t) {
            std::fclose(in);
            return fail(path + ":" + std::to_string(number), "time goes back");
        } else {
            log.push_back(a);
        }
    }
    const bool read_error = std::ferror(in);
    std::fclose(in);
    if (bad) return fail(path + ":" + std::to_string(number), "not a port access");
    if (read_error) return fail(path, "cannot be read");

    // Rendered in memory, then written whole: a failed replay leaves any file
    // of that name as it was, and a device or FIFO is written in place.
    char* wav = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&wav, &size);
    if (!f) return fail("the recording", std::strerror(errno));
    bool ok = render_log(log, f);
    ok = std::fclose(f) == 0 && ok;
    int status =
        ok ? emit(argc == 2 ? argv[1] : nullptr, wav, size) : fail("the recording", "cannot be made");
    std::free(wav);
    return status;
}
