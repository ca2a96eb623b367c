// Peak memory of veltool replay on a one-hour session's port log (goal:
// under 100 MB, whatever the log's length), and its time.
//
// The session: a sweep of 72 000 steps of 50 ms, each retuning the chip
// (two register writes of the FM driver, 43 port accesses each with its
// status reads) and taking 100 DSP samples: 13 million lines, about 230 MB
// of log and a recording of 358 MB, which goes to a file through its
// temporary file as the replay makes it.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string build_dir() { return fs::read_symlink("/proc/self/exe").parent_path().string(); }

void register_write(FILE* f, uint64_t& t, int reg, int value) {
    std::fprintf(f, "%llu out 388 %02x\n", (unsigned long long)t++, reg);
    for (int i = 0; i < 6; ++i) std::fprintf(f, "%llu in 388 06\n", (unsigned long long)t++);
    std::fprintf(f, "%llu out 389 %02x\n", (unsigned long long)t++, value);
    for (int i = 0; i < 35; ++i) std::fprintf(f, "%llu in 388 06\n", (unsigned long long)t++);
}

// Made once per build folder; a log of the same name is taken as it is.
std::string session_log() {
    std::string path = build_dir() + "/bench_replay_hour.log";
    if (fs::exists(path) && fs::file_size(path) > 100000000) return path;
    FILE* f = std::fopen((path + ".part").c_str(), "w");
    if (!f) return "";
    uint64_t t = 0;
    const int voice[][2] = {{0x20, 0x24}, {0x23, 0x24}, {0x40, 0x00}, {0x43, 0x00}, {0x60, 0xF0},
                            {0x63, 0xF0}, {0x80, 0x0F}, {0x83, 0x0F}, {0xC0, 0x01}};
    for (auto& r : voice) register_write(f, t, r[0], r[1]);
    const uint64_t step_us = 50000, steps = 3600000000ull / step_us;
    for (uint64_t s = 0; s < steps; ++s) {
        uint64_t start = s * step_us + 1000;
        if (t < start) t = start;
        int fnum = 300 + int(s % 700);
        register_write(f, t, 0xA0, fnum & 0xFF);
        register_write(f, t, 0xB0, 0x20 | (2 << 2) | (fnum >> 8));
        for (int i = 0; i < 100; ++i, t += 45) std::fprintf(f, "%llu out 22c 20\n", (unsigned long long)t);
    }
    std::fprintf(f, "%llu in 388 06\n", 3600000000ull);
    if (std::fclose(f) != 0) return "";
    fs::rename(path + ".part", path);
    return path;
}

void BM_ReplayOneHourSession(benchmark::State& state) {
    std::string log = session_log();
    if (log.empty()) {
        state.SkipWithError("the session's log could not be made");
        return;
    }
    const std::string veltool = build_dir() + "/veltool", out = build_dir() + "/bench_replay_hour.wav";
    long peak_kb = 0;
    for (auto _ : state) {
        pid_t pid = fork();
        if (pid == 0) {
            execl(veltool.c_str(), "veltool", "replay", log.c_str(), out.c_str(), (char*)nullptr);
            _exit(127);
        }
        int status = 0;
        struct rusage ru {};
        wait4(pid, &status, 0, &ru);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("veltool replay failed");
            break;
        }
        peak_kb = std::max(peak_kb, ru.ru_maxrss);
    }
    std::error_code ec;
    state.counters["peak_MB"] = double(peak_kb) / 1024;
    state.counters["log_MB"] = double(fs::file_size(log, ec)) / 1e6;
    state.counters["wav_MB"] = double(fs::file_size(out, ec)) / 1e6;
    state.SetLabel(peak_kb < 100 * 1024 ? "peak under 100 MB" : "peak OVER 100 MB");
    fs::remove(out, ec);
}

}  // namespace

BENCHMARK(BM_ReplayOneHourSession)->Iterations(1)->Unit(benchmark::kSecond);
