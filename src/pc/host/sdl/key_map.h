// Host keys to BIOS keyboard words (scan << 8 | char), free of any display
// so it can be tested alone.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace pc::sdl {

// PC scan code set 1 of a physical key; 0 when the PC keyboard has none.
uint8_t set1_scan(SDL_Scancode sc);

// Shift flags of int 16h function 2 from SDL's modifier state; Scroll Lock
// and Insert are the BIOS's own toggles, passed in.
uint8_t shift_flags(uint16_t mod, bool scroll_lock, bool insert);

// A keyboard word for one Unicode character typed on the physical key sc,
// or nothing when the PC's character set has no such character.
std::optional<uint16_t> text_key(uint32_t codepoint, SDL_Scancode sc);

// What a key press means by itself.
struct KeyMeaning {
    enum Kind {
        WORD,     // a whole BIOS word
        TEXT,     // the character follows in the text event
        NOTHING,  // the PC gives no key for it (text that follows is dropped)
        CTRL_BREAK,
        FULL_SCREEN,  // Alt-Enter: the host's, not the program's
    } kind;
    uint16_t word;
};
KeyMeaning key_down(SDL_Scancode sc, SDL_Keycode key, uint16_t mod);

// Pairs key presses with the text the layout makes of them. Feed it SDL's
// key and text events in order; it answers with the BIOS words to push and
// tracks the BIOS's own lock toggles.
class KeyTranslator {
public:
    struct Out {
        std::vector<uint16_t> words;
        bool ctrl_break = false;
        bool full_screen = false;
    };
    Out feed(const SDL_Event& e);
    uint8_t shift(uint16_t mod) const { return shift_flags(mod, scroll_, insert_); }
    void set_scroll_lock(bool on) { scroll_ = on; }

private:
    SDL_Scancode last_ = SDL_SCANCODE_UNKNOWN;  // key of the text to come
    bool drop_text_ = false;
    bool scroll_ = false;
    bool insert_ = false;
};

}  // namespace pc::sdl
