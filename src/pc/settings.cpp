// The machine's settings, read once from the environment before anything
// starts. The variables that belong to the sound card and printer are passed
// on as given; the bus checks them when it opens its devices.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "pc/machine.h"

namespace pc {
namespace {

Settings g_settings;

// The toolkit compares heap figures as signed 32-bit numbers.
constexpr unsigned long HEAP_MAX = 0x7FFFFFFFul;
// Start-up holds about 45 000 bytes (the front panel, the pointer's save
// area); below this the first refusal for lack of memory, a sweep's
// message, could not open the message window to show it either.
constexpr unsigned long HEAP_MIN = 57344;

// An unset and an empty variable both mean the default.
bool get(Var var, std::string& value) {
    const char* v = std::getenv(name_of(var));
    if (!v || !*v) return false;
    value = v;
    return true;
}

// The value as typed, in quotes; a quote or backslash in it escaped, and
// whatever could steer the terminal shown as an escape.
std::string in_quotes(const std::string& v) {
    std::string q;
    for (char c : v) {
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    return "\"" + shown(q) + "\"";
}

bool parse_heap(const std::string& v, unsigned long& out) {
    if (v.empty() || v.size() > 10) return false;
    unsigned long n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + unsigned(c - '0');
    }
    if (n < HEAP_MIN || n > HEAP_MAX) return false;
    out = n;
    return true;
}

// A setting of two values: yes for the first, no for the second. False with
// the message when the variable holds neither.
bool two_way(Var var, const char* yes, const char* no, bool& out, std::string& error) {
    std::string v;
    if (!get(var, v)) return true;
    if (v == yes || v == no) {
        out = v == yes;
        return true;
    }
    error =
        std::string("velatone: ") + name_of(var) + " must be " + yes + " or " + no + ", not " + in_quotes(v);
    return false;
}

// "device:NAME" names a sound device; the name is everything after the colon.
bool device_name(const std::string& v, std::string& name) {
    if (v.rfind("device:", 0) != 0 || v.size() == 7) return false;
    name = v.substr(7);
    return true;
}

}  // namespace

std::string shown(const std::string& text) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    auto escape = [&](unsigned char c) {
        out += "\\x";
        out += hex[c >> 4];
        out += hex[c & 15];
    };
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = (unsigned char)text[i];
        if (c < 0x20 || c == 0x7F) {
            switch (c) {
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                case 0x1B: out += "\\e"; break;
                default: escape(c);
            }
            ++i;
            continue;
        }
        if (c < 0x80) {
            out += char(c);
            ++i;
            continue;
        }
        // A well-formed UTF-8 sequence passes whole, unless it is a C1
        // control (U+0080..U+009F), which some terminals obey.
        const size_t len = c >= 0xC2 && c <= 0xDF   ? 2
                           : c >= 0xE0 && c <= 0xEF ? 3
                           : c >= 0xF0 && c <= 0xF4 ? 4
                                                    : 0;
        bool ok = len != 0 && i + len <= text.size();
        for (size_t k = 1; ok && k < len; ++k) ok = ((unsigned char)text[i + k] & 0xC0) == 0x80;
        if (ok) {
            const unsigned char d = (unsigned char)text[i + 1];
            if ((c == 0xC2 && d < 0xA0) || (c == 0xE0 && d < 0xA0) || (c == 0xED && d >= 0xA0) ||
                (c == 0xF0 && d < 0x90) || (c == 0xF4 && d >= 0x90))
                ok = false;
        }
        if (!ok) {
            escape(c);
            ++i;
            continue;
        }
        out.append(text, i, len);
        i += len;
    }
    return out;
}

bool read_settings(Settings& out, std::string& error) {
    Settings s;
    std::string v;
    bool sdl = true;
    if (!two_way(Var::VIDEO, "sdl", "headless", sdl, error)) return false;
    s.headless = !sdl;
    get(Var::SCRIPT, s.script);
    if (s.headless) {
        if (s.script.empty()) {
            error = std::string("velatone: ") + name_of(Var::SCRIPT) + " must name an input script with " +
                    name_of(Var::VIDEO) + "=headless";
            return false;
        }
        std::error_code ec;
        std::FILE* f =
            std::filesystem::is_directory(s.script, ec) ? nullptr : std::fopen(s.script.c_str(), "r");
        if (!f) {
            error = "velatone: cannot read the input script " + in_quotes(s.script);
            return false;
        }
        std::fclose(f);
    } else {
        s.script.clear();  // only headless runs read a script
    }
    s.output_device = !s.headless;
    if (get(Var::OUTPUT, v)) {
        if (v == "device" || device_name(v, s.output_name)) {
            s.output_device = s.output_named = true;
        } else if (v == "none") {
            s.output_device = false;
        } else {
            error = std::string("velatone: ") + name_of(Var::OUTPUT) +
                    " must be device, device:NAME or none, not " + in_quotes(v);
            return false;
        }
    }
    get(Var::RECORD, s.record);
    get(Var::INPUT, s.input);
    if (device_name(s.input, s.input_name)) s.input = "device";
    // The headless host's time is virtual: no sound device can keep pace.
    if (s.headless && (s.output_named || s.input == "device")) {
        error = std::string("velatone: ") + name_of(s.output_named ? Var::OUTPUT : Var::INPUT) +
                "=device: the headless host has no sound devices (its time is virtual)";
        return false;
    }
    get(Var::DUT, s.dut);
    get(Var::PRINTER, s.printer);
    get(Var::PORTLOG, s.portlog);
    if (get(Var::HEAP, v) && !parse_heap(v, s.heap)) {
        error = std::string("velatone: ") + name_of(Var::HEAP) + " must be a byte count from " +
                std::to_string(HEAP_MIN) + " (what start-up needs) to 2147483647, not " + in_quotes(v);
        return false;
    }
    if (get(Var::SCALE, v)) {
        if (v == "fit") {
            s.scale = Settings::SCALE_FIT;
        } else if (v.size() == 1 && v[0] >= '1' && v[0] <= '9') {
            s.scale = v[0] - '0';
        } else {
            error = std::string("velatone: ") + name_of(Var::SCALE) +
                    " must be a whole factor from 1 to 9 or fit, not " + in_quotes(v);
            return false;
        }
    }
    if (!two_way(Var::MOUSE, "driver", "none", s.mouse_driver, error)) return false;
    out = s;
    return true;
}

const Settings& settings() { return g_settings; }

// boot_machine keeps the settings the machine was built with.
void keep_settings(const Settings& s) { g_settings = s; }

}  // namespace pc
