// The chip's reference renders (tests/data/opl2-ref, hand-made cases, and
// tests/data/opl2-ref-fuzz, random register programs): cases.json and the
// gzip-compressed 16-bit samples, and our chip run over the same writes.
#pragma once
#include <zlib.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "pc/bus/opl2/opl2.h"
#include "support.h"

namespace opl2_ref {

struct Write {
    // Instant of the write, counted from reset. Writes must be listed in ascending order, since
    // render() only moves forward.
    uint64_t sample;
    uint8_t reg, value;
};
struct Case {
    uint64_t samples = 0;
    std::vector<Write> writes;
    std::string data;
    bool noise = false;
    // Half-open spans [from, to) of sample positions; samples outside them are not compared.
    std::vector<std::pair<size_t, size_t>> compare;
    std::string dir;  // where data lies
};

inline std::string dir() { return std::string(SOURCE_DIR) + "/tests/data/opl2-ref/"; }
inline std::string fuzz_dir() { return std::string(SOURCE_DIR) + "/tests/data/opl2-ref-fuzz/"; }

// Just enough JSON for cases.json: objects, arrays, numbers, strings, booleans.
struct Json {
    enum Kind { NUL, NUM, STR, BOOL, ARR, OBJ } kind = NUL;
    // Also carries booleans: true is 1, false stays 0, so a flag is read as num != 0.
    double num = 0;
    std::string str;
    std::vector<Json> arr;
    std::map<std::string, Json> obj;
    // A missing key yields a shared empty value, so lookups can be chained and an absent field
    // reads as 0, an empty string or an empty array.
    const Json& operator[](const std::string& k) const {
        static const Json none;
        auto it = obj.find(k);
        return it == obj.end() ? none : it->second;
    }
};

// Recursive descent: i enters at the start of a value and leaves just past it. On false, i and out
// are left wherever parsing stopped.
inline bool parse_json(const std::string& s, size_t& i, Json& out) {
    auto skip = [&] {
        while (i < s.size() && std::isspace((unsigned char)s[i])) ++i;
    };
    // Takes the text up to the next quote as it stands; escapes are not decoded, so a string
    // cannot contain a quote.
    auto string_at = [&](std::string& v) {
        if (s[i] != '"') return false;
        size_t end = s.find('"', ++i);
        if (end == std::string::npos) return false;
        v = s.substr(i, end - i);
        i = end + 1;
        return true;
    };
    skip();
    if (i >= s.size()) return false;
    char c = s[i];
    if (c == '{' || c == '[') {
        out.kind = c == '{' ? Json::OBJ : Json::ARR;
        ++i;
        for (;;) {
            skip();
            // Tested before each element, so an empty container and the end after the last element
            // leave by the same exit.
            if (i < s.size() && (s[i] == '}' || s[i] == ']')) return ++i, true;
            std::string key;
            if (out.kind == Json::OBJ) {
                if (!string_at(key)) return false;
                skip();
                if (i >= s.size() || s[i++] != ':') return false;
            }
            Json v;
            if (!parse_json(s, i, v)) return false;
            // A repeated key keeps its last value.
            if (out.kind == Json::OBJ)
                out.obj[key] = std::move(v);
            else
                out.arr.push_back(std::move(v));
            skip();
            if (i < s.size() && s[i] == ',') ++i;
        }
    }
    if (c == '"') return out.kind = Json::STR, string_at(out.str);
    if (s.compare(i, 4, "true") == 0) return out.kind = Json::BOOL, out.num = 1, i += 4, true;
    if (s.compare(i, 5, "false") == 0) return out.kind = Json::BOOL, i += 5, true;
    // Whatever is left must be a number; strtod leaves end at its start when it finds none, so
    // null is rejected here.
    char* end = nullptr;
    out.num = std::strtod(s.c_str() + i, &end);
    if (end == s.c_str() + i) return false;
    out.kind = Json::NUM;
    i = size_t(end - s.c_str());
    return true;
}

// The cases of one set, by name; empty when its cases.json cannot be read.
inline std::map<std::string, Case> cases(const std::string& from = dir()) {
    std::map<std::string, Case> out;
    Json root;
    size_t at = 0;
    if (!parse_json(read_file(from + "cases.json"), at, root)) return out;
    for (const auto& [name, j] : root["cases"].obj) {
        Case c;
        c.samples = uint64_t(j["samples"].num);
        // Each entry must hold three numbers: sample, register, value.
        for (const Json& w : j["writes"].arr)
            c.writes.push_back({uint64_t(w.arr[0].num), uint8_t(w.arr[1].num), uint8_t(w.arr[2].num)});
        c.data = j["data"].str;
        c.noise = j["noise"].num != 0;
        for (const Json& span : j["compare"].arr)
            c.compare.emplace_back(size_t(span.arr[0].num), size_t(span.arr[1].num));
        c.dir = from;
        out[name] = c;
    }
    return out;
}

// Returns an empty vector when the file cannot be opened, which the caller's check against samples
// reports.
inline std::vector<int16_t> reference(const Case& c) {
    std::vector<int16_t> out;
    gzFile f = gzopen((c.dir + c.data).c_str(), "rb");
    if (!f) return out;
    uint8_t buf[8192];
    int n;
    std::vector<uint8_t> bytes;
    while ((n = gzread(f, buf, sizeof buf)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    gzclose(f);
    // Low byte first: 34 12 gives 0x1234, and FF FF gives -1. An odd last byte is dropped.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) out.push_back(int16_t(bytes[i] | (bytes[i + 1] << 8)));
    return out;
}

// Our chip from reset over the case's writes, each made before its sample.
inline std::vector<int16_t> render(const Case& c) {
    pc::opl2::Chip chip;
    std::vector<int16_t> out(c.samples);
    for (const Write& w : c.writes) {
        // Writes at 0, 0 and 100 put two before the first sample, render samples 0 to 99, then
        // make the third. No write may lie beyond c.samples, the size of out.
        if (w.sample > chip.samples())
            chip.render(out.data() + chip.samples(), size_t(w.sample - chip.samples()));
        chip.write(w.reg, w.value);
    }
    chip.render(out.data() + chip.samples(), size_t(c.samples - chip.samples()));
    return out;
}

}  // namespace opl2_ref
