// Graph files (.vel): save, list and load the recorded curves.
#pragma once
#include <cstdint>
#include <cstddef>

#include "wholefile.h"

struct xobject;

enum { GRAPH_FILE_SIZE = 7012, GRAPH_FILE_ID = 0x1A00 };

extern char graph_names[20][64];

bool graph_save(const char* name);
bool graph_load(const char* name);
void graph_list();                  // "L"
void save_entered(xobject* field);  // "save filename" completion
// The error report; cause (a WHOLE_ code) picks the text naming what went wrong.
void file_error(int cause = WHOLE_BAD_NAME);
// Loads a graph file and shows it in the Graph window under the given
// title, as choosing it from the "L" list does.
void graph_open(const char* name, const char* title);
// Shows the graph buffer in the Graph window under the given title.
void graph_show(const char* title);

// Takes a whole graph file's bytes into the graph buffer and its counters,
// as loading does; false with the error report when they are no graph file.
bool graph_take(const uint8_t* data, size_t size);
// The multiplier a stored one stands for: 0 is 0.5, the only factor that
// does not survive truncation to an integer.
float stored_multiplier(int stored);

// The checks of the loader on a whole file's bytes; null when it is a
// graph file, else what is wrong.
const char* graph_file_problem(const uint8_t* data, size_t size);
