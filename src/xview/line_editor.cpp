// The modal line editor of text fields: keys only, until Enter.
//
// Keys: Home, Left, Right, End, Ins, Del; Backspace 8, Enter 13, Ctrl-R 18
// (recall the last accepted line); characters 28..255 are typed; every
// other key is ignored.
#include <conio.h>
#include <cstring>
#include <graphics.h>
#include "xview/xview_private.h"

// Edits a string in place, one key a turn: xv_editline draws the box, reads a key, changes the
// text or the cursor, then scrolls so that the cursor stays in view. Cursor and first count from
// 1, so the character at the cursor is buf[cursor - 1]. The buffer must hold XV_TEXTLEN bytes,
// since whole lines are copied. Insert mode and the recalled line are shared by all fields and
// outlast a call.
int16_t xv_insert = 0;
char xv_lastline[XV_TEXTLEN] = "";

enum { XV_MAXLEN = XV_TEXTLEN - 1, KEY_RECALL = 18, KEY_FIRSTCHAR = 28 };

static void xv_delchar(char* buf, int cursor) {
    int len = (int)std::strlen(buf);
    if (cursor > len) return;
    // The count includes the terminator: in "abcd" with cursor 2, three bytes move and leave
    // "acd".
    std::memmove(buf + cursor - 1, buf + cursor, size_t(len - cursor + 1));
}

static void xv_drawbox(const char* buf, int x, int y, int cursor, int first, int width) {
    int len = (int)std::strlen(buf);
    moveto(x, y);
    int cells = 0;
    for (int i = first; cells < width && (i <= len || i == cursor); ++i, ++cells) {
        int cx = getx(), cy = gety();
        bar(cx, cy, cx + 7, cy + 7);
        char one[2] = {i <= len ? buf[i - 1] : '\0', '\0'};
        if (i == cursor) {
            setcolor(xv_insert ? xv_inscolor : xv_curcolor);
            if (one[0] == '\0' || one[0] == ' ') one[0] = '_';
        } else {
            setcolor(xv_textcolor);
        }
        outtext(one);
    }
    int right = x + 8 * width - 1;
    // Clears what a longer text left behind in the rest of the box.
    if (getx() <= right) bar(getx(), y, right, y + 7);
}

void xv_editline(char* buf, int x, int y, int cursor, int width) {
    int first = 1, fresh = 1, done = 0;
    int16_t shown = xv_pointeroff();
    buf[XV_MAXLEN] = '\0';
    if (cursor > XV_MAXLEN) cursor = XV_MAXLEN;
    if (cursor < 1) cursor = 1;
    xv_fillcolor(xv_face);
    while (!done) {
        xv_drawbox(buf, x, y, cursor, first, width);
        int len = (int)std::strlen(buf);
        int c = getch();
        if (c == 0) {
            switch (getch()) {
                case XV_SCAN_HOME: cursor = 1; break;
                case XV_SCAN_LEFT:
                    if (cursor > 1) cursor--;
                    break;
                case XV_SCAN_RIGHT:
                    if (cursor <= len && cursor < XV_MAXLEN) cursor++;
                    break;
                case XV_SCAN_END: cursor = len + 1 > XV_MAXLEN ? XV_MAXLEN : len + 1; break;
                case XV_SCAN_INS: xv_insert = int16_t(1 - xv_insert); break;
                case XV_SCAN_DEL: xv_delchar(buf, cursor); break;
                default: break;
            }
        } else if (c == XV_KEY_BACKSPACE) {
            if (cursor > 1) {
                cursor--;
                xv_delchar(buf, cursor);
            }
        } else if (c == XV_KEY_ENTER) {
            done = 1;
        } else if (c == KEY_RECALL) {
            std::memcpy(buf, xv_lastline, XV_TEXTLEN);
            buf[XV_MAXLEN] = '\0';
            int n = (int)std::strlen(buf);
            if (cursor > n + 1) cursor = n + 1;
        } else if (c >= KEY_FIRSTCHAR && c <= 255) {
            // A character typed as the very first key replaces the old text; after any other key
            // the text is kept and edited.
            if (fresh) {
                buf[0] = char(c);
                buf[1] = '\0';
                cursor = 2;
            } else if (xv_insert && len < XV_MAXLEN) {
                std::memmove(buf + cursor, buf + cursor - 1, size_t(len - cursor + 2));
                buf[cursor - 1] = char(c);
                if (cursor < XV_MAXLEN) cursor++;
            } else {
                // Typing at the end overwrites the terminator, so a new one is set first; cursor
                // is at most XV_MAXLEN, the last index.
                if (cursor == len + 1) buf[cursor] = '\0';
                buf[cursor - 1] = char(c);
                if (cursor < XV_MAXLEN) cursor++;
            }
        }
        // With width 10 and first 1, moving the cursor to 11 makes first 2.
        if (cursor < first)
            first = cursor;
        else if (cursor >= first + width)
            first = cursor - width + 1;
        fresh = 0;
    }
    // Stored before xv_pressfield checks the range, so a refused number can be recalled as well.
    std::memcpy(xv_lastline, buf, XV_TEXTLEN);
    xv_lastline[XV_MAXLEN] = '\0';
    xv_pointerback(shown);
}
