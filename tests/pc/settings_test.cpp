// The environment settings: defaults, accepted values and the one-line errors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace {

// Goes through pc::VAR_NAMES, so a setting exported in the shell that runs the tests, or left over
// from an earlier case, cannot leak into a read. A name missing from that table would stay set.
void clear_env() {
    for (const char* v : pc::VAR_NAMES) unsetenv(v);
}

struct Env {
    const char* name;
    const char* value;
};

// Sets exactly the given variables around one call of pc::read_settings. The environment belongs
// to the whole process, so it is emptied before the call and again after it; the result is held in
// ok because the second clearing must come after the read. Two of these calls must not run in
// parallel threads.
bool read_with(std::vector<Env> env, pc::Settings& s, std::string& error) {
    clear_env();
    // The 1 lets setenv overwrite, so if a name is listed twice the later value wins.
    for (const Env& e : env) setenv(e.name, e.value, 1);
    bool ok = pc::read_settings(s, error);
    clear_env();
    return ok;
}

TEST(Settings, Defaults) {
    pc::Settings s;
    std::string error;
    ASSERT_TRUE(read_with({}, s, error)) << error;
    EXPECT_FALSE(s.headless);
    EXPECT_TRUE(s.output_device);
    // 8 << 20 is 8388608 bytes, or 8 MiB.
    EXPECT_EQ(s.heap, 8ul << 20);
    EXPECT_TRUE(s.mouse_driver);
    EXPECT_EQ(s.input, "");
    EXPECT_FALSE(s.output_named) << "the default output may fail without an error";
    EXPECT_EQ(s.scale, pc::Settings::SCALE_AUTO);
}

TEST(Settings, NamedSoundDevicesAndTheWindowScale) {
    pc::Settings s;
    std::string error;
    ASSERT_TRUE(read_with({{"VELATONE_OUTPUT", "device:USB Audio: Line Out"},
                           {"VELATONE_INPUT", "device:Mic"},
                           {"VELATONE_SCALE", "3"}},
                          s, error))
        << error;
    EXPECT_TRUE(s.output_device);
    EXPECT_TRUE(s.output_named);
    // The value holds two colons: the split at the first leaves "USB Audio: Line Out" whole, the
    // second colon included.
    EXPECT_EQ(s.output_name, "USB Audio: Line Out") << "the name is all after the first colon";
    EXPECT_EQ(s.input, "device") << "the sound card sees a capture device";
    EXPECT_EQ(s.input_name, "Mic");
    EXPECT_EQ(s.scale, 3);
    // The same s is read into again, so the name and the scale of 3 from the first read must be
    // replaced, not kept. A bare "device" still counts as named, unlike an unset variable.
    ASSERT_TRUE(read_with({{"VELATONE_OUTPUT", "device"}, {"VELATONE_SCALE", "fit"}}, s, error)) << error;
    EXPECT_TRUE(s.output_named);
    EXPECT_EQ(s.output_name, "");
    EXPECT_EQ(s.scale, pc::Settings::SCALE_FIT);
}

TEST(Settings, AcceptedValues) {
    pc::Settings s;
    std::string error;
    // A headless run needs a script that can be read; CMakeLists.txt serves as a file sure to
    // exist, and its contents play no part in the checks here.
    ASSERT_TRUE(read_with({{"VELATONE_VIDEO", "headless"},
                           {"VELATONE_SCRIPT", TEST_DIR "/CMakeLists.txt"},
                           {"VELATONE_HEAP", "65536"},
                           {"VELATONE_MOUSE", "none"},
                           {"VELATONE_INPUT", "wav:x.wav"},
                           {"VELATONE_DUT", "lowpass:2000"},
                           {"VELATONE_PRINTER", "none"},
                           {"VELATONE_PORTLOG", "p.log"},
                           {"VELATONE_RECORD", "r.wav"}},
                          s, error))
        << error;
    EXPECT_TRUE(s.headless);
    EXPECT_FALSE(s.output_device) << "headless runs are silent by default";
    EXPECT_EQ(s.heap, 65536u);
    EXPECT_FALSE(s.mouse_driver);
    // A wav input keeps its prefix and file name together in input, whereas "device:Mic" is split
    // into input and input_name.
    EXPECT_EQ(s.input, "wav:x.wav");
    EXPECT_EQ(s.dut, "lowpass:2000");
    EXPECT_EQ(s.printer, "none");
    EXPECT_EQ(s.portlog, "p.log");
    EXPECT_EQ(s.record, "r.wav");
}

TEST(Settings, BadValuesAreOneLineErrors) {
    struct Case {
        std::vector<Env> env;
        const char* message;
    };
    // Each message is a fragment that the error must contain, so a row may pin the full line or
    // just the variable's name. In the last row the newline, the escape character, the quote and
    // the backslash must each come out as a visible two-character sequence.
    const Case cases[] = {
        {{{"VELATONE_MOUSE", "x"}}, "velatone: VELATONE_MOUSE must be driver or none, not \"x\""},
        {{{"VELATONE_VIDEO", "SDL"}}, "VELATONE_VIDEO must be sdl or headless, not \"SDL\""},
        {{{"VELATONE_VIDEO", "headless"}}, "VELATONE_SCRIPT"},
        {{{"VELATONE_VIDEO", "headless"}, {"VELATONE_SCRIPT", "/nonexistent/run.txt"}},
         "/nonexistent/run.txt"},
        {{{"VELATONE_VIDEO", "headless"}, {"VELATONE_SCRIPT", TEST_DIR}}, "cannot read"},
        {{{"VELATONE_HEAP", "0"}}, "VELATONE_HEAP"},
        {{{"VELATONE_HEAP", "-5"}}, "VELATONE_HEAP"},
        {{{"VELATONE_HEAP", "8M"}}, "not \"8M\""},
        {{{"VELATONE_HEAP", "99999999999"}}, "VELATONE_HEAP"},
        {{{"VELATONE_OUTPUT", "speaker"}}, "VELATONE_OUTPUT must be device, device:NAME or none"},
        {{{"VELATONE_OUTPUT", "device:"}}, "VELATONE_OUTPUT must be device, device:NAME or none"},
        // The headless host's time is virtual: no device can keep its pace.
        {{{"VELATONE_VIDEO", "headless"},
          {"VELATONE_SCRIPT", TEST_DIR "/CMakeLists.txt"},
          {"VELATONE_OUTPUT", "device"}},
         "velatone: VELATONE_OUTPUT=device: the headless host has no sound devices"},
        {{{"VELATONE_VIDEO", "headless"},
          {"VELATONE_SCRIPT", TEST_DIR "/CMakeLists.txt"},
          {"VELATONE_INPUT", "device:x"}},
         "velatone: VELATONE_INPUT=device: the headless host has no sound devices"},
        {{{"VELATONE_SCALE", "0"}}, "VELATONE_SCALE must be a whole factor from 1 to 9 or fit, not \"0\""},
        {{{"VELATONE_SCALE", "1.5"}}, "VELATONE_SCALE"},
        // Below what start-up needs, with the least value named.
        {{{"VELATONE_HEAP", "57343"}},
         "velatone: VELATONE_HEAP must be a byte count from 57344 (what start-up needs) to 2147483647, not "
         "\"57343\""},
        {{{"VELATONE_HEAP", "40000"}}, "from 57344"},
        // A value shown in the line cannot steer the terminal.
        {{{"VELATONE_MOUSE", "x\n\x1b[2J\"\\"}}, "not \"x\\n\\e[2J\\\"\\\\\""},
    };
    for (const Case& c : cases) {
        // Fresh for each row, so an error left by the row before cannot satisfy this one.
        pc::Settings s;
        std::string error;
        EXPECT_FALSE(read_with(c.env, s, error)) << c.message;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // Holds for a trailing newline too: the text must come without one.
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
    // The accepting side of the limit: 57344 passes, while the table has 57343 refused.
    pc::Settings s;
    std::string error;
    EXPECT_TRUE(read_with({{"VELATONE_HEAP", "57344"}}, s, error)) << error;
    EXPECT_EQ(s.heap, 57344u);
}

// Well-formed UTF-8 passes unchanged, while control characters and malformed bytes are escaped one
// by one: e2 82 ac stays as it is, but e2 82 cut short becomes \xe2\x82. The NUL row gives its
// length of 5, since a plain literal would end at the NUL. Literals are split after \x9b because a
// hex escape would otherwise swallow the digits 31.
TEST(Settings, ShownTextHasNoControlCharacters) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain text / 1.5", "plain text / 1.5"},
        {"a\nb\rc\td", "a\\nb\\rc\\td"},
        {"\x1b[31mred", "\\e[31mred"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"del\x7f", "del\\x7f"},
        {"C1 \xc2\x9b"
         "31m",
         "C1 \\xc2\\x9b31m"},  // U+009B, CSI on some terminals
        {"bare \x9b"
         "31m",
         "bare \\x9b31m"},  // no UTF-8 at all
        {"gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x8e\xb5",
         "gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x8e\xb5"},
        {"cut \xe2\x82", "cut \\xe2\\x82"},
        {"overlong \xc0\xaf \xe0\x80\xaf", "overlong \\xc0\\xaf \\xe0\\x80\\xaf"},
        {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
    };
    for (const Case& c : cases) EXPECT_EQ(pc::shown(c.in), c.out) << c.out;
}

}  // namespace
