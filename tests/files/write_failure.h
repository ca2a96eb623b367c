// A write seam for the writer of whole files: the write(2) of every file the
// system writes fails, as a full disk or a failing device does, once a
// budget of bytes is spent. Restored when the guard goes.
#pragma once
#include <cerrno>
#include <cstddef>

#include "wholefile.h"

struct failing_writes {
    explicit failing_writes(long budget, int error = ENOSPC) : before(whole_write) {
        left = budget;
        code = error;
        whole_write = fail;
    }
    ~failing_writes() { whole_write = before; }
    long (*before)(int, const void*, size_t);
    static long left;
    static int code;
    static long fail(int fd, const void* data, size_t n);
};
