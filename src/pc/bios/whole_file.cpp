// Writing a file whole or not at all: a temporary file in the target's
// directory, renamed over the target once every byte is on disk. A reader,
// or a second program saving the same name, sees one whole file or the
// other, never a mixture; a full disk leaves the old file as it was.
#include "wholefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string>

#include "pc/machine.h"

namespace {

long system_write(int fd, const void* data, size_t size) { return (long)::write(fd, data, size); }

int cause_of(int err) {
    switch (err) {
        case ENOSPC:
#ifdef EDQUOT
        case EDQUOT:
#endif
            return WHOLE_FULL;
        case EACCES:
        case EPERM:
        case EROFS: return WHOLE_DENIED;
        case ENOENT:
        case ENOTDIR:
        case ENAMETOOLONG:
        case EISDIR:
        case ELOOP:
        case EINVAL: return WHOLE_BAD_NAME;
        default: return WHOLE_WRITE_ERROR;
    }
}

// A reader gone from a pipe is a failed write, not the end of the program.
struct no_sigpipe {
    struct sigaction old {};
    no_sigpipe() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &old);
    }
    ~no_sigpipe() { sigaction(SIGPIPE, &old, nullptr); }
};

int write_all(int fd, const void* data, size_t size) {
    no_sigpipe guard;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        long n = whole_write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return cause_of(errno);
        if (n == 0) return WHOLE_WRITE_ERROR;
        p += n;
        size -= size_t(n);
    }
    return WHOLE_DONE;
}

std::string dir_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows symlinks by hand to a name not yet taken, which realpath cannot
// resolve; st describes what is there (exists false for a free name).
int resolve(std::string& path, struct stat& st, bool& exists) {
    for (int hops = 0; hops < 40; ++hops) {
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) return cause_of(errno);
            exists = false;
            return WHOLE_DONE;
        }
        if (!S_ISLNK(st.st_mode)) {
            exists = true;
            return WHOLE_DONE;
        }
        // st_size is 0 for some links (those in /proc): grow until it fits.
        std::string link(size_t(st.st_size) + 256, '\0');
        ssize_t n;
        while ((n = ::readlink(path.c_str(), link.data(), link.size())) >= (ssize_t)link.size())
            link.resize(link.size() * 2);
        if (n < 0) return cause_of(errno);
        link.resize(size_t(n));
        path = link[0] == '/' ? link : dir_of(path) + "/" + link;
    }
    return WHOLE_BAD_NAME;
}

// A fresh file of our own beside the target; its name is no graph or
// picture name, so no file list shows it while it exists.
int create_temp(const std::string& target, std::string& temp) {
    std::string dir = dir_of(target);
    std::string base = target.substr(target.rfind('/') == std::string::npos ? 0 : target.rfind('/') + 1);
    if (base.size() > 200) base.resize(200);
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        unsigned long tag =
            (unsigned long)ts.tv_nsec ^ ((unsigned long)::getpid() << 20) ^ (++counter * 2654435761u);
        temp = dir + "/." + base + "." + std::to_string(::getpid()) + "-" + std::to_string(tag % 1000000) +
               ".tmp";
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        if (errno != EEXIST) return -cause_of(errno);
    }
    return -WHOLE_WRITE_ERROR;
}

}  // namespace

long (*whole_write)(int fd, const void* data, size_t size) = system_write;

struct whole_writer {
    int fd = -1;
    bool own_fd = true;  // false for a descriptor the caller handed in
    bool in_place = false;
    std::string temp, target;
    int cause = WHOLE_DONE;
};

int write_whole_fd(int fd, const void* data, size_t size) { return write_all(fd, data, size); }

whole_writer* whole_open_fd(int fd) {
    auto* w = new whole_writer;
    w->fd = fd;
    w->own_fd = false;
    w->in_place = true;
    return w;
}

whole_writer* whole_open(const char* name, int* cause_out) {
    auto refuse = [&](int cause) -> whole_writer* {
        *cause_out = cause;
        return nullptr;
    };
    *cause_out = WHOLE_DONE;
    if (!name || !*name) return refuse(WHOLE_BAD_NAME);
    std::string target = name;
    struct stat st {};
    bool exists = ::stat(name, &st) == 0;
    if (!exists && errno != ENOENT) return refuse(cause_of(errno));
    if (exists && S_ISDIR(st.st_mode)) return refuse(WHOLE_BAD_NAME);

    // Through the name given, so that /dev/stdout reaches the pipe it stands for.
    if (exists && !S_ISREG(st.st_mode)) {
        int fd = ::open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return refuse(cause_of(errno));
        auto* w = new whole_writer;
        w->fd = fd;
        w->in_place = true;
        return w;
    }
    if (exists) {
        char* real = ::realpath(name, nullptr);
        if (!real) return refuse(cause_of(errno));
        target = real;
        std::free(real);
        // The rename would sidestep the file's own protection: a file the
        // user may not write stays as it is, as cp and a shell's > leave it.
        // Root may write anything, so root replaces it.
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return refuse(cause_of(errno));
    } else if (int cause = resolve(target, st, exists)) {
        return refuse(cause);  // a new name, or a symlink to one
    } else if (exists) {
        return refuse(WHOLE_WRITE_ERROR);  // appeared meanwhile: leave it alone
    }

    std::string temp;
    int fd = create_temp(target, temp);
    if (fd < 0) return refuse(-fd);
    auto* w = new whole_writer;
    w->fd = fd;
    w->temp = temp;
    w->target = target;
    // The new file keeps the owner and permissions of the one it replaces.
    // Only root may give a file away: for anyone else a refused fchown
    // leaves the file theirs, which it was to be replaced by anyway.
    if (exists && ::fchown(fd, st.st_uid, st.st_gid) != 0 && errno != EPERM) w->cause = cause_of(errno);
    if (exists && w->cause == WHOLE_DONE && ::fchmod(fd, st.st_mode & 07777) != 0) w->cause = cause_of(errno);
    return w;
}

int whole_put(whole_writer* w, const void* data, size_t size) {
    if (w->cause == WHOLE_DONE && size > 0) w->cause = write_all(w->fd, data, size);
    return w->cause;
}

int whole_close(whole_writer* w, bool keep) {
    int cause = w->cause;
    if (w->in_place) {
        if (w->own_fd && ::close(w->fd) != 0 && cause == WHOLE_DONE) cause = cause_of(errno);
    } else {
        if (keep && cause == WHOLE_DONE && ::fsync(w->fd) != 0 && errno != EINVAL && errno != EROFS)
            cause = cause_of(errno);
        if (::close(w->fd) != 0 && cause == WHOLE_DONE) cause = cause_of(errno);
        if (keep && cause == WHOLE_DONE && ::rename(w->temp.c_str(), w->target.c_str()) != 0)
            cause = cause_of(errno);
        if (!keep || cause != WHOLE_DONE) ::unlink(w->temp.c_str());
    }
    delete w;
    return cause;
}

int write_whole(const char* name, const void* data, size_t size) {
    int cause;
    whole_writer* w = whole_open(name, &cause);
    if (!w) return cause;
    whole_put(w, data, size);
    return whole_close(w, true);
}

const char* whole_cause(int cause) {
    static const char* const text[] = {"", "disk full", "write error", "not allowed", "illegal file name"};
    return cause >= WHOLE_DONE && cause <= WHOLE_BAD_NAME ? text[cause] : "write error";
}

void whole_lost(const char* what, const char* path, int cause) {
    pc::output_lost(std::string("cannot write the ") + what + " \"" + (path ? path : "") +
                    "\": " + whole_cause(cause));
}
