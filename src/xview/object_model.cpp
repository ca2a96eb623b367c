#include "xview/xview.h"
#include "xview/mouse.h"
#include <cstdio>
#include <dos.h>

xobject* xv_curwin = nullptr;
xobject* xv_last = nullptr;
xobject* xv_top = nullptr;
int16_t xv_event = 0;
int16_t xv_buttons = 0;
int16_t xv_mx = 0, xv_my = 0;
xobject* xv_hit = nullptr;
xv_handler_fn xv_keyhandler = nullptr;
int16_t xv_quit = 0;
int16_t xv_ok = 1;
int16_t xv_inwindow = 0;
int16_t xv_pagelimit = 0;
int16_t xv_face = 7, xv_sunk = 8, xv_light = 15, xv_dark = 0;
int16_t xv_bgcolor = 7, xv_fgcolor = 0;
int16_t xv_deskcolor = 3, xv_deskpattern = 1;
int16_t xv_fieldlen = 10, xv_panelcap = 1000;
const char xv_halftone[8] = {};
int16_t xv_curcolor = 0, xv_textcolor = 0, xv_inscolor = 0, xv_insert = 1;
char xv_lastline[XV_TEXTLEN] = "";
const int16_t xv_blockrows = 60;
int16_t xv_deskpicture = 0;
int16_t xv_mustsave = 0;
ximage* xv_tmpimage = nullptr;

xobject* xv_create(int) { return nullptr; }
void xv_additem(const char*) {}
void xv_nop(xobject*) {}

void xv_assert_fail(const char* expr, int line)
{
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expr, "XVIEW", line);
    dos_abort();
}
