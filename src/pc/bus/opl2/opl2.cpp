// YM3812 emulation: integer arithmetic of the real chip, envelopes made a
// block ahead, channels rendered two at a time.
//
//  reg      bits      field
//  01       --x-----  waveform select enable (E0-F5 writes ignored while 0)
//  02       xxxxxxxx  timer 1 preset (80.46 us ticks)
//  03       xxxxxxxx  timer 2 preset (321.8 us ticks)
//  04       x-------  IRQ reset: clears both flags, rest of the byte ignored
//           -x------  timer 1 mask   --x----- timer 2 mask
//           ------x-  timer 2 start  -------x timer 1 start
//  08       x-------  CSM: each timer 1 overflow keys every channel for a sample
//           -x------  note select (which F-number bit feeds key scaling)
//  20-35    x------- AM  -x------ vibrato  --x----- sustained  ---x---- KSR
//           ----xxxx  frequency multiple
//  40-55    xx------  key scale level   --xxxxxx total level (0.75 dB)
//  60-75    xxxx----  attack rate       ----xxxx decay rate
//  80-95    xxxx----  sustain level     ----xxxx release rate
//  A0-A8    xxxxxxxx  F-number bits 7..0
//  B0-B8    --x-----  key on   ---xxx-- block   ------xx F-number bits 9..8
//  BD       x-------  AM depth   -x------ vibrato depth   --x----- rhythm
//           ---xxxxx  key on of bass drum, snare, tom-tom, top cymbal, hi-hat
//  C0-C8    ----xxx-  feedback   -------x connection (1 = both operators heard)
//  E0-F5    ------xx  waveform
//
// Operator offsets o = 0-5, 8-13, 16-21: channel (o/8)*3 + (o%8)%3, the
// carrier when o%8 >= 3.
//
// Every operator's envelope is stepped once a sample from one counter that
// runs from reset; the output of a sample uses the level from before its
// step, so a key-on sample is made from the old level and a key-off is heard
// one sample later. In rhythm mode channel 7 (index 6) is the bass drum;
// channel 8's operators are the hi-hat and the snare drum, channel 9's the
// tom-tom and the top cymbal; all five are heard at twice the level.
//
// Rules of the chip the code keeps:
// - Rhythm mode: the hi-hat and the tom-tom take no feedback; only the bass drum keeps its channel's.
// - The output depends on the writes and their sample instants alone, never on where a render starts.
// - A timer 1 overflow comes before its sample's writes: its CSM key-on stands beside 02, 04, 08 writes.
// - An operator adds exactly 0 only out of its attack at level 504-511; in its attack 511 gives 0 or -1.
// - Carriers of channels 1-3 hear their modulator's last sample, those of channels 4-9 its same sample.
// - Note select (08 bit 6) and AM depth (BD bit 7) act from the sample of their write, on every channel.
#include "pc/bus/opl2/opl2.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace pc::opl2 {

// A channel whose envelopes move, its attenuations made beforehand.
struct Lane {
    uint32_t am, ak;  // phase accumulators of modulator and carrier, unmasked
    uint32_t im, ik;  // their steps over the stretch
    int32_t o1, o2;   // the modulator's last two outputs
    int fs;           // feedback shift, 9 - FB
    const uint16_t *wm, *wk;
    const int16_t *em, *ek;  // attenuation rows
    const int16_t *lm, *lk;  // the output table at the attenuations that stand
    uint8_t kind;            // LaneKind
    bool fb, still;
};

namespace {

enum { ATTACK = 0, DECAY = 1, SUSTAIN = 2, RELEASE = 3 };
enum { KEY_REG = 1, KEY_RHYTHM = 2, KEY_CSM = 4 };
constexpr uint32_t PHASE_MASK = (1u << 19) - 1;
constexpr int ENV_OFF = 511;
constexpr uint8_t NO_RATE = 64;
// The output table is indexed by a waveform entry plus an attenuation: the
// magnitudes of the positive half from 0, the ones' complements of the
// negative half from NEG, and zeros from LEFT_OUT, the attenuation of an
// operator out of the mix. MUTED, a waveform's forced silence, lies far
// enough into the positive half to give 0 at any attenuation.
constexpr uint16_t MUTED = 4096;
constexpr uint16_t NEG = 8192;
constexpr int16_t LEFT_OUT = 16384;
constexpr size_t LIN_SIZE = LEFT_OUT + NEG + 4096;
constexpr size_t BLOCK = 512;

const uint8_t MULT_X2[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
const uint8_t KSL_ROM[16] = {0, 32, 40, 45, 48, 51, 53, 55, 56, 58, 59, 60, 61, 62, 63, 64};
const uint8_t KSL_SHIFT[4] = {31, 1, 2, 0};  // register bits are swapped
// Extra steps of the fast rates, by the rate's low bits and the counter's.
const uint8_t EG_EXTRA[4][4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 0}};

// The envelope clock of sample n, packed: bit 0 the half-rate phase, bits
// 2-1 the counter's low bits, bits 6-3 one more than its trailing zeros (0
// when its low 13 bits are all zero). The counter steps every other sample.
inline uint8_t eg_clock(uint64_t n) {
    uint64_t k = n >> 1;
    int lo = 0, add = 0;
    if (k >= 1) {
        uint64_t c = k - 1;
        lo = int(c & 3);
        if (c & 0x1FFF) add = std::countr_zero(c) + 1;
    }
    return uint8_t((n & 1) | (lo << 1) | (add << 3));
}

struct Tables {
    uint16_t ls[256];
    uint16_t ex[256];
    uint16_t wave[4][1024];  // log attenuation, + NEG for the negative half
    int16_t lin[LIN_SIZE];   // signed output of a waveform entry + attenuation
    // Envelope step size exponent (0 none, s: 2^(s-1) in decay, attack by
    // 1/2^(4-s)) by effective rate (NO_RATE: none) and packed clock.
    uint8_t shift[NO_RATE + 1][128];
    uint32_t noise[3][256];       // 72 steps of the noise register, by byte
    uint32_t noise_jump[48][23];  // 2^k samples of steps, by register bit
    Tables() {
        const double pi = std::acos(-1.0);
        for (int i = 0; i < 256; ++i) {
            ls[i] = uint16_t(std::floor(-std::log2(std::sin((i + 0.5) * pi / 512)) * 256 + 0.5));
            ex[i] = uint16_t(std::floor((std::exp2(i / 256.0) - 1) * 1024 + 0.5));
        }
        for (int p = 0; p < 1024; ++p) {
            int q = (p & 0x100) ? (p & 0xFF) ^ 0xFF : (p & 0xFF);
            bool neg = p & 0x200;
            wave[0][p] = uint16_t(ls[q] | (neg ? NEG : 0));
            wave[1][p] = neg ? MUTED : ls[q];
            wave[2][p] = ls[q];
            wave[3][p] = (p & 0x100) ? MUTED : ls[p & 0xFF];
        }
        std::memset(lin, 0, sizeof lin);
        for (int a = 0; a < NEG; ++a) {
            int s = a >> 8;
            int m = s > 12 ? 0 : ((ex[(~a) & 0xFF] + 1024) << 1) >> s;
            lin[a] = int16_t(m);
            lin[NEG + a] = int16_t(~m);
        }
        for (int byte = 0; byte < 3; ++byte)
            for (uint32_t v = 0; v < 256; ++v) {
                uint32_t r = (v << (8 * byte)) & 0x7FFFFF;
                // Nine steps at a time: the feedback taps (bits 0 and 14)
                // lie nine apart from the top.
                for (int i = 0; i < 8; ++i) r = (r >> 9) | (((r ^ (r >> 14)) & 0x1FF) << 14);
                noise[byte][v] = r;
            }
        auto apply = [](const uint32_t* jump, uint32_t r) {
            uint32_t out = 0;
            for (int b = 0; b < 23; ++b)
                if ((r >> b) & 1) out ^= jump[b];
            return out;
        };
        for (int b = 0; b < 23; ++b) {
            uint32_t r = 1u << b;
            noise_jump[0][b] = noise[0][r & 0xFF] ^ noise[1][(r >> 8) & 0xFF] ^ noise[2][(r >> 16) & 0x7F];
        }
        for (int k = 1; k < 48; ++k)
            for (int b = 0; b < 23; ++b) noise_jump[k][b] = apply(noise_jump[k - 1], noise_jump[k - 1][b]);
        std::memset(shift, 0, sizeof shift);
        for (int r = 0; r < NO_RATE; ++r) {
            int hi = r >> 2, lo = r & 3;
            for (int code = 0; code < 128; ++code) {
                int half = code & 1, clo = (code >> 1) & 3, add = code >> 3;
                int s = 0;
                if (hi < 12) {
                    if (half) {
                        int e = hi + add;
                        s = e == 12 ? 1 : e == 13 ? (lo >> 1) & 1 : e == 14 ? lo & 1 : 0;
                    }
                } else {
                    s = (hi & 3) + EG_EXTRA[lo][clo];
                    if (s & 4) s = 3;
                    if (!s) s = half;
                }
                shift[r][code] = uint8_t(s);
            }
        }
    }
};
const Tables T;

// An operator's output at a phase and an attenuation (LEFT_OUT included).
inline int32_t op_out(const uint16_t* wave, int phase, int e8) { return T.lin[wave[phase & 1023] + e8]; }

inline int sl_level(const Operator& op) { return op.sl == 15 ? 31 : op.sl; }

// Out of its attack, an envelope at 504 or beyond leaves the operator out of
// the mix; in its attack it is heard at whatever level it stands.
inline bool muted(const Operator& op) { return op.state != ATTACK && op.env >= 0x1F8; }

inline uint32_t step_of(unsigned fnum, unsigned block, unsigned mult) {
    return (((fnum << block) >> 1) * MULT_X2[mult]) >> 1;
}

// One sample of an operator's envelope: returns the attenuation the sample
// is made with (8 x 1/32 octave, LEFT_OUT when the operator is out of the
// mix), then steps.
// reset is set on the key-on edge, where the phase restarts.
inline int eg_tick(Operator& op, uint8_t clock, int amv, bool& reset) {
    const int env = op.env;
    const int level = std::min(511, env + op.level + (op.am ? amv : 0)) << 3;
    if (op.key && op.state == RELEASE) {
        // The key-on sample is made in the attack, at the level from before.
        reset = true;
        if ((op.rate[ATTACK] >> 2) == 15) op.env = 0;
        op.state = ATTACK;
        return level;
    }
    const int out = muted(op) ? LEFT_OUT : level;
    reset = false;
    const int s = T.shift[op.rate[op.state]][clock];
    const bool off = (env & 0x1F8) == 0x1F8;
    int base = env, inc = 0;
    switch (op.state) {
        case ATTACK:
            if (env == 0)
                op.state = DECAY;
            else if (op.key && s && (op.rate[ATTACK] >> 2) != 15)
                inc = (-env - 1) >> (4 - s);
            break;
        case DECAY:
            if (off) base = ENV_OFF;
            if ((env >> 4) == sl_level(op))
                op.state = SUSTAIN;
            else if (!off && s)
                inc = 1 << (s - 1);
            break;
        default:
            if (off)
                base = ENV_OFF;
            else if (s)
                inc = 1 << (s - 1);
            break;
    }
    op.env = uint16_t((base + inc) & 0x1FF);
    if (!op.key) op.state = RELEASE;
    return out;
}

// How many of the n samples from sample first the envelope stands still
// for: no key edge, no phase change and no step due (0: one is due now).
inline size_t eg_quiet_for(const Operator& op, uint64_t first, size_t n) {
    if (bool(op.key) == (op.state == RELEASE)) return 0;  // key edge pending
    const int sl = sl_level(op);
    if (op.state != ATTACK && op.env == ENV_OFF) return op.state == DECAY && sl == 31 ? 0 : n;
    if (op.state == ATTACK ? op.env == 0 : op.env >= 0x1F8) return 0;
    if (op.state == DECAY && (op.env >> 4) == sl) return 0;
    const int r = op.rate[op.state];
    if (r == NO_RATE) return n;
    if (r >= 48) return 0;  // steps every sample or every other
    // A slow rate steps only on odd samples t whose counter (t - 3) / 2 is
    // a multiple of 2^(11 - rate / 4).
    const uint64_t align = uint64_t(1) << (11 - (r >> 2));
    uint64_t c = first <= 3 ? 0 : (first - 2) / 2;
    c = (c + align - 1) & ~(align - 1);
    const uint64_t t = 2 * c + 3;
    return t - first >= n ? n : size_t(t - first);
}

// The noise register moves on once a master clock, 72 times a sample. The
// shift register is linear, so a sample's worth of steps is the sum of
// what it makes of each byte of the register.
inline uint32_t noise_step(uint32_t r) {
    return T.noise[0][r & 0xFF] ^ T.noise[1][(r >> 8) & 0xFF] ^ T.noise[2][(r >> 16) & 0x7F];
}

// The phase step of an operator at sample t: with vibrato the F-number
// moves by the LFO's offset, which holds for 1024 samples at a time.
inline uint32_t inc_at(const Operator& op, const Channel& ch, uint64_t t, bool deep) {
    return op.vib ? step_of(unsigned(int(ch.fnum) + vibrato_at(ch.fnum, t, deep)), ch.block, op.mult)
                  : op.inc;
}

// The phase of an operator moved on over n samples from sample first.
inline void advance_phase(Operator& op, const Channel& ch, uint64_t first, size_t n, bool deep) {
    uint64_t acc = op.acc;
    for (size_t i = 0; i < n;) {
        const uint64_t t = first + i;
        const size_t len = op.vib ? std::min<size_t>(n - i, 1024 - (t & 1023)) : n - i;
        acc += uint64_t(inc_at(op, ch, t, deep)) * len;
        i += len;
    }
    op.acc = uint32_t(acc & PHASE_MASK);
}

// Eight bytes at a time: the compiler leaves a plain loop of 16-bit stores.
inline void fill16(int16_t* p, size_t n, int16_t v) {
    const uint64_t four = uint64_t(uint16_t(v)) * 0x0001000100010001u;
    size_t i = 0;
    for (; i + 4 <= n; i += 4) std::memcpy(p + i, &four, 8);
    for (; i < n; ++i) p[i] = v;
}

// The attenuation each of the n samples from sample first of an operator
// is made with, its envelope stepped on; true when its phase restarts
// after the first sample (the key is the same all through, so a key-on
// edge can only come first).
bool fill_env(Operator& op, uint64_t first, size_t n, bool am_deep, int16_t* att) {
    bool restart = false;
    for (size_t i = 0; i < n;) {
        const uint64_t t = first + i;
        const size_t quiet = eg_quiet_for(op, t, n - i);
        if (!quiet) {
            bool reset;
            att[i++] = int16_t(eg_tick(op, eg_clock(t), op.am ? tremolo_at(t, am_deep) : 0, reset));
            restart |= reset;
            continue;
        }
        if (muted(op)) {
            fill16(att + i, quiet, LEFT_OUT);
        } else if (!op.am) {
            fill16(att + i, quiet, int16_t(std::min(511, op.env + op.level) << 3));
        } else {
            // The tremolo holds for 64 samples at a time.
            for (size_t j = i; j < i + quiet;) {
                const uint64_t u = first + j;
                const size_t len = std::min<size_t>(i + quiet - j, 64 - (u & 63));
                const int e = std::min(511, op.env + op.level + tremolo_at(u, am_deep)) << 3;
                fill16(att + j, len, int16_t(e));
                j += len;
            }
        }
        i += quiet;
    }
    return restart;
}

// The kinds of lane.
enum LaneKind { FM_LATE, FM_NOW, ADDITIVE, BASS_FM, BASS_ADDITIVE };

// One sample of a lane: what it adds to the mix. FM_LATE: the carrier
// hears the modulator's output of the sample before; STILL: the
// attenuations stand. The accumulators run on past 19 bits: a phase is
// their bits 18-9 all the same.
template <bool FB, bool STILL, int KIND>
[[gnu::always_inline]] inline int32_t lane_step(Lane& x, size_t i) {
    int pm = int(x.am >> 9);
    if (FB) pm += (x.o1 + x.o2) >> x.fs;
    x.am += x.im;
    const int32_t mo = STILL ? x.lm[x.wm[pm & 1023]] : op_out(x.wm, pm, x.em[i]);
    int pk = int(x.ak >> 9);
    if (KIND == FM_LATE) pk += x.o1;
    if (KIND == FM_NOW || KIND == BASS_FM) pk += mo;
    x.ak += x.ik;
    const int32_t ko = STILL ? x.lk[x.wk[pk & 1023]] : op_out(x.wk, pk, x.ek[i]);
    x.o2 = x.o1;
    x.o1 = mo;
    return KIND == ADDITIVE ? ko + mo : KIND >= BASS_FM ? 2 * ko : ko;
}

template <bool FB, bool STILL, int KIND>
void render_lane(Lane& lane, int32_t* mix, size_t from, size_t to) {
    Lane a = lane;
    for (size_t i = from; i < to; ++i) mix[i] += lane_step<FB, STILL, KIND>(a, i);
    lane = a;
}

// Two channels side by side: the wait of one's feedback is the other's
// work, and the mix is read and written once for both.
template <bool FB, bool STILL, int KA, int KB>
void render_pair(Lane& lane_a, Lane& lane_b, int32_t* mix, size_t from, size_t to) {
    Lane a = lane_a, b = lane_b;
    for (size_t i = from; i < to; ++i)
        mix[i] += lane_step<FB, STILL, KA>(a, i) + lane_step<FB, STILL, KB>(b, i);
    lane_a = a;
    lane_b = b;
}

template <bool FB, bool STILL>
void render_one_of(Lane& l, int32_t* mix, size_t from, size_t to) {
    switch (l.kind) {
        case FM_LATE: return render_lane<FB, STILL, FM_LATE>(l, mix, from, to);
        case FM_NOW: return render_lane<FB, STILL, FM_NOW>(l, mix, from, to);
        case ADDITIVE: return render_lane<FB, STILL, ADDITIVE>(l, mix, from, to);
        case BASS_FM: return render_lane<FB, STILL, BASS_FM>(l, mix, from, to);
        default: return render_lane<FB, STILL, BASS_ADDITIVE>(l, mix, from, to);
    }
}

void render_one(Lane& l, int32_t* mix, size_t from, size_t to) {
    if (l.fb)
        l.still ? render_one_of<true, true>(l, mix, from, to) : render_one_of<true, false>(l, mix, from, to);
    else
        l.still ? render_one_of<false, true>(l, mix, from, to)
                : render_one_of<false, false>(l, mix, from, to);
}

template <bool FB, bool STILL>
void render_two_of(Lane& a, Lane& b, int32_t* mix, size_t from, size_t to) {
    switch (a.kind * 3 + b.kind) {
        case FM_LATE * 3 + FM_LATE: return render_pair<FB, STILL, FM_LATE, FM_LATE>(a, b, mix, from, to);
        case FM_LATE * 3 + FM_NOW: return render_pair<FB, STILL, FM_LATE, FM_NOW>(a, b, mix, from, to);
        case FM_LATE * 3 + ADDITIVE: return render_pair<FB, STILL, FM_LATE, ADDITIVE>(a, b, mix, from, to);
        case FM_NOW * 3 + FM_LATE: return render_pair<FB, STILL, FM_NOW, FM_LATE>(a, b, mix, from, to);
        case FM_NOW * 3 + FM_NOW: return render_pair<FB, STILL, FM_NOW, FM_NOW>(a, b, mix, from, to);
        case FM_NOW * 3 + ADDITIVE: return render_pair<FB, STILL, FM_NOW, ADDITIVE>(a, b, mix, from, to);
        case ADDITIVE * 3 + FM_LATE: return render_pair<FB, STILL, ADDITIVE, FM_LATE>(a, b, mix, from, to);
        case ADDITIVE * 3 + FM_NOW: return render_pair<FB, STILL, ADDITIVE, FM_NOW>(a, b, mix, from, to);
        default: return render_pair<FB, STILL, ADDITIVE, ADDITIVE>(a, b, mix, from, to);
    }
}

// Two of one class (feedback, standing still), neither the bass drum.
void render_two(Lane& a, Lane& b, int32_t* mix, size_t from, size_t to) {
    if (a.fb)
        a.still ? render_two_of<true, true>(a, b, mix, from, to)
                : render_two_of<true, false>(a, b, mix, from, to);
    else
        a.still ? render_two_of<false, true>(a, b, mix, from, to)
                : render_two_of<false, false>(a, b, mix, from, to);
}

// The DAC's floating-point format: 9 bits and a sign kept, the lower bits
// of each octave above dropped (the shift is the bit width of u / 512).
inline int16_t dac(int32_t v) {
    static constexpr uint8_t SHIFT[64] = {0, 1, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5,
                                          5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
                                          6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6};
    v = std::clamp(v, -32768, 32767);
    const int shift = SHIFT[unsigned(v ^ (v >> 31)) >> 9];
    return int16_t((v >> shift) * (1 << shift));
}

}  // namespace

int log_sin(int i) { return T.ls[i & 0xFF]; }
int exp_rom(int i) { return T.ex[i & 0xFF]; }

uint32_t phase_step(unsigned fnum, unsigned block, unsigned mult) {
    return step_of(fnum & 1023u, block & 7, mult & 15);
}

int tremolo_at(uint64_t n, bool deep) {
    int pos = int((n >> 6) % 210);
    int tri = pos < 105 ? pos : 210 - pos;
    return deep ? tri >> 2 : tri >> 4;
}

int vibrato_at(unsigned fnum, uint64_t n, bool deep) {
    int pos = int((n >> 10) & 7);
    int r = (fnum >> 7) & 7;
    if (!(pos & 3)) return 0;
    if (pos & 1) r >>= 1;
    if (!deep) r >>= 1;
    return pos & 4 ? -r : r;
}

Chip::Chip() { reset(); }

void Chip::reset() {
    for (auto& op : op_) op = Operator{};
    for (auto& c : ch_) c = Channel{};
    t1_ = t2_ = Timer{};
    timer_pos_ = count_ = noise_pos_ = 0;
    csm_at_ = ~uint64_t(0);
    csm_now_ = false;
    noise_ = 1;
    tc_bits_ = 0;
    wse_ = nts_ = csm_ = am_deep_ = vib_deep_ = rhythm_ = false;
    drums_ = 0;
    for (int c = 0; c < 9; ++c) update_channel(c);
}

void Chip::advance_timers(uint64_t at) {
    if (at <= timer_pos_) return;
    auto step = [](Timer& t, uint64_t ticks) {
        if (!t.run || ticks == 0) return;
        uint64_t to_overflow = 256 - t.count;
        if (ticks < to_overflow) {
            t.count = uint8_t(t.count + ticks);
            return;
        }
        if (!t.mask) t.flag = true;
        uint64_t period = 256 - t.preset;
        t.count = uint8_t(t.preset + (ticks - to_overflow) % period);
    };
    // Both timers tick on one grid shared by the whole chip.
    step(t1_, at / 4 - timer_pos_ / 4);
    step(t2_, at / 16 - timer_pos_ / 16);
    timer_pos_ = at;
}

// The next timer 1 overflow, where CSM keys every channel.
void Chip::plan_csm() {
    csm_at_ = ~uint64_t(0);
    if (csm_ && t1_.run) csm_at_ = 4 * (timer_pos_ / 4 + 256 - t1_.count);
}

uint8_t Chip::status(uint64_t at) {
    advance_timers(at);
    uint8_t s = 0x06;  // the YM3812 reads bits 2-1 high
    if (t1_.flag) s |= 0x40;
    if (t2_.flag) s |= 0x20;
    if (t1_.flag || t2_.flag) s |= 0x80;
    return s;
}

void Chip::update_channel(int c) {
    const Channel& ch = ch_[c];
    int ns = nts_ ? (ch.fnum >> 8) & 1 : (ch.fnum >> 9) & 1;
    int ksl_base = std::max(0, KSL_ROM[ch.fnum >> 6] - 8 * (8 - ch.block));
    for (int i = 0; i < 2; ++i) {
        Operator& op = op_[c * 2 + i];
        op.inc = phase_step(ch.fnum, ch.block, op.mult);
        int ks = op.ksr ? ch.block * 2 + ns : ch.block >> 1;
        op.level = 4 * op.tl + (op.ksl ? (ksl_base * 4) >> KSL_SHIFT[op.ksl] : 0);
        const int regs[4] = {op.ar, op.dr, op.egt ? 0 : op.rr, op.rr};
        for (int s = 0; s < 4; ++s) op.rate[s] = regs[s] ? uint8_t(std::min(63, 4 * regs[s] + ks)) : NO_RATE;
    }
}

void Chip::key_off_all() {
    for (auto& op : op_) op.key = 0;
    drums_ = 0;
}

void Chip::write(uint8_t reg, uint8_t v) {
    advance_timers(std::max(timer_pos_, count_));
    // A pulse due at this sample was settled by the overflow before its writes.
    if (csm_at_ == count_ && (reg == 0x02 || reg == 0x04 || reg == 0x08)) csm_now_ = true;
    if ((reg >= 0x20 && reg < 0xA0) || reg >= 0xE0) {
        int o = reg & 0x1F;
        if ((o & 7) >= 6 || o >= 0x16) return;
        int c = (o >> 3) * 3 + (o & 7) % 3;
        Operator& op = op_[c * 2 + ((o & 7) >= 3 ? 1 : 0)];
        switch (reg & 0xE0) {
            case 0x20:
                op.am = v & 0x80;
                op.vib = v & 0x40;
                op.egt = v & 0x20;
                op.ksr = v & 0x10;
                op.mult = v & 0x0F;
                break;
            case 0x40:
                op.ksl = v >> 6;
                op.tl = v & 0x3F;
                break;
            case 0x60:
                op.ar = v >> 4;
                op.dr = v & 0x0F;
                break;
            case 0x80:
                op.sl = v >> 4;
                op.rr = v & 0x0F;
                break;
            case 0xE0:
                // The latch keeps its waveform while select is disabled.
                if (wse_) op.ws = v & 3;
                break;
        }
        update_channel(c);
        return;
    }
    if (reg >= 0xA0 && reg <= 0xA8) {
        int c = reg - 0xA0;
        ch_[c].fnum = uint16_t((ch_[c].fnum & 0x300) | v);
        update_channel(c);
        return;
    }
    if (reg >= 0xB0 && reg <= 0xB8) {
        int c = reg - 0xB0;
        ch_[c].fnum = uint16_t((ch_[c].fnum & 0xFF) | ((v & 3) << 8));
        ch_[c].block = (v >> 2) & 7;
        for (int i = 0; i < 2; ++i) {
            uint8_t& k = op_[c * 2 + i].key;
            k = uint8_t((v & 0x20) ? k | KEY_REG : k & ~KEY_REG);
        }
        update_channel(c);
        return;
    }
    if (reg >= 0xC0 && reg <= 0xC8) {
        int c = reg - 0xC0;
        ch_[c].fb = (v >> 1) & 7;
        ch_[c].con = v & 1;
        return;
    }
    switch (reg) {
        case 0x01: wse_ = v & 0x20; break;
        case 0x02: t1_.preset = v; break;
        case 0x03: t2_.preset = v; break;
        case 0x04:
            if (v & 0x80) {
                t1_.flag = t2_.flag = false;
                break;
            }
            t1_.mask = v & 0x40;
            t2_.mask = v & 0x20;
            if (t1_.mask) t1_.flag = false;
            if (t2_.mask) t2_.flag = false;
            if ((v & 1) && !t1_.run) t1_.count = t1_.preset;
            if ((v & 2) && !t2_.run) t2_.count = t2_.preset;
            t1_.run = v & 1;
            t2_.run = v & 2;
            break;
        case 0x08:
            nts_ = v & 0x40;
            csm_ = v & 0x80;
            for (int c = 0; c < 9; ++c) update_channel(c);
            break;
        case 0xBD: {
            am_deep_ = v & 0x80;
            vib_deep_ = v & 0x40;
            if ((v & 0x20) && !rhythm_) catch_up_noise();
            rhythm_ = v & 0x20;
            drums_ = rhythm_ ? v & 0x1F : 0;
            // Bass drum: both operators of channel 7; then snare, tom-tom,
            // top cymbal and hi-hat, one operator each.
            const int bit_of_op[6] = {4, 4, 0, 3, 2, 1};
            for (int i = 0; i < 6; ++i) {
                uint8_t& k = op_[12 + i].key;
                k = uint8_t((drums_ >> bit_of_op[i]) & 1 ? k | KEY_RHYTHM : k & ~KEY_RHYTHM);
            }
            break;
        }
        default: break;
    }
    if (reg == 0x02 || reg == 0x04 || reg == 0x08) plan_csm();
}

// The noise register brought to the present after a time without rhythm
// mode, in jumps of powers of two samples.
void Chip::catch_up_noise() {
    uint64_t d = count_ - noise_pos_;
    for (int k = 0; d && k < 48; ++k, d >>= 1) {
        if (!(d & 1)) continue;
        uint32_t r = 0;
        for (int b = 0; b < 23; ++b)
            if ((noise_ >> b) & 1) r ^= T.noise_jump[k][b];
        noise_ = r;
    }
    noise_pos_ = count_;
}

namespace {

// Samples [from, to) of the four single-operator voices, the phase steps
// holding.
struct Percussion {
    Operator &hh, &sd, &tom, &tc;
    const int16_t *a_hh, *a_sd, *a_tom, *a_tc;
    uint32_t noise;
    uint8_t tc_bits;
};

// With BASS, the bass drum's lane (feedback FB, kind KIND) in the same
// loop: its feedback's wait is the other voices' work.
template <bool BASS, bool FB, int KIND>
void render_percussion_span(Percussion& p, Lane* bass, const uint32_t* inc, int32_t* mix, size_t from,
                            size_t to) {
    Lane bd;
    if (BASS) bd = *bass;
    // The phases the hi-hat, the snare and the cymbal can take, as their
    // waveforms' entries: the hi-hat's by its bit x and noise bit, 0x34
    // or 0xD0 (x ^ noise) under x at bit 9; the snare's by the hi-hat's
    // phase bit 8 and a noise bit; the cymbal's 0x80 under its bit.
    const uint16_t *w_hh = T.wave[p.hh.ws], *w_sd = T.wave[p.sd.ws], *w_tc = T.wave[p.tc.ws];
    const uint16_t* w_tom = T.wave[p.tom.ws];
    const uint16_t hh_of[4] = {w_hh[0x034], w_hh[0x0D0], w_hh[0x2D0], w_hh[0x234]};
    const uint16_t sd_of[4] = {w_sd[0x000], w_sd[0x100], w_sd[0x300], w_sd[0x200]};
    const uint16_t tc_of[2] = {w_tc[0x080], w_tc[0x280]};
    uint32_t a_hh = p.hh.acc, a_sd = p.sd.acc, a_tom = p.tom.acc, a_tc = p.tc.acc;
    int32_t hh1 = p.hh.out1, hh2 = p.hh.out2, tom1 = p.tom.out1, tom2 = p.tom.out2;
    uint32_t noise = p.noise;
    // The cymbal's phase bits 3 and 5 of the sample before, in place.
    uint32_t q = ((p.tc_bits & 1u) << 3) | ((p.tc_bits & 2u) << 4);
    for (size_t i = from; i < to; ++i) {
        const uint32_t p_hh = a_hh >> 9, p_tom = a_tom >> 9, p_tc = a_tc >> 9;
        a_hh += inc[0];
        a_sd += inc[1];
        a_tom += inc[2];
        a_tc += inc[3];
        // Bit 0 of each: hi-hat bits 2 ^ 7; hi-hat bit 3 ^ cymbal bit 5;
        // cymbal bits 3 ^ 5. The hi-hat sees the cymbal of the sample before.
        const uint32_t h27 = (p_hh ^ (p_hh >> 5)) >> 2;
        const uint32_t x = (h27 | ((p_hh >> 3) ^ (q >> 5)) | ((q ^ (q >> 2)) >> 3)) & 1;
        const uint32_t x_tc = (h27 | ((p_hh >> 3) ^ (p_tc >> 5)) | ((p_tc ^ (p_tc >> 2)) >> 3)) & 1;
        q = p_tc;
        // The hi-hat and the snare drum take the register at different clocks.
        const uint32_t hh = (x << 1) | ((noise >> 3) & 1);
        const uint32_t sd = ((p_hh >> 7) & 2) | ((noise >> 9) & 1);
        const int32_t o_hh = T.lin[hh_of[hh] + p.a_hh[i]];
        const int32_t o_sd = T.lin[sd_of[sd] + p.a_sd[i]];
        const int32_t o_tom = op_out(w_tom, int(p_tom), p.a_tom[i]);
        const int32_t o_tc = T.lin[tc_of[x_tc] + p.a_tc[i]];
        hh2 = hh1;
        hh1 = o_hh;
        tom2 = tom1;
        tom1 = o_tom;
        int32_t sum = 2 * (o_hh + o_sd + o_tom + o_tc);
        if (BASS) sum += lane_step<FB, false, KIND>(bd, i);
        mix[i] += sum;
        noise = noise_step(noise);
    }
    if (BASS) *bass = bd;
    p.hh.acc = a_hh & PHASE_MASK;
    p.sd.acc = a_sd & PHASE_MASK;
    p.tom.acc = a_tom & PHASE_MASK;
    p.tc.acc = a_tc & PHASE_MASK;
    p.hh.out1 = hh1;
    p.hh.out2 = hh2;
    p.tom.out1 = tom1;
    p.tom.out2 = tom2;
    p.noise = noise;
    p.tc_bits = uint8_t(((q >> 3) & 1) | ((q >> 4) & 2));
}

void render_percussion_with(Percussion& p, Lane* bass, const uint32_t* inc, int32_t* mix, size_t from,
                            size_t to) {
    if (!bass) return render_percussion_span<false, false, BASS_FM>(p, bass, inc, mix, from, to);
    switch ((bass->kind == BASS_FM) * 2 + bass->fb) {
        case 0: return render_percussion_span<true, false, BASS_ADDITIVE>(p, bass, inc, mix, from, to);
        case 1: return render_percussion_span<true, true, BASS_ADDITIVE>(p, bass, inc, mix, from, to);
        case 2: return render_percussion_span<true, false, BASS_FM>(p, bass, inc, mix, from, to);
        default: return render_percussion_span<true, true, BASS_FM>(p, bass, inc, mix, from, to);
    }
}

// Where a stretch of n samples from sample first is cut: after its first
// sample when a phase restarts there, and where the vibrato steps.
size_t cuts_of(uint64_t first, size_t n, bool restart, bool vib, size_t* cut) {
    size_t count = 0;
    cut[count++] = 0;
    if (restart && n > 1) cut[count++] = 1;
    if (vib)
        for (uint64_t t = (first + 1023) & ~uint64_t(1023); t < first + n; t += 1024)
            if (t > first + cut[count - 1]) cut[count++] = size_t(t - first);
    cut[count] = n;
    return count;
}

}  // namespace

// Hi-hat and snare drum (channel 8), tom-tom and top cymbal (channel 9).
// The hi-hat, snare and cymbal take their phases from bits of the hi-hat's
// and the cymbal's phase and from the noise register; none of the four
// hears a modulator or feedback.
void Chip::render_percussion(int32_t* mix, size_t n, int16_t* att, Lane* bass, bool bass_restart_m,
                             bool bass_restart_k) {
    catch_up_noise();
    Operator* ops[4] = {&op_[14], &op_[15], &op_[16], &op_[17]};
    const Channel* chs[4] = {&ch_[7], &ch_[7], &ch_[8], &ch_[8]};
    bool restart[4], any = bass_restart_m || bass_restart_k, vib = bass && (op_[12].vib || op_[13].vib);
    for (int i = 0; i < 4; ++i) {
        restart[i] = fill_env(*ops[i], count_, n, am_deep_, att + i * BLOCK);
        any |= restart[i];
        vib |= ops[i]->vib;
    }
    Percussion p{*ops[0],     *ops[1],         *ops[2],         *ops[3], att,
                 att + BLOCK, att + 2 * BLOCK, att + 3 * BLOCK, noise_,  tc_bits_};
    size_t cut[BLOCK / 1024 + 4];
    const size_t spans = cuts_of(count_, n, any, vib, cut);
    for (size_t s = 0; s < spans; ++s) {
        const uint64_t t = count_ + cut[s];
        uint32_t inc[4];
        for (int i = 0; i < 4; ++i) inc[i] = inc_at(*ops[i], *chs[i], t, vib_deep_);
        if (bass) {
            bass->im = inc_at(op_[12], ch_[6], t, vib_deep_);
            bass->ik = inc_at(op_[13], ch_[6], t, vib_deep_);
        }
        render_percussion_with(p, bass, inc, mix, cut[s], cut[s + 1]);
        if (cut[s] == 0) {
            for (int i = 0; i < 4; ++i)
                if (restart[i]) ops[i]->acc = inc[i];
            if (bass_restart_m) bass->am = bass->im;
            if (bass_restart_k) bass->ak = bass->ik;
        }
    }
    noise_ = p.noise;
    noise_pos_ = count_ + n;
    tc_bits_ = p.tc_bits;
}

void Chip::render_block(int32_t* mix, size_t n) {
    std::memset(mix, 0, n * sizeof(int32_t));
    const int melodic = rhythm_ ? 7 : 9;
    int16_t att[18][BLOCK];
    Lane lanes[9];
    int channel_of[9];
    bool restart_m[9] = {}, restart_k[9] = {};
    int count = 0;
    for (int c = 0; c < melodic; ++c) {
        Operator& m = op_[c * 2];
        Operator& k = op_[c * 2 + 1];
        const Channel& ch = ch_[c];
        const bool bass = rhythm_ && c == 6;
        // Channels 1 to 3 hear their modulator a sample late.
        const bool delay = c < 3;
        const bool still = eg_quiet_for(m, count_, n) == n && eg_quiet_for(k, count_, n) == n;
        if (still && muted(m) && muted(k)) {
            // Silent: only the phases move on.
            advance_phase(m, ch, count_, n, vib_deep_);
            advance_phase(k, ch, count_, n, vib_deep_);
            m.out2 = n > 1 ? 0 : m.out1;
            m.out1 = 0;
            continue;
        }
        // The bass drum is made beside the percussion voices, from rows.
        const bool standing = still && !m.am && !k.am && !m.vib && !k.vib && !bass;
        Lane& l = lanes[count];
        l.still = standing;
        if (standing) {
            l.lm = T.lin + (muted(m) ? LEFT_OUT : std::min(511, m.env + m.level) << 3);
            l.lk = T.lin + (muted(k) ? LEFT_OUT : std::min(511, k.env + k.level) << 3);
        } else {
            restart_m[c] = fill_env(m, count_, n, am_deep_, att[c * 2]);
            restart_k[c] = fill_env(k, count_, n, am_deep_, att[c * 2 + 1]);
        }
        l.am = m.acc;
        l.ak = k.acc;
        l.o1 = m.out1;
        l.o2 = m.out2;
        l.fs = 9 - ch.fb;
        l.fb = ch.fb;
        l.kind = uint8_t(bass     ? (ch.con ? BASS_ADDITIVE : BASS_FM)
                         : ch.con ? ADDITIVE
                         : delay  ? FM_LATE
                                  : FM_NOW);
        l.wm = T.wave[m.ws];
        l.wk = T.wave[k.ws];
        l.em = att[c * 2];
        l.ek = att[c * 2 + 1];
        channel_of[count++] = c;
    }
    // Two at a time of a class (feedback, standing still); the bass drum
    // beside the percussion voices.
    int groups[9][2], n_groups = 0, waiting[4] = {-1, -1, -1, -1};
    Lane* bass_lane = nullptr;
    for (int j = 0; j < count; ++j) {
        if (lanes[j].kind >= BASS_FM) {
            bass_lane = &lanes[j];
            continue;
        }
        int& w = waiting[lanes[j].fb * 2 + lanes[j].still];
        if (w < 0) {
            w = j;
            continue;
        }
        groups[n_groups][0] = w;
        groups[n_groups++][1] = j;
        w = -1;
    }
    for (int w : waiting)
        if (w >= 0) {
            groups[n_groups][0] = w;
            groups[n_groups++][1] = -1;
        }
    for (int g = 0; g < n_groups; ++g) {
        const int lanes_n = groups[g][1] < 0 ? 1 : 2;
        bool any = false, vib = false;
        for (int j = 0; j < lanes_n; ++j) {
            const int c = channel_of[groups[g][j]];
            any |= restart_m[c] || restart_k[c];
            vib |= op_[c * 2].vib || op_[c * 2 + 1].vib;
        }
        size_t cut[BLOCK / 1024 + 4];
        const size_t spans = cuts_of(count_, n, any, vib, cut);
        for (size_t s = 0; s < spans; ++s) {
            const uint64_t t = count_ + cut[s];
            for (int j = 0; j < lanes_n; ++j) {
                const int c = channel_of[groups[g][j]];
                lanes[groups[g][j]].im = inc_at(op_[c * 2], ch_[c], t, vib_deep_);
                lanes[groups[g][j]].ik = inc_at(op_[c * 2 + 1], ch_[c], t, vib_deep_);
            }
            if (lanes_n == 2)
                render_two(lanes[groups[g][0]], lanes[groups[g][1]], mix, cut[s], cut[s + 1]);
            else
                render_one(lanes[groups[g][0]], mix, cut[s], cut[s + 1]);
            // A restarted phase takes its first step from 0.
            if (cut[s] == 0)
                for (int j = 0; j < lanes_n; ++j) {
                    const int c = channel_of[groups[g][j]];
                    if (restart_m[c]) lanes[groups[g][j]].am = lanes[groups[g][j]].im;
                    if (restart_k[c]) lanes[groups[g][j]].ak = lanes[groups[g][j]].ik;
                }
        }
    }
    if (rhythm_) {
        const bool bm = bass_lane && restart_m[6], bk = bass_lane && restart_k[6];
        render_percussion(mix, n, att[14], bass_lane, bm, bk);
    }
    for (int j = 0; j < count; ++j) {
        const int c = channel_of[j];
        op_[c * 2].acc = lanes[j].am & PHASE_MASK;
        op_[c * 2 + 1].acc = lanes[j].ak & PHASE_MASK;
        op_[c * 2].out1 = lanes[j].o1;
        op_[c * 2].out2 = lanes[j].o2;
    }
}

void Chip::render(int16_t* out, size_t n) {
    int32_t mix[BLOCK];
    while (n > 0) {
        size_t len = std::min(n, BLOCK);
        const bool pulse = count_ == csm_at_ || csm_now_;
        if (pulse)
            len = 1;
        else if (csm_at_ - count_ < len)
            len = size_t(csm_at_ - count_);
        if (pulse)
            for (auto& op : op_) op.key |= KEY_CSM;
        render_block(mix, len);
        if (pulse) {
            for (auto& op : op_) op.key &= ~KEY_CSM;
            // Re-planned by a write at the pulse, the next one stands.
            if (csm_now_)
                csm_now_ = false;
            else
                csm_at_ += 4 * (256 - t1_.preset);
        }
        for (size_t i = 0; i < len; ++i) out[i] = dac(mix[i]);
        count_ += len;
        out += len;
        n -= len;
    }
}

}  // namespace pc::opl2
