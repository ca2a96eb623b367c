// veltool's view of a graph file: the fields as the loader reads them, and
// the steps as the Graph window draws them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct graph_record {
    int multi, steps, mult, stop, start;  // mult as stored: 0 stands for 0.5
    const uint8_t* buf;                   // step s of graph g at s * 7 + g
};

// One drawn step of a curve that rose above silence.
struct curve_point {
    int step, fnumber;
    double hz, db;
};

// A checked graph file's bytes.
graph_record parse_record(const std::vector<uint8_t>& data);
// Curves the Graph window draws (graph 0 also when multi_count is 0).
int curves_of(const graph_record& g);
double multiplier_of(const graph_record& g);
// The F-number the Graph window puts at a step: one a step from the start mark.
int fnumber_at(const graph_record& g, int step);
double hz_of(const graph_record& g, int fnumber);
// A step value as a level: dB relative to the input's full swing, 127
// counts above silence (128); only for values above silence.
double level_db(int value);
// The drawn steps of curve c (from 0) above silence, in ascending frequency.
std::vector<curve_point> curve_points(const graph_record& g, int c);

// Texts, LF line ends. file is the name given, title the Graph window's.
std::string rew_text(const graph_record& g, int c, const std::string& file, const std::string& title);
std::string svg_plot(const graph_record& g, const std::string& file, const std::string& title);
// A name fit for one line of text: control characters and bytes outside
// ASCII become '?'.
std::string one_line(const std::string& text);
// Appends printf-formatted text (up to 1023 characters a call).
void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
