/*
 * Passes writes on to write(2) until the shared byte budget is spent, cutting the last one short,
 * then fails with the chosen errno.
 */
#include "write_failure.h"

#include <unistd.h>

long failing_writes::left = 0;
int failing_writes::code = ENOSPC;

long failing_writes::fail(int fd, const void* data, size_t n) {
    if (left <= 0) {
        errno = code;
        return -1;
    }
    if ((long)n > left) n = (size_t)left;
    long done = (long)::write(fd, data, n);
    if (done > 0) left -= done;
    return done;
}
