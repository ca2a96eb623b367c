// veltool replay LOG [OUT.wav] (replay.cpp).
#pragma once

// The arguments after "replay"; the exit status.
int replay_command(int argc, char** argv);
