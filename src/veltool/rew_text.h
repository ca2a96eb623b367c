// veltool txt: a curve as frequency-response text (rew_text.cpp).
#pragma once
#include <string>

#include "veltool/graph_record.h"

// LF line ends. file is the name given, title the Graph window's.
std::string rew_text(const graph_record& g, int c, const std::string& file, const std::string& title,
                     const level_reference& ref);
