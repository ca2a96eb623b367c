// The toolkit's one record and how objects join their window.
//
// A window's child list runs from its `next`, newest child first. Menus are
// on no list; their `parent` only records the window current at creation.
#include <cstdio>
#include <cstring>
#include <dos.h>
#include "xview/xview_private.h"

// Holds the state shared by the toolkit and builds its objects. xv_create clears a record, links a
// child into the current window and fills in defaults for its type; xv_additem then extends the
// object created last. Order therefore matters: a window comes before its children, and items
// follow directly after their choice or menu.
xobject* xv_curwin = nullptr;
xobject* xv_last = nullptr;
xobject* xv_top = nullptr;
int16_t xv_event = 0;
int16_t xv_buttons = 0;
int16_t xv_mx = 0, xv_my = 0;
xobject* xv_hit = nullptr;
xv_handler_fn xv_keyhandler = xv_nokey;
int16_t xv_quit = 0;
int16_t xv_ok = 0;
int16_t xv_inwindow = 0;
int16_t xv_pagelimit = -1;
int16_t xv_face = 7, xv_sunk = 2, xv_light = 15, xv_dark = 0;
int16_t xv_bgcolor = 15, xv_fgcolor = 0;
int16_t xv_deskcolor = 3, xv_deskpattern = 8;
int16_t xv_fieldlen = 20, xv_panelcap = 1000;
const char xv_halftone[8] = {char(0xAA), 0x55, char(0xAA), 0x55, char(0xAA), 0x55, char(0xAA), 0x55};
int16_t xv_curcolor = 12, xv_textcolor = 1, xv_inscolor = 14;

static const char xv_module[] = "XVIEW";
enum { XV_OBJ_LINE = 419 };

// Default for both callbacks, so the pointers are never null after creation; xv_callback
// recognises it and skips the call.
void xv_nop(xobject*) {}
void xv_nokey() {}

// Callers use the checked pointer straight afterwards, so this must not return.
void xv_assert_fail(const char* expr, int line) {
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expr, xv_module, line);
    std::fflush(stderr);
    dos_abort();
}

// Puts a terminator in the last place of both buffers; shorter strings are unaffected.
void xv_boundtexts(xobject* obj) {
    obj->text[XV_TEXTLEN - 1] = '\0';
    obj->buf[XV_TEXTLEN - 1] = '\0';
}

xobject* xv_create(int type) {
    xobject* obj = static_cast<xobject*>(farmalloc(sizeof(xobject)));
    if (obj == nullptr) xv_assert_fail("obj!=NULL", XV_OBJ_LINE);
    std::memset(obj, 0, sizeof *obj);

    if (type != XV_WINDOW && type != XV_MENU) {
        // A child with nowhere to go would be lost for good.
        if (xv_curwin == nullptr) xv_assert_fail("xv_curwin!=NULL", __LINE__);
        // New children go to the front, which takes no walk through the list.
        obj->next = xv_curwin->next;
        xv_curwin->next = obj;
    } else {
        obj->next = nullptr;
    }
    xv_last = obj;

    obj->action = xv_nop;
    obj->on_event = xv_nop;
    obj->popup = nullptr;
    obj->type = int16_t(type);
    obj->fg = xv_fgcolor;
    obj->bg = xv_bgcolor;
    obj->x = obj->y = 0;
    obj->h = 12;
    obj->w = 99;
    obj->text[0] = '\0';

    switch (type) {
        case XV_WINDOW:
            obj->open = 0;
            obj->closable = 1;
            obj->saved = nullptr;
            obj->minw = obj->minh = 99;
            obj->h = 99;
            obj->focus = nullptr;
            // Set before parent is assigned below, so a window becomes its own parent.
            xv_curwin = obj;
            break;
        case XV_BUTTON:
        case XV_LABEL:
            obj->picture = 0;
            obj->image = nullptr;
            break;
        case XV_FIELD:
            obj->len = xv_fieldlen;
            obj->buf[0] = '\0';
            obj->rval = 0.0;
            obj->ival = 0;
            obj->imin = -32767;
            obj->imax = 32767;
            obj->kind = XV_FIELD_TEXT;
            break;
        case XV_CHOICE:
        case XV_MENU:
            obj->count = 0;
            obj->sel = 0;
            break;
        case XV_CANVAS: obj->fillw = obj->fillh = 1; break;
        case XV_PANEL:
            obj->fillw = obj->fillh = 1;
            // The capacity is copied, so a later change of xv_panelcap affects only panels created
            // after it.
            obj->cap = xv_panelcap;
            obj->ring = static_cast<char*>(farmalloc((unsigned long)obj->cap + 1));
            if (obj->ring == nullptr) xv_assert_fail("panel->ring!=NULL", __LINE__);
            obj->head = obj->top = obj->tail = 0;
            obj->drawpos = 0;
            obj->cx = 3;
            obj->cy = 0;
            break;
        default: break;
    }
    obj->parent = xv_curwin;
    return obj;
}

// Keeps the pointer and not a copy, so the string must live as long as the object. The call does
// nothing if the last object takes no items or is already full.
void xv_additem(const char* text) {
    xobject* obj = xv_last;
    if (obj == nullptr || (obj->type != XV_CHOICE && obj->type != XV_MENU)) return;
    if (obj->count >= XV_MAXITEMS) return;
    obj->items[obj->count] = text;
    obj->count++;
}
