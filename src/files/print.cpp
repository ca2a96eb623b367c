// Printing the Graph window: a PostScript page through the printer port.
//
// Printer port (base from the BIOS word at 0040:0008):
//   base      data
//   base + 1  status: bit 7 not busy, bit 3 clear = printer error
//   base + 2  control: 0x0D then 0x0C pulses the strobe
//
// The page: the heading with graph_title, then the drawing area as an
// indexed image in the screen's 16 colours, hex encoded (the port takes
// text only), then showpage and Ctrl-D to end the job.
//
// The job's fate is said in the message window: the status read after the
// Ctrl-D shows whether the printer could hand the job on, and the machine
// names the file a page went to. The note stays in front, without a pause,
// until the user closes the window or brings another to the front.
#include "files/print.h"

#include <cstdio>
#include <cstring>

#include "graphics.h"
#include "measure/graph_window.h"
#include "panel/state.h"
#include "ports.h"
#include "xview/mouse.h"
#include "xview/xview.h"

enum { LPT_BIOS_SEG = 0x40, LPT_BIOS_OFS = 8 };
enum { LPT_NOT_BUSY = 0x80, LPT_NO_ERROR = 0x08, LPT_STROBE_ON = 0x0D, LPT_STROBE_OFF = 0x0C };
enum { PRINT_LINE_PIXELS = 64, PRINT_MAX_WIDTH = 640 };

// The picture keeps its pixels' proportions on A4 and US Letter alike.
static const int page_left = 36, page_top = 756, page_width = 540;
static const char end_of_job[] = "\004";
static const char job_failed_text[] = "print job failed !!\r\n";
static const char job_spooled_text[] = "page sent to the printer\r\n";
static const char job_file_text[] = "page written to\r\n";

// Bytes the port dropped for a printer error since the last job began.
static int16_t lpt_dropped = 0;

// An EGA palette entry rgbRGB: the low bits two thirds, the high one third.
static void ega_to_rgb(int ega, int rgb[3]) {
    static const int bit_low[3] = {2, 1, 0}, bit_high[3] = {5, 4, 3};
    for (int i = 0; i < 3; i++) rgb[i] = ((ega >> bit_low[i]) & 1) * 0xAA + ((ega >> bit_high[i]) & 1) * 0x55;
}

void lpt_puts(const char* text) {
    unsigned base = peek(LPT_BIOS_SEG, LPT_BIOS_OFS);
    for (const char* p = text; *p; p++) {
        bool failed = false;
        for (;;) {
            unsigned char status = inportb(base + 1);
            if (!(status & LPT_NO_ERROR)) {
                failed = true;
                break;
            }
            if (status & LPT_NOT_BUSY) break;
        }
        if (failed) {
            lpt_dropped = 1;
            continue;
        }
        outportb(base, (unsigned char)*p);
        outportb(base + 2, LPT_STROBE_ON);
        outportb(base + 2, LPT_STROBE_OFF);
    }
}

// A PostScript string literal of any text: ( ) and \ escaped, other
// bytes outside printable ASCII as octal.
static void ps_string(char* out, size_t size, const char* text) {
    size_t n = 0;
    if (n + 1 < size) out[n++] = '(';
    for (const unsigned char* p = (const unsigned char*)text; *p && n + 6 < size; p++) {
        if (*p == '(' || *p == ')' || *p == '\\') {
            out[n++] = '\\';
            out[n++] = (char)*p;
        } else if (*p < 32 || *p > 126) {
            n += (size_t)snprintf(out + n, size - n, "\\%03o", *p);
        } else {
            out[n++] = (char)*p;
        }
    }
    if (n + 1 < size) out[n++] = ')';
    out[n] = 0;
}

static void report_job() {
    unsigned base = peek(LPT_BIOS_SEG, LPT_BIOS_OFS);
    bool failed = lpt_dropped || !(inportb(base + 1) & LPT_NO_ERROR);
    const char* file = lpt_job_file();
    xv_show(msg_win);
    if (failed) {
        xv_print(msg_panel, job_failed_text);
    } else if (file) {
        xv_print(msg_panel, job_file_text);
        xv_print(msg_panel, file);
        xv_print(msg_panel, "\r\n");
    } else {
        xv_print(msg_panel, job_spooled_text);
    }
}

void graph_print() {
    // The emulated pointer lives in video memory: off while the page is read.
    int16_t pointer_was = ms_visible;
    ms_hide();
    xv_settext(graph_win, graph_title);
    viewporttype vp;
    getviewsettings(&vp);
    int w = vp.right - vp.left + 1, h = vp.bottom - vp.top + 1;
    if (w > PRINT_MAX_WIDTH) w = PRINT_MAX_WIDTH;
    if (w < 1 || h < 1) {
        if (pointer_was) ms_show();
        return;
    }
    int pic_h = h * page_width / w;
    int heading_y = page_top, pic_y = page_top - 18 - pic_h;

    // The page shows the screen's colours as they stand.
    palettetype pal;
    getpalette(&pal);
    char palette_hex[16 * 7 + 1];
    for (int i = 0; i < 16; i++) {
        int rgb[3];
        ega_to_rgb(i < pal.size ? pal.colors[i] & 0x3F : 0, rgb);
        snprintf(palette_hex + i * 7, 8, "%02X%02X%02X ", rgb[0], rgb[1], rgb[2]);
    }
    palette_hex[16 * 7 - 1] = 0;

    char title[4 * 64 + 8];
    ps_string(title, sizeof title, graph_title);
    char line[2048];
    snprintf(line, sizeof line,
             "%%!PS-Adobe-3.0\n"
             "%%%%Title: %s\n"
             "%%%%Pages: 1\n"
             "%%%%BoundingBox: %d %d %d %d\n"
             "%%%%EndComments\n"
             "%%%%Page: 1 1\n"
             "/Helvetica findfont 14 scalefont setfont\n"
             "%d %d moveto %s show\n"
             "gsave\n"
             "%d %d translate %d %d scale\n"
             "[/Indexed /DeviceRGB 15 <%s>] setcolorspace\n"
             "<< /ImageType 1 /Width %d /Height %d /BitsPerComponent 4\n"
             "   /Decode [0 15] /ImageMatrix [%d 0 0 %d 0 %d]\n"
             "   /DataSource currentfile /ASCIIHexDecode filter >> image\n",
             title, page_left, pic_y, page_left + page_width, heading_y + 14, page_left, heading_y, title,
             page_left, pic_y, page_width, pic_h, palette_hex, w, h, w, -h, h);
    lpt_dropped = 0;
    lpt_puts(line);

    static const char hex[] = "0123456789ABCDEF";
    for (int y = 0; y < h; y++) {
        int n = 0;
        for (int x = 0; x < w; x++) {
            line[n++] = hex[getpixel(x, y) & 15];
            if (n == PRINT_LINE_PIXELS) {
                line[n++] = '\n';
                line[n] = 0;
                lpt_puts(line);
                n = 0;
            }
        }
        if (w & 1) line[n++] = '0';  // rows end on a byte
        line[n++] = '\n';
        line[n] = 0;
        lpt_puts(line);
    }
    lpt_puts(">\ngrestore\nshowpage\n%%EOF\n");
    lpt_puts(end_of_job);
    report_job();
    if (pointer_was) ms_show();
}
