// Measured sweeps: the input's peak at every step into graph_buf, drawn
// live in the SweepGraf window; MultiGraph; the reference correction sweep.
//
// graph_buf layout: 1000 steps x 7 graphs, step s of graph g at s * 7 + g.
// Graph slots: F10 and the oscilloscope write graph 0, MultiGraph graph
// multi_count (then counts up), F7 graph multi_count (no count).
#include "measure/sweep_graph.h"

#include <conio.h>
#include <dos.h>
#include <graphics.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <complex>
#include <cstring>
#include <vector>

#include <ports.h>

#include "fm/fm.h"
#include "measure/dsp.h"
#include "measure/sweep.h"
#include "panel/state.h"
#include "xview/xview.h"

uint8_t graph_buf[GRAPH_STEPS * GRAPH_CURVES] = {};
int16_t step_count = 1;
int16_t multi_count = 0;
float cor_table[GRAPH_STEPS] = {};
int16_t cor_on = 0;
int16_t cor_index = 0;
int16_t peak_ring[10] = {};
int16_t peak_pos = 0;
float plot_x = 0;
float plot_scale = 0;
char sweepgraf_title[12] = "SweepGraf";

// Below LOW_TOP_HZ, where the 24 Hz grid of cor_table cannot follow the
// card's high-pass, the reference's factors on a log axis of their own.
enum { LOW_STEPS = 48 };
static float low_hz[LOW_STEPS], low_cor[LOW_STEPS];
static int low_count = 0;

void cor_reset() {
    for (float& c : cor_table) c = 1.0f;
    low_count = 0;
}

// Neutral from the first use too, for tools and tests that skip start-up.
static const bool cor_table_ready = (cor_reset(), true);

static const int PLOT_WIDTH = 435;
static const int PLOT_ORIGIN_Y = 126;
static const int LIVE_COLOR = 9;
static const int REF_FIRST = 1, REF_LAST = 999;
// cor_table holds one factor per F-number at the top multiplier factor.
static const double COR_FACTOR = 32.0;
static const int FILTER_ABOVE = 5, FILTER_BELOW = 3;
static const int FILTER_FROM_STEP = 11;

// The step about to be written; a pass longer than the buffer goes on at
// step 1, so a pass that fits keeps all of its steps.
static int step_slot() {
    if (step_count > GRAPH_STEPS - 1) step_count = 1;
    return step_count;
}

static void start_live_plot(int colour) {
    xv_show(sgraf_win);
    clearviewport();
    setcolor(colour);
    moveto(0, PLOT_ORIGIN_Y);
}

// ---- one step's reading -----------------------------------------------------
//
// A reading is the largest of a run of conversions. The run is long enough
// that the conversions hit the tone at phases no further apart than the
// 8-bit rounding allows at full swing; it starts once the card's 20 Hz
// high-pass has settled after the change of frequency; it is taken again
// when the input dropped samples meanwhile. The outlier filter measures a
// suspect step again instead of replacing it, so a true slope stands and
// only a reading that the next one does not confirm (a click) is dropped.

static const int DSP_SILENCE = 128;
static const double FULL_SWING = 127;
// One conversion every 48 us: the command, 45 us of conversion polled one
// bus cycle at a time, the data read. The card hears samples: the chip's,
// one every 20.11 us, through the loopback; a capture device's at its own
// rate. A short run takes one conversion every `stride` of those samples,
// so that it meets the tone at the phases k x stride x ratio, which spread
// over the period as evenly as the ratio's continued fraction allows; the
// stride is the one that gets there first. (At the plain pace a tone near
// a whole fraction of 20.83 kHz is met at a few phases only.)
static const double PACE_US = 48;
static const int STRIDES = 6;  // from the least that is more than a conversion
// Runs this long or longer follow the tone slowly enough to meet every
// phase at the plain pace.
static const int STRIDED_BELOW = 200;
// A run spans at least this many periods of the tone, at least this many
// conversions, and polls for phase coverage no longer than the cap.
static const double MIN_PERIODS = 1.1;
static const int MIN_CONVERSIONS = 32;
static const double COVER_CAP_US = 100000;
// The crest is missed by at most this much of the full swing.
// A capture device's samples are not met exactly where planned (its
// reading's pace is trimmed, the conversions' microseconds rounded): half
// the miss is planned for.
static const double CREST_COUNTS = 0.5, DEVICE_CREST_COUNTS = 0.25;
static const double CARD_CORNER_HZ = 20;
static const double SETTLED_COUNTS = 0.3;
static const int FILTER_CONFIRM = 2;
static const int AGREE_COUNTS = 1, AGREE_READS = 4;
static const int GAP_RETRIES = 8;
static const int STALL_WAIT_MS = 2000;  // then the device is as good as gone
static const char gap_text[] = "input gap: step measured again\r\n";
static const char out_gap_text[] = "output gap: step measured again\r\n";
static const char lost_text[] = "input lost !!\r\n";
static const double GAP_NOTE_MS = 1000;

int16_t input_lost = 0;
// The factor the chip plays at while a step is measured, when it differs
// from mult_factor (the reference sweep plays blocks of its own); 0:
// mult_factor.
static double played_factor = 0;
// The frequency measured last; 0 after a key-on (the card path was silent).
static double settled_hz = 0;
// Machine time spent measuring, roughly, for pacing the gap notes; the
// last note was shown at gap_note_at, in milliseconds of that time.
static double measure_ms = 0, gap_note_at = -1e9;
// The output's skips counted up to the end of the last reading: a hole in
// the tone played since then may reach the card in the next one.
static unsigned long out_gaps_seen = 0;

static double factor_played() { return played_factor > 0 ? played_factor : mult_factor; }

// The shown frequency of an F-number at the factor played.
static double hz_of(int number) { return number / (double)fnum_per_hz * factor_played(); }

// The chip's multiples of the MULT field (its value 0 is one half).
static double op_multiple() {
    static const double mult[16] = {0.5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 12, 12, 15, 15};
    return mult[tone_voice.b[24] & 15];
}

// The rate of the samples the card hears; and how far apart in machine
// time its reading takes them (a capture device's reading is trimmed).
static long heard_rate() {
    long rate = sb_input_rate();
    return rate > 0 ? rate : (long)FM_RATE;
}

static double heard_sample_us() {
    double pace = sb_input_pace();
    return 1e6 / (pace > 0 ? pace : (double)heard_rate());
}

// The tone's frequency over the rate heard, exactly as the chip plays it:
// F-number x multiple x 2^block / 2^20 of the chip's rate; and the phase
// grid of the samples heard, the finest that any number of conversions can
// reach (the chip's own through the loopback).
static double tone_ratio(int number, long rate, double& grid) {
    int block = (fm_shadow.key_block[0] >> 2) & 7;
    long long num = (long long)number * (long long)(op_multiple() * 2) << block;  // over 2^21
    long long den = 1LL << 21;
    if (rate != FM_RATE) {
        num *= FM_RATE;
        den *= rate;
    }
    long long a = num % den, b = den;
    while (b) {
        long long t = a % b;
        a = b;
        b = t;
    }
    grid = a > 0 ? (double)a / den : 1.0;
    return (double)(num % den) / den;
}

// The widest gap between the phases k x alpha, k < n, on the unit circle,
// by the three-gap theorem: with the continued fraction's denominators q
// and distances e = |q alpha - p|, for q + q_prev <= n < q_next + q the
// widest gap is e_prev - (r - 1) e, r = (n - q_prev) / q.
static double kronecker_gap(double alpha, long n) {
    alpha -= std::floor(alpha);
    if (n < 2 || alpha <= 0) return 1;
    long q_prev = 0, q = 1;
    double e_prev = 1, e = alpha;
    for (;;) {
        if (e < 1e-12) return e_prev;  // a rational ratio: its grid
        long a = (long)std::floor(e_prev / e + 1e-12);
        long q_next = a * q + q_prev;
        if (n < q_next + q) return e_prev - ((n - q_prev) / q - 1) * e;
        double e_next = e_prev - a * e;
        q_prev = q;
        q = q_next;
        e_prev = e;
        e = e_next;
    }
}

// The fewest conversions at a stride whose phases leave no gap wider than
// wanted, up to cap.
static long conversions_for(double alpha, double wanted, long cap) {
    long lo = 2, hi = cap;
    if (kronecker_gap(alpha, hi) > wanted) return cap;
    while (lo < hi) {
        long mid = (lo + hi) / 2;
        if (kronecker_gap(alpha, mid) <= wanted)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// Conversions in a run at this F-number: the first part, enough for the
// tone's periods; then as many as the phases need to show a crest of the
// swing the first part saw, enlarged by what that part's phases could have
// missed of it.
struct run_plan {
    int stride;  // samples heard between conversions; 0: the plain pace
    long first, n;
    double ratio, grid;
    double sample_us;  // of the samples heard
    double counts;     // the crest missed by at most this much
};

static double crest_gap(double crest, double counts) { return std::acos(1 - counts / crest) / M_PI; }

static run_plan plan_run(int number) {
    run_plan p{0, MIN_CONVERSIONS, MIN_CONVERSIONS, 0, 1, 0, CREST_COUNTS};
    double hz = hz_of(number);
    if (hz <= 0) return p;
    if (sb_input_rate() > 0) p.counts = DEVICE_CREST_COUNTS;
    p.sample_us = heard_sample_us();
    p.ratio = tone_ratio(number, heard_rate(), p.grid);
    p.first = std::max((long)MIN_CONVERSIONS, (long)std::ceil(MIN_PERIODS * 1e6 / PACE_US / hz));
    p.n = p.first;
    if (p.first >= STRIDED_BELOW) return p;
    double wanted = std::max(crest_gap(FULL_SWING, p.counts), p.grid * 1.0001);
    double best_us = 1e300;
    int least = (int)std::floor(PACE_US / p.sample_us) + 1;
    for (int m = least; m < least + STRIDES; m++) {
        double step_us = m * p.sample_us;
        long cap = (long)(COVER_CAP_US / step_us);
        long periods = (long)std::ceil(MIN_PERIODS * 1e6 / step_us / hz);
        long n = std::max({conversions_for(m * p.ratio, wanted, cap), periods, (long)MIN_CONVERSIONS});
        if (n * step_us < best_us) best_us = n * step_us, p.stride = m, p.n = n;
    }
    p.first = std::min(p.n, std::max((long)MIN_CONVERSIONS,
                                     (long)std::ceil(MIN_PERIODS * 1e6 / (p.stride * p.sample_us) / hz)));
    return p;
}

// After the first part: as many as a crest of that part's swing needs.
static long run_length(const run_plan& p, int swing) {
    if (p.stride == 0) return p.n;
    double alpha = p.stride * p.ratio;
    double c = std::cos(M_PI * std::min(kronecker_gap(alpha, p.first), 0.5));
    double crest = c > 0.05 ? std::min(FULL_SWING, std::max(swing, 1) / c) : FULL_SWING;
    double wanted = std::max(crest_gap(crest, p.counts), p.grid * 1.0001);
    return std::max(p.first, std::min(p.n, conversions_for(alpha, wanted, p.n)));
}

// After a change of frequency the card's high-pass holds the state of the
// old tone, its input low-passed at the corner; the difference decays with
// the corner's time constant.
static int settle_ms(double from_hz, double to_hz) {
    auto state = [](double hz) {
        return hz > 0 ? 1.0 / std::complex<double>(1, hz / CARD_CORNER_HZ) : std::complex<double>(0);
    };
    double e = FULL_SWING * std::abs(state(from_hz) - state(to_hz));
    if (e <= SETTLED_COUNTS) return 0;
    double tau_ms = 1000 / (2 * M_PI * CARD_CORNER_HZ);
    return (int)std::ceil(tau_ms * std::log(e / SETTLED_COUNTS));
}

static void note_gap(const char* text) {
    if (measure_ms - gap_note_at < GAP_NOTE_MS) return;
    gap_note_at = measure_ms;
    int x = getx(), y = gety(), colour = getcolor();
    xv_print(msg_panel, text);
    // The live plot goes on in the SweepGraf window, from where it stood.
    xv_show(sgraf_win);
    setcolor(colour);
    moveto(x, y);
}

// Conversions from..to of a run; strided, conversion k starts k x stride
// chip samples after the first, rounded up to the microsecond.
static int convert(const run_plan& p, long from, long to, int peak) {
    for (long k = from; k < to && !dsp_dead; k++) {
        int v = dsp_sample();
        if (v > peak) peak = v;
        if (p.stride) {
            long start = (long)std::ceil(k * p.stride * p.sample_us - 1e-9);
            long next = (long)std::ceil((k + 1) * p.stride * p.sample_us - 1e-9);
            dsp_idle((int)(next - start - PACE_US));
        }
    }
    measure_ms += (to - from) * (p.stride ? p.stride * p.sample_us : PACE_US) / 1000;
    return peak;
}

// The peak of one run; a run across a capture gap is taken again, and so
// is one that may hear a hole in the output, once the hole has passed.
static int take_reading(int number) {
    int peak = 0;
    run_plan plan = plan_run(number);
    for (int tries = 0; tries <= GAP_RETRIES && !dsp_dead; tries++) {
        unsigned long gaps = sb_input_gaps();
        peak = convert(plan, 0, plan.first, 0);
        peak = convert(plan, plan.first, run_length(plan, peak - DSP_SILENCE), peak);
        if (sb_input_lost()) input_lost = 1;
        bool out_gap = sb_output_gaps() != out_gaps_seen;
        out_gaps_seen = sb_output_gaps();
        bool in_gap = sb_input_gaps() != gaps || sb_input_waiting();
        if ((!in_gap && !out_gap) || input_lost) break;
        note_gap(in_gap ? gap_text : out_gap_text);
        // A stalled device: the next run waits until the input flows again.
        int waited = 0;
        while (sb_input_waiting() && waited < STALL_WAIT_MS) {
            delay(1);
            waited++;
        }
        if (out_gap) {
            unsigned wait = sb_input_delay_ms();
            delay(wait);
            waited += (int)wait;
        }
        measure_ms += waited;
    }
    return peak;
}

// ---- the correction ---------------------------------------------------------
//
// cor_table[i] is the factor of F-number i + 1 at factor 32, as the
// reference sweep measured it; below LOW_TOP_HZ, where that 24 Hz grid
// cannot follow the card's high-pass, a table of its own on a log axis.
static const double LOW_FROM_HZ = 4, LOW_RATIO = 1.1, LOW_TOP_HZ = 150;
static const double LOW_FACTOR = 0.5;  // played at the lowest block

// Table position of a shown frequency: F-number at factor 32, less one.
static double cor_position(double hz) { return hz * fnum_per_hz / COR_FACTOR - 1; }

static double interpolate(const float* v, int count, double x) {
    if (x <= 0) return v[0];
    if (x >= count - 1) return v[count - 1];
    int i = (int)x;
    return v[i] + (v[i + 1] - v[i]) * (x - i);
}

static double low_position(double hz) {
    int i = 0;
    while (i + 2 < low_count && low_hz[i + 1] <= hz) i++;
    if (hz <= low_hz[0]) return 0;
    return i + std::log(hz / low_hz[i]) / std::log(low_hz[i + 1] / (double)low_hz[i]);
}

static double cor_factor_at(double hz) {
    if (low_count >= 2 && hz < LOW_TOP_HZ) return interpolate(low_cor, low_count, low_position(hz));
    double x = std::clamp(cor_position(hz), 0.0, (double)GRAPH_STEPS - 1);
    cor_index = (int16_t)x;
    return interpolate(cor_table, GRAPH_STEPS, x);
}

static int corrected(int peak, double hz) {
    if (!cor_on) return peak;
    // The factor scales the swing above silence; a reading past the
    // 8-bit range is held at its end.
    double v = DSP_SILENCE + (peak - DSP_SILENCE) * cor_factor_at(hz);
    return (int)std::lround(std::clamp(v, 0.0, 255.0));
}

// ---- measure_step -------------------------------------------------------------

static int read_step(int number) { return corrected(take_reading(number), hz_of(number)); }

// The last step's value; far from it, a reading may still hold that
// step's ringing (of the DUT too, whose time constants are not known), so
// the step is read until two readings agree.
static int last_value = -1000;

static int read_until_agreed(int number, int first) {
    int prev = first;
    for (int k = 0; k < AGREE_READS && !dsp_dead; k++) {
        int again = read_step(number);
        if (std::abs(again - prev) <= AGREE_COUNTS) return again;
        prev = again;
    }
    return prev;
}

uint8_t measure_step(int number) {
    double hz = hz_of(number);
    // Through sound devices the new tone reaches the card a round trip
    // later; the card's high-pass settles from then.
    // The tone starting from silence is timed on its way: the first step
    // waits twice, so that a longer way is known from the next step on.
    int way = (int)sb_input_delay_ms() * (settled_hz == 0 ? 2 : 1);
    int wait = way + settle_ms(settled_hz, hz) - sweep_delay;
    if (wait > 0) delay((unsigned)wait);
    measure_ms += std::max(wait, 0) + sweep_delay;
    settled_hz = hz;
    int peak = read_step(number);
    // Part of it came from another source: no reading here.
    if (input_lost) return 0;
    if (std::abs(peak - last_value) > AGREE_COUNTS) peak = read_until_agreed(number, peak);
    int sum = 0;
    for (int16_t v : peak_ring) sum += v;
    int avg = sum / 10;
    if (step_count > FILTER_FROM_STEP && !dsp_dead &&
        (peak > avg + FILTER_ABOVE || peak < avg - FILTER_BELOW)) {
        int again = read_step(number);
        if (std::abs(again - peak) > FILTER_CONFIRM) {
            // The two disagree: a third decides, so one click is outvoted.
            int third = read_step(number);
            peak = std::max(std::min(peak, again), std::min(std::max(peak, again), third));
        }
    }
    // 0 marks a step with no reading in the graph buffer.
    peak = std::clamp(peak, 1, 255);
    last_value = peak;
    peak_ring[peak_pos] = (int16_t)peak;
    if (plot_x <= PLOT_WIDTH) {
        lineto((int)plot_x, 255 - peak);
        peak_pos = (int16_t)((peak_pos + 1) % 10);
    }
    return (uint8_t)peak;
}

// A sweep keys the tone on from silence: the first step settles from there.
static void measuring_from_silence() {
    settled_hz = 0;
    last_value = -1000;
    dsp_dead = 0;
    input_lost = sb_input_lost() ? 1 : 0;
    gap_note_at = -1e9;  // every sweep says its first gap
    out_gaps_seen = sb_output_gaps();
}

static bool measuring_broken() { return dsp_dead || input_lost; }

static void report_broken() {
    if (dsp_dead) {
        dsp_report_dead();
    } else if (input_lost) {
        xv_show(msg_win);
        xv_print(msg_panel, lost_text);
        delay(2000);
        xv_close(msg_win);
    }
}

static void open_sweep_windows() {
    sweep_value = sweep_start;
    fm_set_fnum(1, (int)sweep_value);
    plot_x = 0;
    plot_scale = (float)(PLOT_WIDTH / (double)std::abs(sweep_start - sweep_stop));
    fm_key_on(1);
    xv_close(freq_win);
    show_marks(true);
}

static void end_measured_sweep() {
    cor_index = 1;
    sweep_end_state();
    xv_close(ss_win);
    report_broken();
}

// Where a single-graph reading goes. LIN: the next step. Log: the step of
// its own F-number, as a LIN sweep would store it, so that every saved
// step means the F-number measured there; the steps between hold 0.
static int single_slot() {
    if (!sweep_log) return step_slot();
    return std::abs((int)sweep_value - sweep_start);
}

static void single_graph_sweep() {
    if (!sweep_precheck()) return;
    multi_count = 0;
    step_count = 0;
    xv_close(graph_win);
    xv_settext(sgraf_win, sweepgraf_title);
    open_sweep_windows();
    start_live_plot(LIVE_COLOR);
    measuring_from_silence();
    if (sweep_log)
        for (int i = 0; i < GRAPH_STEPS; i++) graph_buf[i * GRAPH_CURVES] = 0;
    // Each F-number is measured after its own pause and stored at its own
    // step, so every pass, the first too, draws on the axis.
    do {
        fm_set_fnum(1, (int)sweep_value);
        delay(sweep_delay);
        plot_x = std::fabs(sweep_value - sweep_start) * plot_scale;
        int slot = single_slot();
        uint8_t v = measure_step((int)sweep_value);
        if (slot < GRAPH_STEPS) graph_buf[slot * GRAPH_CURVES] = v;
        step_count = (int16_t)(sweep_log ? std::min(slot + 1, (int)GRAPH_STEPS) : step_count + 1);
        if (sweep_next()) {
            cor_index = 1;
            step_count = 0;
            xv_show(sgraf_win);
            clearviewport();
            moveto(0, PLOT_ORIGIN_Y);
        }
        fm_set_fnum(1, (int)sweep_value);
    } while (!kbhit() && !measuring_broken());
    end_measured_sweep();
}

void sweep_graf() {
    multi_count = 0;
    std::strcpy(sweepgraf_title, "SweepGraf");
    single_graph_sweep();
}

static void multigraph_sweep() {
    if (!sweep_precheck()) return;
    step_count = 0;
    xv_close(graph_win);
    open_sweep_windows();
    bool up = sweep_start < sweep_stop;
    measuring_from_silence();
    do {
        start_live_plot(multi_count + 9);
        step_count = 0;
        cor_index = 1;
        sweep_value = sweep_start;
        while (!measuring_broken() && (up ? sweep_value <= sweep_stop : sweep_value >= sweep_stop)) {
            fm_set_fnum(1, (int)sweep_value);
            delay(sweep_delay);
            plot_x = std::fabs(sweep_value - sweep_start) * plot_scale;
            int at = step_slot();
            graph_buf[at * GRAPH_CURVES + multi_count] = measure_step((int)sweep_value);
            step_count++;
            sweep_value += up ? 1 : -1;
        }
    } while (!kbhit() && !measuring_broken());
    end_measured_sweep();
}

void multi_graph() {
    if (sweep_start == sweep_stop) return;
    if (multi_count >= GRAPH_CURVES) multi_count = 0;
    std::snprintf(sweepgraf_title, sizeof sweepgraf_title, "Sweep %d",
                  std::clamp(multi_count + 1, 1, (int)GRAPH_CURVES));
    xv_settext(sgraf_win, sweepgraf_title);
    multigraph_sweep();
    multi_count++;
}

void reset_multi_graph() { multi_count = 0; }

static void select_gracor(int sel) {
    gracor_choice->sel = (int16_t)sel;
    if (gracor_choice->action)
        gracor_choice->action(gracor_choice);
    else
        gracor_changed(gracor_choice);
}

// The low end of the reference, on a log axis at the lowest block, finer
// than the block-7 steps can follow the card's high-pass; not drawn.
static void measure_low_end(float* swing) {
    fm_set_block(1, 1);
    played_factor = LOW_FACTOR;
    float saved_x = plot_x;
    plot_x = PLOT_WIDTH + 1;
    int16_t saved_count = step_count;
    step_count = 0;  // a slope, not a click: the filter has no say here
    low_count = 0;
    int last = 0;
    for (double hz = LOW_FROM_HZ; hz < LOW_TOP_HZ * LOW_RATIO && low_count < LOW_STEPS; hz *= LOW_RATIO) {
        int number = (int)std::lround(hz * fnum_per_hz / LOW_FACTOR);
        if (number <= last || number > 1023) continue;
        last = number;
        fm_set_fnum(1, number);
        delay(sweep_delay);
        low_hz[low_count] = (float)hz_of(number);
        swing[low_count] = (float)(measure_step(number) - DSP_SILENCE);
        low_count++;
        if (measuring_broken()) break;
    }
    step_count = saved_count;
    plot_x = saved_x;
    fm_set_block(1, 7);
    played_factor = COR_FACTOR;
}

// The reference's swing at a shown frequency, from the two tables.
static double ref_swing_at(double hz, const float* high, const float* low) {
    if (low_count >= 2 && hz < LOW_TOP_HZ) return interpolate(low, low_count, low_position(hz));
    return interpolate(high, REF_LAST - 1, std::clamp(cor_position(hz), 0.0, (double)REF_LAST - 2));
}

void ref_cor_sweep() {
    if (memory_low()) {
        report_low_memory();
        return;
    }
    sweep_start = REF_FIRST;
    sweep_value = 1.0f;
    sweep_stop = REF_LAST;
    step_count = 1;
    select_gracor(1);
    char title[XV_TEXTLEN];
    std::snprintf(title, sizeof title, "%s", main_win->text);
    xv_settext(main_win, title);
    xv_draw(gracor_choice, 1);
    // After seven MultiGraph curves there is no slot 7: byte 7 of a step is
    // graph 0 of the next one, and the reference would smear itself over the
    // first curve one step off. It takes graph 0 instead, the slot the next
    // MultiGraph wraps to.
    int slot = multi_count < GRAPH_CURVES ? multi_count : 0;
    step_count = 0;
    plot_x = 0;
    plot_scale = (float)(PLOT_WIDTH / 998.0);
    fm_key_on(1);
    xv_close(freq_win);
    start_live_plot(LIVE_COLOR);
    measuring_from_silence();
    static float low_swing[LOW_STEPS];
    int saved_low = low_count;
    measure_low_end(low_swing);
    settled_hz = 0;
    while (sweep_value != REF_LAST && !measuring_broken()) {
        fm_set_fnum(1, (int)sweep_value);
        delay(sweep_delay);
        plot_x = std::fabs(sweep_value - 1) * plot_scale;
        int at = step_slot();
        graph_buf[at * GRAPH_CURVES + slot] = measure_step((int)sweep_value);
        step_count++;
        sweep_value += 1;
    }
    played_factor = 0;
    sweep_end_state();
    xv_close(ss_win);
    if (measuring_broken()) {
        // A reference of nothing would turn every factor into garbage.
        low_count = saved_low;
        fm_set_fnum(1, freq_number);
        fm_set_block(1, mult_item);
        report_broken();
        return;
    }
    // Factors of the swing above silence, each to the reference's swing at
    // ref_freq. A step that read silence or less has nothing to scale: it
    // is left uncorrected. A silent reference makes every factor 0, so
    // corrected readings show silence.
    static float high_swing[REF_LAST - 1];
    for (int i = 0; i < REF_LAST - 1; i++)
        high_swing[i] = (float)(graph_buf[i * GRAPH_CURVES + slot] - DSP_SILENCE);
    double ref = std::max(ref_swing_at(ref_freq, high_swing, low_swing), 0.0);
    auto factor = [&](double e) { return e > 0 ? (float)(ref / e) : 1.0f; };
    for (int i = 0; i < REF_LAST - 1; i++) cor_table[i] = factor(high_swing[i]);
    // Above F-number 998 the table holds its last measured factor.
    for (int i = REF_LAST - 1; i < GRAPH_STEPS; i++) cor_table[i] = cor_table[REF_LAST - 2];
    for (int j = 0; j < low_count; j++) low_cor[j] = factor(low_swing[j]);
    fm_set_fnum(1, freq_number);
    fm_set_block(1, mult_item);
}

void gracor_changed(xobject* choice) { cor_on = choice->sel == 1 ? 0 : 1; }

void cor_toggle() {
    gracor_choice->sel = cor_on ? 1 : 2;
    // The front window goes to the back, as F8 does.
    xv_cycle();
    if (gracor_choice->action)
        gracor_choice->action(gracor_choice);
    else
        gracor_changed(gracor_choice);
    // Drawn into a covered main window the choice would be lost, and the
    // window would later show the old item: bring it to the front first.
    if (xv_top != main_win) xv_show(main_win);
    xv_draw(gracor_choice, 1);
}
