// I/O ports of the machine. Every access costs one microsecond of machine
// time, as an ISA bus cycle does.
#pragma once

unsigned char inportb(int port);
void outportb(int port, unsigned char value);
unsigned inport(int port);
void outport(int port, unsigned value);

// BIOS data area and conventional memory reads (segment:offset), for the
// few BIOS words the system looks up, such as the printer base at 0040:0008.
unsigned char peekb(unsigned segment, unsigned offset);
unsigned peek(unsigned segment, unsigned offset);

// Where the first printer's jobs go, for telling the user: the file each
// job replaces, or null when they go to the spooler or nowhere.
const char* lpt_job_file();
