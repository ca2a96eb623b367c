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

// The card's input as a measurement needs to know it. sb_input_gaps counts,
// from the start of the run, the times the capture device could not deliver
// the signal in time (the sound server stalled or lost a chunk): a reading
// whose conversions span a change of the count is not of the signal. It
// stays 0 for the built-in loopback and a WAV input. sb_input_lost is
// nonzero once the capture device has gone away, after which the input is
// the built-in loopback.
unsigned long sb_input_gaps();
int sb_input_lost();
// Nonzero while the card's reading has passed the newest captured sample
// and repeats it: the capture device is late, the gap still going on.
int sb_input_waiting();
// Times the sound device ran out of the tone (a gap in what the speakers
// played), from the start of the run.
unsigned long sb_output_gaps();
// The capture device's sample rate, 0 when the input is not a capture
// device; and the pace the card's reading steps through its samples at, in
// samples per second of machine time (the rate, trimmed by at most 0.2 %
// to keep the reading behind the newest sample; it changes only between
// runs of conversions, while the card is not read).
long sb_input_rate();
double sb_input_pace();
// Milliseconds from a change of the tone to the card hearing it through the
// sound devices: the longest round trip timed (at the start, and whenever
// a tone starts after silence), a guess from the devices' buffers until
// then (or when none could be timed), and the longer while the reading is
// still behind a backlog of the capture; 0 when the input is not a capture
// device.
unsigned sb_input_delay_ms();
