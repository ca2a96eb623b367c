// What the user reads of the keys (the man page, --help) against the tables
// the hot keys and the oscilloscope answer by: every key named is answered,
// and every key answered is named.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/hot_keys.h"
#include "measure/scope.h"
#include "support.h"

namespace {

using names = std::vector<std::string>;

names sorted(names n) {
    std::sort(n.begin(), n.end());
    return n;
}

names hot_key_names() {
    names n;
    for (int i = 0; i < hot_key_count; i++) n.push_back(hot_key_table[i].name);
    return sorted(n);
}

names scope_key_names() {
    names n;
    for (int i = 0; i < scope_key_count; i++) n.push_back(scope_keys[i].name);
    return sorted(n);
}

// The names of `of` that `in` lacks, for the failure message.
std::string missing(const names& in, const names& of) {
    names gone;
    std::set_difference(of.begin(), of.end(), in.begin(), in.end(), std::back_inserter(gone));
    std::string out;
    for (const std::string& n : gone) out += (out.empty() ? "" : " ") + n;
    return out;
}

void replace_all(std::string& s, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
        s.replace(at, from.size(), to);
}

// The keys a man page cell names: "\(ga, 1 .. 6" is `, 1, 2, 3, 4, 5, 6.
names keys_of_cell(std::string cell) {
    replace_all(cell, "\\(ga", "`");
    replace_all(cell, "\\-", "-");
    replace_all(cell, "\\(oq", "");
    replace_all(cell, "\\(cq", "");
    names out;
    size_t from = 0;
    for (;;) {
        size_t comma = cell.find(", ", from);
        std::string key = cell.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        if (key.size() == 6 && key.substr(1, 4) == " .. ") {
            for (char c = key[0]; c <= key[5]; c++) out.push_back(std::string(1, c));
        } else {
            out.push_back(key);
        }
        if (comma == std::string::npos) break;
        from = comma + 2;
    }
    return out;
}

// The first column of the man page's first table after the line holding
// marker.
names man_table_keys(const std::string& page, const std::string& marker) {
    names out;
    size_t at = page.find(marker);
    if (at == std::string::npos) return out;
    std::istringstream in(page.substr(at));
    std::string line;
    while (std::getline(in, line) && line != ".TS") {}
    std::getline(in, line);  // the column format
    while (std::getline(in, line) && line != ".TE") {
        names k = keys_of_cell(line.substr(0, line.find('\t')));
        out.insert(out.end(), k.begin(), k.end());
    }
    return sorted(out);
}

// The keys of one part of --help: its lines after the heading, up to the
// first that is not a key line, each naming one key at column 2 and
// perhaps a second at column 41.
names help_keys(const std::string& help, const std::string& heading) {
    names out;
    size_t at = help.find("\n" + heading + "\n");
    if (at == std::string::npos) return out;
    std::istringstream in(help.substr(at + heading.size() + 2));
    std::string line;
    auto name_at = [&](size_t col) { return line.substr(col, line.find(' ', col) - col); };
    while (std::getline(in, line) && line.rfind("  ", 0) == 0 && line[2] != ' ') {
        out.push_back(name_at(2));
        if (line.size() > 41 && line.compare(39, 2, "  ") == 0 && line[41] != ' ') out.push_back(name_at(41));
    }
    return sorted(out);
}

TEST(KeysDoc, ManPageAndHelpNameExactlyTheKeysAnswered) {
    const std::string page = read_file(std::string(SOURCE_DIR) + "/doc/velatone.1");
    ASSERT_FALSE(page.empty());
    const std::string help = command_output(std::string("'") + VELATONE_BIN + "' --help");
    ASSERT_FALSE(help.empty());
    const struct {
        const char* what;
        names read, answered;
    } rows[] = {
        {"man page, KEYS", man_table_keys(page, ".SH KEYS"), hot_key_names()},
        {"man page, the oscilloscope", man_table_keys(page, "While the oscilloscope runs"),
         scope_key_names()},
        {"--help, Keys", help_keys(help, "Keys:"), hot_key_names()},
        {"--help, Oscilloscope", help_keys(help, "Oscilloscope:"), scope_key_names()},
    };
    for (const auto& r : rows) {
        ASSERT_FALSE(r.answered.empty()) << r.what;
        EXPECT_EQ(r.read, r.answered) << r.what << ": named but not answered [" << missing(r.answered, r.read)
                                      << "], answered but not named [" << missing(r.read, r.answered) << "]";
    }
}

}  // namespace
