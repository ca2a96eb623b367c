// xview: the program's window toolkit on the BGI screen.
//
// One record, xobject, for every window, button, field, choice, label,
// canvas, text panel and popup menu: a common part, then the fields of each
// type (each type uses only its own).
#pragma once
#include <cstdint>

enum {
    XV_WINDOW = 0,
    XV_BUTTON = 1,
    XV_FIELD = 2,
    XV_CHOICE = 3,
    XV_LABEL = 4,
    XV_CANVAS = 5,
    XV_PANEL = 6,
    XV_MENU = 7
};

enum { XV_MAXITEMS = 20, XV_TEXTLEN = 60 };

// Event codes in xv_event: an ordinary key is its character code, an
// extended key XV_EXTKEY plus its BIOS scan code; a change of the mouse
// buttons is XV_BUTTONCHANGE + 10 * old + new button bits.
enum {
    XV_MOVE = 256,  // the pointer moved, no button held
    XV_DRAG = 257,  // the pointer moved with a button held
    XV_BUTTONCHANGE = 1000,
    XV_LEFTPRESS = 1001,
    XV_RIGHTPRESS = 1002,
    XV_MIDDLEPRESS = 1004,
    XV_LEFTRELEASE = 1010,
    XV_RIGHTRELEASE = 1020
};

// Mouse button bits, in ms_buttons and in the button-change codes.
enum { XV_LEFTBUTTON = 1, XV_RIGHTBUTTON = 2, XV_MIDDLEBUTTON = 4 };

// BIOS scan codes of the keys the toolkit and the program read, and the
// codes of those keys as they arrive in xv_event.
// clang-format off
enum {
    XV_EXTKEY = 2000,
    XV_SCAN_ESC = 0x01, XV_SCAN_ALT_O = 0x18, XV_SCAN_ALT_P = 0x19, XV_SCAN_ENTER = 0x1C,
    XV_SCAN_ALT_S = 0x1F, XV_SCAN_ALT_F = 0x21, XV_SCAN_ALT_X = 0x2D, XV_SCAN_ALT_M = 0x32,
    XV_SCAN_SPACE = 0x39, XV_SCAN_F1 = 0x3B, XV_SCAN_HOME = 0x47, XV_SCAN_UP = 0x48,
    XV_SCAN_PGUP = 0x49, XV_SCAN_LEFT = 0x4B, XV_SCAN_RIGHT = 0x4D, XV_SCAN_END = 0x4F,
    XV_SCAN_DOWN = 0x50, XV_SCAN_PGDN = 0x51, XV_SCAN_INS = 0x52, XV_SCAN_DEL = 0x53,

    XV_KEY_BACKSPACE = 8, XV_KEY_ENTER = 13, XV_KEY_ESC = 27,
    XV_KEY_ALT_O = XV_EXTKEY + XV_SCAN_ALT_O, XV_KEY_ALT_P = XV_EXTKEY + XV_SCAN_ALT_P,
    XV_KEY_ALT_S = XV_EXTKEY + XV_SCAN_ALT_S, XV_KEY_ALT_F = XV_EXTKEY + XV_SCAN_ALT_F,
    XV_KEY_ALT_X = XV_EXTKEY + XV_SCAN_ALT_X, XV_KEY_ALT_M = XV_EXTKEY + XV_SCAN_ALT_M,
    XV_KEY_F1 = XV_EXTKEY + XV_SCAN_F1, XV_KEY_F2, XV_KEY_F3, XV_KEY_F4, XV_KEY_F5,
    XV_KEY_F6, XV_KEY_F7, XV_KEY_F8, XV_KEY_F9, XV_KEY_F10,
    XV_KEY_HOME = XV_EXTKEY + XV_SCAN_HOME, XV_KEY_UP = XV_EXTKEY + XV_SCAN_UP,
    XV_KEY_PGUP = XV_EXTKEY + XV_SCAN_PGUP, XV_KEY_LEFT = XV_EXTKEY + XV_SCAN_LEFT,
    XV_KEY_RIGHT = XV_EXTKEY + XV_SCAN_RIGHT, XV_KEY_END = XV_EXTKEY + XV_SCAN_END,
    XV_KEY_DOWN = XV_EXTKEY + XV_SCAN_DOWN, XV_KEY_PGDN = XV_EXTKEY + XV_SCAN_PGDN,
    XV_KEY_INS = XV_EXTKEY + XV_SCAN_INS, XV_KEY_DEL = XV_EXTKEY + XV_SCAN_DEL
};
// clang-format on

// What a field holds (its `kind`).
enum { XV_FIELD_TEXT = 0, XV_FIELD_REAL = 1, XV_FIELD_INTEGER = 2 };

struct xobject;
typedef void (*xv_callback_fn)(xobject* obj);
typedef void (*xv_handler_fn)();

// A screen rectangle held as a column of BGI images of xv_blockrows rows.
struct ximage {
    int16_t nb;      // number of full bands: h / 60
    uint16_t bsize;  // bytes of one full band image
    uint16_t lsize;  // bytes of the last band image
    void* v[1];      // nb + 1 band images; the record is allocated longer
};

struct xv_viewport {
    int16_t left, top, right, bottom, clip;
};

struct xobject {
    // common part
    char text[XV_TEXTLEN];
    int16_t x, y, w, h;
    int16_t fg, bg;
    xobject* parent;
    xobject* next;
    xobject* popup;
    xv_callback_fn action;
    xv_callback_fn on_event;
    int16_t type;

    // XV_WINDOW
    xobject* wprev;
    xobject* wnext;
    ximage* saved;
    int32_t savedsize;
    int16_t minw, minh;
    int16_t overlap;
    int16_t open;
    int16_t closable;
    xobject* focus;
    xv_viewport view;

    // XV_BUTTON, XV_LABEL
    int16_t picture;
    ximage* image;

    // XV_FIELD
    char buf[XV_TEXTLEN];
    double rval;
    int16_t ival, imin, imax;
    int16_t len;
    int16_t kind;

    // XV_CHOICE, XV_MENU
    int16_t count;
    int16_t sel;
    const char* items[XV_MAXITEMS];
    int16_t exclusive;          // XV_CHOICE
    xobject* sub[XV_MAXITEMS];  // XV_MENU

    // XV_CANVAS, XV_PANEL
    int16_t fillw, fillh;

    // XV_PANEL
    int16_t cx, cy;
    int16_t cap;
    uint16_t drawpos, head, top, tail;
    int16_t textw;
    char* ring;
};

// The toolkit's state the program reads and sets; the rest is private to
// the toolkit (xview_private.h).
extern xobject* xv_last;             // the object created last
extern xobject* xv_top;              // the window on top
extern int16_t xv_event;             // the event in progress (codes above)
extern int16_t xv_mx, xv_my;         // the pointer, relative to the object under it
extern xv_handler_fn xv_keyhandler;  // sees every event first

// Object model
xobject* xv_create(int type);
void xv_additem(const char* text);
void xv_nop(xobject* obj);
void xv_nokey();  // the global handler that does nothing
// Cuts the object's texts to their fields, whatever a caller wrote there.
void xv_boundtexts(xobject* obj);

// Drawing
void xv_frame3d(int x, int y, int w, int h, int sunken, int filled);
void xv_fillcolor(int colour);
void xv_viewscreen();
void xv_viewclient(xobject* win);
void xv_viewtop();
void xv_clamp(int16_t* x, int16_t* y, int16_t* w, int16_t* h, int minw, int minh);
// The client area's place in its window: 5 pixels of frame at the left,
// right and bottom, 22 at the top for the frame and the title bar.
enum { XV_CLIENT_LEFT = 5, XV_CLIENT_TOP = 22, XV_CLIENT_RIGHT = 5, XV_CLIENT_BOTTOM = 5 };
// As xv_clamp with the window's minimum, and never smaller than the frame
// and title bar around one pixel of client area.
enum {
    XV_LEASTW = XV_CLIENT_LEFT + XV_CLIENT_RIGHT,
    XV_LEASTH = XV_CLIENT_TOP + XV_CLIENT_BOTTOM,
};
void xv_clampwindow(xobject* win, int16_t* x, int16_t* y, int16_t* w, int16_t* h);
void xv_drawtitle(xobject* win);
// Character cells of a field's edit box that lie inside its window: its
// `len`, or fewer when the window is narrower than the box.
int xv_fieldcells(xobject* field);
void xv_draw(xobject* obj, int pressed);
void xv_show(xobject* win);
void xv_settext(xobject* obj, const char* text);
void xv_callback(xv_callback_fn fn, xobject* obj);
void xv_errbeep();

// Event loop
void xv_run(xobject* win);

// Text panels
void xv_print(xobject* panel, const char* text);
void xv_panelclear(xobject* panel, int16_t* pages);
void xv_ringnext(uint16_t* pos, int n);
void xv_ringprev(uint16_t* pos, int n);
uint16_t xv_ringdist(int a, int b, int n);

// Graphics start-up
void xv_initgraph(int driver, int mode);

// Window stack and images
uint32_t xv_imagebytes(int x1, int y1, int x2, int y2);
uint32_t xv_largestfree();
void xv_imagealloc(ximage** p, int w, int h);
void xv_imagefree(ximage* p);
void xv_imageget(int x1, int y1, int x2, int y2, ximage* p);
void xv_imageput(int x, int y, ximage* p, int op);
void xv_imagecopy(ximage* src, ximage* dst);
int16_t xv_overlaps(xobject* win, int x, int y, int w, int h);
int16_t xv_needsave(xobject* win, int x, int y, int w, int h);
void xv_savebg(xobject* win);
void xv_takeoff(xobject* win, int release);
void xv_swapout(xobject* win, int grab, int reuse);
void xv_restack(xobject* win, int cycle);
void xv_cycle();
void xv_close(xobject* win);

// Line editor and menus
void xv_editline(char* buf, int x, int y, int cursor, int width);
void xv_popup(xobject* menu);

// Pictures
void xv_loadbmp(int x, int y, int16_t* w, int16_t* h, ximage** image, const char* name);
// The same reader on a file image in memory (the bytes of a BMP file).
void xv_drawbmp(int x, int y, int16_t* w, int16_t* h, ximage** image, const unsigned char* data,
                unsigned long size);

// Internal faults: the assertion report naming XVIEW, then an abnormal end
// with status 3.
[[noreturn]] void xv_assert_fail(const char* expr, int line);
