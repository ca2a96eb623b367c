// The machine's entry point: settings, host, devices, then the program.
#include "dos.h"
#include "pc/boot.h"

int main(int argc, char** argv) { return pc::boot(argc, argv, program_main); }
