// A curve as frequency-response text, the form audio measurement tools
// import (REW's "import frequency response"): comment lines beginning with
// "* ", then one "frequency_Hz level_dB" line per drawn step, frequencies
// ascending, LF line ends.
#include <cstdarg>
#include <cstdio>

#include "veltool/graph_record.h"

static void add(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
static void add(std::string& out, const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    out += line;
}

std::string rew_text(const graph_record& g, int c, const std::string& file, const std::string& title) {
    std::string out;
    add(out, "* Velatone graph file: %s\n", one_line(file).c_str());
    add(out, "* title: %s\n", one_line(title).c_str());
    add(out, "* curve: %d of %d\n", c + 1, curves_of(g));
    add(out, "* multiplier: %g\n", multiplier_of(g));
    add(out, "* start mark: F-number %d, %.1f Hz\n", g.start, hz_of(g, g.start));
    add(out, "* stop mark: F-number %d, %.1f Hz\n", g.stop, hz_of(g, g.stop));
    add(out, "* direction: %s\n", g.start > g.stop ? "downward" : "upward");
    add(out, "* sweep law: linear, one F-number a step, %d steps\n", g.steps);
    add(out, "* level: dB relative to the full swing of the input (127 counts above silence); silent steps left out\n");
    add(out, "* frequency_Hz level_dB\n");
    for (const curve_point& p : curve_points(g, c)) add(out, "%.3f %.2f\n", p.hz, p.db);
    return out;
}
