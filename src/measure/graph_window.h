// The Graph window: the recorded curves drawn to scale.
#pragma once
#include <cstdint>

struct xobject;

extern char graph_title[64];
extern int16_t grid_on;
extern int16_t track_on;
extern int16_t marker_x, marker_y;
extern int16_t scope_mode;

void draw_graph();
void graph_event();
void graph_grid_toggle();   // "G"
void graph_track_toggle();  // "C"
void graph_title_entered(xobject* field);
