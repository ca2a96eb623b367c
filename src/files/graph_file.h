// Graph files (.vel): save, list and load the recorded curves.
#pragma once
#include <cstdint>
#include <cstddef>

struct xobject;

enum { GRAPH_FILE_SIZE = 7012, GRAPH_FILE_ID = 0x1A00 };

extern char graph_names[20][64];

bool graph_save(const char* name);
bool graph_load(const char* name);
void graph_list();                      // "L"
void save_entered(xobject* field);      // "save filename" completion
void file_error();
// Loads a graph file and shows it in the Graph window under the given
// title, as choosing it from the "L" list does.
void graph_open(const char* name, const char* title);

// The checks of the loader on a whole file's bytes; null when it is a
// graph file, else what is wrong.
const char* graph_file_problem(const uint8_t* data, size_t size);
