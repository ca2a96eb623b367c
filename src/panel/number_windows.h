// The front panel's two number windows, frequency and attenuation, drawn in
// seven-segment digits, and the retrace wait that redraws start from.
#pragma once

struct xobject;

// Canvas callbacks: the window's title, a cleared canvas, the number.
void show_frequency(xobject* obj);
void show_attenuation(xobject* obj);
// The shown frequency in the given colour over the frequency window's last
// digits, at its digit size.
void draw_shown_frequency(int colour);
void wait_retrace();
