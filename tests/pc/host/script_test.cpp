// The input script parser: every command and key name, and the errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bios.h"
#include "pc/host/headless/script.h"

using pc::script::Kind;

namespace {

// Hands key names and whole script texts to the parser as strings and compares what comes back
// with tables. key_word turns one name into a BIOS word or a Ctrl-Break flag; parse turns a text
// into events stamped with time and line, or into an error that says where and what. No machine is
// booted and no script file is read.
TEST(KeyNames, BiosWords) {
    struct Case {
        const char* name;
        uint16_t word;
    };
    // The high byte is the scan code and the low byte the character, 0 where the key has none:
    // Enter is 1C and 0D, Alt-X 2D and 00. Names match in either case, but a single letter keeps
    // its own, so a gives 0x1E61 and A gives 0x1E41.
    const Case cases[] = {
        {"Enter", 0x1C0D},  {"esc", 0x011B},   {"SPACE", 0x3920},  {"Tab", 0x0F09},    {"Backspace", 0x0E08},
        {"F1", 0x3B00},     {"f10", 0x4400},   {"F11", 0x8500},    {"F12", 0x8600},    {"Up", 0x4800},
        {"Down", 0x5000},   {"Left", 0x4B00},  {"Right", 0x4D00},  {"Home", 0x4700},   {"End", 0x4F00},
        {"PgUp", 0x4900},   {"PgDn", 0x5100},  {"Ins", 0x5200},    {"Del", 0x5300},    {"Alt-X", 0x2D00},
        {"alt-m", 0x3200},  {"Alt-O", 0x1800}, {"Alt-P", 0x1900},  {"Alt-S", 0x1F00},  {"Alt-F", 0x2100},
        {"Alt-A", 0x1E00},  {"Alt-Z", 0x2C00}, {"Ctrl-A", 0x1E01}, {"ctrl-c", 0x2E03}, {"Ctrl-R", 0x1312},
        {"Ctrl-Z", 0x2C1A}, {"a", 0x1E61},     {"A", 0x1E41},      {"+", 0x0D2B},      {"-", 0x0C2D},
        {"`", 0x2960},      {"3", 0x0433},     {",", 0x332C},      {".", 0x342E},      {"l", 0x266C},
        {"?", 0x353F},      {"0", 0x0B30},     {"0x1C0D", 0x1C0D}, {"0X4800", 0x4800}, {"0xff", 0x00FF},
    };
    for (const Case& c : cases) {
        // Both start out wrong, so a key_word that returns true without setting them fails.
        uint16_t w = 0xDEAD;
        bool brk = true;
        ASSERT_TRUE(pc::script::key_word(c.name, w, brk)) << c.name;
        EXPECT_EQ(w, c.word) << c.name;
        EXPECT_FALSE(brk);
    }
    uint16_t w;
    bool brk = false;
    ASSERT_TRUE(pc::script::key_word("Ctrl-Break", w, brk));
    EXPECT_TRUE(brk);
    // 0x has no digits, 0x12345 does not fit in 16 bits, and ab is two characters but no key name.
    for (const char* bad : {"F13", "Alt-1", "Ctrl-", "Enterr", "0x", "0x12345", "0xG0", "ab"})
        EXPECT_FALSE(pc::script::key_word(bad, w, brk)) << bad;
}

// One expected event. What a and b hold depends on the kind: the word for KEY, x and y for MOVE,
// the button for DOWN and UP, the lock and 1 or 0 for LOCK. The other kinds leave them at 0.
struct Want {
    uint64_t t_ms;
    Kind kind;
    int a = 0, b = 0;
};

TEST(Script, LinesBecomeTimedEvents) {
    const std::string text =
        "# a comment\n"
        "\n"
        "key a Enter   # trailing comment\n"
        "wait 100\n"
        "TYPE Hi 2\r\n"
        "move 10 20\n"
        "Down Left\n"
        "up left\n"
        "wait 5\n"
        "click right\n"
        "click middle 300 200\n"
        "lock caps on\n"
        "lock Scroll off\n"
        "key Ctrl-Break 0x0000\n"
        "shot out dir/pic 1.png  \n"
        "wait 1000\n";
    pc::script::Script s;
    std::string error;
    ASSERT_TRUE(pc::script::parse(text, "run.txt", s, error)) << error;
    // wait moves the time of all that follows, here to 100 and then 105 ms. A click holds its
    // button for 20 ms and moves the time on too, so the right click runs from 105 to 125 and the
    // middle one from 125 to 145. Buttons are 1 for left, 2 for right and 4 for middle.
    const std::vector<Want> want = {
        {0, Kind::KEY, 0x1E61},
        {0, Kind::KEY, 0x1C0D},
        {100, Kind::KEY, 0x2348},
        {100, Kind::KEY, 0x1769},
        {100, Kind::KEY, 0x3920},
        {100, Kind::KEY, 0x0332},
        {100, Kind::MOVE, 10, 20},
        {100, Kind::DOWN, 1},
        {100, Kind::UP, 1},
        {105, Kind::DOWN, 2},
        {125, Kind::UP, 2},
        {125, Kind::MOVE, 300, 200},
        {125, Kind::DOWN, 4},
        {145, Kind::UP, 4},
        {145, Kind::LOCK, KB_CAPS, 1},
        {145, Kind::LOCK, KB_SCROLL, 0},
        {145, Kind::CTRL_BREAK},
        {145, Kind::KEY, 0x0000},
        {145, Kind::SHOT},
    };
    // An assertion, because the loop below indexes the events by the table's size.
    ASSERT_EQ(s.events.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        const auto& e = s.events[i];
        SCOPED_TRACE("event " + std::to_string(i) + " line " + std::to_string(e.line));
        // The table is in milliseconds, the events in microseconds.
        EXPECT_EQ(e.t_us, want[i].t_ms * 1000);
        EXPECT_EQ(e.kind, want[i].kind);
        switch (e.kind) {
            case Kind::KEY: EXPECT_EQ(e.word, want[i].a); break;
            case Kind::MOVE:
                EXPECT_EQ(e.x, want[i].a);
                EXPECT_EQ(e.y, want[i].b);
                break;
            case Kind::DOWN:
            case Kind::UP: EXPECT_EQ(e.button, want[i].a); break;
            case Kind::LOCK:
                EXPECT_EQ(e.lock, want[i].a);
                EXPECT_EQ(e.on, want[i].b != 0);
                break;
            default: break;
        }
    }
    // The path is the rest of the line, with its inner space kept and the trailing ones cut.
    EXPECT_EQ(s.events.back().path, "out dir/pic 1.png");
    EXPECT_EQ(s.events.front().line, 3);
    // The last event is at 145 ms and the final wait adds 1000, although no event follows it.
    EXPECT_EQ(s.end_us, 1145000u) << "the trailing wait extends the script";
}

TEST(Script, ErrorsNameFileLineAndWhat) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"key a\njump 3\n", "run.txt:2: unknown command \"jump\""},
        {"key F13\n", "run.txt:1: unknown key name \"F13\""},
        {"key\n", "run.txt:1: key needs"},
        {"\n\nwait\n", "run.txt:3: wait needs"},
        {"wait 1.5\n", "run.txt:1: bad number \"1.5\""},
        {"wait -1\n", "bad number"},
        {"move 10\n", "run.txt:1: move needs X and Y"},
        {"move 10 y\n", "bad number \"y\""},
        {"down\n", "down needs a button"},
        {"up thumb\n", "unknown button \"thumb\""},
        {"click left 5\n", "click needs"},
        {"lock shift on\n", "unknown lock \"shift\""},
        {"lock caps maybe\n", "on or off"},
        {"shot\n", "shot needs a file path"},
        {"type\n", "type needs text"},
        {"type caf\xc3\xa9\n", "no key types"},
    };
    for (const Case& c : cases) {
        pc::script::Script s;
        std::string error;
        EXPECT_FALSE(pc::script::parse(c.text, "run.txt", s, error)) << c.text;
        // A part of the message is enough, so rows may leave out file and line. The row with two
        // blank lines before wait shows that these are counted, giving 3.
        EXPECT_NE(error.find(c.error), std::string::npos) << "got: " << error;
    }
}

}  // namespace
