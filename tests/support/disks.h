// Filesystems and users as the tests meet them: a small folder of its own
// that fills up for real, and commands run as an ordinary user.
#pragma once
#include <string>

// A tmpfs of kb kilobytes mounted at path (made if missing) for the guard's
// life; mounting needs root, so ok says whether it worked and why not.
struct small_disk {
    small_disk(const std::string& path, int kb);
    ~small_disk();
    small_disk(const small_disk&) = delete;
    small_disk& operator=(const small_disk&) = delete;
    // Takes every free block, so that the next write fails with ENOSPC.
    void fill();
    std::string path;
    bool ok = false;
    std::string why;
};

// The shell command as the user nobody (the tests run as root, whom file
// permissions do not stop); empty, with why, when no user switch is
// possible here.
std::string as_nobody(const std::string& command, std::string& why);
