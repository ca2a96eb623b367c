#pragma once
namespace pc {
// Reads the settings (exit 2 on a bad one), answers --help and --version,
// builds the machine with its host, runs entry, then ends the run with its
// status.
int boot(int argc, char** argv, int (*entry)());
// For tools and tests that only draw: an offscreen machine in graphics-ready
// state with default settings and no script.
void boot_offscreen();
// Writes a PNG of the screen area (x, y)-(x + w - 1, y + h - 1) as shown now;
// false when the file cannot be written.
bool write_png(const char* path, int x, int y, int w, int h);
}  // namespace pc
