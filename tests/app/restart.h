// The generator put back between tests of the booted system.
#pragma once

// Puts the generator and its choices back into their start-up state.
void restart_generator();
