// Files written whole or not at all: graph files, pictures, print files and
// the tools' outputs.
#pragma once
#include <cstddef>

// Why a write failed; WHOLE_DONE when it did not.
enum { WHOLE_DONE = 0, WHOLE_FULL, WHOLE_WRITE_ERROR, WHOLE_DENIED, WHOLE_BAD_NAME };

// The cause in a few words for a terminal line ("disk full"); "" for WHOLE_DONE.
const char* whole_cause(int cause);

// Writes size bytes as the file path. A regular file, or a name not yet
// taken, is written to a temporary file in its directory (a symlink is
// followed: beside the file it points to), every write, the sync and the
// close checked, then renamed over it: path holds either the whole new file
// or what it held before, and after a failure only our temporary file is
// removed. A file the user may not write is not replaced (WHOLE_DENIED),
// though its folder would allow the rename. Anything else that opens for writing (a device, a FIFO) is
// written in place and never removed; a directory is refused.
int write_whole(const char* path, const void* data, size_t size);
// The same written straight to an open descriptor such as standard output.
int write_whole_fd(int fd, const void* data, size_t size);

// A file written whole as it is made, for what is too long to hold in
// memory: whole_open makes the temporary file beside path (or opens a
// device in place; null with the cause when it cannot), whole_put appends
// and keeps the first failure, whole_close(keep) renames the file over path
// when keep and every write worked, and otherwise removes it. Both return
// the first failure, WHOLE_DONE when there was none.
struct whole_writer;
whole_writer* whole_open(const char* path, int* cause);
whole_writer* whole_open_fd(int fd);  // in place; the descriptor stays open
int whole_put(whole_writer* w, const void* data, size_t size);
int whole_close(whole_writer* w, bool keep);

// A file the user asked for (a graph file, a picture) could not be written:
// besides what the program shows, standard error names it and the cause,
// and a headless run ends with a status of its own (5).
void whole_lost(const char* what, const char* path, int cause);

// Test seam: the write(2) all data goes through.
extern long (*whole_write)(int fd, const void* data, size_t size);
