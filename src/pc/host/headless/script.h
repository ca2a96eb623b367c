// Input scripts of headless runs: one command a line, each taking effect at
// its own machine time.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pc::script {

enum class Kind { KEY, CTRL_BREAK, MOVE, DOWN, UP, LOCK, SHOT };

struct Event {
    uint64_t t_us = 0;
    Kind kind = Kind::KEY;
    uint16_t word = 0;  // KEY: BIOS word
    int x = 0, y = 0;   // MOVE
    int button = 0;     // DOWN, UP: 1 left, 2 right, 4 middle
    uint8_t lock = 0;   // LOCK: shift flag bit
    bool on = false;    // LOCK
    std::string path;   // SHOT
    int line = 0;
};

struct Script {
    std::vector<Event> events;  // in time order
    uint64_t end_us = 0;        // the time of the last line, waits included
};

// The BIOS word of a key name (a single character, Enter, F1, Alt-X, 0x1C0D
// ...); false for an unknown name. Ctrl-Break sets is_break instead.
bool key_word(const std::string& name, uint16_t& word, bool& is_break);

// False with "file:line: what is wrong" for the first bad line.
bool parse(const std::string& text, const std::string& file, Script& out, std::string& error);

}  // namespace pc::script
