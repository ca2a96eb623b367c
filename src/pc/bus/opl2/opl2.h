// The YM3812 (OPL2) FM chip: registers, timers, status and the sound it
// makes at its own rate of 49716 samples a second. Time is counted in
// samples; the caller renders up to the instant of a write before making it.
#pragma once
#include <cstddef>
#include <cstdint>

namespace pc::opl2 {

struct Operator {
    uint32_t acc = 0;            // 19-bit phase accumulator
    uint32_t inc = 0;            // phase step per sample
    int32_t out1 = 0, out2 = 0;  // last two outputs (feedback, modulator delay)
    uint16_t env = 511;          // 0 loudest .. 511 off
    uint8_t state = 3;           // EG phase: 0 attack, 1 decay, 2 sustain, 3 release
    uint8_t key = 0;             // key-on sources: 1 register B0, 2 rhythm, 4 CSM
    bool am = false, vib = false, egt = false, ksr = false;
    uint8_t mult = 0, ksl = 0, tl = 0, ar = 0, dr = 0, sl = 0, rr = 0, ws = 0;
    int level = 0;         // 4*TL + key scale level, in 1/32 octave units
    uint8_t rate[4] = {};  // effective rate of each EG phase, NO_RATE for none
};

struct Channel {
    uint16_t fnum = 0;
    uint8_t block = 0;
    uint8_t fb = 0;
    bool con = false;
};

struct Lane;  // a channel while a block is made

struct Timer {
    uint8_t preset = 0;
    uint8_t count = 0;
    bool run = false;
    bool mask = false;
    bool flag = false;
};

class Chip {
public:
    Chip();
    void reset();
    // Takes effect at sample position samples(); timers are brought there first.
    void write(uint8_t reg, uint8_t value);
    // The status byte with the timers advanced to sample position at.
    uint8_t status(uint64_t at);
    // Writes n samples of output (saturated to 16 bits, through the DAC's
    // floating-point format) to out.
    void render(int16_t* out, size_t n);
    uint64_t samples() const { return count_; }
    // Every channel and percussion voice keyed off (release from where it stands).
    void key_off_all();

private:
    void advance_timers(uint64_t at);
    void plan_csm();
    void update_channel(int c);
    void render_block(int32_t* mix, size_t n);
    // The four single-operator voices, and the bass drum's channel unless it
    // is silent; att: room for four rows of a block.
    void render_percussion(int32_t* mix, size_t n, int16_t* att, Lane* bass, bool bass_restart_m,
                           bool bass_restart_k);
    void catch_up_noise();

    Operator op_[18];
    Channel ch_[9];
    Timer t1_, t2_;
    uint64_t timer_pos_ = 0;
    uint64_t count_ = 0;              // samples rendered since reset
    uint64_t csm_at_ = ~uint64_t(0);  // sample of the next CSM key pulse
    bool csm_now_ = false;            // a pulse at sample count_ whatever csm_at_ says
    uint32_t noise_ = 1;              // 23-bit shift register
    uint64_t noise_pos_ = 0;          // sample the register stands at
    uint8_t tc_bits_ = 0;             // top cymbal phase bits 3 and 5 of the last sample
    bool wse_ = false;                // register 0x01 bit 5
    bool nts_ = false, csm_ = false;  // register 0x08 bits 6, 7
    bool am_deep_ = false, vib_deep_ = false, rhythm_ = false;  // register 0xBD bits 7, 6, 5
    uint8_t drums_ = 0;                                         // register 0xBD bits 4-0
};

// Tables of the chip's ROMs, exposed for tests of the arithmetic.
int log_sin(int i);  // 0..255
int exp_rom(int i);  // 0..255
// Phase step of an operator for F-number, block and multiple register.
uint32_t phase_step(unsigned fnum, unsigned block, unsigned mult);
// The amplitude LFO's attenuation (1/32 octave units) at sample n from reset.
int tremolo_at(uint64_t n, bool deep);
// The F-number offset the vibrato adds at sample n from reset.
int vibrato_at(unsigned fnum, uint64_t n, bool deep);

}  // namespace pc::opl2
