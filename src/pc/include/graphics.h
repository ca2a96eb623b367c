// The machine's graphics library: the Borland Graphics Interface on a
// 640 x 480, 16-colour VGA screen. Coordinates are viewport-relative;
// clipping follows the viewport's clip flag.
#pragma once

enum graphics_drivers { DETECT = 0, CGA = 1, EGA = 3, VGA = 9 };
enum graphics_modes { VGALO = 0, VGAMED = 1, VGAHI = 2 };

enum graphics_errors {
    grOk = 0,
    grNoInitGraph = -1,
    grNotDetected = -2,
    grFileNotFound = -3,
    grInvalidDriver = -4,
    grNoLoadMem = -5,
    grNoScanMem = -6,
    grNoFloodMem = -7,
    grFontNotFound = -8,
    grNoFontMem = -9,
    grInvalidMode = -10,
    grError = -11,
    grIOerror = -12,
    grInvalidFont = -13,
    grInvalidFontNum = -14,
    grInvalidVersion = -18
};

enum COLORS {
    BLACK,
    BLUE,
    GREEN,
    CYAN,
    RED,
    MAGENTA,
    BROWN,
    LIGHTGRAY,
    DARKGRAY,
    LIGHTBLUE,
    LIGHTGREEN,
    LIGHTCYAN,
    LIGHTRED,
    LIGHTMAGENTA,
    YELLOW,
    WHITE
};

enum line_styles { SOLID_LINE = 0, DOTTED_LINE = 1, CENTER_LINE = 2, DASHED_LINE = 3, USERBIT_LINE = 4 };
enum line_widths { NORM_WIDTH = 1, THICK_WIDTH = 3 };

enum fill_patterns {
    EMPTY_FILL,
    SOLID_FILL,
    LINE_FILL,
    LTSLASH_FILL,
    SLASH_FILL,
    BKSLASH_FILL,
    LTBKSLASH_FILL,
    HATCH_FILL,
    XHATCH_FILL,
    INTERLEAVE_FILL,
    WIDE_DOT_FILL,
    CLOSE_DOT_FILL,
    USER_FILL
};

enum putimage_ops { COPY_PUT, XOR_PUT, OR_PUT, AND_PUT, NOT_PUT };

enum font_names { DEFAULT_FONT = 0, TRIPLEX_FONT = 1, SMALL_FONT = 2, SANS_SERIF_FONT = 3, GOTHIC_FONT = 4 };
enum text_directions { HORIZ_DIR = 0, VERT_DIR = 1 };
enum text_just { LEFT_TEXT = 0, CENTER_TEXT = 1, RIGHT_TEXT = 2, BOTTOM_TEXT = 0, TOP_TEXT = 2 };

#define MAXCOLORS 15

struct palettetype {
    unsigned char size;
    signed char colors[MAXCOLORS + 1];
};
struct linesettingstype {
    int linestyle;
    unsigned upattern;
    int thickness;
};
struct textsettingstype {
    int font;
    int direction;
    int charsize;
    int horiz;
    int vert;
};
struct fillsettingstype {
    int pattern;
    int color;
};
struct pointtype {
    int x, y;
};
struct viewporttype {
    int left, top, right, bottom;
    int clip;
};

// Start-up and modes
void initgraph(int* graphdriver, int* graphmode, const char* pathtodriver);
void closegraph();
void restorecrtmode();
void setgraphmode(int mode);
int getgraphmode();
int graphresult();
const char* grapherrormsg(int errorcode);
int registerfarbgidriver(void* driver);
int registerfarbgifont(void* font);
// The driver and font images the system hands to the library from memory.
extern unsigned char EGAVGA_driver_far[];
extern unsigned char small_font_far[];

int getmaxx();
int getmaxy();
int getmaxcolor();
void graphdefaults();
void cleardevice();

// Viewport
void setviewport(int left, int top, int right, int bottom, int clip);
void getviewsettings(viewporttype* viewport);
void clearviewport();

// Colours, styles, modes
void setcolor(int color);
int getcolor();
void setbkcolor(int color);
int getbkcolor();
void setlinestyle(int linestyle, unsigned upattern, int thickness);
void getlinesettings(linesettingstype* lineinfo);
void setfillstyle(int pattern, int color);
void setfillpattern(const char* upattern, int color);
void getfillsettings(fillsettingstype* fillinfo);
void getfillpattern(char* pattern);
void setwritemode(int mode);

// Current position
void moveto(int x, int y);
void moverel(int dx, int dy);
int getx();
int gety();

// Lines and shapes
void line(int x1, int y1, int x2, int y2);
void lineto(int x, int y);
void linerel(int dx, int dy);
void rectangle(int left, int top, int right, int bottom);
void drawpoly(int numpoints, const int* polypoints);
void fillpoly(int numpoints, const int* polypoints);
void bar(int left, int top, int right, int bottom);
void bar3d(int left, int top, int right, int bottom, int depth, int topflag);
void floodfill(int x, int y, int border);
void circle(int x, int y, int radius);

// Pixels and images. An image is the 16-colour driver's: words width - 1
// and height - 1, then per row four planes of (width + 7) / 8 bytes, then a
// reserved word; imagesize is that figure, or 0xFFFF from 64 KB up.
// getimage reads pixels beyond the screen as 0; putimage draws the part that
// falls inside the screen (and the viewport, when it clips).
unsigned getpixel(int x, int y);
void putpixel(int x, int y, int color);
unsigned imagesize(int left, int top, int right, int bottom);
void getimage(int left, int top, int right, int bottom, void* bitmap);
void putimage(int left, int top, const void* bitmap, int op);

// Text: DEFAULT_FONT is an 8 x 8 bitmap scaled by whole cells; SMALL_FONT
// is stroked, size 4 its native scale (capitals 7 pixels, text height 9;
// top-justified text has its baseline 9 rows down). Only those two are compiled in; asking for another gives
// grFontNotFound and the default font.
void outtext(const char* textstring);
void outtextxy(int x, int y, const char* textstring);
int textwidth(const char* textstring);
int textheight(const char* textstring);
void settextstyle(int font, int direction, int charsize);
void settextjustify(int horiz, int vert);
void gettextsettings(textsettingstype* texttypeinfo);

// Palette
void setpalette(int colornum, int color);
void setallpalette(const palettetype* palette);
void getpalette(palettetype* palette);
void getdefaultpalette(palettetype* palette);
void setrgbpalette(int colornum, int red, int green, int blue);
