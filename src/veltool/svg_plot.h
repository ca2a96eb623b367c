// veltool svg: the curves as an SVG plot (svg_plot.cpp).
#pragma once
#include <string>

#include "veltool/graph_record.h"

// LF line ends. file is the name given, title the Graph window's.
std::string svg_plot(const graph_record& g, const std::string& file, const std::string& title,
                     const level_reference& ref);
