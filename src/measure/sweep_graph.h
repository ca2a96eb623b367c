// Measured sweeps into the graph buffer, MultiGraph and the reference
// correction.
#pragma once
#include <cstdint>

struct xobject;

enum { GRAPH_STEPS = 1000, GRAPH_CURVES = 7 };

extern uint8_t graph_buf[GRAPH_STEPS * GRAPH_CURVES];  // step s of graph g at s * 7 + g
extern int16_t step_count;
extern int16_t multi_count;
extern float cor_table[GRAPH_STEPS];
// Every factor 1.0, as until a reference sweep: correction changes nothing.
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
