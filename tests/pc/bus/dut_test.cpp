// The loopback's device under test: VELATONE_DUT's stages, as parsed and as
// the card's input hears them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "bus_test.h"

using namespace bus_test;

namespace {

// The plain cable run is the reference: dividing by it cancels the tone's level and the card's own
// scaling, so the ratio is the stage's gain alone. 128 is the ADC byte for silence, so each peak
// is measured from there.
TEST(Dut, LowpassDutIs3dBDownAtItsCorner) {
    // F-number 659, block 3, multiple 4: 999.9 Hz.
    double cable = tone_peak("", 659, 3) - 128;
    double filtered = tone_peak("lowpass:1000", 659, 3) - 128;
    // -3 dB within 970..1030 Hz: the Butterworth's gain there at 1 kHz.
    double ratio = filtered / cable;
    // A lower corner means less gain at 1 kHz, so 970 Hz gives the lower bound: about 0.685 -
    // 0.005 = 0.680. 1030 Hz gives about 0.728 + 0.005 = 0.733. The ideal 1 / sqrt(2) = 0.707 lies
    // between them.
    EXPECT_GT(ratio, 1 / std::sqrt(1 + std::pow(1000 / 970.0, 4)) - 0.005);
    EXPECT_LT(ratio, 1 / std::sqrt(1 + std::pow(1000 / 1030.0, 4)) + 0.005);
}

TEST(Dut, DutStagesChangeTheLoopback) {
    // Limits are gains relative to the cable, at the 437.7 Hz tone of F-number 577, block 2. The
    // notch, peak and bandpass are centred on it, so their centre gains show: near 0, 10^(-6/20) =
    // 0.501 and 1. The highpass leaves about (437.7 / 4000)^2 = 0.012.
    struct Case {
        const char* dut;
        double min_ratio, max_ratio;
    } cases[] = {
        {"gain:-6.0206", 0.49, 0.51},
        {"notch:437.7:2", 0.0, 0.05},
        {"highpass:4000", 0.0, 0.02},
        {"peak:437.7:-6:1", 0.49, 0.51},
        {"bandpass:437.7:5,gain:0", 0.97, 1.03},
    };
    // 238 - 128, the peak the loopback gives without a device. A ratio of 0.49..0.51 is thus
    // 53.9..56.1 counts above silence.
    const double cable = 110;  // the full-level tone, by the card's scaling
    for (const Case& c : cases) {
        double ratio = (tone_peak(c.dut, 577, 2) - 128) / cable;
        EXPECT_GE(ratio, c.min_ratio) << c.dut;
        EXPECT_LE(ratio, c.max_ratio) << c.dut;
    }
}

// Runs the same noise through the chain and through a plain double-precision recurrence, one
// sample at a time, and compares them wherever the output is read.
TEST(Dut, BlockwiseChainMatchesTheRecurrence) {
    std::vector<pc::dut::Biquad> stages;
    std::string error;
    ASSERT_TRUE(pc::dut::parse("highpass:30,peak:900:9:3,notch:2500:4,lowpass:6000:1.2", stages, error));
    std::vector<pc::dut::Biquad> card = pc::dut::card_path();
    // The card's own filters go in front of the parsed stages, and the reference loop below walks
    // this same vector, so both sides filter in the same order.
    stages.insert(stages.begin(), card.begin(), card.end());
    for (bool portable : {false, true}) {
        pc::dut::use_portable_kernel(portable);
        pc::dut::Chain chain;
        pc::dut::build(chain, stages, 0.01f);
        // Two delay values per stage: z[2s] goes into the stage's next output, z[2s + 1] into the
        // one after.
        std::vector<double> z(2 * stages.size(), 0.0);
        uint32_t noise = 12345;
        double worst = 0;
        size_t next_read = 1;
        for (size_t n = 1; n <= 40000; ++n) {
            // The unsigned product wraps modulo 2^32. The sample is taken from the top 16 bits
            // because the low bits of such a generator repeat after short periods.
            noise = noise * 1103515245u + 12345u;
            int16_t x = int16_t(noise >> 16);
            pc::dut::push(chain, &x, 1);
            double y = x * 0.01;
            for (size_t s = 0; s < stages.size(); ++s) {
                const pc::dut::Biquad& b = stages[s];
                // Transposed direct form II. The order matters: y needs the old z[2s], and z[2s]
                // needs the old z[2s + 1], so each is read before it is overwritten. The stage's y
                // is then the next stage's input u.
                double u = y;
                y = b.b0 * u + z[2 * s];
                z[2 * s] = b.b1 * u - b.a1 * y + z[2 * s + 1];
                z[2 * s + 1] = b.b2 * u - b.a2 * y;
            }
            if (n == next_read) {  // reads at irregular gaps, some spanning many blocks
                worst = std::max(worst, std::abs(pc::dut::output(chain) - y));
                // The next gap is 1 to 3000 samples, drawn from the current noise word, so reads
                // fall at changing distances from one another.
                next_read += 1 + (noise >> 8) % 3000;
            }
        }
        EXPECT_LT(worst, 0.05) << (portable ? "portable" : "avx2");  // well under one ADC count
    }
    // The kernel choice belongs to no chain and would outlast this test, so it is put back for
    // those that follow.
    pc::dut::use_portable_kernel(false);
}

TEST(Dut, BadDutIsRejectedWithTheStageNamed) {
    const char* bad[] = {"lowpas:1000", "lowpass", "lowpass:", "lowpass:abc", "lowpass:0", "lowpass:-5",
                         "lowpass:24858", "lowpass:30000", "lowpass:1000:0", "lowpass:1000:-1",
                         "lowpass:1000:x", "lowpass:1000:0.7:1", "peak:1000", "peak:1000:x", "gain",
                         "gain:", "gain:1:2", "lowpass:1000,", ",lowpass:1000", "lowpass:nan", "notch:inf",
                         // overflowing gains and boosts
                         "gain:760", "gain:60.001", "gain:-61", "peak:1000:1e308", "peak:1000:-1e308",
                         "peak:1000:61",
                         // within 0.1 % of the Nyquist frequency (24858 Hz)
                         "peak:24857.9:22", "bandpass:24857.9", "lowpass:24834", "notch:24840:0.1",
                         // poles on the unit circle once the coefficients are rounded
                         "lowpass:1000:1e30", "highpass:1e-30", "bandpass:1e-9:5", "notch:100:1e12",
                         "highpass:1000:1e-320", "lowpass:1000:1e-300"};
    for (const char* dut : bad) {
        std::string error;
        pc::set_host(nullptr);
        EXPECT_FALSE(pc::bus::configure(with_input("loopback", dut), error)) << dut;
        // A list with a comma is only checked for the start of the message, since the bad stage is
        // just a part of the whole string.
        std::string stage = std::strchr(dut, ',') ? "" : dut;  // the one-stage cases are named
        EXPECT_EQ(error.rfind("VELATONE_DUT: bad stage \"" + stage, 0), 0u) << dut << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << dut;
    }
    // Values at the edge of what is accepted: 0.999 x 24858 = 24833.14 Hz, so 24833.1 passes where
    // 24834 is refused above, and exactly 60 dB either way passes where 60.001 does not.
    const char* good[] = {"",
                          "lowpass:2000",
                          "highpass:20:0.5",
                          "peak:1000:-6:2,gain:3,notch:50",
                          "bandpass:24833.1",
                          "gain:60",
                          "gain:-60",
                          "peak:24833:60:22",
                          "peak:1000:-60",
                          "lowpass:1000:1000",
                          "highpass:0.5"};
    for (const char* dut : good) {
        std::string error;
        EXPECT_TRUE(pc::bus::configure(with_input("loopback", dut), error)) << dut << ": " << error;
    }
}

TEST(Dut, AcceptedDutsAtTheirLimitsStayFinite) {
    // Six gains of 60 dB multiply to 10^18. A full-scale sample of 32768 then reaches about
    // 3.3e22, still far below a float's limit of about 3.4e38.
    const char* duts[] = {"gain:60,gain:60,gain:60,gain:60,gain:60,gain:60", "peak:24833.1:60:22,gain:60",
                          "lowpass:24833.1:50", "highpass:0.5", "notch:50:30,peak:24000:-60:0.01"};
    for (const char* dut : duts) {
        std::vector<pc::dut::Biquad> stages;
        std::string error;
        ASSERT_TRUE(pc::dut::parse(dut, stages, error)) << dut << ": " << error;
        pc::dut::Chain chain;
        pc::dut::build(chain, stages, 1.0f);
        uint32_t noise = 1;
        std::vector<int16_t> x(pc::sound::RATE);
        // The assignment inside the expression carries the generator on from sample to sample.
        // From seed 1 the first word is 1103527590, whose top half gives 16838.
        for (int16_t& v : x) v = int16_t((noise = noise * 1103515245u + 12345u) >> 16);
        pc::dut::push(chain, x.data(), x.size());
        // One read at the end is enough for stages with feedback: an infinity or NaN that arose
        // earlier stays in their state.
        EXPECT_TRUE(std::isfinite(pc::dut::output(chain))) << dut;
    }
}

TEST(Dut, ErrorsSayTheSyntaxAndTheStageLimit) {
    struct Case {
        std::string dut, error;
    } cases[] = {
        {"lowpas:1000",
         "VELATONE_DUT: bad stage \"lowpas:1000\" (expected lowpass:F[:Q], highpass:F[:Q], bandpass:F[:Q], "
         "notch:F[:Q], peak:F:DB[:Q] or gain:DB)"},
        {"peak:1000:3:0", "VELATONE_DUT: bad stage \"peak:1000:3:0\" (Q must be above 0)"},
        {"gain:61", "VELATONE_DUT: bad stage \"gain:61\" (gains and boosts must lie within -60..60 dB)"},
        {"notch:25000", "VELATONE_DUT: bad stage \"notch:25000\" (F must lie within 0 < F <= 24833.1 Hz)"},
        {"gain:1,gain:1,gain:1,gain:1,gain:1,gain:1,gain:1,gain:1,gain:1,gain:1,gain:1,gain:1,gain:1,gain:1,"
         "gain:1",
         "VELATONE_DUT: more than 14 stages"},
        // A bad stage is named first, however many there are.
        {"gain:1,gain:1,gain:1,gain:1,gain:1,gain:1,gain:1,gain:1,gain:1,gain:1,gain:1,gain:1,gain:1,gain:1,"
         "gain",
         "VELATONE_DUT: bad stage \"gain\" (expected lowpass:F[:Q], highpass:F[:Q], bandpass:F[:Q], "
         "notch:F[:Q], peak:F:DB[:Q] or gain:DB)"},
    };
    for (const Case& c : cases) {
        // Starts with one element, so the emptiness check below proves that a failed parse clears
        // the vector, also when good stages came before the bad one.
        std::vector<pc::dut::Biquad> stages(1);
        std::string error;
        EXPECT_FALSE(pc::dut::parse(c.dut, stages, error)) << c.dut;
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(stages.empty()) << c.dut;
        // Cleared so that the text left by parse cannot satisfy the second comparison: configure
        // has to report the same message itself.
        error.clear();
        pc::set_host(nullptr);
        EXPECT_FALSE(pc::bus::configure(with_input("loopback", c.dut), error)) << c.dut;
        EXPECT_EQ(error, c.error);
    }
    // Exactly MAX_STAGES stages must pass, where the 15-stage list above is refused. The loop
    // starts at 1 because the first stage is already in the string.
    std::string most = "gain:1";
    for (size_t i = 1; i < pc::dut::MAX_STAGES; ++i) most += ",gain:1";
    std::vector<pc::dut::Biquad> stages;
    std::string error;
    EXPECT_TRUE(pc::dut::parse(most, stages, error)) << error;
    EXPECT_EQ(stages.size(), pc::dut::MAX_STAGES);
}

}  // namespace
