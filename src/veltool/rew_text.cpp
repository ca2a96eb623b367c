// A curve as frequency-response text, the form audio measurement tools
// import (REW's "import frequency response"): comment lines beginning with
// "* ", then one "frequency_Hz level_dB" line per step with a level,
// frequencies ascending, LF line ends.
#include "veltool/rew_text.h"

std::string rew_text(const graph_record& g, int c, const std::string& file, const std::string& title,
                     const level_reference& ref) {
    std::vector<curve_point> points = curve_points(g, c, ref);
    int readings = readings_of(g, c);
    std::string out;
    out += "* Velatone graph file: " + one_line(file) + "\n";
    out += "* title: " + one_line(title) + "\n";
    appendf(out, "* curve: %d of %d\n", c + 1, curves_of(g));
    appendf(out, "* multiplier: %g\n", multiplier_of(g));
    appendf(out, "* start mark: F-number %d, %.1f Hz\n", g.start, hz_of(g, g.start));
    appendf(out, "* stop mark: F-number %d, %.1f Hz\n", g.stop, hz_of(g, g.stop));
    appendf(out, "* direction: %s\n", g.start > g.stop ? "downward" : "upward");
    // The file knows no law; a step without a reading is one the sweep did
    // not play, as a log sweep leaves most of them.
    if (readings == g.steps)
        appendf(out, "* sweep law: linear, one F-number a step, %d steps\n", g.steps);
    else
        appendf(out, "* readings: at %d of %d steps (one F-number a step), the others not played\n", readings,
                g.steps);
    out += "* level: " + level_meaning(ref) + "\n";
    appendf(out, "* lines: %d, one per reading above silence", (int)points.size());
    if (ref.g) out += " where the reference has one too";
    appendf(out, " (%d left out)\n", readings - (int)points.size());
    appendf(out, "* frequency_Hz level_dB\n");
    for (const curve_point& p : points) appendf(out, "%.3f %.2f\n", p.hz, p.db);
    return out;
}
