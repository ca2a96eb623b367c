// Lists in a setting (PATH, SDL_VIDEODRIVER, VELATONE_DUT): the parts
// between separators, empty ones kept, so "a,,b" has three.
#pragma once
#include <string>
#include <vector>

namespace pc {
inline std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = s.find(sep, start);
        parts.push_back(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}
}  // namespace pc
