// The BIOS keyboard words (scan code << 8 | character) of a US PC keyboard,
// one table for every host: the SDL host maps the physical keys onto it,
// the headless host's scripts name its keys.
#pragma once
#include <cstdint>
#include <string_view>

namespace pc::key_words {

constexpr uint16_t word(uint8_t scan, uint8_t ch = 0) { return uint16_t(scan << 8 | ch); }

// The keys that type a character: scan code, the character alone and with Shift.
struct KeyCap {
    uint8_t scan;
    char plain, shifted;
};
inline constexpr KeyCap KEYCAPS[] = {
    {0x02, '1', '!'}, {0x03, '2', '@'},  {0x04, '3', '#'}, {0x05, '4', '$'}, {0x06, '5', '%'},
    {0x07, '6', '^'}, {0x08, '7', '&'},  {0x09, '8', '*'}, {0x0A, '9', '('}, {0x0B, '0', ')'},
    {0x0C, '-', '_'}, {0x0D, '=', '+'},  {0x10, 'q', 'Q'}, {0x11, 'w', 'W'}, {0x12, 'e', 'E'},
    {0x13, 'r', 'R'}, {0x14, 't', 'T'},  {0x15, 'y', 'Y'}, {0x16, 'u', 'U'}, {0x17, 'i', 'I'},
    {0x18, 'o', 'O'}, {0x19, 'p', 'P'},  {0x1A, '[', '{'}, {0x1B, ']', '}'}, {0x1E, 'a', 'A'},
    {0x1F, 's', 'S'}, {0x20, 'd', 'D'},  {0x21, 'f', 'F'}, {0x22, 'g', 'G'}, {0x23, 'h', 'H'},
    {0x24, 'j', 'J'}, {0x25, 'k', 'K'},  {0x26, 'l', 'L'}, {0x27, ';', ':'}, {0x28, '\'', '"'},
    {0x29, '`', '~'}, {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'},
    {0x2F, 'v', 'V'}, {0x30, 'b', 'B'},  {0x31, 'n', 'N'}, {0x32, 'm', 'M'}, {0x33, ',', '<'},
    {0x34, '.', '>'}, {0x35, '/', '?'},  {0x39, ' ', ' '},
};

// The scan code of a letter key, 'a'..'z'.
constexpr uint8_t letter_scan(char letter) {
    for (const KeyCap& k : KEYCAPS)
        if (k.plain == letter) return k.scan;
    return 0;
}
constexpr uint16_t alt_letter(char letter) { return word(letter_scan(letter)); }
constexpr uint16_t ctrl_letter(char letter) { return word(letter_scan(letter), uint8_t(letter - 'a' + 1)); }

// The word of a character typed on the US keyboard; false when no key types it.
bool char_word(char c, uint16_t& word);

// The keys named by what they do: the word alone, with Shift, Ctrl and Alt.
struct NamedKey {
    const char* name;  // as scripts write it, in lower case
    uint16_t plain, shift, ctrl, alt;
    constexpr uint16_t with(bool shift_down, bool ctrl_down, bool alt_down) const {
        return alt_down ? alt : ctrl_down ? ctrl : shift_down ? shift : plain;
    }
};
// Alt with Enter: the keypad's; Alt with the main Enter is left to the host.
inline constexpr NamedKey ENTER{"enter", 0x1C0D, 0x1C0D, 0x1C0A, 0xA600};
inline constexpr NamedKey ESC{"esc", 0x011B, 0x011B, 0x011B, 0x0100};
inline constexpr NamedKey SPACE{"space", 0x3920, 0x3920, 0x3920, 0x3920};
inline constexpr NamedKey TAB{"tab", 0x0F09, 0x0F00, 0x9400, 0xA500};
inline constexpr NamedKey BACKSPACE{"backspace", 0x0E08, 0x0E08, 0x0E7F, 0x0E00};
inline constexpr NamedKey FUNCTION_KEYS[12] = {
    {"f1", 0x3B00, 0x5400, 0x5E00, 0x6800},  {"f2", 0x3C00, 0x5500, 0x5F00, 0x6900},
    {"f3", 0x3D00, 0x5600, 0x6000, 0x6A00},  {"f4", 0x3E00, 0x5700, 0x6100, 0x6B00},
    {"f5", 0x3F00, 0x5800, 0x6200, 0x6C00},  {"f6", 0x4000, 0x5900, 0x6300, 0x6D00},
    {"f7", 0x4100, 0x5A00, 0x6400, 0x6E00},  {"f8", 0x4200, 0x5B00, 0x6500, 0x6F00},
    {"f9", 0x4300, 0x5C00, 0x6600, 0x7000},  {"f10", 0x4400, 0x5D00, 0x6700, 0x7100},
    {"f11", 0x8500, 0x8700, 0x8900, 0x8B00}, {"f12", 0x8600, 0x8800, 0x8A00, 0x8C00},
};
// The cursor block; Shift leaves these keys as they are.
inline constexpr NamedKey CURSOR_KEYS[10] = {
    {"home", 0x4700, 0x4700, 0x7700, 0x9700},  {"up", 0x4800, 0x4800, 0x8D00, 0x9800},
    {"pgup", 0x4900, 0x4900, 0x8400, 0x9900},  {"left", 0x4B00, 0x4B00, 0x7300, 0x9B00},
    {"right", 0x4D00, 0x4D00, 0x7400, 0x9D00}, {"end", 0x4F00, 0x4F00, 0x7500, 0x9F00},
    {"down", 0x5000, 0x5000, 0x9100, 0xA000},  {"pgdn", 0x5100, 0x5100, 0x7600, 0xA100},
    {"ins", 0x5200, 0x5200, 0x9200, 0xA200},   {"del", 0x5300, 0x5300, 0x9300, 0xA300},
};

// The named key of a name in lower case; null for none.
const NamedKey* named_key(std::string_view name);

}  // namespace pc::key_words
