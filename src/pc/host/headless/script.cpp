// The input script parser and the key names of a US keyboard.
//
// command             effect                                   script time after it
// wait MS             -                                        + MS ms
// key NAME ...        one keystroke per name                   same
// type TEXT           one keystroke per character of TEXT      same
// move X Y            mouse to (X, Y)                          same
// down|up BUTTON      left, right, middle                      same
// click BUTTON [X Y]  move, down, up 20 ms later               + 20 ms
// lock L on|off       L: caps, num, scroll                     same
// shot PATH           PNG of the screen                        same
#include "pc/host/headless/script.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "bios.h"

namespace pc::script {
namespace {

constexpr uint64_t CLICK_US = 20000;

// Scan codes of the US layout: unshifted and shifted character per key.
struct KeyCap { uint8_t scan; char plain, shifted; };
constexpr KeyCap KEYCAPS[] = {
    {0x02, '1', '!'}, {0x03, '2', '@'}, {0x04, '3', '#'}, {0x05, '4', '$'},
    {0x06, '5', '%'}, {0x07, '6', '^'}, {0x08, '7', '&'}, {0x09, '8', '*'},
    {0x0A, '9', '('}, {0x0B, '0', ')'}, {0x0C, '-', '_'}, {0x0D, '=', '+'},
    {0x10, 'q', 'Q'}, {0x11, 'w', 'W'}, {0x12, 'e', 'E'}, {0x13, 'r', 'R'},
    {0x14, 't', 'T'}, {0x15, 'y', 'Y'}, {0x16, 'u', 'U'}, {0x17, 'i', 'I'},
    {0x18, 'o', 'O'}, {0x19, 'p', 'P'}, {0x1A, '[', '{'}, {0x1B, ']', '}'},
    {0x1E, 'a', 'A'}, {0x1F, 's', 'S'}, {0x20, 'd', 'D'}, {0x21, 'f', 'F'},
    {0x22, 'g', 'G'}, {0x23, 'h', 'H'}, {0x24, 'j', 'J'}, {0x25, 'k', 'K'},
    {0x26, 'l', 'L'}, {0x27, ';', ':'}, {0x28, '\'', '"'}, {0x29, '`', '~'},
    {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'},
    {0x2F, 'v', 'V'}, {0x30, 'b', 'B'}, {0x31, 'n', 'N'}, {0x32, 'm', 'M'},
    {0x33, ',', '<'}, {0x34, '.', '>'}, {0x35, '/', '?'}, {0x39, ' ', ' '},
};

struct NamedKey { const char* name; uint16_t word; };
constexpr NamedKey NAMED[] = {
    {"enter", 0x1C0D}, {"esc", 0x011B}, {"space", 0x3920}, {"tab", 0x0F09},
    {"backspace", 0x0E08},
    {"f1", 0x3B00}, {"f2", 0x3C00}, {"f3", 0x3D00}, {"f4", 0x3E00}, {"f5", 0x3F00},
    {"f6", 0x4000}, {"f7", 0x4100}, {"f8", 0x4200}, {"f9", 0x4300}, {"f10", 0x4400},
    {"f11", 0x8500}, {"f12", 0x8600},
    {"up", 0x4800}, {"down", 0x5000}, {"left", 0x4B00}, {"right", 0x4D00},
    {"home", 0x4700}, {"end", 0x4F00}, {"pgup", 0x4900}, {"pgdn", 0x5100},
    {"ins", 0x5200}, {"del", 0x5300},
};

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool char_word(char c, uint16_t& word) {
    for (const KeyCap& k : KEYCAPS) {
        if (k.plain == c || k.shifted == c) {
            word = static_cast<uint16_t>(k.scan << 8 | static_cast<unsigned char>(c));
            return true;
        }
    }
    return false;
}

uint8_t letter_scan(char letter) {
    uint16_t w = 0;
    char_word(letter, w);
    return static_cast<uint8_t>(w >> 8);
}

bool parse_hex_word(const std::string& s, uint16_t& word) {
    if (s.size() < 3 || s.size() > 6 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X')) return false;
    unsigned v = 0;
    for (size_t i = 2; i < s.size(); ++i) {
        int c = std::tolower(static_cast<unsigned char>(s[i]));
        if (!std::isxdigit(c)) return false;
        v = v * 16 + unsigned(std::isdigit(c) ? c - '0' : c - 'a' + 10);
    }
    word = static_cast<uint16_t>(v);
    return true;
}

// Decimal, no sign, at most 9 digits.
bool parse_number(const std::string& s, long& out) {
    if (s.empty() || s.size() > 9) return false;
    long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        size_t j = i;
        while (j < s.size() && !std::isspace(static_cast<unsigned char>(s[j]))) ++j;
        if (j > i) out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

int button_bit(const std::string& name) {
    std::string n = lower(name);
    if (n == "left") return 1;
    if (n == "right") return 2;
    if (n == "middle") return 4;
    return 0;
}

}  // namespace

bool key_word(const std::string& name, uint16_t& word, bool& is_break) {
    is_break = false;
    if (name.size() == 1) return char_word(name[0], word);
    std::string n = lower(name);
    for (const NamedKey& k : NAMED) {
        if (n == k.name) {
            word = k.word;
            return true;
        }
    }
    if (n == "ctrl-break") {
        is_break = true;
        word = 0;
        return true;
    }
    if (n.size() == 5 && n[4] >= 'a' && n[4] <= 'z') {
        if (n.compare(0, 4, "alt-") == 0) {
            word = static_cast<uint16_t>(letter_scan(n[4]) << 8);
            return true;
        }
    }
    if (n.size() == 6 && n[5] >= 'a' && n[5] <= 'z' && n.compare(0, 5, "ctrl-") == 0) {
        word = static_cast<uint16_t>(letter_scan(n[5]) << 8 | (n[5] - 'a' + 1));
        return true;
    }
    return parse_hex_word(name, word);
}

bool parse(const std::string& text, const std::string& file, Script& out, std::string& error) {
    Script s;
    uint64_t t = 0;
    int line_no = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? text.size() : nl + 1;
        ++line_no;
        if (!line.empty() && line.back() == '\r') line.pop_back();

        auto fail = [&](const std::string& what) {
            error = file + ":" + std::to_string(line_no) + ": " + what;
            return false;
        };
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        size_t cmd_end = line.find_first_of(" \t", start);
        std::string cmd = lower(line.substr(start, cmd_end == std::string::npos ? std::string::npos : cmd_end - start));
        // The rest of the line after one blank, as typed (type and shot).
        std::string rest = cmd_end == std::string::npos ? "" : line.substr(cmd_end + 1);
        // Other commands end at a comment.
        std::string args_text = rest;
        for (size_t i = 0; i < args_text.size(); ++i) {
            if (args_text[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(args_text[i - 1])))) {
                args_text.resize(i);
                break;
            }
        }
        std::vector<std::string> args = split(args_text);

        Event e;
        e.t_us = t;
        e.line = line_no;
        if (cmd == "wait") {
            long ms;
            if (args.size() != 1) return fail(args.empty() ? "wait needs a time in ms" : "wait takes one time in ms");
            if (!parse_number(args[0], ms)) return fail("bad number \"" + args[0] + "\" for wait");
            t += uint64_t(ms) * 1000;
        } else if (cmd == "key") {
            if (args.empty()) return fail("key needs at least one key name");
            for (const std::string& a : args) {
                bool brk;
                if (!key_word(a, e.word, brk)) return fail("unknown key name \"" + a + "\"");
                e.kind = brk ? Kind::CTRL_BREAK : Kind::KEY;
                s.events.push_back(e);
            }
        } else if (cmd == "type") {
            if (rest.empty()) return fail("type needs text");
            for (char c : rest) {
                bool brk;
                if (!key_word(std::string(1, c), e.word, brk))
                    return fail(std::string("no key types \"") + c + "\"");
                e.kind = Kind::KEY;
                s.events.push_back(e);
            }
        } else if (cmd == "move") {
            long x, y;
            if (args.size() != 2) return fail("move needs X and Y");
            if (!parse_number(args[0], x)) return fail("bad number \"" + args[0] + "\" for X");
            if (!parse_number(args[1], y)) return fail("bad number \"" + args[1] + "\" for Y");
            e.kind = Kind::MOVE;
            e.x = int(x);
            e.y = int(y);
            s.events.push_back(e);
        } else if (cmd == "down" || cmd == "up") {
            if (args.size() != 1) return fail(cmd + " needs a button: left, right or middle");
            e.button = button_bit(args[0]);
            if (!e.button) return fail("unknown button \"" + args[0] + "\"");
            e.kind = cmd == "down" ? Kind::DOWN : Kind::UP;
            s.events.push_back(e);
        } else if (cmd == "click") {
            if (args.size() != 1 && args.size() != 3) return fail("click needs a button, then X and Y or nothing");
            int bit = button_bit(args[0]);
            if (!bit) return fail("unknown button \"" + args[0] + "\"");
            if (args.size() == 3) {
                long x, y;
                if (!parse_number(args[1], x)) return fail("bad number \"" + args[1] + "\" for X");
                if (!parse_number(args[2], y)) return fail("bad number \"" + args[2] + "\" for Y");
                Event m = e;
                m.kind = Kind::MOVE;
                m.x = int(x);
                m.y = int(y);
                s.events.push_back(m);
            }
            e.button = bit;
            e.kind = Kind::DOWN;
            s.events.push_back(e);
            e.kind = Kind::UP;
            e.t_us = t + CLICK_US;
            s.events.push_back(e);
            t += CLICK_US;
        } else if (cmd == "lock") {
            if (args.size() != 2) return fail("lock needs caps, num or scroll and on or off");
            std::string which = lower(args[0]), state = lower(args[1]);
            if (which == "caps") e.lock = KB_CAPS;
            else if (which == "num") e.lock = KB_NUM;
            else if (which == "scroll") e.lock = KB_SCROLL;
            else return fail("unknown lock \"" + args[0] + "\"");
            if (state != "on" && state != "off") return fail("lock state must be on or off, not \"" + args[1] + "\"");
            e.on = state == "on";
            e.kind = Kind::LOCK;
            s.events.push_back(e);
        } else if (cmd == "shot") {
            size_t a = rest.find_first_not_of(" \t");
            size_t b = rest.find_last_not_of(" \t");
            if (a == std::string::npos) return fail("shot needs a file path");
            e.path = rest.substr(a, b - a + 1);
            e.kind = Kind::SHOT;
            s.events.push_back(e);
        } else {
            return fail("unknown command \"" + line.substr(start, cmd.size()) + "\"");
        }
    }
    s.end_us = t;
    out = std::move(s);
    return true;
}

}  // namespace pc::script
