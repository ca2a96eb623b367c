#pragma once
// The global event handler: the command keys of the front panel.
void hot_keys();
