// The bus itself, the VGA status, the printer port, the speaker and the
// recording of the output.
#include <gtest/gtest.h>

#include <algorithm>

#include "bus_test.h"
#include "port_trace.h"
#include "support.h"
#include "dos.h"

using namespace bus_test;

namespace {

std::string build_file(const char* name) { return std::string(BUILD_DIR) + "/bus_" + name; }

// Each byte access moves the clock on by 1 us, and inport() counts as two: in, out, in and a word
// read make 1 + 1 + 1 + 2 = 5 us. An unclaimed port reads as 0xFF, whatever was written to it.
TEST(Bus, UnknownPortsAndTimePerAccess) {
    fresh();
    uint64_t t = pc::clock::now();
    EXPECT_EQ(inportb(0x300), 0xFF);
    outportb(0x300, 0x12);
    EXPECT_EQ(inportb(0x300), 0xFF);
    EXPECT_EQ(inport(0x300), 0xFFFFu);
    EXPECT_EQ(pc::clock::now() - t, 5u);
    EXPECT_EQ(peek(0x40, 8), 0x378u);
    EXPECT_EQ(peekb(0x40, 8), 0x78);
    EXPECT_EQ(peek(0x40, 0x10), 0u);
}

TEST(Bus, PortLogAndTrace) {
    pc::Settings s;
    s.portlog = build_file("ports.log");
    fresh(s);
    trace_ports(true);
    outportb(0x388, 0x20);
    inportb(0x388);
    inportb(0x389);
    inportb(0x3DA);  // reads of other ports are not logged
    outportb(0x22C, 0x20);
    trace_ports(false);
    inportb(0x388);
    // The log is read only after finish() has ended the run. Its times are the clock after the
    // access, so the unlogged read of 0x3DA still uses up microsecond 4 and the next write is
    // stamped 5.
    pc::bus::finish();
    EXPECT_EQ(read_file(s.portlog), "1 out 388 20\n2 in 388 06\n3 in 389 ff\n5 out 22c 20\n6 in 388 06\n");
    // The trace prints ports and values in decimal (904 is 0x388) and, unlike the log, holds the
    // 0x3DA read. It lacks the read at 6 us, which came after tracing was turned off.
    std::vector<std::string> want = {"1 w 904 32", "2 r 904 6", "3 r 905 255", "4 r 986 9", "5 w 556 32"};
    std::vector<std::string> got;
    for (const traced_access& a : port_trace)
        got.push_back(std::to_string(a.us) + (a.write ? " w " : " r ") + std::to_string(a.port) + " " +
                      std::to_string(a.value));
    EXPECT_EQ(got, want);
    std::string error;
    pc::Settings bad;
    bad.portlog = "/nonexistent/dir/ports.log";
    EXPECT_FALSE(pc::bus::configure(bad, error));
    EXPECT_NE(error.find("VELATONE_PORTLOG"), std::string::npos);
}

TEST(Vga, RetraceEvery16_68msFor2Lines) {
    fresh();
    std::vector<uint64_t> starts, ends;
    // A fresh machine starts inside a retrace, so the first falling edge has no start to pair
    // with. Ends are kept only once a start has been seen, which makes ends[0] belong to
    // starts[0].
    bool in = inportb(0x3DA) & 8;
    while (starts.size() < 6) {
        bool now = inportb(0x3DA) & 8;
        if (now && !in) starts.push_back(pc::clock::now());
        if (!now && in && !starts.empty()) ends.push_back(pc::clock::now());
        in = now;
    }
    // Six starts span five periods, and averaging them spreads the 1 us grain of the polling. The
    // expected values are 16683.35 us for the period and 63.6 us for the two lines.
    double period = double(starts.back() - starts.front()) / double(starts.size() - 1);
    EXPECT_NEAR(period, 1e6 / 59.94, 1.0);
    EXPECT_NEAR(double(ends[0] - starts[0]), 2.0 / 525 * 1e6 / 59.94, 1.5);
}

// The system's way to the printer: poll, drop on error, data, strobe.
void lpt_puts(const std::string& text) {
    // The port base comes from the BIOS data area, as a program would find it; status is at base +
    // 1 and control at base + 2.
    unsigned base = peek(0x40, 8);
    for (char ch : text) {
        bool error = false;
        for (;;) {
            uint8_t st = inportb(int(base + 1));
            // Error is looked at before ready, so a printer that is off line drops the character
            // instead of holding the loop forever.
            if (!(st & 0x08)) {
                error = true;
                break;
            }
            if (st & 0x80) break;
        }
        if (error) continue;
        outportb(int(base), uint8_t(ch));
        // 0x0D differs from 0x0C only in bit 0, the strobe: raising and lowering it hands over the
        // byte already on the data port.
        outportb(int(base + 2), 0x0D);
        outportb(int(base + 2), 0x0C);
    }
}

TEST(Printer, FileSinkEndsJobsAtCtrlDOrWhenIdle) {
    pc::Settings s;
    s.printer = "file:" + build_file("print.prn");
    // A file left by an earlier run could otherwise pass for this run's output.
    std::remove(build_file("print.prn").c_str());
    fresh(s);
    lpt_puts("%!PS first\n\x04");
    EXPECT_EQ(read_file(build_file("print.prn")), "%!PS first\n\x04");
    lpt_puts("second");
    pc::clock::advance(1900000);
    inportb(0x379);
    EXPECT_EQ(read_file(build_file("print.prn")), "%!PS first\n\x04");  // not idle long enough
    // Now 2.1 s have passed since the last byte. The status read at 1.9 s did not restart the
    // count, or only 0.2 s would have gone by. The new job replaces the file instead of being
    // appended to it.
    pc::clock::advance(200000);
    outportb(0x37A, 0x0C);  // any bus activity
    EXPECT_EQ(read_file(build_file("print.prn")), "second");
    lpt_puts("third, cut off by the end of the run");
    pc::bus::finish();
    EXPECT_EQ(read_file(build_file("print.prn")), "third, cut off by the end of the run");
}

TEST(Printer, OffLineDropsEveryByteAndBadSinksAreRejected) {
    pc::Settings s;
    s.printer = "none";
    fresh(s);
    EXPECT_FALSE(inportb(0x379) & 0x08);
    lpt_puts("lost\x04");  // returns: every byte is dropped
    pc::bus::finish();
    // A missing path, an unknown sink, a prefix in the wrong case and a file that cannot be
    // created are refused by configure() itself, before a byte is printed.
    for (const char* bad : {"file:", "lpt1", "File:x", "file:/nonexistent/dir/out.prn"}) {
        std::string error;
        pc::Settings b;
        b.printer = bad;
        EXPECT_FALSE(pc::bus::configure(b, error)) << bad;
        EXPECT_NE(error.find("VELATONE_PRINTER"), std::string::npos);
    }
}

TEST(Sound, RecordingCoversTheWholeRun) {
    pc::Settings s;
    s.record = build_file("record.wav");
    fresh(s);
    pc::clock::advance(100000);  // 100 ms of silence first
    // The 12 register writes here and the 2 of key_on() take 44 us each, so the tone starts about
    // 0.6 ms after the 100 ms mark. The windows cut out below keep clear of such edges.
    generator_voice();
    key_on(577, 2);
    pc::clock::advance(400000);
    sound(1000);  // the speaker joins in
    pc::clock::advance(100000);
    nosound();
    key_off();
    pc::clock::advance(100000);
    uint64_t end = pc::clock::now();
    pc::bus::finish();
    recording w;
    EXPECT_TRUE(read_wav(s.record, w));
    EXPECT_EQ(w.rate, 49716);
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.bits, 16);
    EXPECT_EQ(w.data_at, 44u);
    EXPECT_EQ(w.file_size, w.data_at + w.data_size);
    EXPECT_EQ(w.samples.size(), pc::sound::samples_at(end));
    EXPECT_EQ(w.data_size, w.samples.size() * 2);
    // The RIFF size leaves out its own 8-byte chunk header: 44 - 8 = 36 bytes of header, plus the
    // data.
    EXPECT_EQ(w.riff_size, w.data_size + 36);
    auto part = [&](double from_s, double to_s) {
        return std::vector<int16_t>(w.samples.begin() + long(from_s * 49716),
                                    w.samples.begin() + long(to_s * 49716));
    };
    std::vector<int16_t> lead = part(0, 0.099), fm = part(0.11, 0.49), both = part(0.51, 0.59),
                         tail = part(0.61, 0.69);
    EXPECT_TRUE(std::all_of(lead.begin(), lead.end(), [](int16_t v) { return v == 0; }));
    // 577 x 2^2 x 49716 / 2^20 is 109.429 Hz, and the operators' multiple of 4 makes it 437.716
    // Hz.
    EXPECT_NEAR(frequency(fm), 437.716, 0.001);
    EXPECT_NEAR(amplitude(fm, 437.716), 8168, 40);
    // The speaker's square wave: fundamental 4/pi of its level at the PIT's 1000.15 Hz.
    EXPECT_NEAR(amplitude(both, 1193182.0 / 1193), 4000 * 4 / M_PI, 60);
    EXPECT_TRUE(std::all_of(tail.begin(), tail.end(), [](int16_t v) { return v == 0; }));
    std::string error;
    pc::Settings bad;
    bad.record = "/nonexistent/dir/out.wav";
    EXPECT_FALSE(pc::bus::configure(bad, error));
    EXPECT_NE(error.find("VELATONE_RECORD"), std::string::npos);
}

TEST(Sound, SilenceKeysTheChipOff) {
    fresh();
    generator_voice();
    key_on(577, 2);
    sound(440);
    listen(20);
    pc::sound::silence();
    std::vector<int16_t> s = listen(20);
    // Neither key_off() nor nosound() was called, so silence() alone has to stop both sources. The
    // first 400 samples, about 8 ms, are left for the release to die away.
    EXPECT_TRUE(std::all_of(s.begin() + 400, s.end(), [](int16_t v) { return v == 0; }));
}

TEST(Sound, NothingKeptForTheDeviceUnlessTurnedOn) {
    fresh();
    generator_voice();
    key_on(577, 2);
    // listen() would turn the device output on, so the test advances and renders by hand.
    pc::clock::advance(50000);
    pc::sound::render_until(pc::clock::now());
    int16_t buf[64];
    EXPECT_EQ(pc::sound::take(buf, 64), 0u);
}

}  // namespace
