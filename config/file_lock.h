// Advisory locks that keep two running programs from writing one file. They
// are POSIX record locks, so that the one refused can name the holder.
#pragma once

#include <sys/types.h>

namespace ltr {

// The process that holds a lock on the file at `path`, or 0 when none does
// (or the file does not exist).
pid_t lockHolder(const char* path);

// Locks the whole of `fd` (open for writing) for this process. False when
// another process holds it; `holder` then names it (0 if unknown).
bool lockForWriting(int fd, pid_t& holder);

// Takes the lock of a folder's lock file at `path` (made if missing, never
// removed: a removed lock file would let two holders in) and writes this
// process's id into it. Returns the descriptor, to keep open while the lock
// is wanted; -1 with `holder` set when another process holds it, -1 with
// holder 0 when the file cannot be made (a read-only folder: no other
// program can write there either).
int takeFolderLock(const char* path, pid_t& holder);

}  // namespace ltr
