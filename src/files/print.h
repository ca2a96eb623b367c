// Printing the Graph window: a PostScript page through the printer port.
#pragma once

void lpt_puts(const char* text);
void graph_print();  // "P", F6
