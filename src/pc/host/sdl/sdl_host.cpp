// The real-mode host: a window, keyboard, mouse, speakers and microphone.
#include <SDL.h>

#include "pc/machine.h"

namespace pc {

std::unique_ptr<Host> make_sdl_host(std::string& error) {
    error = "no display for the window (VELATONE_VIDEO=headless runs without one)";
    return nullptr;
}

}  // namespace pc
