// Measured sweeps into the graph buffer, MultiGraph and the reference
// correction.
#pragma once
#include <cstdint>

struct xobject;

enum { GRAPH_STEPS = 1000, GRAPH_CURVES = 7 };

// Step s of graph g at s * 7 + g; 0 is a step with no reading (a log sweep
// leaves the F-numbers it did not play so), a reading is 1..255.
extern uint8_t graph_buf[GRAPH_STEPS * GRAPH_CURVES];
extern int16_t step_count;
extern int16_t multi_count;
// The factor of F-number i + 1 at x32, as the reference sweep measured it
// (above F-number 998, its factor); a step is corrected with the line
// between the two entries around the frequency it plays.
extern float cor_table[GRAPH_STEPS];
// Every factor 1.0, as until a reference sweep (the low end's table too):
// correction changes nothing.
void cor_reset();
extern int16_t cor_on;
extern int16_t cor_index;
// Set when the capture device went away during a measured sweep, which
// then ends with "input lost !!".
extern int16_t input_lost;
extern int16_t peak_ring[10];
extern int16_t peak_pos;
extern float plot_x;
extern float plot_scale;
extern char sweepgraf_title[12];

uint8_t measure_step(int number);
void sweep_graf();                     // F10, "SweepGra"
void multi_graph();                    // Alt-M, "SweepMul"
void reset_multi_graph();              // Alt-S
void ref_cor_sweep();                  // F7
void gracor_changed(xobject* choice);  // "GraCor"
void cor_toggle();                     // F8
