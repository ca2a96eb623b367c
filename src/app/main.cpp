// Start-up and leaving: the banner, harmless breaks, the graphics, the
// generator's silent initial state, the panel, then the event loop.
#include <conio.h>
#include <dos.h>
#include <graphics.h>

#include <cstring>

#include "app/main.h"
#include "app/front_panel.h"
#include "app/generator.h"
#include "app/hot_keys.h"
#include "fm/fm.h"
#include "measure/scope.h"
#include "measure/sweep_graph.h"
#include "xview/xview.h"

enum { BANNER_MS = 3000 };

const char banner_text[] = "Velatone 1.43";

// The system's part of --help, after the machine's settings: the hot keys
// and the oscilloscope's keys from the tables they answer by, one or two to
// a line (a name in 10 columns, its help in 26, the second name from column
// 41), then what the tables do not say. Made before the machine starts,
// which prints it.
enum { KEY_NAME_WIDTH = 10, KEY_HELP_WIDTH = 26, KEYS_HELP_SIZE = 4096 };

static const char keys_intro[] = "Keys:\n";
static const char keys_notes[] =
    "\n"
    "0 dB attenuation is -12 dBFS peak. The MULTIPLIER's labels are items, not\n"
    "factors. Alt-Enter, the window's own key, switches full screen on and off.\n"
    "Any key stops F4, F5, F10 and bursts at once; MultiGraph stops at the end of\n"
    "the pass it is in; F7 cannot be stopped. Ctrl-C and Ctrl-Break in the window\n"
    "are keys. SIGINT, SIGHUP and SIGTERM end the program cleanly (status 130,\n"
    "129 and 0).\n"
    "\n"
    "Oscilloscope:\n";
static const char scope_notes[] =
    "The sample delay stays at 0 or more, the display rate at 5 ms or more.\n"
    "\n"
    "Without a mouse driver the cursor keys move the pointer; Enter, Space and Esc\n"
    "are its buttons, Caps Lock holds them, Scroll Lock gives the keys back.\n";

static char keys_text[KEYS_HELP_SIZE];
static int keys_length = 0;
static const char* held_name = nullptr;  // a key waiting for a second on its line
static const char* held_help = nullptr;

// Appends text, padded with blanks to width; what the buffer cannot hold is
// cut, which the keys' documentation test would show.
static void keys_append(const char* text, int width = 0) {
    int n = (int)std::strlen(text);
    for (int i = 0; i < n || i < width; i++)
        if (keys_length < KEYS_HELP_SIZE - 1) keys_text[keys_length++] = i < n ? text[i] : ' ';
    keys_text[keys_length] = '\0';
}

static void keys_entry(const char* name, const char* help, bool padded) {
    keys_append("  ");
    keys_append(name, KEY_NAME_WIDTH);
    keys_append(" ");
    keys_append(help, padded ? KEY_HELP_WIDTH : 0);
}

static void flush_held_key() {
    if (held_name) {
        keys_entry(held_name, held_help, false);
        keys_append("\n");
    }
    held_name = held_help = nullptr;
}

static void help_key_line(const char* name, const char* help) {
    bool fits = std::strlen(name) <= KEY_NAME_WIDTH && std::strlen(help) <= KEY_HELP_WIDTH;
    if (held_name && fits) {
        keys_entry(held_name, held_help, true);
        keys_entry(name, help, false);
        keys_append("\n");
        held_name = held_help = nullptr;
        return;
    }
    flush_held_key();
    if (fits) {
        held_name = name;
        held_help = help;
    } else {
        keys_entry(name, help, false);
        keys_append("\n");
    }
}

static const char* compose_keys_help() {
    keys_append(keys_intro);
    for (int i = 0; i < hot_key_count; i++) help_key_line(hot_key_table[i].name, hot_key_table[i].help);
    flush_held_key();
    keys_append(keys_notes);
    for (int i = 0; i < scope_key_count; i++) help_key_line(scope_keys[i].name, scope_keys[i].help);
    flush_held_key();
    keys_append(scope_notes);
    return keys_text;
}

const char* const keys_help = compose_keys_help();

static int break_handler() {
    return 1;  // tell DOS to go on
}

void show_banner() {
    window(1, 1, 80, 25);
    textbackground(BLACK);
    clrscr();
    window(11, 5, 70, 18);
    _setcursortype(_NOCURSOR);
    textbackground(BLUE);
    textcolor(YELLOW);
    clrscr();
    gotoxy(22, 6);
    dos_printf("%s", banner_text);
    delay(BANNER_MS);
}

// Register bytes 23..33 of the generator's voice: both operators sustained,
// frequency multiple 4, full level, fastest attack and release, sine.
static const uint8_t tone_regs[11] = {0x24, 0x24, 0x00, 0x00, 0xF0, 0xF0, 0x0F, 0x0F, 0x00, 0x00, 0x00};

void init_generator() {
    (void)fm_detect();
    fm_reset();
    fm_set_connection(1, 0);
    fm_set_feedback(1, 0);
    fm_set_connection(1, 1);
    fm_copy_default_voice(&tone_voice);
    for (int i = 0; i < 11; i++) tone_voice.b[23 + i] = tone_regs[i];
    fm_load_voice(1, &tone_voice);
    fm_set_block(1, mult_item);
    fm_set_fnum(1, freq_number);
}

void quit_program() {
    fm_reset();
    restorecrtmode();
    show_banner();
    _setcursortype(_NORMALCURSOR);
    dos_exit(0);
}

void start_system() {
    setcbrk(1);
    ctrlbrk(break_handler);
    cor_reset();
    registerfarbgidriver(EGAVGA_driver_far);
    registerfarbgifont(small_font_far);
    xv_initgraph(DETECT, 9);
    init_generator();
    xv_keyhandler = hot_keys;
    build_front_panel();
}

int program_main() {
    show_banner();
    start_system();
    xv_show(main_win);
    xv_run(main_win);
    // The loop ends by itself only when the last window has closed.
    return 0;
}
