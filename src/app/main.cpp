// Start-up and leaving: the banner, harmless breaks, the graphics, the
// generator's silent initial state, the panel, then the event loop.
#include <conio.h>
#include <dos.h>
#include <graphics.h>
#include "app/main.h"
#include "app/front_panel.h"
#include "app/generator.h"
#include "app/hot_keys.h"
#include "fm/fm.h"
#include "measure/sweep_graph.h"
#include "xview/xview.h"

enum { BANNER_MS = 3000 };

const char banner_text[] = "Velatone 1.43";

// The system's part of --help, after the machine's settings: the keys, the
// oscilloscope's and the toolkit's keyboard pointer.
const char keys_help[] =
    "Keys:\n"
    "  Enter      tone on / off              Esc        close the front window\n"
    "  + / -      louder / quieter by 0.75 dB (0 dB attenuation is -12 dBFS peak)\n"
    "  ` 1 .. 6   MULTIPLIER item 0.5, 1 .. 6: x0.5, x1, x2, x4, x8, x16, x32\n"
    "  Up / Down  frequency up / down        Left/Right FS (frequency step) down / up\n"
    "  F1         help                       F2 / F3    sweep start / stop mark\n"
    "  F4         tone sweep                 F5         tone sweep showing the frequency\n"
    "  F6         print the Graph window     F7         reference correction sweep\n"
    "  F8         correction on / off        F9         Graph window\n"
    "  F10        measured sweep             Alt-M      MultiGraph sweep\n"
    "  Alt-S      reset MultiGraph           Alt-F      take the reference frequency\n"
    "  Alt-O      oscilloscope               Alt-P      PCX file name window\n"
    "  Alt-Enter  full screen on / off       Alt-X      leave Velatone\n"
    "\n"
    "Any key stops F4, F5, F10 and bursts at once; MultiGraph stops at the end of\n"
    "the pass it is in; F7 cannot be stopped. Ctrl-C and Ctrl-Break in the window\n"
    "are keys. SIGINT, SIGHUP and SIGTERM end the program cleanly (status 130,\n"
    "129 and 0).\n"
    "\n"
    "Oscilloscope:\n"
    "  + / -      sample delay up / down     , / .      display rate down / up\n"
    "  L          lock on / off              Esc        end the oscilloscope\n"
    "\n"
    "Without a mouse driver the cursor keys move the pointer; Enter, Space and Esc\n"
    "are its buttons, Caps Lock holds them, Scroll Lock gives the keys back.\n";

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
