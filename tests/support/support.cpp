/*
 * Runs the real program and other commands as child processes, and reads back the pictures,
 * recordings and graph files they leave. A script run is started in a directory, waited for, and
 * then judged by its exit status and the files there. The readers take files apart by hand or
 * through libpng, while the writers build matching bytes for tests to feed in. Failures are mostly
 * told by return values, so callers have to check them.
 */
#include "support.h"

#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write((const char*)bytes.data(), (std::streamsize)bytes.size());
    // Closing flushes the buffered bytes, so a full disk may show up only here; testing fail()
    // before it would miss that.
    f.close();
    return !f.fail();
}

bool write_file(const std::string& path, const std::string& bytes) {
    return write_file(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

std::string scratch_dir(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path dir = path.empty() || path[0] != '/' ? fs::path(BUILD_DIR) / path : fs::path(path);
    // Deletes everything already at the path, so pass one that holds nothing worth keeping.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

std::string enter_scratch_dir(const std::string& path) {
    std::string dir = scratch_dir(path);
    // The current directory belongs to the whole process, so relative paths in later tests are
    // affected too.
    std::filesystem::current_path(dir);
    return dir;
}

// Everything the child needs is made before the fork.
int start_script(const std::string& dir, const std::string& script, const std::vector<std::string>& env) {
    // The temporary stream is closed at the end of this statement, so the script is on disk before
    // the child starts.
    std::ofstream(dir + "/script.txt") << script;
    std::vector<std::string> vars = env;  // the first of a name counts
    std::vector<std::string> later = {"VELATONE_VIDEO=headless", "VELATONE_SCRIPT=script.txt"};
    for (char** e = environ; *e; ++e) later.push_back(*e);
    // Order decides who wins: the caller's env, then the headless defaults, then the inherited
    // environment. A VELATONE_VIDEO exported in the shell therefore cannot override headless, but
    // one in env can.
    for (const std::string& l : later) {
        // The '=' is kept in the name so that one name cannot match a longer one that begins with
        // it, as "AB=" does not match "ABC=1".
        std::string name = l.substr(0, l.find('=') + 1);
        if (std::none_of(vars.begin(), vars.end(),
                         [&](const std::string& v) { return v.rfind(name, 0) == 0; }))
            vars.push_back(l);
    }
    // These pointers lead into the strings of vars, so vars must not change from here until the
    // exec.
    std::vector<char*> envp;
    for (std::string& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    // Close-on-exec drops the original descriptors in the new program; the copies dup2 makes at 1
    // and 2 do not inherit the flag and stay open.
    int out = open((dir + "/stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int err = open((dir + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    char* argv[] = {const_cast<char*>(VELATONE_BIN), nullptr};
    pid_t pid = fork();
    if (pid == 0) {
        // _exit leaves without running the parent's exit handlers or flushing its copied output
        // buffers a second time. A failed setup or exec thus appears to the waiter as status 127.
        if (chdir(dir.c_str()) != 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
        execve(VELATONE_BIN, argv, envp.data());
        _exit(127);
    }
    close(out);
    close(err);
    return pid;
}

run_end wait_script(int pid, double limit_s) {
    run_end e;
    // A failed fork gives -1, which must not go further: wait4 would take it as any child, and
    // kill as every process it may signal.
    if (pid <= 0) return e;
    auto start = std::chrono::steady_clock::now();
    int st = 0;
    struct rusage ru {};
    for (;;) {
        if (limit_s < 0) {
            // A signal can interrupt the blocking wait, in which case it is simply tried again.
            if (wait4(pid, &st, 0, &ru) == pid || errno != EINTR) break;
            continue;
        }
        e.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // With a limit the child is polled about every 5 ms, so short times are no finer than
        // that.
        if (wait4(pid, &st, WNOHANG, &ru) == pid) break;
        if (e.seconds > limit_s) {
            kill(pid, SIGKILL);
            // Waits again after the kill to collect the child, which would otherwise stay a
            // zombie, and to fill in its resource use. If it ended by itself just before the kill,
            // its real exit status is still reported.
            wait4(pid, &st, 0, &ru);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (limit_s < 0)
        e.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    e.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    // Linux gives ru_maxrss in kilobytes.
    e.peak_kb = ru.ru_maxrss;
    return e;
}

run_result run_script(const std::string& dir, const std::string& script,
                      const std::vector<std::string>& env) {
    run_result r;
    r.status = wait_script(start_script(dir, script, env)).status;
    r.stderr_text = read_file(dir + "/stderr.txt");
    return r;
}

std::string command_output(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

bool tool_installed(const char* tool) {
    return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

int run_command(const std::string& cmd, std::string& output) {
    output.clear();
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
    int st = pclose(p);
    // A shell that cannot find the command exits with 127, so that is returned as a status; -1
    // means no normal exit or no pipe.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

static const uint8_t standard[16][3] = {{0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
                                        {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
                                        {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
                                        {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};

int rgb_image::colour(int x, int y) const {
    if (x < 0 || y < 0 || x >= w || y >= h) return -1;
    const uint8_t* c = at(x, y);
    // The start value is above the largest possible distance, 3 * 255 * 255 = 195075. For (170,
    // 80, 10) the distance to entry 6 is 0 + 25 + 100 = 125, the smallest, so 6 is returned. On a
    // tie the lower index stays.
    int best = 0, best_d = 1 << 30;
    for (int i = 0; i < 16; i++) {
        int d = 0;
        for (int k = 0; k < 3; k++) d += (c[k] - standard[i][k]) * (c[k] - standard[i][k]);
        if (d < best_d) best = i, best_d = d;
    }
    return best;
}

bool read_png(const std::string& path, rgb_image& out) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    out.w = out.h = 0;
    out.rgb.clear();
    if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
    // Asking for RGB makes libpng convert palette and grey pictures, so the buffer has three bytes
    // per pixel whatever the file holds.
    img.format = PNG_FORMAT_RGB;
    out.rgb.assign(PNG_IMAGE_SIZE(img), 0);
    bool ok = png_image_finish_read(&img, nullptr, out.rgb.data(), 0, nullptr) != 0;
    png_image_free(&img);
    out.w = ok ? int(img.width) : 0;
    out.h = ok ? int(img.height) : 0;
    return ok;
}

rgb_image read_png(const std::string& path) {
    rgb_image img;
    read_png(path, img);
    return img;
}

bool read_with_convert(const std::string& path, rgb_image& out) {
    // The converted copy stays beside the original; png24 forces true colour, so the result goes
    // through the same reader.
    std::string png = path + ".converted.png";
    std::string log;
    if (run_command("convert '" + path + "' -depth 8 'png24:" + png + "'", log) != 0) return false;
    return read_png(png, out);
}

rgb_image crop(const rgb_image& img, int x, int y, int w, int h) {
    rgb_image c;
    c.w = w;
    c.h = h;
    c.rgb.resize((size_t)w * h * 3);
    // Rows are copied without a bounds check: the caller must keep the part inside img, as find_in
    // does before it calls.
    for (int r = 0; r < h; r++) memcpy(&c.rgb[(size_t)r * w * 3], img.at(x, y + r), (size_t)w * 3);
    return c;
}

bool same_pixels(const rgb_image& a, const rgb_image& b) {
    return a.w == b.w && a.h == b.h && a.rgb == b.rgb;
}

bool find_in(const rgb_image& big, const rgb_image& small, int max_dx, int max_dy, int& ox, int& oy) {
    // The results double as loop counters, so the first match in row order is left in them. After
    // a false return they are past the search limits and mean nothing.
    for (oy = 0; oy <= max_dy; oy++)
        for (ox = 0; ox <= max_dx; ox++) {
            if (ox + small.w > big.w || oy + small.h > big.h) continue;
            if (same_pixels(crop(big, ox, oy, small.w, small.h), small)) return true;
        }
    return false;
}

// Walks the RIFF chunks: fmt gives the layout, data the samples.
bool read_wav(const std::string& path, recording& out) {
    out = recording{};
    std::string s = read_file(path);
    const uint8_t* d = (const uint8_t*)s.data();
    out.file_size = s.size();
    if (s.size() < 12 || memcmp(d, "RIFF", 4) || memcmp(d + 8, "WAVE", 4)) return false;
    auto u16 = [&](size_t p) { return d[p] | d[p + 1] << 8; };
    auto u32 = [&](size_t p) {
        return (uint32_t)d[p] | d[p + 1] << 8 | d[p + 2] << 16 | (uint32_t)d[p + 3] << 24;
    };
    out.riff_size = u32(4);
    size_t p = 12;
    bool have_fmt = false;
    // A chunk needs its 8 header bytes, a four-letter name and a length, to be looked at; fewer
    // bytes left over end the walk.
    while (p + 8 <= s.size()) {
        uint32_t size = u32(p + 4);
        size_t body = p + 8;
        if (!memcmp(d + p, "fmt ", 4) && body + 16 <= s.size()) {
            out.fmt_size = size;
            out.format = u16(body);
            out.channels = u16(body + 2);
            out.rate = (int)u32(body + 4);
            out.byte_rate = u32(body + 8);
            out.block_align = u16(body + 12);
            out.bits = u16(body + 14);
            have_fmt = true;
        } else if (!memcmp(d + p, "data", 4)) {
            out.data_size = size;
            out.data_at = body;
            // Checked after the data fields are stored, so a test can still inspect the header of
            // a stereo file that is refused.
            if (!have_fmt || out.channels != 1 || out.bits != 16) return false;
            // The declared size may be larger than what the file holds. Declaring 1000 with 101
            // bytes present gives min(1000, 101) / 2 = 50 samples, the odd byte being dropped.
            size_t n = std::min<size_t>(size, s.size() - body) / 2;
            out.samples.resize(n);
            for (size_t i = 0; i < n; i++)
                out.samples[i] = (int16_t)(d[body + 2 * i] | d[body + 2 * i + 1] << 8);
            return true;
        }
        // RIFF chunks start at even offsets: a chunk of 5 bytes is followed by one pad byte that
        // its size does not count.
        p = body + size + (size & 1);
    }
    return false;
}

std::string wav_bytes(int rate, int channels, int bits, const std::vector<int>& frames, uint32_t data_len) {
    std::string f;
    auto le = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) f.push_back(char(v >> (8 * i)));
    };
    // 100 frames of 2 channels at 16 bits make 100 * 2 * 16 / 8 = 400 bytes.
    uint32_t data = uint32_t(frames.size() * channels * bits / 8);
    f += "RIFF";
    // 36 is the 44-byte header less the 8 bytes before this count ends. It uses the real data
    // length even when data_len makes the data chunk claim another.
    le(36 + data, 4);
    f += "WAVEfmt ";
    le(16, 4);
    le(1, 2);
    le(channels, 2);
    le(rate, 4);
    le(rate * channels * bits / 8, 4);
    le(channels * bits / 8, 2);
    le(bits, 2);
    f += "data";
    le(data_len ? data_len : data, 4);
    // 8-bit WAV samples are unsigned around 128, so 128 is silence. At 16 bits it becomes 0, while
    // 0 becomes -32768 and 255 becomes 32512.
    for (int v : frames)
        for (int c = 0; c < channels; ++c) le(uint32_t(bits == 8 ? v : (v - 128) * 256), bits / 8);
    return f;
}

bool is_plain_pcm(const recording& r) {
    return r.data_at == 44 && r.fmt_size == 16 && r.format == 1 && r.block_align == r.channels * r.bits / 8 &&
           r.byte_rate == (uint32_t)r.rate * r.block_align && r.data_size == r.file_size - 44 &&
           r.riff_size == r.file_size - 8;
}

double tone_frequency(const recording& r, size_t from, size_t to) {
    double first = -1, last = -1;
    int count = 0;
    to = std::min(to, r.samples.size());
    for (size_t i = from + 1; i < to; i++) {
        int a = r.samples[i - 1], b = r.samples[i];
        // Negative to zero-or-above counts a crossing once, even when a sample is exactly zero.
        if (a < 0 && b >= 0) {
            // The crossing is placed on the straight line between the two samples: -100 at index 9
            // and 300 at index 10 give 9 + 100 / 400 = 9.25.
            double t = (double)(i - 1) + (double)-a / (double)(b - a);
            if (first < 0) first = t;
            last = t;
            count++;
        }
    }
    if (count < 2) return 0.0;
    // The crossings enclose one period fewer than their count: 11 of them spread over 1000 samples
    // at 44100 Hz give 10 * 44100 / 1000 = 441 Hz.
    return (count - 1) * (double)r.rate / (last - first);
}

double rms_db(const recording& r, size_t from, size_t to) {
    to = std::min(to, r.samples.size());
    double sum = 0;
    for (size_t i = from; i < to; i++) sum += (double)r.samples[i] * r.samples[i];
    double rms = std::sqrt(sum / (double)std::max<size_t>(1, to - from));
    // The floor keeps the logarithm finite for silence, which comes out near -270 dB. A steady
    // level of 16384 is half of full scale, about -6 dB.
    return 20.0 * std::log10(std::max(rms, 1e-9) / 32768.0);
}

std::vector<uint8_t> vel_file::bytes() const {
    std::vector<uint8_t> b(12);
    // Stored low byte first, 0x1A00 becomes the bytes 00 1A that read_vel demands. The other words
    // keep their low 16 bits, so -1 is written as FF FF and read back as -1.
    const int words[6] = {0x1A00, multi, steps, mult, stop, start};
    for (int i = 0; i < 6; i++) {
        b[2 * i] = (uint8_t)(words[i] & 0xFF);
        b[2 * i + 1] = (uint8_t)((words[i] >> 8) & 0xFF);
    }
    b.insert(b.end(), buf.begin(), buf.end());
    // Pads with zeros or cuts so that the length is 12 + 7000 bytes whatever the size of buf.
    b.resize(7012, 0);
    return b;
}

bool read_vel(const std::string& path, vel_file& out) {
    std::string d = read_file(path);
    // Refused before anything is stored, so out keeps its old contents on failure.
    if (d.size() != 7012 || (uint8_t)d[0] != 0x00 || (uint8_t)d[1] != 0x1A) return false;
    auto word = [&](size_t at) { return (int)(int16_t)((uint8_t)d[at] | (uint8_t)d[at + 1] << 8); };
    out.multi = word(2);
    out.steps = word(4);
    out.mult = word(6);
    out.stop = word(8);
    out.start = word(10);
    out.buf.assign(d.begin() + 12, d.end());
    return true;
}

static const char alone_var[] = "VEL_TEST_ALONE";

bool is_alone_run(const std::string& test) {
    const char* v = std::getenv(alone_var);
    return v && test == v;
}

int run_test_alone(const std::string& test, std::string& out) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return -1;
    // readlink does not terminate the string; the one byte held back above leaves room for this.
    self[n] = 0;
    // The variable is set for the child alone and is what makes is_alone_run true there. Without
    // it the child's in_own_process would start another child, and so on without end.
    std::string cmd =
        std::string("env ") + alone_var + "='" + test + "' '" + self + "' --gtest_filter='" + test + "'";
    return run_command(cmd, out);
}
