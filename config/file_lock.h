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

}  // namespace ltr
