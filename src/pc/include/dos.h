// DOS and run-time services of the machine.
#pragma once
#include <cstddef>

// Time and sound.
void delay(unsigned milliseconds);
void delay_us(unsigned long microseconds);  // a calibrated pause, 1 us a unit
void sound(unsigned frequency);             // PC speaker square wave, in Hz
void nosound();

// Heap. The budget is VELATONE_HEAP; blocks carry guard words that
// heapcheck verifies.
void* farmalloc(unsigned long nbytes);
void farfree(void* block);
unsigned long coreleft();  // free memory above the top of the heap
enum { _HEAPEMPTY = 1, _HEAPOK = 2, _FREEENTRY = 3, _USEDENTRY = 4, _HEAPEND = 5, _HEAPCORRUPT = -1 };
struct heapinfo {
    void* ptr;
    unsigned long size;
    int in_use;
};
int heapcheck();             // _HEAPOK, _HEAPEMPTY or _HEAPCORRUPT
int heapwalk(heapinfo* hi);  // start with hi->ptr = nullptr; _HEAPOK per block, then _HEAPEND

// Directory search: ordinary files whose names match the pattern (a
// directory part, then * and ? wildcards), case-insensitively, in name order.
struct ffblk {
    char ff_reserved[8];
    char ff_attrib;
    unsigned short ff_ftime;
    unsigned short ff_fdate;
    long ff_fsize;
    char ff_name[256];
    void* ff_search;  // the machine's search state
};
enum {
    FA_NORMAL = 0x00,
    FA_RDONLY = 0x01,
    FA_HIDDEN = 0x02,
    FA_SYSTEM = 0x04,
    FA_DIREC = 0x10,
    FA_ARCH = 0x20
};
int findfirst(const char* pathname, ffblk* ffblk, int attrib);  // 0 found, -1 none
int findnext(ffblk* ffblk);                                     // 0 found, -1 no more

// Ctrl-Break: setcbrk(1) turns extended break checking on; the handler
// returns nonzero to let the program go on, 0 to end it.
int setcbrk(int cbrkvalue);
void ctrlbrk(int (*handler)());

// Standard output of the program: in text mode it writes at the text
// cursor (keeping each cell's colours), as DOS's console device does.
int dos_printf(const char* format, ...);
int dos_puts(const char* text);

// Ending the program. dos_exit flushes the machine (recordings, printer job)
// and exits with the status; dos_abort writes "Abnormal program termination"
// and exits with status 3.
[[noreturn]] void dos_exit(int status);
[[noreturn]] void dos_abort();

// The system's own entry point, called by the machine once it is up.
int program_main();
