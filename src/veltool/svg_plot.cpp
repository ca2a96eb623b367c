// The curves as a plot for browsers and reports: SVG 1.1, 800 x 520, white
// ground.
//   plot area   x 80..760, y 60..440 (the rect with id "plot")
//   frequency   logarithmic, from the largest 1-2-5 value (1, 2, 5 times a
//               power of ten) at or below the sweep's lowest frequency to
//               the smallest at or above its highest; ticks at every
//               multiple of a decade, labelled at 1, 2 and 5, in Hz or kHz
//   level       dB, from the grid line at or above the highest level to the
//               one at or below the lowest; 3 dB a line for a span of up to
//               24 dB, else 6; the axis's title says what 0 dB is
//   curves      one polyline per run of steps with a level (steps not
//               played bridged, a step without a level breaks it), in the
//               screen colour of the curve (pale ones darker), a legend below
#include <cmath>
#include <cstdio>

#include "veltool/svg_plot.h"

namespace {

const int SVG_W = 800, SVG_H = 520;
const int PLOT_X = 80, PLOT_Y = 60, PLOT_W = 680, PLOT_H = 380;
const int LEGEND_Y = 490, LEGEND_STEP = 95;

// The Graph window's curve colours (graph g in colour 9 + g); white, yellow
// and light cyan would vanish on white and are drawn a shade darker.
const char* const curve_colour[7] = {"#5555FF", "#55FF55", "#00AAAA", "#FF5555",
                                     "#FF55FF", "#AAAA00", "#555555"};

std::string xml_text(const std::string& text) {
    std::string out;
    for (char ch : one_line(text)) {
        switch (ch) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += ch;
        }
    }
    return out;
}

double decade_of(double f) { return std::pow(10.0, std::floor(std::log10(f) + 1e-9)); }

double floor_125(double f) {
    double d = decade_of(f), m = f / d;
    return (m >= 5 - 1e-9 ? 5 : m >= 2 - 1e-9 ? 2 : 1) * d;
}

double ceil_125(double f) {
    double d = decade_of(f), m = f / d;
    return (m <= 1 + 1e-9 ? 1 : m <= 2 + 1e-9 ? 2 : m <= 5 + 1e-9 ? 5 : 10) * d;
}

struct scales {
    double lo_hz, hi_hz, db_top, db_bottom, db_step;
    double x(double hz) const { return PLOT_X + PLOT_W * std::log(hz / lo_hz) / std::log(hi_hz / lo_hz); }
    double y(double db) const { return PLOT_Y + PLOT_H * (db_top - db) / (db_top - db_bottom); }
};

scales scales_of(const graph_record& g, const level_reference& ref) {
    scales s{};
    double a = hz_of(g, fnumber_at(g, 0)), b = hz_of(g, fnumber_at(g, g.steps - 1));
    double lo = std::fmin(a, b), hi = std::fmax(a, b);
    if (lo <= 0) lo = hi;
    if (hi <= 0) lo = hi = 1;
    s.lo_hz = floor_125(lo);
    s.hi_hz = ceil_125(hi);
    if (s.hi_hz <= s.lo_hz) s.hi_hz = ceil_125(s.lo_hz * 1.001);

    bool any = false;
    double top = 0, bottom = 0;
    for (int c = 0; c < curves_of(g); c++)
        for (const curve_point& p : curve_points(g, c, ref)) {
            if (!any || p.db > top) top = p.db;
            if (!any || p.db < bottom) bottom = p.db;
            any = true;
        }
    if (!any) {
        top = 0;
        bottom = -48;
    }
    s.db_step = top - bottom <= 24 ? 3 : 6;
    s.db_top = std::ceil(top / s.db_step - 1e-9) * s.db_step;
    s.db_bottom = std::floor(bottom / s.db_step + 1e-9) * s.db_step;
    if (s.db_bottom >= s.db_top) s.db_bottom = s.db_top - s.db_step;
    return s;
}

std::string frequency_label(double f) {
    char text[32];
    if (f >= 1000)
        snprintf(text, sizeof text, "%g kHz", f / 1000);
    else
        snprintf(text, sizeof text, "%g Hz", f);
    return text;
}

void frequency_axis(std::string& out, const scales& s) {
    out += "<g id=\"frequency-axis\" font-size=\"12\" text-anchor=\"middle\">\n";
    for (double d = decade_of(s.lo_hz); d <= s.hi_hz * (1 + 1e-9); d *= 10)
        for (int m = 1; m <= 9; m++) {
            double f = m * d;
            if (f < s.lo_hz * (1 - 1e-9) || f > s.hi_hz * (1 + 1e-9)) continue;
            double x = s.x(f);
            bool labelled = m == 1 || m == 2 || m == 5;
            appendf(out,
                    "<line x1=\"%.2f\" y1=\"%d\" x2=\"%.2f\" y2=\"%d\" stroke=\"%s\" stroke-width=\"1\"/>\n",
                    x, PLOT_Y, x, PLOT_Y + PLOT_H, m == 1 ? "#999999" : "#DDDDDD");
            if (labelled)
                appendf(out, "<text x=\"%.2f\" y=\"%d\">%s</text>\n", x, PLOT_Y + PLOT_H + 18,
                        frequency_label(f).c_str());
        }
    appendf(out, "<text x=\"%d\" y=\"%d\">frequency</text>\n</g>\n", PLOT_X + PLOT_W / 2,
            PLOT_Y + PLOT_H + 36);
}

void level_axis(std::string& out, const scales& s, const level_reference& ref) {
    out += "<g id=\"level-axis\" font-size=\"12\" text-anchor=\"end\">\n";
    const int title_x = 18, title_y = PLOT_Y + PLOT_H / 2;
    appendf(
        out,
        "<text id=\"level-title\" x=\"%d\" y=\"%d\" text-anchor=\"middle\" transform=\"rotate(-90 %d %d)\">",
        title_x, title_y, title_x, title_y);
    out += xml_text(level_axis_title(ref)) + "</text>\n";
    for (double db = s.db_top; db >= s.db_bottom - 1e-9; db -= s.db_step) {
        double y = s.y(db);
        appendf(out,
                "<line x1=\"%d\" y1=\"%.2f\" x2=\"%d\" y2=\"%.2f\" stroke=\"#DDDDDD\" stroke-width=\"1\"/>\n",
                PLOT_X, y, PLOT_X + PLOT_W, y);
        appendf(out, "<text x=\"%d\" y=\"%.2f\">%g dB</text>\n", PLOT_X - 6, y + 4, db == 0 ? 0.0 : db);
    }
    out += "</g>\n";
}

void curve(std::string& out, const graph_record& g, int c, const scales& s, const level_reference& ref) {
    std::vector<curve_point> points = curve_points(g, c, ref);
    appendf(
        out,
        "<g id=\"curve-%d\" stroke=\"%s\" fill=\"none\" stroke-width=\"1.5\" stroke-linejoin=\"round\">\n",
        c + 1, curve_colour[c]);
    size_t i = 0;
    while (i < points.size()) {
        size_t j = i + 1;
        while (j < points.size() && points[j].joined) j++;
        if (j - i == 1) {
            appendf(out, "<circle cx=\"%.2f\" cy=\"%.2f\" r=\"1.5\" fill=\"%s\"/>\n", s.x(points[i].hz),
                    s.y(points[i].db), curve_colour[c]);
        } else {
            out += "<polyline points=\"";
            for (size_t k = i; k < j; k++)
                appendf(out, "%s%.2f,%.2f", k == i ? "" : " ", s.x(points[k].hz), s.y(points[k].db));
            out += "\"/>\n";
        }
        i = j;
    }
    out += "</g>\n";
}

}  // namespace

std::string svg_plot(const graph_record& g, const std::string& file, const std::string& title,
                     const level_reference& ref) {
    scales s = scales_of(g, ref);
    std::string out;
    appendf(out,
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
            "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
            "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"%d\" height=\"%d\" "
            "viewBox=\"0 0 %d %d\""
            " font-family=\"sans-serif\">\n",
            SVG_W, SVG_H, SVG_W, SVG_H);
    // Names go in whole, not through a formatting buffer that could cut them.
    out += "<title>" + xml_text(file) + "</title>\n";
    appendf(out, "<rect x=\"0\" y=\"0\" width=\"%d\" height=\"%d\" fill=\"#FFFFFF\"/>\n", SVG_W, SVG_H);
    appendf(out, "<text x=\"%d\" y=\"24\" font-size=\"16\" font-weight=\"bold\">", PLOT_X);
    out += xml_text(file) + "</text>\n";
    appendf(out, "<text x=\"%d\" y=\"44\" font-size=\"12\">", PLOT_X);
    out += xml_text(title) + "</text>\n";
    frequency_axis(out, s);
    level_axis(out, s, ref);
    appendf(
        out,
        "<rect id=\"plot\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"none\" stroke=\"#000000\"/>\n",
        PLOT_X, PLOT_Y, PLOT_W, PLOT_H);
    for (int c = 0; c < curves_of(g); c++) curve(out, g, c, s, ref);
    out += "<g id=\"legend\" font-size=\"12\">\n";
    for (int c = 0; c < curves_of(g); c++) {
        int x = PLOT_X + c * LEGEND_STEP;
        appendf(out, "<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"%s\" stroke-width=\"3\"/>\n", x,
                LEGEND_Y, x + 24, LEGEND_Y, curve_colour[c]);
        appendf(out, "<text x=\"%d\" y=\"%d\">curve %d</text>\n", x + 30, LEGEND_Y + 4, c + 1);
    }
    out += "</g>\n</svg>\n";
    return out;
}
