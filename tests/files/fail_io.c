/* Preloaded into a program under test (LD_PRELOAD) to make its file
 * writes fail as a full disk or a read-only directory does. Only paths
 * containing FAIL_IO_MATCH are touched:
 *   FAIL_IO_AFTER=N   writes to such a file fail with ENOSPC (FAIL_IO_ERRNO:
 *                     EIO instead) once N bytes went to it
 *   FAIL_IO_DENY=1    creating, opening for writing or renaming onto such a
 *                     path fails with EACCES, as in a read-only directory
 *                     also for root, whom permission bits do not stop */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { MAX_FDS = 4096 };
static long budget[MAX_FDS]; /* bytes left, -1 for a file we leave alone */
static int ready;

static void init(void) {
    if (ready) return;
    for (int i = 0; i < MAX_FDS; i++) budget[i] = -1;
    ready = 1;
}

static int matches(const char* path) {
    const char* m = getenv("FAIL_IO_MATCH");
    return path && m && *m && strstr(path, m);
}

static int denied(const char* path, int flags) {
    return matches(path) && getenv("FAIL_IO_DENY") && (flags & (O_WRONLY | O_RDWR | O_CREAT));
}

static int opened(int fd, const char* path) {
    init();
    if (fd >= 0 && fd < MAX_FDS) {
        const char* after = getenv("FAIL_IO_AFTER");
        budget[fd] = matches(path) && after ? atol(after) : -1;
    }
    return fd;
}

#define REAL(name, type)  \
    static type real = 0; \
    if (!real) real = (type)dlsym(RTLD_NEXT, name)

typedef int (*open_fn)(const char*, int, ...);
typedef int (*openat_fn)(int, const char*, int, ...);
typedef int (*rename_fn)(const char*, const char*);
typedef ssize_t (*write_fn)(int, const void*, size_t);
typedef int (*close_fn)(int);

static mode_t mode_of(int flags, va_list ap) {
    return (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0;
}

#define OPEN_WRAPPER(fname)                           \
    int fname(const char* path, int flags, ...) {     \
        va_list ap;                                   \
        va_start(ap, flags);                          \
        mode_t mode = mode_of(flags, ap);             \
        va_end(ap);                                   \
        REAL(#fname, open_fn);                        \
        if (denied(path, flags)) {                    \
            errno = EACCES;                           \
            return -1;                                \
        }                                             \
        return opened(real(path, flags, mode), path); \
    }
OPEN_WRAPPER(open)
OPEN_WRAPPER(open64)

#define OPENAT_WRAPPER(fname)                              \
    int fname(int dir, const char* path, int flags, ...) { \
        va_list ap;                                        \
        va_start(ap, flags);                               \
        mode_t mode = mode_of(flags, ap);                  \
        va_end(ap);                                        \
        REAL(#fname, openat_fn);                           \
        if (denied(path, flags)) {                         \
            errno = EACCES;                                \
            return -1;                                     \
        }                                                  \
        return opened(real(dir, path, flags, mode), path); \
    }
OPENAT_WRAPPER(openat)
OPENAT_WRAPPER(openat64)

int rename(const char* from, const char* to) {
    REAL("rename", rename_fn);
    if (matches(to) && getenv("FAIL_IO_DENY")) {
        errno = EACCES;
        return -1;
    }
    return real(from, to);
}

ssize_t write(int fd, const void* data, size_t n) {
    REAL("write", write_fn);
    init();
    if (fd >= 0 && fd < MAX_FDS && budget[fd] >= 0) {
        if (budget[fd] == 0) {
            const char* e = getenv("FAIL_IO_ERRNO");
            errno = e && strcmp(e, "EIO") == 0 ? EIO : ENOSPC;
            return -1;
        }
        if ((long)n > budget[fd]) n = (size_t)budget[fd];
        ssize_t done = real(fd, data, n);
        if (done > 0) budget[fd] -= done;
        return done;
    }
    return real(fd, data, n);
}

int close(int fd) {
    REAL("close", close_fn);
    init();
    if (fd >= 0 && fd < MAX_FDS) budget[fd] = -1;
    return real(fd);
}
