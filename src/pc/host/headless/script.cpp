// The input script parser; the keys are named as in pc/bios/key_words.h.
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
#include "pc/bios/key_words.h"

namespace pc::script {
namespace {

// Turns the text of a script into a time-ordered list of events, and resolves single key names for
// callers outside the parser. parse cuts the text into lines, split_line breaks each one up, and a
// table picks the handler that appends to the shared Parse state. Handlers add events stamped with
// the current script time; only wait and click move that time on. The first refused line ends the
// parse, with its reason carried back in Parse::why.
constexpr uint64_t CLICK_US = 20000;

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Takes 0x and one to four digits, so the value always fits 16 bits. For 0x1C0D, v runs 0x1, 0x1C,
// 0x1C0, 0x1C0D. word is left alone on failure.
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
    // Nine digits top out at 999999999, which fits a 32-bit long and an int; push_move's casts and
    // on_wait's multiplication rely on this.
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
        // Trailing blanks leave j equal to i, and no empty word is stored.
        if (j > i) out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

// Gives the bit stored in Event::button; 0 means an unknown name, which callers must refuse.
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
    // A single character is looked up before any lowering, so A and a stay distinct. It never
    // reaches the names below, which is why on_type can ignore is_break.
    if (name.size() == 1) return key_words::char_word(name[0], word);
    std::string n = lower(name);
    if (const key_words::NamedKey* k = key_words::named_key(n)) {
        word = k->plain;
        return true;
    }
    if (n == "ctrl-break") {
        is_break = true;
        word = 0;
        return true;
    }
    // The length test comes first, so n[4] is in range; it also keeps longer names such as alt-f1
    // out of the letter case.
    if (n.size() == 5 && n[4] >= 'a' && n[4] <= 'z') {
        if (n.compare(0, 4, "alt-") == 0) {
            word = key_words::alt_letter(n[4]);
            return true;
        }
    }
    if (n.size() == 6 && n[5] >= 'a' && n[5] <= 'z' && n.compare(0, 5, "ctrl-") == 0) {
        word = key_words::ctrl_letter(n[5]);
        return true;
    }
    // Raw words come last, so a named key wins over them. The original spelling is passed because
    // the hex parser handles case itself.
    return parse_hex_word(name, word);
}

namespace {

// One script line, split: the command in lower case, the rest of the line
// after one blank as typed (type and shot take it whole), and the words of
// the rest up to a comment.
struct Line {
    std::string cmd;
    std::string rest;
    std::vector<std::string> args;
};

// What the lines so far have made: the events, the script time, and the
// event the current line starts from (its time and line number).
struct Parse {
    // Built up here and moved out only when every line has parsed; events pushed by a line that is
    // then refused go no further.
    Script s;
    uint64_t t_us = 0;
    Event e;
    std::string why;  // set by a handler that refuses its line
};

bool refuse(Parse& p, const std::string& why) {
    // Returns false so that a handler can set the reason and fail in one return statement.
    p.why = why;
    return false;
}

bool number_for(Parse& p, const std::string& text, const char* what, long& out) {
    if (parse_number(text, out)) return true;
    return refuse(p, "bad number \"" + text + "\" for " + what);
}

bool on_wait(Parse& p, const Line& l) {
    long wait_ms;
    if (l.args.size() != 1)
        return refuse(p, l.args.empty() ? "wait needs a time in ms" : "wait takes one time in ms");
    if (!number_for(p, l.args[0], "wait", wait_ms)) return false;
    // Widened to 64 bits before multiplying, since the longest wait, 999999999 ms, is about 10^12
    // microseconds.
    p.t_us += uint64_t(wait_ms) * 1000;
    return true;
}

bool on_key(Parse& p, const Line& l) {
    if (l.args.empty()) return refuse(p, "key needs at least one key name");
    for (const std::string& a : l.args) {
        bool brk;
        if (!key_word(a, p.e.word, brk)) return refuse(p, "unknown key name \"" + a + "\"");
        p.e.kind = brk ? Kind::CTRL_BREAK : Kind::KEY;
        // Pushes a copy, so p.e can be reused for the next name; all keys of the line share one
        // time and keep their order in the list.
        p.s.events.push_back(p.e);
    }
    return true;
}

bool on_type(Parse& p, const Line& l) {
    if (l.rest.empty()) return refuse(p, "type needs text");
    // Goes through rest rather than args, so runs of blanks and any # are typed too.
    for (char c : l.rest) {
        bool brk;
        if (!key_word(std::string(1, c), p.e.word, brk))
            return refuse(p, std::string("no key types \"") + c + "\"");
        p.e.kind = Kind::KEY;
        p.s.events.push_back(p.e);
    }
    return true;
}

bool push_move(Parse& p, const std::string& x_text, const std::string& y_text) {
    long x, y;
    if (!number_for(p, x_text, "X", x) || !number_for(p, y_text, "Y", y)) return false;
    // Works on a copy because click goes on to use p.e for its button events, which should not
    // pick up the MOVE kind or coordinates.
    Event m = p.e;
    m.kind = Kind::MOVE;
    m.x = int(x);
    m.y = int(y);
    p.s.events.push_back(m);
    return true;
}

bool on_move(Parse& p, const Line& l) {
    if (l.args.size() != 2) return refuse(p, "move needs X and Y");
    return push_move(p, l.args[0], l.args[1]);
}

bool on_button(Parse& p, const Line& l) {
    if (l.args.size() != 1) return refuse(p, l.cmd + " needs a button: left, right or middle");
    p.e.button = button_bit(l.args[0]);
    if (!p.e.button) return refuse(p, "unknown button \"" + l.args[0] + "\"");
    // Serves both commands; cmd is already in lower case, so a plain comparison tells them apart.
    p.e.kind = l.cmd == "down" ? Kind::DOWN : Kind::UP;
    p.s.events.push_back(p.e);
    return true;
}

bool on_click(Parse& p, const Line& l) {
    if (l.args.size() != 1 && l.args.size() != 3)
        return refuse(p, "click needs a button, then X and Y or nothing");
    // The button is checked before the move is pushed, and its error is reported ahead of a bad
    // coordinate.
    int bit = button_bit(l.args[0]);
    if (!bit) return refuse(p, "unknown button \"" + l.args[0] + "\"");
    if (l.args.size() == 3 && !push_move(p, l.args[1], l.args[2])) return false;
    p.e.button = bit;
    p.e.kind = Kind::DOWN;
    p.s.events.push_back(p.e);
    p.e.kind = Kind::UP;
    // The release has its own later time, and the script clock then catches up with it. Otherwise
    // the next line's events would be stamped before the release and break the time order of the
    // list. A click at 500000 gives DOWN at 500000, UP at 520000, and the next line starts at
    // 520000.
    p.e.t_us = p.t_us + CLICK_US;
    p.s.events.push_back(p.e);
    p.t_us += CLICK_US;
    return true;
}

bool on_lock(Parse& p, const Line& l) {
    if (l.args.size() != 2) return refuse(p, "lock needs caps, num or scroll and on or off");
    std::string which = lower(l.args[0]), state = lower(l.args[1]);
    if (which == "caps")
        p.e.lock = KB_CAPS;
    else if (which == "num")
        p.e.lock = KB_NUM;
    else if (which == "scroll")
        p.e.lock = KB_SCROLL;
    else
        return refuse(p, "unknown lock \"" + l.args[0] + "\"");
    if (state != "on" && state != "off")
        return refuse(p, "lock state must be on or off, not \"" + l.args[1] + "\"");
    p.e.on = state == "on";
    p.e.kind = Kind::LOCK;
    p.s.events.push_back(p.e);
    return true;
}

bool on_shot(Parse& p, const Line& l) {
    size_t a = l.rest.find_first_not_of(" \t");
    size_t b = l.rest.find_last_not_of(" \t");
    if (a == std::string::npos) return refuse(p, "shot needs a file path");
    // Trims only the outer blanks, so a path may contain blanks or a #.
    p.e.path = l.rest.substr(a, b - a + 1);
    p.e.kind = Kind::SHOT;
    p.s.events.push_back(p.e);
    return true;
}

// Names must be in lower case here, since they are compared with the lowered command.
struct Command {
    const char* name;
    bool (*run)(Parse&, const Line&);  // false with Parse::why set
};
constexpr Command COMMANDS[] = {
    {"wait", on_wait}, {"key", on_key},     {"type", on_type}, {"move", on_move}, {"down", on_button},
    {"up", on_button}, {"click", on_click}, {"lock", on_lock}, {"shot", on_shot},
};

// Splits a line into its command and arguments; false for a blank line or a
// comment.
bool split_line(const std::string& line, Line& out, std::string& cmd_as_typed) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') return false;
    size_t cmd_end = line.find_first_of(" \t", start);
    cmd_as_typed = line.substr(start, cmd_end == std::string::npos ? std::string::npos : cmd_end - start);
    out.cmd = lower(cmd_as_typed);
    // Skips exactly one separator: two blanks after type leave one to be typed. A command with
    // nothing after it gets an empty rest.
    out.rest = cmd_end == std::string::npos ? "" : line.substr(cmd_end + 1);
    std::string args_text = out.rest;
    for (size_t i = 0; i < args_text.size(); ++i) {
        // A # counts as a comment only at the start or after whitespace, so a#b stays one word.
        // The cut is made on a copy, leaving rest whole.
        if (args_text[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(args_text[i - 1])))) {
            args_text.resize(i);
            break;
        }
    }
    out.args = split(args_text);
    return true;
}

}  // namespace

// out is written only on success and error only on failure. Empty text succeeds with no events and
// an end time of 0.
bool parse(const std::string& text, const std::string& file, Script& out, std::string& error) {
    Parse p;
    int line_no = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        // A last line without a newline is still parsed, while a final newline adds no extra line.
        pos = nl == std::string::npos ? text.size() : nl + 1;
        ++line_no;
        // Drops the carriage return of CRLF files, which would otherwise end up in typed text and
        // shot paths.
        if (!line.empty() && line.back() == '\r') line.pop_back();

        Line l;
        std::string cmd_as_typed;
        if (!split_line(line, l, cmd_as_typed)) continue;
        // Starts from a fresh event on each line, so no button, path or lock carries over from an
        // earlier one.
        p.e = Event{};
        p.e.t_us = p.t_us;
        p.e.line = line_no;
        const Command* c = nullptr;
        for (const Command& k : COMMANDS)
            if (l.cmd == k.name) c = &k;
        if (!c) p.why = "unknown command \"" + cmd_as_typed + "\"";
        // The handler runs only if a command was found; either way why is set before the message
        // is built.
        if (!c || !c->run(p, l)) {
            error = file + ":" + std::to_string(line_no) + ": " + p.why;
            return false;
        }
    }
    // Taken from the clock, not the last event, so a closing wait lengthens the run.
    p.s.end_us = p.t_us;
    out = std::move(p.s);
    return true;
}

}  // namespace pc::script
