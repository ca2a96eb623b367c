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
//
// The log is read twice: first checked whole (nothing is written when a line
// is bad) and its last time found, so that the header is right from the
// start and standard output can take it; then played, the sound going to
// the output as it is made (a file through its temporary file, written
// whole). Memory stays the same whatever the log's length. A log that is
// no file (a pipe) is kept in a temporary file between the two readings.
// A log whose last line has no end, as a run killed outright leaves it, is
// played up to its last whole line, and standard error says so.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pc/bus/bus_devices.h"
#include "pc/bus/opl2/opl2.h"
#include "veltool/replay.h"
#include "wholefile.h"

namespace {

struct Access {
    uint64_t t_us;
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
    a.t_us = 0;
    // A time too large to count stays the largest, which is refused as such.
    for (; *p >= '0' && *p <= '9'; ++p)
        a.t_us = a.t_us > (UINT64_MAX - 9) / 10 ? UINT64_MAX : a.t_us * 10 + uint64_t(*p - '0');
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
    std::fprintf(stderr, "veltool: %s: %s\n", pc::shown(what).c_str(), why.c_str());
    return 1;
}

// The longest line the bus writes is 33 characters; anything much longer
// is no port access, however it goes on.
constexpr size_t LOG_LINE_MAX = 80;
// A WAV file counts its data bytes in 32 bits, beside the 36 of its header.
constexpr uint64_t WAV_MAX_SAMPLES = (0xFFFFFFFFull - 36) / 2;
constexpr uint64_t MAX_TIME_US = ((WAV_MAX_SAMPLES + 1) * 1000000 - 1) / pc::sound::RATE;

enum class Read { LINE, END, CUT, TOO_LONG };

// One line without its newline; CUT for a last line that has none.
Read read_line(FILE* f, std::string& line) {
    line.clear();
    int c;
    while ((c = getc_unlocked(f)) != EOF && c != '\n') {
        if (line.size() == LOG_LINE_MAX) return Read::TOO_LONG;
        line += char(c);
    }
    if (c == '\n') return Read::LINE;
    return line.empty() ? Read::END : Read::CUT;
}

struct Checked {
    uint64_t lines = 0;      // whole lines to play
    uint64_t last_t_us = 0;  // the time of the last of them
    bool cut = false;        // one more line without its end followed
};

// First reading: every line checked, in a copy when the log cannot be read
// twice. 0, or the status of the refusal already said.
int check_log(FILE* in, FILE* copy, const std::string& path, Checked& out) {
    std::string line;
    for (;;) {
        Read r = read_line(in, line);
        if (r == Read::END) break;
        const std::string where = path + ":" + std::to_string(out.lines + 1);
        if (r == Read::TOO_LONG) return fail(where, "not a port access");
        if (r == Read::CUT) {
            out.cut = true;
            break;
        }
        Access a;
        if (!parse_line(line, a)) return fail(where, "not a port access");
        if (out.lines > 0 && a.t_us < out.last_t_us) return fail(where, "time goes back");
        if (a.t_us > MAX_TIME_US)
            return fail(where, "a time beyond what a WAV file can hold (" +
                                   std::to_string(MAX_TIME_US / 1000000) + " s)");
        if (copy &&
            (std::fwrite(line.data(), 1, line.size(), copy) != line.size() || std::fputc('\n', copy) == EOF))
            return fail("a temporary copy of " + path, std::strerror(errno));
        out.last_t_us = a.t_us;
        ++out.lines;
    }
    if (std::ferror(in)) return fail(path, "cannot be read");
    return 0;
}

// Second reading: the checked lines played into w.
bool render_log(FILE* in, const Checked& log, whole_writer* w) {
    const uint64_t total = log.lines ? pc::sound::samples_at(log.last_t_us) : 0;
    uint8_t h[pc::sound::WAV_HEADER];
    pc::sound::wav_header(h, total);
    bool ok = whole_put(w, h, sizeof h) == WHOLE_DONE;

    pc::opl2::Chip chip;
    uint8_t address = 0;
    int16_t buf[4096];
    uint8_t bytes[sizeof buf];
    auto render_to = [&](uint64_t target) {
        while (ok && chip.samples() < target) {
            size_t n = size_t(std::min<uint64_t>(target - chip.samples(), 4096));
            chip.render(buf, n);
            for (size_t i = 0; i < n; ++i) put_le(bytes + 2 * i, uint16_t(buf[i]), 2);
            ok = whole_put(w, bytes, 2 * n) == WHOLE_DONE;
        }
    };
    std::string line;
    for (uint64_t i = 0; ok && i < log.lines; ++i) {
        Access a;
        // The log changed between the readings (a run still writing it).
        if (read_line(in, line) != Read::LINE || !parse_line(line, a) || a.t_us > log.last_t_us) return false;
        if (!a.out) continue;
        if (a.port == 0x388) {
            address = a.value;
        } else if (a.port == 0x389) {
            render_to(pc::sound::samples_at(a.t_us));
            chip.write(address, a.value);
        }
    }
    render_to(total);
    return ok;
}

// An unnamed file in TMPDIR (or /tmp), gone when it is closed.
FILE* temporary_file() {
    const char* dir = std::getenv("TMPDIR");
    std::string name = std::string(dir && *dir ? dir : "/tmp") + "/veltool-replay-XXXXXX";
    int fd = ::mkstemp(name.data());
    if (fd < 0) return nullptr;
    ::unlink(name.c_str());
    FILE* f = ::fdopen(fd, "w+");
    if (!f) ::close(fd);
    return f;
}

bool is_dash(const char* name) { return !name || std::strcmp(name, "-") == 0; }

}  // namespace

int replay_command(int argc, char** argv) {
    if (argc < 1 || argc > 2) {
        std::fputs("usage: veltool replay LOG [OUT.wav]\n", stderr);
        return 2;
    }
    const std::string path = argv[0];
    const char* out = argc == 2 ? argv[1] : nullptr;
    FILE* in = std::fopen(path.c_str(), "r");
    if (!in) return fail(path, std::strerror(errno));
    struct stat st {};
    FILE* copy = nullptr;
    if (::fstat(fileno(in), &st) != 0 || !S_ISREG(st.st_mode)) {
        copy = temporary_file();
        if (!copy) {
            std::fclose(in);
            return fail("a temporary copy of " + path, std::strerror(errno));
        }
    }
    Checked log;
    int status = check_log(in, copy, path, log);
    if (status == 0 && copy && std::fflush(copy) != 0)
        status = fail("a temporary copy of " + path, std::strerror(errno));
    FILE* source = copy ? copy : in;
    if (status == 0 && std::fseek(source, 0, SEEK_SET) != 0) status = fail(path, "cannot be read again");
    if (status != 0) {
        std::fclose(in);
        if (copy) std::fclose(copy);
        return status;
    }
    if (log.cut)
        std::fprintf(
            stderr,
            "veltool: %s:%llu: the last line has no end (the log was cut off); played up to line %llu\n",
            pc::shown(path).c_str(), (unsigned long long)log.lines + 1, (unsigned long long)log.lines);

    const std::string out_name = is_dash(out) ? "standard output" : out;
    int cause = WHOLE_DONE;
    whole_writer* w = is_dash(out) ? whole_open_fd(1) : whole_open(out, &cause);
    if (!w) {
        status = fail(out_name, std::string("cannot be written: ") + whole_cause(cause));
    } else {
        bool played = render_log(source, log, w);
        bool read_error = std::ferror(source);
        cause = whole_close(w, played && !read_error);
        if (cause != WHOLE_DONE)
            status = fail(out_name, std::string("cannot be written: ") + whole_cause(cause));
        else if (read_error || !played)
            status = fail(path, "changed while it was played");
    }
    std::fclose(in);
    if (copy) std::fclose(copy);
    return status;
}
