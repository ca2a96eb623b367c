// The toolkit's own state: read and written by src/xview alone (and by its
// tests); the program sees only what xview.h and mouse.h declare.
#pragma once
#include <cstdint>
#include "xview/mouse.h"
#include "xview/xview.h"

// Object model and event loop
extern xobject* xv_curwin;  // the window new children go into
extern int16_t xv_buttons;  // the button bits of the event in progress
extern xobject* xv_hit;     // the child under the pointer, if any
extern int16_t xv_quit;
extern int16_t xv_ok;        // the last show or restack succeeded
extern int16_t xv_inwindow;  // drawing a window's children inside it

// Looks and defaults
extern int16_t xv_face, xv_sunk, xv_light, xv_dark;
extern int16_t xv_bgcolor, xv_fgcolor;
extern int16_t xv_deskcolor, xv_deskpattern;
extern int16_t xv_fieldlen, xv_panelcap;
extern const char xv_halftone[8];
extern int16_t xv_deskpicture;

// Text panels
extern int16_t xv_pagelimit;

// Line editor
extern int16_t xv_curcolor, xv_textcolor, xv_inscolor, xv_insert;
extern char xv_lastline[XV_TEXTLEN];

// Window stack and images
extern const int16_t xv_blockrows;
extern int16_t xv_mustsave;
extern ximage* xv_tmpimage;

// Menus
extern xobject* xv_menuroot;    // outermost menu of the popup run in progress
extern xobject* xv_menuchosen;  // menu in which an item was chosen in this run

// Pictures
extern int16_t xv_bmppalette;  // nonzero: a picture read from its file sets the palette
extern int16_t xv_bmpdrawn;    // 1 when the last load drew a picture

// The mouse pointer
extern int16_t ms_x, ms_y;
extern int16_t ms_buttons;
extern int16_t ms_xscale;    // driver x units per pixel
extern int16_t ms_keyflag;   // a key is waiting that the emulation left alone
extern int16_t ms_emulated;  // no driver: the keyboard moves our own arrow
extern int16_t ms_step;      // pixels per emulation key
