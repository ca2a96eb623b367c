// A curve as frequency-response text, the form audio measurement tools
// import (REW's "import frequency response"): comment lines beginning with
// "* ", then one "frequency_Hz level_dB" line per drawn step, frequencies
// ascending, LF line ends.
#include "veltool/graph_record.h"

std::string rew_text(const graph_record& g, int c, const std::string& file, const std::string& title) {
    std::string out;
    out += "* Velatone graph file: " + one_line(file) + "\n";
    out += "* title: " + one_line(title) + "\n";
    appendf(out, "* curve: %d of %d\n", c + 1, curves_of(g));
    appendf(out, "* multiplier: %g\n", multiplier_of(g));
    appendf(out, "* start mark: F-number %d, %.1f Hz\n", g.start, hz_of(g, g.start));
    appendf(out, "* stop mark: F-number %d, %.1f Hz\n", g.stop, hz_of(g, g.stop));
    appendf(out, "* direction: %s\n", g.start > g.stop ? "downward" : "upward");
    appendf(out, "* sweep law: linear, one F-number a step, %d steps\n", g.steps);
    appendf(out,
            "* level: dB relative to the full swing of the input (127 counts above silence); silent steps "
            "left out\n");
    appendf(out, "* frequency_Hz level_dB\n");
    for (const curve_point& p : curve_points(g, c)) appendf(out, "%.3f %.2f\n", p.hz, p.db);
    return out;
}
