// A WAV file as what the ADC hears (VELATONE_INPUT=wav:PATH): PCM, 8 or 16
// bits, mono or stereo (mixed down), any rate, played from the start of the
// run in machine time and looping.
//
//   0 "RIFF"  4 size  8 "WAVE"  then chunks: 4 id, 4 length, body, a pad byte
//   when the length is odd.  "fmt ": 0 format (1 PCM, 0xFFFE extensible with
//   the format at 24), 2 channels, 4 rate, 14 bits.  "data": the frames.
//
// A regular file is streamed: a window of frames is read as machine time
// reaches it, so its size costs no memory. Anything else (a pipe, a device)
// cannot be read twice and is held, as far as its data chunk's declared
// length and no further than MAX_HELD_BYTES.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "pc/bus/bus_devices.h"

namespace pc::wav_input {
namespace {

constexpr size_t MAX_HELD_BYTES = 32u << 20;
constexpr size_t WINDOW_FRAMES = 1u << 14;
// Chunks before both "fmt " and "data" are found: a real file has a handful.
constexpr int MAX_CHUNKS = 64;

struct Wav {
    std::string what;      // "VELATONE_INPUT=wav:PATH: ", for messages
    int fd = -1;           // streamed files only
    uint64_t data_at = 0;  // file offset of frame 0 (streamed)
    size_t frames = 0;
    int channels = 0, bits = 0;
    size_t frame_bytes = 0;
    double rate_hz = 0;
    std::vector<uint8_t> held;  // frames [first, first + held.size() / frame_bytes)
    size_t first = 0;
    bool warned = false;
};
Wav g_wav;

uint32_t le(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint32_t(p[i]) << (8 * i);
    return v;
}

// Bytes read so far up to n; -1 with errno on an error.
ssize_t read_full(int fd, uint8_t* p, size_t n) {
    size_t got = 0;
    while (got < n) {
        ssize_t r = ::read(fd, p + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        got += size_t(r);
    }
    return ssize_t(got);
}

ssize_t pread_full(int fd, uint8_t* p, size_t n, uint64_t at) {
    size_t got = 0;
    while (got < n) {
        ssize_t r = ::pread(fd, p + got, n - got, off_t(at + got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        got += size_t(r);
    }
    return ssize_t(got);
}

// Sequential reading of the chunk walk; a regular file skips by seeking.
struct Reader {
    int fd;
    bool seekable;
    uint64_t pos = 0;
    int error = 0;  // errno of a failed read, not the end

    size_t read_some(uint8_t* p, size_t n) {
        ssize_t r = read_full(fd, p, n);
        if (r < 0) error = errno;
        if (r > 0) pos += uint64_t(r);
        return r < 0 ? 0 : size_t(r);
    }
    bool read(uint8_t* p, size_t n) { return read_some(p, n) == n; }
    bool skip(uint64_t n) {
        if (seekable) {
            pos += n;
            return ::lseek(fd, off_t(pos), SEEK_SET) >= 0;
        }
        uint8_t buf[1 << 14];
        while (n > 0) {
            size_t step = size_t(std::min<uint64_t>(n, sizeof buf));
            if (!read(buf, step)) return false;
            n -= step;
        }
        return true;
    }
};

bool fail(std::string& error, const std::string& why) {
    error = g_wav.what + why;
    close();
    return false;
}

const uint8_t* frame_at(size_t i) {
    Wav& w = g_wav;
    size_t held = w.held.size() / w.frame_bytes;
    if (i < w.first || i >= w.first + held) {
        // One frame back: the interpolation's pair then shares a window.
        w.first = i > 0 ? i - 1 : 0;
        size_t n = std::min(WINDOW_FRAMES, w.frames - w.first);
        w.held.resize(n * w.frame_bytes);
        ssize_t got =
            pread_full(w.fd, w.held.data(), w.held.size(), w.data_at + uint64_t(w.first) * w.frame_bytes);
        const uint8_t silent = w.bits == 8 ? 0x80 : 0;
        std::fill(w.held.begin() + std::max<ssize_t>(got, 0), w.held.end(), silent);
        if (got != ssize_t(w.held.size()) && !w.warned) {
            w.warned = true;  // the file changed under the run: say so once, go on with silence
            std::fprintf(stderr, "velatone: %s%s; what is missing reads as silence\n", w.what.c_str(),
                         got < 0 ? std::strerror(errno) : "the file has become shorter");
        }
    }
    return &w.held[(i - w.first) * w.frame_bytes];
}

double frame(size_t i) {
    const uint8_t* p = frame_at(i);
    double sum = 0;
    for (int c = 0; c < g_wav.channels; ++c, p += g_wav.bits / 8)
        sum += g_wav.bits == 8 ? (p[0] - 128) / 128.0 : int16_t(le(p, 2)) / 32768.0;
    return sum / g_wav.channels;
}

}  // namespace

bool open(const std::string& path, std::string& error) {
    close();
    Wav& w = g_wav;
    w.what = "VELATONE_INPUT=wav:" + path + ": ";
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(error, std::string("cannot read the file (") + std::strerror(errno) + ")");
    struct stat st {};
    bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    Reader in{fd, regular};
    if (regular) w.fd = fd;

    uint8_t head[12];
    bool riff =
        in.read(head, sizeof head) && !std::memcmp(head, "RIFF", 4) && !std::memcmp(head + 8, "WAVE", 4);
    uint32_t format = 0, rate_hz = 0;
    uint64_t data_len = 0;
    bool have_fmt = false, have_data = false;
    for (int chunks = 0; riff && !(have_fmt && have_data) && chunks < MAX_CHUNKS; ++chunks) {
        uint8_t h[8];
        if (!in.read(h, sizeof h)) break;
        const uint64_t len = le(h + 4, 4), padded = len + (len & 1);
        if (!std::memcmp(h, "fmt ", 4) && len >= 16) {
            uint8_t body[40] = {};
            size_t take = size_t(std::min<uint64_t>(len, sizeof body));
            if (!in.read(body, take)) break;
            format = le(body, 2);
            if (format == 0xFFFE && len >= 26) format = le(body + 24, 2);
            w.channels = int(le(body + 2, 2));
            rate_hz = le(body + 4, 4);
            w.bits = int(le(body + 14, 2));
            have_fmt = true;
            if (!in.skip(padded - take)) break;
        } else if (!std::memcmp(h, "data", 4)) {
            have_data = true;
            uint64_t consumed = 0;
            if (regular) {
                w.data_at = in.pos;
                data_len = std::min<uint64_t>(
                    len, uint64_t(st.st_size) > in.pos ? uint64_t(st.st_size) - in.pos : 0);
            } else {
                // A stream that does not know its length declares the most (0xFFFFFFFF).
                w.held.resize(size_t(std::min<uint64_t>(len, MAX_HELD_BYTES + 1)));
                size_t got = in.read_some(w.held.data(), w.held.size());
                w.held.resize(got);
                if (got > MAX_HELD_BYTES) {
                    ::close(fd);
                    return fail(
                        error, "more than " + std::to_string(MAX_HELD_BYTES >> 20) +
                                   " MiB of samples from a pipe or device (only a regular file is streamed)");
                }
                consumed = data_len = got;
                if (got < len) break;
            }
            if (!have_fmt && !in.skip(padded - consumed)) break;
        } else if (!in.skip(padded)) {
            break;
        }
    }
    if (!regular) ::close(fd);
    if (in.error) return fail(error, std::string("cannot read the file (") + std::strerror(in.error) + ")");
    if (!riff) return fail(error, "not a WAV file");
    if (have_fmt && format != 1) return fail(error, "not PCM");
    if ((w.channels != 1 && w.channels != 2) || (w.bits != 8 && w.bits != 16) || rate_hz == 0)
        return fail(error, "expected 8- or 16-bit PCM, mono or stereo");
    w.rate_hz = rate_hz;
    w.frame_bytes = size_t(w.channels * w.bits / 8);
    w.frames = size_t(data_len / w.frame_bytes);
    if (w.frames == 0) return fail(error, "no samples");
    if (!regular) w.held.resize(w.frames * w.frame_bytes);
    return true;
}

void close() {
    if (g_wav.fd >= 0) ::close(g_wav.fd);
    g_wav = Wav{};
}

double sample(uint64_t t_us) {
    const size_t n = g_wav.frames;
    double pos = double(t_us) * g_wav.rate_hz / 1e6;
    double whole = std::floor(pos);
    size_t i = size_t(std::fmod(whole, double(n)));
    double frac = pos - whole;
    double a = frame(i);
    return a * (1 - frac) + frame((i + 1) % n) * frac;
}

}  // namespace pc::wav_input
