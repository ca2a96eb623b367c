#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "measure/dsp.h"
#include "pc/bus/bus_devices.h"
#include "drive.h"
#include "offscreen.h"
#include "port_trace.h"

namespace {

// A scripted DSP: each status port answers from its list, then keeps the
// last entry; the data port answers in turn and counts how often it was read.
struct fake_dsp {
    std::vector<uint8_t> write_status, read_status, data;
    size_t wpos = 0, rpos = 0, dpos = 0;
    int status_reads_before_data = -1;
    int read_status_reads = 0;
    std::vector<uint8_t> written;
} fake;

uint8_t next(const std::vector<uint8_t>& list, size_t& pos) {
    uint8_t v = list[pos < list.size() ? pos : list.size() - 1];
    pos++;
    return v;
}

uint8_t fake_in(uint16_t port) {
    if (port == 0x22C) return next(fake.write_status, fake.wpos);
    if (port == 0x22E) {
        fake.read_status_reads++;
        return next(fake.read_status, fake.rpos);
    }
    if (port == 0x22A) {
        if (fake.status_reads_before_data < 0) fake.status_reads_before_data = fake.read_status_reads;
        return next(fake.data, fake.dpos);
    }
    return 0xFF;
}

void fake_out(uint16_t port, uint8_t value) {
    if (port == 0x22C) fake.written.push_back(value);
}

class Dsp : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(boot_offscreen({.input = "silence"}, error)) << error;
        fake = fake_dsp{};
        pc::bus::attach(0x220, 0x22F, fake_in, fake_out);
        dsp_dead = 0;
    }
    void TearDown() override {
        pc::dsp::attach(true);
        dsp_dead = 0;
    }
};

TEST_F(Dsp, ReadWaitsForTheFlagAndReturnsEveryByteUnchanged) {
    // The flag comes up only on the fourth status read, with a stale byte
    // on the data port all along; other status bits do not count.
    for (uint8_t byte : {0, 255, 128}) {
        SCOPED_TRACE(byte);
        fake = fake_dsp{};
        fake.read_status = {0x00, 0x7F, 0x00, 0x80};
        fake.data = {byte};
        EXPECT_EQ(dsp_read(), byte);
        EXPECT_EQ(fake.status_reads_before_data, 4);
        EXPECT_EQ(fake.dpos, 1u) << "one data read";
        EXPECT_EQ(dsp_dead, 0);
    }
}

TEST_F(Dsp, WriteWaitsOnBitSevenOnly) {
    fake.write_status = {0x80, 0xFF, 0x7F};
    dsp_write(0x20);
    EXPECT_EQ(fake.wpos, 3u) << "written once bit 7 clears, whatever the other bits";
    EXPECT_EQ(fake.written, std::vector<uint8_t>{0x20});
    fake.wpos = 0;
    fake.write_status = {0x00};
    dsp_write(0x55);
    EXPECT_EQ(fake.wpos, 1u);
    EXPECT_EQ(fake.written, (std::vector<uint8_t>{0x20, 0x55}));
}

TEST_F(Dsp, SampleIsTheDirectAdcCommandAndOneByte) {
    fake.write_status = {0x00};
    fake.read_status = {0x80};
    fake.data = {0, 255};
    EXPECT_EQ(dsp_sample(), 0);
    EXPECT_EQ(dsp_sample(), 255);
    EXPECT_EQ(fake.written, (std::vector<uint8_t>{0x20, 0x20}));
    EXPECT_EQ(fake.dpos, 2u);
}

TEST_F(Dsp, PollsGiveUpOnADspThatNeverAnswers) {
    struct {
        uint8_t write_status, read_status;
        bool written;
    } cases[] = {
        {0x80, 0x80, false},  // never ready for the command
        {0x00, 0x00, true},   // takes the command, never has a byte
    };
    for (auto c : cases) {
        fake = fake_dsp{};
        fake.write_status = {c.write_status};
        fake.read_status = {c.read_status};
        fake.data = {200};
        dsp_dead = 0;
        EXPECT_EQ(dsp_sample(), 128) << "silence, not a stale byte";
        EXPECT_EQ(dsp_dead, 1);
        EXPECT_EQ(fake.written.size(), c.written ? 1u : 0u);
        EXPECT_EQ(fake.dpos, 0u);
        EXPECT_EQ(fake.wpos + fake.rpos, (size_t)DSP_POLL_LIMIT + (c.written ? 1 : 0));
    }
}

}  // namespace
