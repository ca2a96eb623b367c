// The machine's entry point: settings, host, devices, then the program, which
// hands the machine its name and version and its part of --help.
#include "app/main.h"
#include "dos.h"
#include "pc/boot.h"

int main(int argc, char** argv) { return pc::boot(argc, argv, program_main, {banner_text, keys_help}); }
