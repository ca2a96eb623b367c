// YM3812 emulation: integer arithmetic of the real chip, batched per channel.
//
//  reg      bits      field
//  01       --x-----  waveform select enable (E0-F5 writes ignored while 0)
//  02       xxxxxxxx  timer 1 preset (80.46 us ticks)
//  03       xxxxxxxx  timer 2 preset (321.8 us ticks)
//  04       x-------  IRQ reset: clears both flags, rest of the byte ignored
//           -x------  timer 1 mask   --x----- timer 2 mask
//           ------x-  timer 2 start  -------x timer 1 start
//  08       -x------  note select (which F-number bit feeds key scaling)
//  20-35    x------- AM  -x------ vibrato  --x----- sustained  ---x---- KSR
//           ----xxxx  frequency multiple
//  40-55    xx------  key scale level   --xxxxxx total level (0.75 dB)
//  60-75    xxxx----  attack rate       ----xxxx decay rate
//  80-95    xxxx----  sustain level     ----xxxx release rate
//  A0-A8    xxxxxxxx  F-number bits 7..0
//  B0-B8    --x-----  key on   ---xxx-- block   ------xx F-number bits 9..8
//  BD       x-------  AM depth   -x------ vibrato depth   (rhythm bits ignored)
//  C0-C8    ----xxx-  feedback   -------x connection (1 = both operators heard)
//  E0-F5    ------xx  waveform
//
// Operator offsets o = 0-5, 8-13, 16-21: channel (o/8)*3 + (o%8)%3, the
// carrier when o%8 >= 3. Rhythm mode and CSM are not emulated.
#include "pc/bus/opl2/opl2.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace pc::opl2 {
namespace {

enum { ATTACK = 0, DECAY = 1, SUSTAIN = 2, RELEASE = 3 };
constexpr uint32_t PHASE_MASK = (1u << 19) - 1;
constexpr int ENV_OFF = 511;
constexpr uint16_t MUTED = 4096;   // log attenuation beyond any audible output
constexpr uint16_t NEG = 0x8000;

const uint8_t MULT_X2[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
const uint8_t KSL_ROM[16] = {0, 32, 40, 45, 48, 51, 53, 55, 56, 58, 59, 60, 61, 62, 63, 64};
const uint8_t KSL_SHIFT[4] = {31, 1, 2, 0};   // register bits are swapped
// EG step patterns over 8 ticks: rates x.0 .. x.3 give 4..7 steps.
const uint8_t EG_LOW[4][8] = {
    {0, 1, 0, 1, 0, 1, 0, 1}, {0, 1, 0, 1, 1, 1, 0, 1},
    {0, 1, 1, 1, 0, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1, 1}};
const uint8_t EG_HIGH[4][8] = {
    {1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 2, 1, 1, 1, 2},
    {1, 2, 1, 2, 1, 2, 1, 2}, {1, 2, 2, 2, 1, 2, 2, 2}};

struct Tables {
    uint16_t ls[256];
    uint16_t ex[256];
    uint16_t wave[4][1024];   // log attenuation, NEG for the negative half
    uint16_t mute[1024];
    int32_t lin[8192];        // linear magnitude of a total attenuation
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
            mute[p] = MUTED;
        }
        for (int a = 0; a < 8192; ++a) {
            int shift = a >> 8;
            lin[a] = shift > 12 ? 0 : ((ex[(~a) & 0xFF] + 1024) << 1) >> shift;
        }
    }
};
const Tables T;

inline int32_t op_out(const uint16_t* wave, int phase, int e8) {
    int w = wave[phase & 1023];
    return T.lin[(w & 0x7FFF) + e8] ^ -(w >> 15);
}

inline int eg_increment(int rhi, int rlo, uint64_t cnt) {
    if (rhi == 0) return 0;
    if (rhi <= 12) {
        int shift = 12 - rhi;
        if (cnt & ((uint64_t(1) << shift) - 1)) return 0;
        return EG_LOW[rlo][(cnt >> shift) & 7];
    }
    if (rhi == 15) return 4;
    return EG_HIGH[rlo][cnt & 7] << (rhi - 13);
}

inline int am_value(uint64_t cnt, bool deep) {
    int pos = int((cnt >> 6) % 210);
    int tri = pos < 105 ? pos : 209 - pos;
    return deep ? tri >> 2 : tri >> 4;
}

inline int vib_offset(unsigned fnum, uint64_t cnt, bool deep) {
    int r = (fnum >> 7) & 7;
    static const int8_t shape[8] = {0, 1, 2, 1, 0, -1, -2, -1};
    int s = shape[(cnt >> 10) & 7];
    int mag = (s == 2 || s == -2) ? r : r >> 1;
    if (s == 0) mag = 0;
    if (!deep) mag >>= 1;
    return s < 0 ? -mag : mag;
}

inline int sl_level(const Operator& op) { return op.sl == 15 ? 31 : op.sl; }

// A step of the envelope generator at global sample cnt.
inline void eg_step(Operator& op, uint64_t cnt, void (*rate)(Operator&)) {
    int k = eg_increment(op.rhi, op.rlo, cnt);
    if (!k) return;
    int e = op.env;
    switch (op.state) {
    case ATTACK:
        e += ((-e - 1) * k) >> 3;
        if (e <= 0) {
            e = 0;
            op.state = DECAY;
            rate(op);
        }
        break;
    case DECAY:
        if ((e >> 4) == sl_level(op)) {
            op.state = SUSTAIN;
            rate(op);
        } else {
            e += k;
        }
        break;
    default:
        e += k;
        break;
    }
    if (op.state != ATTACK && e >= 0x1F8) e = ENV_OFF;
    op.env = uint16_t(e);
}

inline bool eg_static(const Operator& op) {
    return op.rhi == 0 || (op.state == RELEASE && op.env == ENV_OFF);
}

void set_rate(Operator& op) {
    int r = 0;
    switch (op.state) {
    case ATTACK: r = op.ar; break;
    case DECAY: r = op.dr; break;
    case SUSTAIN: r = op.egt ? 0 : op.rr; break;
    default: r = op.rr; break;
    }
    if (r == 0) {
        op.rhi = op.rlo = 0;
        return;
    }
    int eff = std::min(63, 4 * r + op.ks);
    op.rhi = uint8_t(eff >> 2);
    op.rlo = uint8_t(eff & 3);
}

template <bool CON, bool FB>
void render_static(Operator& m, Operator& k, int fb, int32_t* mix, size_t n) {
    const uint16_t* wm = m.env == ENV_OFF ? T.mute : T.wave[m.ws];
    const uint16_t* wk = k.env == ENV_OFF ? T.mute : T.wave[k.ws];
    const int em = std::min(511, m.env + m.level) << 3;
    const int ek = std::min(511, k.env + k.level) << 3;
    uint32_t am = m.acc, ak = k.acc;
    const uint32_t im = m.inc, ik = k.inc;
    int32_t o1 = m.out1, o2 = m.out2;
    const int fs = 9 - fb;
    for (size_t i = 0; i < n; ++i) {
        int pm = int(am >> 9);
        if (FB) pm += (o1 + o2) >> fs;
        am = (am + im) & PHASE_MASK;
        int32_t mo = op_out(wm, pm, em);
        int pk = int(ak >> 9);
        if (!CON) pk += o1;   // the carrier hears last sample's modulator
        ak = (ak + ik) & PHASE_MASK;
        int32_t ko = op_out(wk, pk, ek);
        o2 = o1;
        o1 = mo;
        mix[i] += CON ? mo + ko : ko;
    }
    m.acc = am;
    k.acc = ak;
    m.out1 = o1;
    m.out2 = o2;
}

inline int16_t dac(int32_t v) {
    v = std::clamp(v, -32768, 32767);
    unsigned u = unsigned(v < 0 ? ~v : v);
    int shift = std::max(0, int(std::bit_width(u)) - 9);
    return int16_t((v >> shift) * (1 << shift));
}

}  // namespace

int log_sin(int i) { return T.ls[i & 0xFF]; }
int exp_rom(int i) { return T.ex[i & 0xFF]; }

uint32_t phase_step(unsigned fnum, unsigned block, unsigned mult) {
    uint32_t base = ((fnum & 1023u) << (block & 7)) >> 1;
    return (base * MULT_X2[mult & 15]) >> 1;
}

Chip::Chip() { reset(); }

void Chip::reset() {
    for (auto& op : op_) op = Operator{};
    for (auto& c : ch_) c = Channel{};
    t1_ = t2_ = Timer{};
    timer_pos_ = count_ = 0;
    wse_ = nts_ = am_deep_ = vib_deep_ = false;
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

uint8_t Chip::status(uint64_t at) {
    advance_timers(at);
    uint8_t s = 0x06;   // the YM3812 reads bits 2-1 high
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
        op.ks = op.ksr ? ch.block * 2 + ns : ch.block >> 1;
        op.level = 4 * op.tl + (op.ksl ? (ksl_base * 4) >> KSL_SHIFT[op.ksl] : 0);
        set_rate(op);
    }
}

void Chip::key(int c, bool on) {
    Channel& ch = ch_[c];
    if (ch.key == on) return;
    ch.key = on;
    if (on && ch.off_at == count_) {
        // Off and on again within one sample: the chip never saw the gap.
        for (int i = 0; i < 2; ++i) {
            op_[c * 2 + i].state = ch.state_before_off[i];
            set_rate(op_[c * 2 + i]);
        }
        return;
    }
    if (!on) {
        ch.off_at = count_;
        for (int i = 0; i < 2; ++i) ch.state_before_off[i] = op_[c * 2 + i].state;
    }
    for (int i = 0; i < 2; ++i) {
        Operator& op = op_[c * 2 + i];
        if (on) {
            if (op.state != RELEASE) continue;
            op.acc = 0;
            op.state = ATTACK;
            set_rate(op);
            if (op.rhi == 15) {
                op.env = 0;
                op.state = DECAY;
                set_rate(op);
            }
        } else {
            op.state = RELEASE;
            set_rate(op);
        }
    }
}

void Chip::key_off_all() {
    for (int c = 0; c < 9; ++c) key(c, false);
}

void Chip::write(uint8_t reg, uint8_t v) {
    advance_timers(std::max(timer_pos_, count_));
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
        key(c, v & 0x20);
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
        for (int c = 0; c < 9; ++c) update_channel(c);
        break;
    case 0xBD:
        am_deep_ = v & 0x80;
        vib_deep_ = v & 0x40;
        break;
    default: break;
    }
}

void Chip::render_channel(int c, int32_t* mix, size_t n) {
    Operator& m = op_[c * 2];
    Operator& k = op_[c * 2 + 1];
    const Channel& ch = ch_[c];
    bool m_static = eg_static(m), k_static = eg_static(k);
    if (m_static && k_static && m.env == ENV_OFF && k.env == ENV_OFF) {
        // Silent: only the phases move on.
        m.acc = uint32_t((m.acc + uint64_t(m.inc) * n) & PHASE_MASK);
        k.acc = uint32_t((k.acc + uint64_t(k.inc) * n) & PHASE_MASK);
        m.out1 = m.out2 = 0;
        return;
    }
    if (m_static && k_static && !m.am && !k.am && !m.vib && !k.vib) {
        if (ch.con)
            ch.fb ? render_static<true, true>(m, k, ch.fb, mix, n)
                  : render_static<true, false>(m, k, 0, mix, n);
        else
            ch.fb ? render_static<false, true>(m, k, ch.fb, mix, n)
                  : render_static<false, false>(m, k, 0, mix, n);
        return;
    }
    const int fs = 9 - ch.fb;
    for (size_t i = 0; i < n; ++i) {
        uint64_t cnt = count_ + i;
        int amv = (m.am || k.am) ? am_value(cnt, am_deep_) : 0;
        if (m.vib || k.vib) {
            unsigned f = unsigned(std::clamp(int(ch.fnum) + vib_offset(ch.fnum, cnt, vib_deep_), 0, 1023));
            if (m.vib) m.inc = phase_step(f, ch.block, m.mult);
            if (k.vib) k.inc = phase_step(f, ch.block, k.mult);
        }
        eg_step(m, cnt, set_rate);
        eg_step(k, cnt, set_rate);
        int em = std::min(511, m.env + m.level + (m.am ? amv : 0)) << 3;
        int ek = std::min(511, k.env + k.level + (k.am ? amv : 0)) << 3;
        int pm = int(m.acc >> 9);
        if (ch.fb) pm += (m.out1 + m.out2) >> fs;
        m.acc = (m.acc + m.inc) & PHASE_MASK;
        int32_t mo = op_out(m.env == ENV_OFF ? T.mute : T.wave[m.ws], pm, em);
        int pk = int(k.acc >> 9);
        if (!ch.con) pk += m.out1;
        k.acc = (k.acc + k.inc) & PHASE_MASK;
        int32_t ko = op_out(k.env == ENV_OFF ? T.mute : T.wave[k.ws], pk, ek);
        m.out2 = m.out1;
        m.out1 = mo;
        mix[i] += ch.con ? mo + ko : ko;
    }
    if (m.vib || k.vib) update_channel(c);
}

void Chip::render(int16_t* out, size_t n) {
    constexpr size_t BLOCK = 512;
    int32_t mix[BLOCK];
    while (n > 0) {
        size_t len = std::min(n, BLOCK);
        std::memset(mix, 0, len * sizeof(int32_t));
        for (int c = 0; c < 9; ++c) render_channel(c, mix, len);
        for (size_t i = 0; i < len; ++i) out[i] = dac(mix[i]);
        count_ += len;
        out += len;
        n -= len;
    }
}

}  // namespace pc::opl2
