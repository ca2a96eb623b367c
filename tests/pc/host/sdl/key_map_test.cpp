// Host key events in, BIOS keyboard words out: every key the program reads,
// with Shift, Ctrl and Alt, on a US, a German and a French layout.
#include "pc/host/sdl/key_map.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using pc::sdl::KeyTranslator;

constexpr uint16_t NUM = KMOD_NUM;
constexpr uint16_t SHIFT = KMOD_LSHIFT;
constexpr uint16_t CTRL = KMOD_LCTRL;
constexpr uint16_t ALT = KMOD_LALT;

struct Press {
    const char* what;
    SDL_Scancode sc;  // the physical key
    SDL_Keycode key;  // what the layout calls it
    uint16_t mod;
    const char* text;  // the text event the layout makes of it, or null
    int word;          // the BIOS word, -1 for none
};

// US layout unless the row says otherwise.
const Press PRESSES[] = {
    // Hot keys of the front panel.
    {"Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, 0, nullptr, 0x1C0D},
    {"Esc", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0, nullptr, 0x011B},
    {"+ (Shift =)", SDL_SCANCODE_EQUALS, SDLK_EQUALS, SHIFT, "+", 0x0D2B},
    {"-", SDL_SCANCODE_MINUS, SDLK_MINUS, 0, "-", 0x0C2D},
    {"1", SDL_SCANCODE_1, SDLK_1, 0, "1", 0x0231},
    {"2", SDL_SCANCODE_2, SDLK_2, 0, "2", 0x0332},
    {"3", SDL_SCANCODE_3, SDLK_3, 0, "3", 0x0433},
    {"4", SDL_SCANCODE_4, SDLK_4, 0, "4", 0x0534},
    {"5", SDL_SCANCODE_5, SDLK_5, 0, "5", 0x0635},
    {"6", SDL_SCANCODE_6, SDLK_6, 0, "6", 0x0736},
    {"backquote", SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, 0, "`", 0x2960},
    {"Alt-O", SDL_SCANCODE_O, SDLK_o, ALT, "o", 0x1800},
    {"Alt-P", SDL_SCANCODE_P, SDLK_p, ALT, nullptr, 0x1900},
    {"Alt-S", SDL_SCANCODE_S, SDLK_s, ALT, nullptr, 0x1F00},
    {"Alt-F", SDL_SCANCODE_F, SDLK_f, ALT, nullptr, 0x2100},
    {"Alt-X", SDL_SCANCODE_X, SDLK_x, ALT, "x", 0x2D00},
    {"Alt-M", SDL_SCANCODE_M, SDLK_m, ALT, nullptr, 0x3200},
    {"right Alt-X", SDL_SCANCODE_X, SDLK_x, KMOD_RALT, nullptr, 0x2D00},
    {"F1", SDL_SCANCODE_F1, SDLK_F1, 0, nullptr, 0x3B00},
    {"F2", SDL_SCANCODE_F2, SDLK_F2, 0, nullptr, 0x3C00},
    {"F3", SDL_SCANCODE_F3, SDLK_F3, 0, nullptr, 0x3D00},
    {"F4", SDL_SCANCODE_F4, SDLK_F4, 0, nullptr, 0x3E00},
    {"F5", SDL_SCANCODE_F5, SDLK_F5, 0, nullptr, 0x3F00},
    {"F6", SDL_SCANCODE_F6, SDLK_F6, 0, nullptr, 0x4000},
    {"F7", SDL_SCANCODE_F7, SDLK_F7, 0, nullptr, 0x4100},
    {"F8", SDL_SCANCODE_F8, SDLK_F8, 0, nullptr, 0x4200},
    {"F9", SDL_SCANCODE_F9, SDLK_F9, 0, nullptr, 0x4300},
    {"F10", SDL_SCANCODE_F10, SDLK_F10, 0, nullptr, 0x4400},
    {"Up", SDL_SCANCODE_UP, SDLK_UP, 0, nullptr, 0x4800},
    {"Left", SDL_SCANCODE_LEFT, SDLK_LEFT, 0, nullptr, 0x4B00},
    {"Right", SDL_SCANCODE_RIGHT, SDLK_RIGHT, 0, nullptr, 0x4D00},
    {"Down", SDL_SCANCODE_DOWN, SDLK_DOWN, 0, nullptr, 0x5000},
    // Oscilloscope keys.
    {",", SDL_SCANCODE_COMMA, SDLK_COMMA, 0, ",", 0x332C},
    {".", SDL_SCANCODE_PERIOD, SDLK_PERIOD, 0, ".", 0x342E},
    {"l", SDL_SCANCODE_L, SDLK_l, 0, "l", 0x266C},
    {"Shift-L", SDL_SCANCODE_L, SDLK_l, SHIFT, "L", 0x264C},
    {"Caps Lock l", SDL_SCANCODE_L, SDLK_l, KMOD_CAPS, "L", 0x264C},
    // Line editor keys.
    {"Home", SDL_SCANCODE_HOME, SDLK_HOME, 0, nullptr, 0x4700},
    {"End", SDL_SCANCODE_END, SDLK_END, 0, nullptr, 0x4F00},
    {"Ins", SDL_SCANCODE_INSERT, SDLK_INSERT, 0, nullptr, 0x5200},
    {"Del", SDL_SCANCODE_DELETE, SDLK_DELETE, 0, nullptr, 0x5300},
    {"PgUp", SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, 0, nullptr, 0x4900},
    {"PgDn", SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, 0, nullptr, 0x5100},
    {"Backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 0, nullptr, 0x0E08},
    {"Tab", SDL_SCANCODE_TAB, SDLK_TAB, 0, nullptr, 0x0F09},
    {"Shift-Tab", SDL_SCANCODE_TAB, SDLK_TAB, SHIFT, nullptr, 0x0F00},
    {"Ctrl-R", SDL_SCANCODE_R, SDLK_r, CTRL, nullptr, 0x1312},
    {"Ctrl-C is character 3", SDL_SCANCODE_C, SDLK_c, CTRL, nullptr, 0x2E03},
    {"Ctrl-A", SDL_SCANCODE_A, SDLK_a, CTRL, nullptr, 0x1E01},
    {"Ctrl-Z", SDL_SCANCODE_Z, SDLK_z, CTRL, nullptr, 0x2C1A},
    {"Ctrl-[ is Esc's character", SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, CTRL, nullptr, 0x1A1B},
    {"Ctrl-1 gives nothing, nor its text", SDL_SCANCODE_1, SDLK_1, CTRL, "1", -1},
    {"Space", SDL_SCANCODE_SPACE, SDLK_SPACE, 0, " ", 0x3920},
    {"Shift-5", SDL_SCANCODE_5, SDLK_5, SHIFT, "%", 0x0625},
    // Function keys with Shift, Ctrl and Alt, as the BIOS gives them.
    {"Shift-F1", SDL_SCANCODE_F1, SDLK_F1, SHIFT, nullptr, 0x5400},
    {"Ctrl-F1", SDL_SCANCODE_F1, SDLK_F1, CTRL, nullptr, 0x5E00},
    {"Alt-F1", SDL_SCANCODE_F1, SDLK_F1, ALT, nullptr, 0x6800},
    {"Alt-F10", SDL_SCANCODE_F10, SDLK_F10, ALT, nullptr, 0x7100},
    {"F11", SDL_SCANCODE_F11, SDLK_F11, 0, nullptr, 0x8500},
    {"F12", SDL_SCANCODE_F12, SDLK_F12, 0, nullptr, 0x8600},
    {"Shift-F12", SDL_SCANCODE_F12, SDLK_F12, SHIFT, nullptr, 0x8800},
    {"Alt-F11", SDL_SCANCODE_F11, SDLK_F11, ALT, nullptr, 0x8B00},
    {"Alt-1", SDL_SCANCODE_1, SDLK_1, ALT, "1", 0x7800},
    {"Alt-0", SDL_SCANCODE_0, SDLK_0, ALT, nullptr, 0x8100},
    {"Alt-Esc", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, ALT, nullptr, 0x0100},
    {"Ctrl-Left", SDL_SCANCODE_LEFT, SDLK_LEFT, CTRL, nullptr, 0x7300},
    {"Ctrl-Home", SDL_SCANCODE_HOME, SDLK_HOME, CTRL, nullptr, 0x7700},
    // The keypad: digits with Num Lock, the cursor block without.
    {"keypad 8, Num Lock on", SDL_SCANCODE_KP_8, SDLK_KP_8, NUM, "8", 0x4838},
    {"keypad 8, Num Lock off", SDL_SCANCODE_KP_8, SDLK_KP_8, 0, nullptr, 0x4800},
    {"keypad 8, Num Lock and Shift", SDL_SCANCODE_KP_8, SDLK_KP_8, NUM | SHIFT, nullptr, 0x4800},
    {"keypad +", SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, 0, "+", 0x4E2B},
    {"keypad Enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0, nullptr, 0x1C0D},
    // German layout: Y and Z swapped, umlauts, AltGr characters.
    {"de: key labelled Z", SDL_SCANCODE_Y, SDLK_z, 0, "z", 0x157A},
    {"de: Alt on the key labelled Z", SDL_SCANCODE_Y, SDLK_z, ALT, "z", 0x2C00},
    {"de: Ctrl on the key labelled Y", SDL_SCANCODE_Z, SDLK_y, CTRL, nullptr, 0x1519},
    {"de: ü", SDL_SCANCODE_LEFTBRACKET, 0xFC, 0, "\xC3\xBC", 0x1A81},
    {"de: ß", SDL_SCANCODE_MINUS, 0xDF, 0, "\xC3\x9F", 0x0CE1},
    {"de: + on its own key", SDL_SCANCODE_RIGHTBRACKET, SDLK_PLUS, 0, "+", 0x1B2B},
    {"de: AltGr-Q is @", SDL_SCANCODE_Q, SDLK_q, KMOD_MODE, "@", 0x1040},
    {"de: AltGr as Ctrl + right Alt", SDL_SCANCODE_Q, SDLK_q, KMOD_LCTRL | KMOD_RALT, "@", 0x1040},
    // French layout: A and Q swapped, digits under Shift, the M beside L.
    {"fr: key labelled A", SDL_SCANCODE_Q, SDLK_a, 0, "a", 0x1061},
    {"fr: Alt-M on the key beside L", SDL_SCANCODE_SEMICOLON, SDLK_m, ALT, nullptr, 0x3200},
    {"fr: Shift on the 1 key types 1", SDL_SCANCODE_1, SDLK_AMPERSAND, SHIFT, "1", 0x0231},
    {"fr: the 1 key alone types &", SDL_SCANCODE_1, SDLK_AMPERSAND, 0, "&", 0x0226},
    {"fr: é", SDL_SCANCODE_2, 0xE9, 0, "\xC3\xA9", 0x0382},
    {"fr: Alt on the 1 key is Alt-1", SDL_SCANCODE_1, SDLK_AMPERSAND, ALT, nullptr, 0x7800},
    // Keys the PC has no word for.
    {"Pause alone", SDL_SCANCODE_PAUSE, SDLK_PAUSE, 0, nullptr, -1},
    {"a character outside the PC's set", SDL_SCANCODE_E, SDLK_e, 0, "\xE2\x82\xAC", -1},
};

SDL_Event key_event(SDL_Scancode sc, SDL_Keycode key, uint16_t mod, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.repeat = repeat;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    return e;
}

SDL_Event text_event(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, text, sizeof e.text.text - 1);
    return e;
}

// Words out of one press and the text that follows it.
std::vector<uint16_t> press(KeyTranslator& t, const Press& p) {
    std::vector<uint16_t> words = t.feed(key_event(p.sc, p.key, p.mod)).words;
    if (p.text) {
        auto more = t.feed(text_event(p.text)).words;
        words.insert(words.end(), more.begin(), more.end());
    }
    return words;
}

TEST(KeyMap, EveryKeyGivesItsBiosWord) {
    for (const Press& p : PRESSES) {
        KeyTranslator t;
        std::vector<uint16_t> expected;
        if (p.word >= 0) expected.push_back(uint16_t(p.word));
        EXPECT_EQ(press(t, p), expected) << p.what;
    }
}

TEST(KeyMap, ModifierPressesDoNotStandBetweenAKeyAndItsText) {
    // Shift pressed after a key and before its text event (key repeat
    // overlapping) must not lose or re-key the character.
    KeyTranslator t;
    t.feed(key_event(SDL_SCANCODE_A, SDLK_a, 0));
    t.feed(key_event(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, SHIFT));
    EXPECT_EQ(t.feed(text_event("a")).words, std::vector<uint16_t>{0x1E61});
    // Text after a key that was whole by itself is dropped.
    t.feed(key_event(SDL_SCANCODE_X, SDLK_x, ALT));
    EXPECT_TRUE(t.feed(text_event("x")).words.empty());
}

TEST(KeyMap, BreakAndFullScreenAreTheHostsNotKeys) {
    struct Case {
        const char* what;
        SDL_Scancode sc;
        SDL_Keycode key;
        uint16_t mod;
        bool brk, full;
    } cases[] = {
        {"Ctrl-Pause", SDL_SCANCODE_PAUSE, SDLK_PAUSE, CTRL, true, false},
        {"Ctrl-Scroll Lock (laptops)", SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK, CTRL, true, false},
        {"Alt-Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, ALT, false, true},
    };
    for (const Case& c : cases) {
        KeyTranslator t;
        auto out = t.feed(key_event(c.sc, c.key, c.mod));
        EXPECT_TRUE(out.words.empty()) << c.what;
        EXPECT_EQ(out.ctrl_break, c.brk) << c.what;
        EXPECT_EQ(out.full_screen, c.full) << c.what;
        // Held down, it acts once.
        auto rep = t.feed(key_event(c.sc, c.key, c.mod, true));
        EXPECT_FALSE(rep.ctrl_break || rep.full_screen) << c.what;
    }
}

TEST(KeyMap, LocksAndHeldKeysReachTheShiftFlags) {
    KeyTranslator t;
    EXPECT_EQ(t.shift(0), 0);
    EXPECT_EQ(t.shift(KMOD_CAPS | KMOD_NUM), 0x40 | 0x20);
    EXPECT_EQ(t.shift(KMOD_LSHIFT | KMOD_RSHIFT | KMOD_RCTRL | KMOD_LALT), 0x02 | 0x01 | 0x04 | 0x08);
    // Scroll Lock and Insert toggle on each press, not on its repeats.
    t.feed(key_event(SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK, 0));
    t.feed(key_event(SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK, 0, true));
    EXPECT_EQ(t.shift(0), 0x10);
    t.feed(key_event(SDL_SCANCODE_INSERT, SDLK_INSERT, 0));
    EXPECT_EQ(t.shift(0), 0x10 | 0x80);
    t.feed(key_event(SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK, 0));
    EXPECT_EQ(t.shift(0), 0x80);
    // Ctrl-Scroll Lock is the break key and leaves the lock alone.
    t.feed(key_event(SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK, CTRL));
    EXPECT_EQ(t.shift(0), 0x80);
}

}  // namespace
