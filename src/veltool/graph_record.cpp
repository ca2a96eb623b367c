/*
 * Decodes a checked graph file's header and turns its step bytes into frequency and level points
 * for the text and plot writers. parse_record copies the header words but only points at the
 * steps, so the byte vector must outlive the record unchanged. curve_points then runs each audible
 * step through fnumber_at, hz_of and level_db.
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
    // Low byte first, and signed: FF FF reads as -1.
    return (int16_t)(d[at] | (d[at + 1] << 8));
}

graph_record parse_record(const std::vector<uint8_t>& d) {
    return {word_at(d, 2), word_at(d, 4),  word_at(d, 6),
            word_at(d, 8), word_at(d, 10), d.data() + GRAPH_HEADER};
}

int curves_of(const graph_record& g) { return g.multi < 1 ? 1 : g.multi; }

double multiplier_of(const graph_record& g) { return stored_multiplier(g.mult); }

int fnumber_at(const graph_record& g, int step) { return g.start > g.stop ? g.start - step : g.start + step; }

double hz_of(const graph_record& g, int fnumber) { return fnumber / (double)fnum_per_hz * multiplier_of(g); }

// 255 gives 0 dB, 129 about -42.1 dB; 128 would take the logarithm of zero.
double level_db(int value) { return 20.0 * std::log10((value - SILENCE) / (double)FULL_SWING); }

// Graph 0 is drawn from step 1, the others from step 0, as they were recorded.
std::vector<curve_point> curve_points(const graph_record& g, int c) {
    std::vector<curve_point> out;
    for (int s = c == 0 ? 1 : 0; s < g.steps; s++) {
        int v = g.buf[s * GRAPH_CURVES + c];
        if (v <= SILENCE) continue;
        int f = fnumber_at(g, s);
        out.push_back({s, f, hz_of(g, f), level_db(v)});
    }
    // A downward sweep yields 500, 499, 498; reversed, frequencies ascend while step numbers
    // descend.
    if (g.start > g.stop) std::reverse(out.begin(), out.end());
    return out;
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
