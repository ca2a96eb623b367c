/*
 * Turns the raw bytes of a graph file into level curves, in dB against the input's full swing or a
 * curve of another graph. parse_record lays a view over the bytes, and the small accessors map
 * between steps, F-numbers, hertz and stored values. curve_points walks the steps through
 * level_at, which matches a reference by F-number rather than by step. reference_mismatch tells
 * beforehand whether the reference's multiplier and range fit; the remaining functions word
 * results for output.
 */
#include "veltool/graph_record.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "app/generator.h"
#include "files/graph_file.h"
#include "measure/sweep_graph.h"

enum { SILENCE = 128, FULL_SWING = 127, GRAPH_HEADER = 12 };

static int16_t word_at(const std::vector<uint8_t>& d, size_t at) {
    return (int16_t)(d[at] | (d[at + 1] << 8));
}

// The record's buf points into d, so d must outlive the record and keep its storage. Sizes aren't
// checked here: the header's 12 bytes must be present.
graph_record parse_record(const std::vector<uint8_t>& d) {
    return {word_at(d, 2), word_at(d, 4),  word_at(d, 6),
            word_at(d, 8), word_at(d, 10), d.data() + GRAPH_HEADER};
}

int curves_of(const graph_record& g) { return g.multi < 1 ? 1 : g.multi; }

double multiplier_of(const graph_record& g) { return stored_multiplier(g.mult); }

int fnumber_at(const graph_record& g, int step) { return g.start > g.stop ? g.start - step : g.start + step; }

// Inverse of fnumber_at: with start 300 and stop 200, F-number 290 is step 10, while 310 gives -1
// and so yields -1.
int step_of(const graph_record& g, int fnumber) {
    int s = g.start > g.stop ? g.start - fnumber : fnumber - g.start;
    return s >= 0 && s < g.steps ? s : -1;
}

double hz_of(const graph_record& g, int fnumber) { return fnumber / (double)fnum_per_hz * multiplier_of(g); }

int value_at(const graph_record& g, int step, int c) { return g.buf[step * GRAPH_CURVES + c]; }

int readings_of(const graph_record& g, int c) {
    int n = 0;
    for (int s = 0; s < g.steps; s++) n += value_at(g, s, c) != NO_READING;
    return n;
}

// 255 gives 0 dB and 192 gives 20 log10(64/127), about -5.9 dB. At 128 or below the logarithm has
// no finite value, hence level_at's check first.
double level_db(int value) { return 20.0 * std::log10((value - SILENCE) / (double)FULL_SWING); }

bool level_at(const graph_record& g, int step, int c, const level_reference& ref, double& db) {
    int v = value_at(g, step, c);
    if (v <= SILENCE) return false;
    if (!ref.g) {
        db = level_db(v);
        return true;
    }
    // The two graphs may start elsewhere or run in opposite directions, so the same F-number can
    // sit at different steps.
    int at = step_of(*ref.g, fnumber_at(g, step));
    int r = at < 0 ? NO_READING : value_at(*ref.g, at, ref.curve);
    if (r <= SILENCE) return false;
    // The full swing cancels out: 192 against 160 is 64/32, about +6 dB.
    db = 20.0 * std::log10((v - SILENCE) / (double)(r - SILENCE));
    return true;
}

// Every step from 0, graph 0 too: a sweep stores its first reading there.
std::vector<curve_point> curve_points(const graph_record& g, int c, const level_reference& ref) {
    std::vector<curve_point> out;
    // The first point has nothing before it to join.
    bool gap = true;
    for (int s = 0; s < g.steps; s++) {
        double db = 0;
        // A step not played is no gap in the curve; one without a level is.
        if (value_at(g, s, c) == NO_READING) continue;
        if (!level_at(g, s, c, ref, db)) {
            gap = true;
            continue;
        }
        int f = fnumber_at(g, s);
        out.push_back({s, f, hz_of(g, f), db, !gap});
        gap = false;
    }
    if (g.start > g.stop) {
        // Ascending frequency; each link moves to the point it now follows.
        std::reverse(out.begin(), out.end());
        // Runs from the end so each flag is read before it is overwritten. Flags 0,1,0 in step
        // order reverse to 0,1,0 and shift to 0,0,1: the link between the first two steps now
        // belongs to the last point.
        for (size_t i = out.size(); i-- > 1;) out[i].joined = out[i - 1].joined;
        if (!out.empty()) out[0].joined = false;
    }
    return out;
}

static std::string multiplier_text(const graph_record& g) {
    char text[32];
    snprintf(text, sizeof text, "%g", multiplier_of(g));
    return text;
}

std::string reference_mismatch(const graph_record& g, const std::string& file, const level_reference& ref) {
    const graph_record& r = *ref.g;
    if (r.mult != g.mult)
        return "recorded at multiplier " + multiplier_text(r) + ", " + one_line(file) + " at " +
               multiplier_text(g) + ": the same F-number is another frequency";
    // A downward graph has its highest F-number at step 0, so both ends are compared.
    int lo = std::min(fnumber_at(g, 0), fnumber_at(g, g.steps - 1));
    int hi = std::max(fnumber_at(g, 0), fnumber_at(g, g.steps - 1));
    int r_lo = std::min(fnumber_at(r, 0), fnumber_at(r, r.steps - 1));
    int r_hi = std::max(fnumber_at(r, 0), fnumber_at(r, r.steps - 1));
    if (lo < r_lo || hi > r_hi)
        return "covers F-numbers " + std::to_string(r_lo) + ".." + std::to_string(r_hi) + ", not all of " +
               std::to_string(lo) + ".." + std::to_string(hi) + " in " + one_line(file);
    return "";
}

std::string level_meaning(const level_reference& ref) {
    if (!ref.g) return "dB relative to the full swing of the input (127 counts above silence)";
    return "dB relative to curve " + std::to_string(ref.curve + 1) + " of " + one_line(ref.name) +
           " at the same F-number";
}

std::string level_axis_title(const level_reference& ref) {
    if (!ref.g) return "level, dB re full input swing (127 counts above silence)";
    return "level, dB re curve " + std::to_string(ref.curve + 1) + " of " + one_line(ref.name);
}

std::string one_line(const std::string& text) {
    std::string out = text;
    for (char& ch : out)
        if ((unsigned char)ch < 32 || (unsigned char)ch > 126) ch = '?';
    return out;
}

void appendf(std::string& out, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    out += text;
}
