#include "measure/graph_window.h"

char graph_title[64] = "";
int16_t grid_on = 0;
int16_t track_on = 0;
int16_t marker_x = 0, marker_y = 0;
int16_t scope_mode = 0;

void draw_graph() {}
void graph_event() {}
void graph_grid_toggle() {}
void graph_track_toggle() {}
void graph_title_entered(xobject*) {}
