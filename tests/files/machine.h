// The system on an offscreen machine, as the program starts it, for tests
// that need the screen, the toolkit and the front panel.
#pragma once
#include <cstddef>
#include <string>

struct xobject;

// Boots once for each printer setting (a VELATONE_PRINTER value).
bool start_system(const std::string& printer, std::string& error);
// A fresh empty directory under the build tree, made current.
std::string enter_scratch_dir(const char* name);
std::string read_file(const std::string& path);
// The last n characters a text panel's ring took.
std::string panel_end(const xobject* panel, size_t n);
