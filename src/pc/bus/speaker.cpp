// The PC speaker: timer 2 of the PIT driving a square wave. The divisor is
// an integer of the 1193182 Hz PIT clock, so the pitch is the one a real PC
// would sound.
#include <cstdint>

#include "dos.h"
#include "pc/bus/bus_devices.h"

namespace pc::speaker {
namespace {

constexpr uint32_t PIT_HZ = 1193182;
constexpr int16_t LEVEL = 4000;  // about one FM operator at full level

struct Speaker {
    bool on = false;
    uint32_t divisor = 0;
    uint64_t phase = 0;  // in PIT ticks * RATE, within one period
};
Speaker g_spk;

}  // namespace

void reset() { g_spk = Speaker{}; }

void mix(int16_t* out, size_t n, uint64_t) {
    if (!g_spk.on) return;
    // One period is divisor PIT ticks; a sample is PIT_HZ / RATE ticks.
    const uint64_t period = uint64_t(g_spk.divisor) * pc::sound::RATE;
    for (size_t i = 0; i < n; ++i) {
        int v = out[i] + (g_spk.phase * 2 < period ? LEVEL : -LEVEL);
        out[i] = int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
        g_spk.phase += PIT_HZ;
        if (g_spk.phase >= period) g_spk.phase -= period;
    }
}

}  // namespace pc::speaker

void sound(unsigned frequency_hz) {
    using pc::speaker::g_spk;
    pc::sound::render_until(pc::clock::now());
    if (frequency_hz == 0) {
        g_spk.on = false;
        return;
    }
    uint32_t divisor = pc::speaker::PIT_HZ / frequency_hz;
    if (divisor == 0) divisor = 1;
    if (divisor > 65535) divisor = 65535;
    if (!g_spk.on) g_spk.phase = 0;
    g_spk.divisor = divisor;
    g_spk.phase %= uint64_t(divisor) * pc::sound::RATE;
    g_spk.on = true;
}

void nosound() {
    pc::sound::render_until(pc::clock::now());
    pc::speaker::g_spk.on = false;
}
