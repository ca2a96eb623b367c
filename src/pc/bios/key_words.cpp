/*
 * Scans the constant key tables in order and answers with the first match, for a typed character
 * or a key's name.
 */
#include "pc/bios/key_words.h"

namespace pc::key_words {

bool char_word(char c, uint16_t& w) {
    for (const KeyCap& k : KEYCAPS) {
        if (k.plain == c || k.shifted == c) {
            // 'a' and 'A' share scan code 0x1E but give 0x1E61 and 0x1E41.
            w = word(k.scan, static_cast<unsigned char>(c));
            return true;
        }
    }
    // w keeps its old value here.
    return false;
}

const NamedKey* named_key(std::string_view name) {
    for (const NamedKey* k : {&ENTER, &ESC, &SPACE, &TAB, &BACKSPACE})
        if (name == k->name) return k;
    for (const NamedKey& k : FUNCTION_KEYS)
        if (name == k.name) return &k;
    for (const NamedKey& k : CURSOR_KEYS)
        if (name == k.name) return &k;
    return nullptr;
}

}  // namespace pc::key_words
