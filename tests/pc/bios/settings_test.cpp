// The environment settings: defaults, accepted values and the one-line errors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace {

// Sets environment variables, has pc::read_settings parse them, and checks either the resulting
// fields or the error text. Each read goes through read_with, which clears the variables in this
// list before and after, so neither the caller's environment nor an earlier case can affect a
// result. A variable missing from this list would not be cleared.
const char* const VARS[] = {"VELATONE_VIDEO", "VELATONE_SCRIPT", "VELATONE_OUTPUT", "VELATONE_RECORD",
                            "VELATONE_INPUT", "VELATONE_DUT", "VELATONE_HEAP", "VELATONE_MOUSE",
                            "VELATONE_PRINTER", "VELATONE_PORTLOG"};

void clear_env() {
    for (const char* v : VARS) unsetenv(v);
}

struct Env { const char* name; const char* value; };

// The variables are unset, not made empty, so a case with no entries tests true defaults. The
// result is kept in ok because the environment has to be cleared again before returning.
bool read_with(std::vector<Env> env, pc::Settings& s, std::string& error) {
    clear_env();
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
    // 8 shifted left by 20 is 8388608 bytes, or 8 MB.
    EXPECT_EQ(s.heap, 8ul << 20);
    EXPECT_TRUE(s.mouse_driver);
    EXPECT_EQ(s.input, "");
}

TEST(Settings, AcceptedValues) {
    pc::Settings s;
    std::string error;
    // A headless run needs a script that can be read. The CMake file serves as one because it
    // exists in the test directory; its contents are not checked here.
    ASSERT_TRUE(read_with({{"VELATONE_VIDEO", "headless"}, {"VELATONE_SCRIPT", TEST_DIR "/CMakeLists.txt"},
                           {"VELATONE_HEAP", "65536"}, {"VELATONE_MOUSE", "none"},
                           {"VELATONE_INPUT", "wav:x.wav"}, {"VELATONE_DUT", "lowpass:2000"},
                           {"VELATONE_PRINTER", "none"}, {"VELATONE_PORTLOG", "p.log"},
                           {"VELATONE_RECORD", "r.wav"}},
                          s, error))
        << error;
    EXPECT_TRUE(s.headless);
    EXPECT_FALSE(s.output_device) << "headless runs are silent by default";
    EXPECT_EQ(s.heap, 65536u);
    EXPECT_FALSE(s.mouse_driver);
    EXPECT_EQ(s.input, "wav:x.wav");
    EXPECT_EQ(s.dut, "lowpass:2000");
    EXPECT_EQ(s.printer, "none");
    EXPECT_EQ(s.portlog, "p.log");
    EXPECT_EQ(s.record, "r.wav");
    // An explicit output setting wins over the silence that headless mode otherwise implies.
    ASSERT_TRUE(read_with({{"VELATONE_VIDEO", "headless"}, {"VELATONE_SCRIPT", TEST_DIR "/CMakeLists.txt"},
                           {"VELATONE_OUTPUT", "device"}},
                          s, error));
    EXPECT_TRUE(s.output_device);
}

TEST(Settings, BadValuesAreOneLineErrors) {
    struct Case { std::vector<Env> env; const char* message; };
    // Messages are matched as substrings, so some cases give only the variable or path that the
    // error must name. Values are case-sensitive ("SDL" is refused), a directory is no script, and
    // a heap size must be a plain positive number within a limit: 0, -5, 8M and 99999999999 all
    // fail.
    const Case cases[] = {
        {{{"VELATONE_MOUSE", "x"}}, "velatone: VELATONE_MOUSE must be driver or none, not \"x\""},
        {{{"VELATONE_VIDEO", "SDL"}}, "VELATONE_VIDEO must be sdl or headless, not \"SDL\""},
        {{{"VELATONE_VIDEO", "headless"}}, "VELATONE_SCRIPT"},
        {{{"VELATONE_VIDEO", "headless"}, {"VELATONE_SCRIPT", "/nonexistent/run.txt"}}, "/nonexistent/run.txt"},
        {{{"VELATONE_VIDEO", "headless"}, {"VELATONE_SCRIPT", TEST_DIR}}, "cannot read"},
        {{{"VELATONE_HEAP", "0"}}, "VELATONE_HEAP"},
        {{{"VELATONE_HEAP", "-5"}}, "VELATONE_HEAP"},
        {{{"VELATONE_HEAP", "8M"}}, "not \"8M\""},
        {{{"VELATONE_HEAP", "99999999999"}}, "VELATONE_HEAP"},
        {{{"VELATONE_OUTPUT", "speaker"}}, "VELATONE_OUTPUT must be device or none"},
    };
    for (const Case& c : cases) {
        // Fresh objects for each case, so an error text left by the case before cannot satisfy the
        // search.
        pc::Settings s;
        std::string error;
        EXPECT_FALSE(read_with(c.env, s, error)) << c.message;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

}  // namespace
