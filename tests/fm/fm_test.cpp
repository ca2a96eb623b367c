// The FM driver against the machine's port trace: the exact access pattern
// of a register write, the shadow rules of the channel operations, the
// voice loads and the chip detection on the emulated OPL2.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fm/fm.h"
#include "pc/boot.h"
#include "pc/machine.h"
#include "port_trace.h"
#include "support.h"

namespace {

// Detection fills the default voice for the rest of the process: this runs
// in a process of its own, before any detection.
TEST(FmDefaultVoice, IsAllZeroUntilDetected) {
    if (!in_own_process("FmDefaultVoice.IsAllZeroUntilDetected")) return;
    fm_voice v;
    // Filled with non-zero bytes first, so the zeros checked below can only come from the copy.
    memset(v.b, 0xAA, sizeof v.b);
    fm_copy_default_voice(&v);
    for (int i = 0; i < 39; i++) EXPECT_EQ(v.b[i], 0) << i;
}

class Fm : public ::testing::Test {
protected:
    void SetUp() override {
        pc::Settings s;
        s.headless = true;
        std::string error;
        ASSERT_TRUE(pc::boot_machine(s, error)) << error;
        // The reset puts fm_shadow back to a known state after an earlier test, and comes before
        // tracing so that its own writes stay out of the trace.
        fm_reset();
        trace_ports(true);
    }
    void TearDown() override { trace_ports(false); }
};

// One address write and 7 reads, then one data write and 35 reads: 1 + 7 + 1 + 35 = 44. The reads
// give the chip time to settle after each write.
TEST_F(Fm, RegisterWriteIsFortyFourAccessesInOrder) {
    fm_write(0xA3, 0x5C);
    ASSERT_EQ(port_trace.size(), 44u);
    EXPECT_TRUE(port_trace[0].write);
    EXPECT_EQ(port_trace[0].port, 0x388);
    EXPECT_EQ(port_trace[0].value, 0xA3);
    for (int i = 1; i <= 7; i++) {
        EXPECT_FALSE(port_trace[i].write) << i;
        EXPECT_EQ(port_trace[i].port, 0x388) << i;
    }
    EXPECT_TRUE(port_trace[8].write);
    EXPECT_EQ(port_trace[8].port, 0x389);
    EXPECT_EQ(port_trace[8].value, 0x5C);
    for (int i = 9; i < 44; i++) {
        EXPECT_FALSE(port_trace[i].write) << i;
        EXPECT_EQ(port_trace[i].port, 0x389) << i;
    }
}

TEST_F(Fm, FnumKeepsBlockAndKeyOn) {
    fm_set_block(1, 2);
    fm_key_on(1);
    port_trace.clear();
    fm_set_fnum(1, 1000);
    // 1000 is 0x3E8: the low byte goes to 0xA0, and the top two bits, 3, join block 2 (0x08) and
    // key-on (0x20) in 0xB0, giving 0x2B.
    std::vector<std::pair<int, int>> want = {{0xA0, 0xE8}, {0xB0, 0x20 | (2 << 2) | 3}};
    EXPECT_EQ(fm_register_writes(), want);

    // Bits above 9 are dropped: 1024 acts as 0.
    port_trace.clear();
    fm_set_fnum(1, 1024);
    want = {{0xA0, 0x00}, {0xB0, 0x20 | (2 << 2)}};
    EXPECT_EQ(fm_register_writes(), want);
}

TEST_F(Fm, KeyOffWritesZeroAndKeyOnRestores) {
    fm_set_block(3, 5);
    fm_set_fnum(3, 0x2C1);
    fm_key_on(3);
    port_trace.clear();
    fm_key_off(3);
    fm_key_on(3);
    // Key-off clears the whole register, and the chip's registers cannot be read back, so key-on
    // must take block 5 and the top F-number bits, 2, from the driver's own copy: 0x20 | 0x14 | 2
    // = 0x36.
    std::vector<std::pair<int, int>> want = {{0xB2, 0x00}, {0xB2, 0x20 | (5 << 2) | 2}};
    EXPECT_EQ(fm_register_writes(), want);
    EXPECT_EQ(fm_shadow.key_block[2], 0x20 | (5 << 2) | 2);
}

TEST_F(Fm, BlockOfEightWritesNothing) {
    fm_set_block(1, 3);
    port_trace.clear();
    // A block has three bits; 8 << 2 is 0x20, which would set the key-on bit instead.
    fm_set_block(1, 8);
    EXPECT_TRUE(port_trace.empty());
    EXPECT_EQ(fm_shadow.key_block[0], 3 << 2);
}

TEST_F(Fm, ConnectionKeepsFeedback) {
    fm_set_feedback(1, 5);
    fm_set_connection(1, 0);
    fm_set_connection(1, 1);
    EXPECT_EQ(fm_shadow.fb_con[0], (5 << 1) | 1);
    EXPECT_EQ(fm_register_writes().back(), std::make_pair(0xC0, (5 << 1) | 1));
}

TEST_F(Fm, LoadVoiceWritesWaveSelectThenTenOperatorRegisters) {
    fm_voice v = {};
    // Bytes 23 to 33 get 0x10 to 0x1A. The load writes the first ten; 0x1A, in byte 33, must not
    // show up in the trace.
    for (int i = 0; i < 11; i++) v.b[23 + i] = (uint8_t)(0x10 + i);
    for (int channel : {1, 5}) {
        port_trace.clear();
        fm_load_voice(channel, &v);
        int m = op_offset[channel - 1];
        std::vector<std::pair<int, int>> want = {
            {0x01, 0x20},     {0x20 + m, 0x10}, {0x23 + m, 0x11}, {0x40 + m, 0x12},
            {0x43 + m, 0x13}, {0x60 + m, 0x14}, {0x63 + m, 0x15}, {0x80 + m, 0x16},
            {0x83 + m, 0x17}, {0xE0 + m, 0x18}, {0xE3 + m, 0x19},
        };
        EXPECT_EQ(fm_register_writes(), want) << "channel " << channel;
    }
    EXPECT_EQ(fm_shadow.test, 0x00);  // the copy of 0x01 stays as reset
}

TEST_F(Fm, ResetSilencesEveryChannel) {
    for (int ch = 1; ch <= 9; ch++) {
        fm_set_fnum(ch, 700);
        fm_key_on(ch);
    }
    port_trace.clear();
    fm_reset();
    std::vector<std::pair<int, int>> w = fm_register_writes();
    // Three general writes, three per channel, then eleven per channel, as many as one voice load:
    // 129 in all. The 0xB0 write is the second of a channel's three, so the one for c = 2 is at
    // w[3 + 6 + 1].
    ASSERT_EQ(w.size(), 3u + 27u + 9u * 11u);
    EXPECT_EQ(w[1], std::make_pair(0xBD, 0xC0));
    for (int c = 0; c < 9; c++) {
        EXPECT_EQ(w[3 + 3 * c + 1], std::make_pair(0xB0 + c, 0)) << c;
        EXPECT_EQ(fm_shadow.key_block[c], 0);
    }
    EXPECT_EQ(fm_shadow.depth, 0xC0);
}

TEST_F(Fm, DetectFindsTheChipAndFillsTheDefaultVoice) {
    EXPECT_EQ(fm_detect(), 1);
    // The wait between the two status reads is 144 reads of 0x388.
    size_t reads = 0;
    for (const traced_access& a : port_trace) reads += !a.write && a.port == 0x388;
    // The reads of 0x389 that follow data bytes are not counted here; 49 + 2 + 144 = 195.
    EXPECT_EQ(reads, 7u * 7u + 2u + 144u);  // seven writes, two status reads, the wait
    fm_voice v;
    fm_copy_default_voice(&v);
    EXPECT_STREQ((const char*)v.b, "SBI");
    EXPECT_STREQ((const char*)v.b + 4, "SBFM Default Voice");
    const uint8_t regs[11] = {0x01, 0x11, 0x4F, 0x00, 0xF1, 0xF2, 0x53, 0x74, 0, 0, 0};
    EXPECT_EQ(memcmp(v.b + 23, regs, 11), 0);
    for (int i = 34; i < 39; i++) EXPECT_EQ(v.b[i], 0);
}

TEST(FmVoice, SetLevelKeepsKeyScaleBits) {
    fm_voice v = {};
    v.b[25] = 0xC7;
    v.b[26] = 0x41;
    // 0x45 is cut to six bits, 5, and the top two bits of each byte stay: 0xC7 becomes 0xC5 and
    // 0x41 becomes 0x45. Argument 2 sets both bytes, argument 1 just byte 26.
    voice_set_level(&v, 2, 0x45);
    EXPECT_EQ(v.b[25], 0xC5);
    EXPECT_EQ(v.b[26], 0x45);
    voice_set_level(&v, 1, 0x3F);
    EXPECT_EQ(v.b[25], 0xC5);
    EXPECT_EQ(v.b[26], 0x7F);
    voice_set_level(&v, 3, 0);  // no such operator
    EXPECT_EQ(v.b[25], 0xC5);
    EXPECT_EQ(v.b[26], 0x7F);
}

}  // namespace
