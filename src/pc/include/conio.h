// The machine's text-mode console (80 x 25 colour cells) and the keyboard
// reads of the run time.
#pragma once

enum text_modes { LASTMODE = -1, BW40 = 0, C40 = 1, BW80 = 2, C80 = 3, MONO = 7 };
enum cursor_types { _NOCURSOR = 0, _SOLIDCURSOR = 1, _NORMALCURSOR = 2 };

// Text window and output. Columns and rows count from 1; gotoxy is relative
// to the current text window.
void textmode(int mode);
void window(int left, int top, int right, int bottom);
void textcolor(int color);
void textbackground(int color);
void clrscr();
void gotoxy(int x, int y);
int wherex();
int wherey();
void _setcursortype(int cur_t);
int cputs(const char* str);
int cprintf(const char* format, ...);

// Keyboard: kbhit is nonzero when a key waits; getch reads one without echo,
// an extended key as 0 and then its scan code. Both are polls of the keyboard.
int kbhit();
int getch();
