// Host keys to BIOS keyboard words.
//
// The character comes from the text the host's layout makes of a key (so a
// German or French keyboard types its own letters), the scan code from the
// physical key. Ctrl and Alt letters follow the letter the layout shows on
// the key, so Alt-X quits wherever the X is.
//
//   word        key                  word        key
//   0x1C0D      Enter                0x3B00+     F1..F10 (0x5400 Shift,
//   0x011B      Esc                              0x5E00 Ctrl, 0x6800 Alt)
//   0x0E08      Backspace            0x8500/6    F11/F12 (+2 Shift, +4 Ctrl,
//   0x0F09      Tab (0x0F00 Shift)               +6 Alt)
//   ss01..ss1A  Ctrl-A..Z            0x7800+     Alt-1..Alt-9, Alt-0 0x8100
//   ss00        Alt-letter, ss = the letter's scan code (Alt-X 0x2D00)
//   0x4700 Home 0x4800 Up 0x4900 PgUp 0x4B00 Left 0x4D00 Right
//   0x4F00 End  0x5000 Down 0x5100 PgDn 0x5200 Ins 0x5300 Del
#include "pc/host/sdl/key_map.h"

#include <iterator>

#include "bios.h"
#include "pc/bios/key_words.h"

namespace pc::sdl {
namespace {

// Unicode of the PC character codes 0x80..0xFF (code page 437).
constexpr uint16_t CP437_HIGH[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// The keys of the cursor block, grey and on the keypad, in the order of
// key_words::CURSOR_KEYS.
struct CursorKey {
    SDL_Scancode grey, keypad;
};
constexpr CursorKey CURSOR_SCANCODES[] = {
    {SDL_SCANCODE_HOME, SDL_SCANCODE_KP_7},   {SDL_SCANCODE_UP, SDL_SCANCODE_KP_8},
    {SDL_SCANCODE_PAGEUP, SDL_SCANCODE_KP_9}, {SDL_SCANCODE_LEFT, SDL_SCANCODE_KP_4},
    {SDL_SCANCODE_RIGHT, SDL_SCANCODE_KP_6},  {SDL_SCANCODE_END, SDL_SCANCODE_KP_1},
    {SDL_SCANCODE_DOWN, SDL_SCANCODE_KP_2},   {SDL_SCANCODE_PAGEDOWN, SDL_SCANCODE_KP_3},
    {SDL_SCANCODE_INSERT, SDL_SCANCODE_KP_0}, {SDL_SCANCODE_DELETE, SDL_SCANCODE_KP_PERIOD},
};
static_assert(std::size(CURSOR_SCANCODES) == std::size(key_words::CURSOR_KEYS));

// Ctrl with a punctuation key gives a control character, as on the PC.
struct CtrlKey {
    SDL_Keycode key;
    uint16_t word;
};
constexpr CtrlKey CTRL_KEYS[] = {
    {SDLK_LEFTBRACKET, 0x1A1B},
    {SDLK_RIGHTBRACKET, 0x1B1D},
    {SDLK_BACKSLASH, 0x2B1C},
    {SDLK_MINUS, 0x0C1F},
    {SDLK_2, 0x0300},
    {SDLK_6, 0x071E},
    {SDLK_SPACE, key_words::SPACE.ctrl},
};

using key_words::word;

bool is_modifier(SDL_Scancode sc) {
    switch (sc) {
        case SDL_SCANCODE_LCTRL:
        case SDL_SCANCODE_RCTRL:
        case SDL_SCANCODE_LSHIFT:
        case SDL_SCANCODE_RSHIFT:
        case SDL_SCANCODE_LALT:
        case SDL_SCANCODE_RALT:
        case SDL_SCANCODE_LGUI:
        case SDL_SCANCODE_RGUI:
        case SDL_SCANCODE_MODE:
        case SDL_SCANCODE_CAPSLOCK:
        case SDL_SCANCODE_NUMLOCKCLEAR:
        case SDL_SCANCODE_SCROLLLOCK: return true;
        default: return false;
    }
}

// The letter a key stands for: the layout's, or the physical key's when the
// layout's letter is not a Latin one.
int letter_of(SDL_Scancode sc, SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return int(key - SDLK_a);
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return int(sc - SDL_SCANCODE_A);
    return -1;
}

uint8_t letter_scan(int letter) { return key_words::letter_scan(char('a' + letter)); }

}  // namespace

uint8_t set1_scan(SDL_Scancode sc) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return letter_scan(sc - SDL_SCANCODE_A);
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) return uint8_t(0x02 + (sc - SDL_SCANCODE_1));
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) return uint8_t(0x3B + (sc - SDL_SCANCODE_F1));
    for (size_t i = 0; i < std::size(CURSOR_SCANCODES); ++i)
        if (sc == CURSOR_SCANCODES[i].grey || sc == CURSOR_SCANCODES[i].keypad)
            return uint8_t(key_words::CURSOR_KEYS[i].plain >> 8);
    switch (sc) {
        case SDL_SCANCODE_ESCAPE: return 0x01;
        case SDL_SCANCODE_MINUS: return 0x0C;
        case SDL_SCANCODE_EQUALS: return 0x0D;
        case SDL_SCANCODE_BACKSPACE: return 0x0E;
        case SDL_SCANCODE_TAB: return 0x0F;
        case SDL_SCANCODE_LEFTBRACKET: return 0x1A;
        case SDL_SCANCODE_RIGHTBRACKET: return 0x1B;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER: return 0x1C;
        case SDL_SCANCODE_LCTRL:
        case SDL_SCANCODE_RCTRL: return 0x1D;
        case SDL_SCANCODE_SEMICOLON: return 0x27;
        case SDL_SCANCODE_APOSTROPHE: return 0x28;
        case SDL_SCANCODE_GRAVE: return 0x29;
        case SDL_SCANCODE_LSHIFT: return 0x2A;
        case SDL_SCANCODE_BACKSLASH:
        case SDL_SCANCODE_NONUSHASH: return 0x2B;
        case SDL_SCANCODE_COMMA: return 0x33;
        case SDL_SCANCODE_PERIOD: return 0x34;
        case SDL_SCANCODE_SLASH:
        case SDL_SCANCODE_KP_DIVIDE: return 0x35;
        case SDL_SCANCODE_RSHIFT: return 0x36;
        case SDL_SCANCODE_KP_MULTIPLY:
        case SDL_SCANCODE_PRINTSCREEN: return 0x37;
        case SDL_SCANCODE_LALT:
        case SDL_SCANCODE_RALT: return 0x38;
        case SDL_SCANCODE_SPACE: return 0x39;
        case SDL_SCANCODE_CAPSLOCK: return 0x3A;
        case SDL_SCANCODE_NUMLOCKCLEAR:
        case SDL_SCANCODE_PAUSE: return 0x45;
        case SDL_SCANCODE_SCROLLLOCK: return 0x46;
        case SDL_SCANCODE_KP_MINUS: return 0x4A;
        case SDL_SCANCODE_KP_5: return 0x4C;
        case SDL_SCANCODE_KP_PLUS: return 0x4E;
        case SDL_SCANCODE_NONUSBACKSLASH: return 0x56;
        case SDL_SCANCODE_F11: return 0x57;
        case SDL_SCANCODE_F12: return 0x58;
        default: return 0;
    }
}

uint8_t shift_flags(uint16_t mod, bool scroll_lock, bool insert) {
    uint8_t f = 0;
    if (mod & KMOD_RSHIFT) f |= KB_RSHIFT;
    if (mod & KMOD_LSHIFT) f |= KB_LSHIFT;
    if (mod & KMOD_CTRL) f |= KB_CTRL;
    if (mod & KMOD_ALT) f |= KB_ALT;
    if (scroll_lock) f |= KB_SCROLL;
    if (mod & KMOD_NUM) f |= KB_NUM;
    if (mod & KMOD_CAPS) f |= KB_CAPS;
    if (insert) f |= KB_INSERT;
    return f;
}

std::optional<uint16_t> text_key(uint32_t cp, SDL_Scancode sc) {
    uint8_t scan = set1_scan(sc);
    if (cp >= 0x20 && cp < 0x7F) return word(scan, uint8_t(cp));
    for (int i = 0; i < 128; ++i)
        if (CP437_HIGH[i] == cp) return word(scan, uint8_t(0x80 + i));
    return std::nullopt;
}

KeyMeaning key_down(SDL_Scancode sc, SDL_Keycode key, uint16_t mod) {
    using key_words::BACKSPACE, key_words::ENTER, key_words::ESC, key_words::FUNCTION_KEYS, key_words::SPACE,
        key_words::TAB;
    const bool shift = mod & KMOD_SHIFT;
    // AltGr reported as Ctrl + right Alt types the layout's third characters.
    const bool altgr = (mod & KMOD_RALT) && (mod & KMOD_LCTRL);
    const bool ctrl = (mod & KMOD_CTRL) && !altgr;
    const bool alt = (mod & KMOD_ALT) && !altgr;
    auto w = [](uint16_t v) { return KeyMeaning{KeyMeaning::WORD, v}; };
    constexpr KeyMeaning NONE{KeyMeaning::NOTHING, 0};
    constexpr KeyMeaning TEXT{KeyMeaning::TEXT, 0};

    // Laptops lack Pause: Ctrl-Scroll Lock is the break key too.
    if ((sc == SDL_SCANCODE_PAUSE || sc == SDL_SCANCODE_SCROLLLOCK) && ctrl)
        return {KeyMeaning::CTRL_BREAK, 0};
    if (is_modifier(sc) || sc == SDL_SCANCODE_PAUSE) return NONE;

    switch (sc) {
        case SDL_SCANCODE_RETURN:
            if (alt) return {KeyMeaning::FULL_SCREEN, 0};
            return w(ENTER.with(shift, ctrl, false));
        case SDL_SCANCODE_KP_ENTER: return w(ENTER.with(shift, ctrl, alt));
        case SDL_SCANCODE_ESCAPE: return w(ESC.with(shift, ctrl, alt));
        case SDL_SCANCODE_BACKSPACE: return w(BACKSPACE.with(shift, ctrl, alt));
        case SDL_SCANCODE_TAB: return w(TAB.with(shift, ctrl, alt));
        default: break;
    }
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10)
        return w(FUNCTION_KEYS[sc - SDL_SCANCODE_F1].with(shift, ctrl, alt));
    if (sc == SDL_SCANCODE_F11 || sc == SDL_SCANCODE_F12)
        return w(FUNCTION_KEYS[sc == SDL_SCANCODE_F11 ? 10 : 11].with(shift, ctrl, alt));
    for (size_t i = 0; i < std::size(CURSOR_SCANCODES); ++i) {
        const key_words::NamedKey& k = key_words::CURSOR_KEYS[i];
        if (sc == CURSOR_SCANCODES[i].grey) return w(k.with(shift, ctrl, alt));
        // Num Lock (or Shift against it) makes the keypad type digits.
        if (sc == CURSOR_SCANCODES[i].keypad) {
            if (alt) return NONE;  // Alt-keypad digits compose codes on the PC; not kept
            if (ctrl) return w(k.ctrl);
            if (bool(mod & KMOD_NUM) != shift) return TEXT;
            return w(k.plain);
        }
    }
    if (sc == SDL_SCANCODE_KP_5 && bool(mod & KMOD_NUM) == shift) return NONE;
    switch (sc) {
        case SDL_SCANCODE_KP_MINUS:
            if (alt || ctrl) return w(alt ? 0x4A00 : 0x8E00);
            break;
        case SDL_SCANCODE_KP_PLUS:
            if (alt || ctrl) return w(alt ? 0x4E00 : 0x9000);
            break;
        case SDL_SCANCODE_KP_MULTIPLY:
            if (alt || ctrl) return w(alt ? 0x3700 : 0x9600);
            break;
        case SDL_SCANCODE_KP_DIVIDE:
            if (alt || ctrl) return w(alt ? 0xA400 : 0x9500);
            break;
        default: break;
    }

    if (alt) {
        if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0)
            return w(word(uint8_t(0x78 + (sc - SDL_SCANCODE_1))));
        if (sc == SDL_SCANCODE_MINUS) return w(0x8200);
        if (sc == SDL_SCANCODE_EQUALS) return w(0x8300);
        if (sc == SDL_SCANCODE_SPACE) return w(SPACE.alt);
        int letter = letter_of(sc, key);
        if (letter >= 0) return w(key_words::alt_letter(char('a' + letter)));
        uint8_t scan = set1_scan(sc);
        return scan ? w(word(scan)) : NONE;
    }
    if (ctrl) {
        int letter = letter_of(sc, key);
        if (letter >= 0) return w(key_words::ctrl_letter(char('a' + letter)));
        for (const CtrlKey& k : CTRL_KEYS)
            if (k.key == key) return w(k.word);
        return NONE;
    }
    return TEXT;
}

KeyTranslator::Out KeyTranslator::feed(const SDL_Event& e) {
    Out out;
    if (e.type == SDL_KEYDOWN) {
        const SDL_Keysym& k = e.key.keysym;
        KeyMeaning m = key_down(k.scancode, k.sym, k.mod);
        const bool first = !e.key.repeat;
        if (k.scancode == SDL_SCANCODE_SCROLLLOCK && m.kind != KeyMeaning::CTRL_BREAK && first)
            scroll_ = !scroll_;
        if (m.kind == KeyMeaning::CTRL_BREAK) {
            out.ctrl_break = first;
            drop_text_ = true;
            return out;
        }
        if (is_modifier(k.scancode)) return out;  // the key after it decides
        if (k.scancode == SDL_SCANCODE_INSERT && first && !(k.mod & (KMOD_CTRL | KMOD_ALT)))
            insert_ = !insert_;
        last_ = k.scancode;
        drop_text_ = m.kind != KeyMeaning::TEXT;
        switch (m.kind) {
            case KeyMeaning::WORD: out.words.push_back(m.word); break;
            case KeyMeaning::FULL_SCREEN: out.full_screen = first; break;
            default: break;
        }
    } else if (e.type == SDL_TEXTINPUT && !drop_text_) {
        // UTF-8, one keystroke per character (a dead key and its letter
        // arrive together).
        const unsigned char* p = reinterpret_cast<const unsigned char*>(e.text.text);
        while (*p) {
            uint32_t cp = *p;
            int extra = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
            cp &= extra ? (0x3F >> extra) : 0x7F;
            ++p;
            for (int i = 0; i < extra && (*p & 0xC0) == 0x80; ++i) cp = cp << 6 | (*p++ & 0x3F);
            if (auto wd = text_key(cp, last_)) out.words.push_back(*wd);
        }
    }
    return out;
}

}  // namespace pc::sdl
