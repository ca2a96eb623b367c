#pragma once
#include <csignal>
#include <string>
#include <vector>
#include "pc/machine.h"

namespace pc {
// What the program tells of itself: its name and version (--version, the
// window's title) and its own part of --help, printed after the machine's.
struct About {
    const char* version = "";
    const char* help = "";
};
// Reads the settings (exit 2 on a bad one), answers --help and --version,
// builds the machine with its host, runs entry, then ends the run with its
// status.
int boot(int argc, char** argv, int (*entry)(), const About& about = {});
// Builds (or rebuilds, for tests) the machine from settings: screen, keyboard,
// mouse, heap, clock and bus reset; the host is headless with the script when
// s.headless (offscreen when the script is empty), else SDL. False with a
// one-line message when a setting or the script is bad.
bool boot_machine(const Settings& s, std::string& error);
// Settings of a machine without a window, a sound device or a printer (the
// printer off line), for tools, tests and benchmarks; the input stays the
// headless default, the loopback, unless the caller changes it.
Settings offscreen_settings();
// Writes a PNG of the screen area (x, y)-(x + w - 1, y + h - 1) as shown now,
// whole or not at all: WHOLE_DONE, or why not (wholefile.h; an area outside
// the screen is a write error).
int write_png(const char* path, int x, int y, int w, int h);
// The same picture as the bytes of a PNG file, for callers that write it
// themselves; false when it cannot be encoded.
bool png_of_screen(std::vector<uint8_t>& out, int x, int y, int w, int h);

// Set by the SIGINT, SIGHUP and SIGTERM handler (signal_seen says which);
// the clock looks at it whenever time moves and then ends the run as a
// clean leave, without the banner pause: status 0 after SIGTERM, the signal
// itself (130, 129 in a shell) after SIGINT and SIGHUP. While a print job
// is coming in, end_on_sigterm returns and the run goes on until the job
// has ended, at most 10 s of machine time; a second signal ends it at once,
// the job dropped.
extern volatile std::sig_atomic_t sigterm_seen;
extern volatile std::sig_atomic_t signal_seen;
void end_on_sigterm();
}  // namespace pc
