// What the user reads of the machine, --help and the man page, against the
// code's own tables: the DUT's stage kinds and the VELATONE_ settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pc/bus/bus_devices.h"
#include "pc/machine.h"
#include "support.h"

namespace {

using Names = std::set<std::string>;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Every match of the pattern's first group in text.
Names matches(const std::string& text, const std::string& pattern) {
    Names out;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
        out.insert((*it)[1]);
    return out;
}

std::string without_spaces(std::string s) {
    std::erase(s, ' ');
    return s;
}

Names kinds_of_the_parser() {
    Names out;
    for (const pc::dut::Kind& k : pc::dut::kinds()) out.insert(std::string(k.name) + ":" + k.fields);
    return out;
}

Names settings_read() { return Names(std::begin(pc::VAR_NAMES), std::end(pc::VAR_NAMES)); }

std::string help_text() { return command_output(std::string(VELATONE_BIN) + " --help 2>&1"); }
std::string man_page() { return read_file(std::string(SOURCE_DIR) + "/doc/velatone.1"); }

// --help's entry of a setting: its line and the lines that go on under it.
std::string help_entry(const std::string& help, const std::string& name) {
    std::string entry;
    bool inside = false;
    for (const std::string& line : lines_of(help)) {
        if (line.rfind("  " + name + " ", 0) == 0)
            inside = true;
        else if (inside && line.rfind("                    ", 0) != 0)
            break;
        if (inside) entry += line + "\n";
    }
    return entry;
}

// The man page's section (.SH NAME up to the next .SH).
std::string man_section(const std::string& man, const std::string& name) {
    std::string section;
    bool inside = false;
    for (const std::string& line : lines_of(man)) {
        if (line.rfind(".SH ", 0) == 0) inside = line == ".SH " + name;
        if (inside) section += line + "\n";
    }
    return section;
}

// A paragraph of the man page's ENVIRONMENT: from the .TP whose tag names
// the setting to the next .TP.
std::string man_entry(const std::string& man, const std::string& name) {
    std::string entry;
    bool inside = false, tag = false;
    for (const std::string& line : lines_of(man_section(man, "ENVIRONMENT"))) {
        if (line == ".TP") {
            if (inside) break;
            tag = true;
            continue;
        }
        if (tag)
            inside = line.find(name + "=") != std::string::npos || line.find(name + " ") != std::string::npos;
        tag = false;
        if (inside) entry += line + "\n";
    }
    return entry;
}

TEST(UserDocs, HelpAndManPageNameTheDutKindsTheParserAccepts) {
    const Names parser = kinds_of_the_parser();
    ASSERT_FALSE(parser.empty());
    for (const std::string& kind : parser) {  // each row is a kind the parser takes
        std::string stage = kind.substr(0, kind.find(':')) +
                            (kind.find('F') != std::string::npos ? ":1000" : "") +
                            (kind.find("DB") != std::string::npos ? ":3" : "");
        std::vector<pc::dut::Biquad> stages;
        std::string error;
        EXPECT_TRUE(pc::dut::parse(stage, stages, error)) << stage << ": " << error;
    }

    const std::string help = help_entry(help_text(), "VELATONE_DUT");
    ASSERT_FALSE(help.empty());
    EXPECT_EQ(matches(help, R"(([a-z]+:[A-Z][A-Z:\[\]]*))"), parser) << help;

    const std::string man = man_entry(man_page(), "VELATONE_DUT");
    ASSERT_FALSE(man.empty());
    Names in_man;
    for (const std::string& kind : matches(man, R"(\n\.BI ([a-z]+: [^\n\\]*))"))
        in_man.insert(without_spaces(kind));
    EXPECT_EQ(in_man, parser) << man;
}

TEST(UserDocs, HelpAndManPageNameTheSettingsTheProgramReads) {
    const Names read = settings_read();
    const std::string help = help_text();
    EXPECT_EQ(matches(help, R"(\n  (VELATONE_[A-Z]+) )"), read) << "the settings --help lists";
    EXPECT_EQ(matches(help, R"((VELATONE_[A-Z]+))"), read) << "every setting --help names";

    const std::string man = man_page();
    Names entries;
    for (const std::string& name : read)
        if (!man_entry(man, name).empty()) entries.insert(name);
    EXPECT_EQ(entries, read) << "the settings ENVIRONMENT describes";
    EXPECT_EQ(matches(man, R"((VELATONE_[A-Z]+))"), read) << "every setting the man page names";
}

// A setting the code names is one of the table's: no variable is read
// around it, and none is named in a message that the table does not hold.
TEST(UserDocs, EverySettingTheCodeNamesIsInTheTable) {
    const Names read = settings_read();
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(std::string(SOURCE_DIR) + "/src")) {
        if (!entry.is_regular_file()) continue;
        const std::string text = read_file(entry.path().string());
        for (const std::string& name : matches(text, R"((VELATONE_[A-Z]+))"))
            EXPECT_TRUE(read.count(name)) << entry.path() << " names " << name;
        EXPECT_EQ(text.find("getenv(\"VELATONE_"), std::string::npos) << entry.path();
    }
}

}  // namespace
