/*
 * Mounts a size-limited tmpfs for a guard's life and wraps shell commands to run as nobody; what
 * the host does not permit is reported through ok and why instead of thrown.
 */
#include "disks.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "support.h"

small_disk::small_disk(const std::string& where, int kb) : path(where) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    std::string options = "size=" + std::to_string(kb) + "k,mode=0777";
    if (::mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0) {
        ok = true;
    } else {
        why = std::string("cannot mount a small tmpfs here (") + std::strerror(errno) + ")";
    }
}

small_disk::~small_disk() {
    // MNT_DETACH lets the unmount succeed while files there are still open. The folder itself
    // stays.
    if (ok) ::umount2(path.c_str(), MNT_DETACH);
}

void small_disk::fill() {
    // The flush pushes each block out of the stream's buffer, so a full disk ends the loop at
    // once.
    std::ofstream f(path + "/filler", std::ios::binary);
    std::string block(4096, 'x');
    while (f.write(block.data(), (std::streamsize)block.size()) && f.flush()) {}
    // The last block that did not fit: what a byte still takes.
    std::ofstream g(path + "/filler2", std::ios::binary);
    while (g.put('x') && g.flush()) {}
}

std::string as_nobody(const std::string& command, std::string& why) {
    if (::geteuid() != 0) {
        why = "the tests do not run as root: they cannot switch to another user";
        return "";
    }
    std::string out;
    if (run_command("setpriv --reuid=nobody --regid=nogroup --clear-groups true", out) != 0) {
        why = "setpriv cannot switch to the user nobody here: " + out;
        return "";
    }
    std::string quoted = "'";
    // A single quote closes the quoting, adds an escaped quote and reopens it: it's becomes
    // 'it'\''s'.
    for (char c : command) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return "setpriv --reuid=nobody --regid=nogroup --clear-groups sh -c " + quoted + "'";
}
