#include "measure/sweep_graph.h"

uint8_t graph_buf[GRAPH_STEPS * GRAPH_CURVES] = {};
int16_t step_count = 0;
int16_t multi_count = 0;
float cor_table[GRAPH_STEPS] = {};
int16_t cor_on = 0;
int16_t cor_index = 0;
int16_t peak_ring[10] = {};
int16_t peak_pos = 0;
float plot_x = 0;
float plot_scale = 1;
char sweepgraf_title[12] = "";

uint8_t measure_step(int) { return 0; }
void sweep_graf() {}
void multi_graph() {}
void reset_multi_graph() {}
void ref_cor_sweep() {}
void gracor_changed(xobject*) {}
void cor_toggle() {}
