#pragma once
// The global event handler: the command keys of the front panel.

// One command key: its code (the toolkit's), its name as the key help, the
// man page and a headless script write it, and what it does. With
// hide_pointer the mouse pointer is hidden before the action runs.
struct hot_key {
    int code;
    const char* name;
    const char* help;
    int hide_pointer;
    void (*action)();
};
extern const hot_key hot_key_table[];
extern const int hot_key_count;

void hot_keys();
