// veltool's view of a graph file: the fields as the loader reads them, and
// the steps as the Graph window draws them.
//
// A step's byte: 0 no reading (a log sweep plays only some F-numbers and
// leaves the others empty; a sampled value is never 0), 1..128 a reading
// at or below silence, 129..255 a level.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum { NO_READING = 0 };

struct graph_record {
    int multi, steps, mult, stop, start;  // mult as stored: 0 stands for 0.5
    const uint8_t* buf;                   // step s of graph g at s * 7 + g
};

// What the levels are relative to: the input's full swing, or a curve of
// another graph file at the same F-number (--relative-to).
struct level_reference {
    const graph_record* g = nullptr;  // null: the full swing
    int curve = 0;                    // from 0
    std::string name;                 // the file as the user named it
};

// One step of a curve that has a level.
struct curve_point {
    int step, fnumber;
    double hz, db;
    bool joined;  // the line goes on from the previous point: nothing but steps not played between
};

// A checked graph file's bytes.
graph_record parse_record(const std::vector<uint8_t>& data);
// Curves the Graph window draws (graph 0 also when multi_count is 0).
int curves_of(const graph_record& g);
double multiplier_of(const graph_record& g);
// The F-number the Graph window puts at a step: one a step from the start mark.
int fnumber_at(const graph_record& g, int step);
// The step that holds an F-number, -1 when none does.
int step_of(const graph_record& g, int fnumber);
double hz_of(const graph_record& g, int fnumber);
int value_at(const graph_record& g, int step, int c);
// Steps of curve c that hold a reading (were played).
int readings_of(const graph_record& g, int c);
// A step value as a level: dB relative to the input's full swing, 127
// counts above silence (128); only for values above silence.
double level_db(int value);
// The level of a step of curve c against ref; false when the step has no
// reading above silence, or the reference none at its F-number.
bool level_at(const graph_record& g, int step, int c, const level_reference& ref, double& db);
// The steps of curve c (from 0) with a level, in ascending frequency.
std::vector<curve_point> curve_points(const graph_record& g, int c, const level_reference& ref);
// Empty when ref can serve g's levels, else what differs (one line).
std::string reference_mismatch(const graph_record& g, const std::string& file, const level_reference& ref);
// "dB relative to ...", for the exports' headers.
std::string level_meaning(const level_reference& ref);
// The same, short enough for a plot's axis.
std::string level_axis_title(const level_reference& ref);

// A name fit for one line of text: control characters and bytes outside
// ASCII become '?'.
std::string one_line(const std::string& text);
// Appends printf-formatted text (up to 1023 characters a call).
void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
