// The card's DSP: its direct-mode ADC and the input sources behind it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>
#include <limits>

#include "bus_test.h"
#include "support.h"

using namespace bus_test;

namespace {

TEST(Dsp, ConversionTakes45us) {
    fresh(with_input("silence"));
    EXPECT_FALSE(inportb(0x22C) & 0x80);
    EXPECT_FALSE(inportb(0x22E) & 0x80);
    outportb(0x22C, 0x20);
    uint64_t start = pc::clock::now();
    while (!(inportb(0x22E) & 0x80)) {}
    EXPECT_NEAR(double(pc::clock::now() - start), 45, 1);
    EXPECT_EQ(inportb(0x22A), 128);
    EXPECT_FALSE(inportb(0x22E) & 0x80);  // the byte has been taken
    outportb(0x22C, 0xD1);                // other commands: taken in, nothing ready
    pc::clock::advance(100);
    EXPECT_FALSE(inportb(0x22E) & 0x80);
}

TEST(Dsp, NoneNeverBecomesReady) {
    fresh(with_input("none"));
    uint8_t first = inportb(0x22E);
    outportb(0x22C, 0x20);
    for (int i = 0; i < 2000; ++i) {
        uint8_t v = inportb(0x22E);
        EXPECT_FALSE(v & 0x80);
        EXPECT_EQ(v, first);
        if (v & 0x80) break;
    }
}

TEST(Dsp, LoopbackSilenceAndFullLevelTone) {
    fresh(with_input("loopback"));
    auto [lo, hi] = adc_range(50);
    EXPECT_EQ(lo, 128);
    EXPECT_EQ(hi, 128);
    EXPECT_NEAR(tone_peak("", 577, 2), 238, 2);
}

TEST(Dsp, AdcByteIsDefinedForEveryValue) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double counts;
        int byte;
    } cases[] = {
        {0, 128},
        {0.49, 128},
        {0.5, 129},
        {-0.5, 128},
        {-0.51, 127},
        {127, 255},
        {127.6, 255},
        {-128, 0},
        {-128.6, 0},
        {1e300, 255},
        {-1e300, 0},
        {inf, 255},
        {-inf, 0},
        {std::numeric_limits<double>::quiet_NaN(), 128},
        {-std::numeric_limits<double>::quiet_NaN(), 128},
        {double(std::numeric_limits<float>::max()), 255},
        {9.3e18, 255},
        {-9.3e18, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(pc::input::adc(c.counts), c.byte) << c.counts;
}

void write_wav(const std::string& path, int rate, int channels, int bits, const std::vector<int>& frames,
               uint32_t data_len = 0) {
    write_file(path, wav_bytes(rate, channels, bits, frames, data_len));
}

TEST(Dsp, WavInputPlaysByMachineTimeAndLoops) {
    // 100 Hz: each frame lasts 10 ms; values 10, 20, ... 8-bit and 16-bit stereo alike.
    std::vector<int> frames = {10, 60, 110, 160, 210};
    for (int bits : {8, 16}) {
        std::string path = std::string(BUILD_DIR) + "/bus_input_" + std::to_string(bits) + ".wav";
        write_wav(path, 100, bits == 8 ? 1 : 2, bits, frames);
        fresh(with_input("wav:" + path));
        for (int i = 0; i < 12; ++i) {
            pc::clock::jump_to(uint64_t(i) * 10000);
            EXPECT_EQ(dsp_sample(), frames[i % 5]) << bits << " bits, frame " << i;
        }
        pc::clock::jump_to(125000);  // halfway between frames 2 and 3 of the second loop
        EXPECT_NEAR(dsp_sample(), 135, 1);
    }
}

TEST(Dsp, LongWavIsStreamedAcrossItsWindowsAndItsEnd) {
    // 8-bit mono at 1 kHz, neighbours at most 1 apart (a conversion starts a
    // few us after the instant asked); the data chunk declares more than the
    // file holds, as a recording cut short does.
    std::vector<int> frames(40000);
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = int(20 + i / 3 % 200);
    std::string path = std::string(BUILD_DIR) + "/bus_input_long.wav";
    write_wav(path, 1000, 1, 8, frames, 0xFFFFFFFF);
    fresh(with_input("wav:" + path));
    const uint64_t loop_us = 40000000;
    for (size_t i : {0, 1, 16383, 16384, 16385, 32768, 39999, 40000, 40001, 56384, 0, 12345}) {
        pc::clock::jump_to(uint64_t(i) * 1000 + (pc::clock::now() / loop_us + 1) * loop_us);  // later loops
        EXPECT_EQ(dsp_sample(), frames[i % frames.size()]) << "frame " << i;
    }
    // Cut short under the run: silence, and said.
    std::filesystem::resize_file(path, 44 + 100);
    testing::internal::CaptureStderr();
    pc::clock::jump_to((pc::clock::now() / loop_us + 1) * loop_us + 30000 * 1000);
    EXPECT_EQ(dsp_sample(), 128);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "velatone: VELATONE_INPUT=wav:" + path +
                  ": the file has become shorter; what is missing reads as "
                  "silence\n");
}

// A pipe that a writer thread fills with bytes, then count zero bytes.
struct Pipe {
    int fds[2];
    std::thread writer;
    void (*old_handler)(int);
    Pipe(std::string bytes, size_t zeros) {
        old_handler = std::signal(SIGPIPE, SIG_IGN);  // the reader may stop early
        EXPECT_EQ(pipe(fds), 0);
        writer = std::thread([this, bytes, zeros] {
            std::vector<char> zero(1 << 16, 0);
            bool ok = write(fds[1], bytes.data(), bytes.size()) == ssize_t(bytes.size());
            for (size_t left = zeros; ok && left > 0;) {
                ssize_t n = write(fds[1], zero.data(), std::min(left, zero.size()));
                ok = n > 0;
                left -= ok ? size_t(n) : 0;
            }
            close(fds[1]);
        });
    }
    std::string path() const { return "/dev/fd/" + std::to_string(fds[0]); }
    ~Pipe() {
        close(fds[0]);
        writer.join();
        std::signal(SIGPIPE, old_handler);
    }
};

TEST(Dsp, WavFromAPipeIsHeldUpToItsDeclaredLengthOrRefused) {
    std::vector<int> frames = {10, 60, 110, 160, 210};
    {  // a stream that does not know its length: what arrives is the file
        Pipe p(wav_bytes(100, 1, 8, frames, 0xFFFFFFFF), 0);
        fresh(with_input("wav:" + p.path()));
        for (int i = 0; i < 7; ++i) {
            pc::clock::jump_to(uint64_t(i) * 10000);
            EXPECT_EQ(dsp_sample(), frames[i % 5]) << "frame " << i;
        }
    }
    {  // the declared length ends the data; what follows is not read
        Pipe p(wav_bytes(100, 1, 8, frames, 3), 1 << 20);
        fresh(with_input("wav:" + p.path()));
        for (int i = 0; i < 4; ++i) {
            pc::clock::jump_to(uint64_t(i) * 10000);
            EXPECT_EQ(dsp_sample(), frames[i % 3]) << "frame " << i;
        }
    }
    {  // endless samples: refused after what a stream may hold
        Pipe p(wav_bytes(100, 1, 8, frames, 0xFFFFFFFF), size_t(40) << 20);
        std::string error;
        pc::set_host(nullptr);
        EXPECT_FALSE(pc::bus::configure(with_input("wav:" + p.path()), error));
        EXPECT_NE(error.find("VELATONE_INPUT=wav:" + p.path() + ": more than 32 MiB"), std::string::npos)
            << error;
    }
}

TEST(Dsp, UnreadableOrInvalidWavIsRejected) {
    std::string junk = std::string(BUILD_DIR) + "/bus_input_junk.wav";
    { std::ofstream(junk) << "not a wave file at all"; }
    std::string stereo24 = std::string(BUILD_DIR) + "/bus_input_24.wav";
    write_wav(stereo24, 8000, 2, 24, {1, 2, 3});
    for (std::string path : {std::string("/nonexistent/x.wav"), junk, stereo24, std::string("/dev/zero"),
                             std::string(BUILD_DIR)}) {
        std::string error;
        pc::set_host(nullptr);
        EXPECT_FALSE(pc::bus::configure(with_input("wav:" + path), error)) << path;
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
    for (const char* input : {"wav:", "loop", "Device"}) {
        std::string error;
        EXPECT_FALSE(pc::bus::configure(with_input(input), error)) << input;
    }
}

TEST(Dsp, CaptureHandsOutThePresent) {
    pc::Settings s = with_input("device");
    s.headless = false;
    fresh(s);
    EXPECT_EQ(dsp_sample(), 128);  // nothing captured yet
    // 200 ms captured at once: reading starts a device buffer (512 frames
    // until the host tells its own) and a 4 ms margin behind the newest.
    std::vector<uint8_t> ramp(8000);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = i < 6000 ? 0 : uint8_t(100 + (i - 6000) / 20);
    pc::sound::push_capture(ramp.data(), ramp.size(), 40000);
    EXPECT_NEAR(dsp_sample(), 166, 1);
    pc::clock::advance(5000);  // the waveform moves on with machine time
    EXPECT_NEAR(dsp_sample(), 176, 1);
    EXPECT_EQ(sb_input_gaps(), 0u);
    pc::clock::advance(100000);  // beyond what arrived: the newest, and a gap
    EXPECT_EQ(dsp_sample(), 199);
    EXPECT_EQ(sb_input_gaps(), 1u);
    pc::sound::capture_lost();  // loopback from now on
    EXPECT_EQ(dsp_sample(), 128);
}

}  // namespace
