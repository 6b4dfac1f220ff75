// The files a run writes (the monitor's log, TRACKEDGELOG, TRACKSLICERTRACE,
// TRACKSCREENDUMP, TRACKCALLLOG) must be distinct: two writers on one file tear each
// other's lines, and a later one would replace what an earlier one wrote.
#pragma once

#include <string>

#include "config/settings.h"

namespace ltr {

// True when both names lead to one regular file, or would create the same
// one. Devices and other special files are never the same output.
bool sameOutputFile(const std::string& a, const std::string& b);

// Clears each output setting that names a file an earlier one already
// writes, in the order above (`logName` first; null when the program keeps
// no such log), with a notice for each.
void refuseSharedOutputs(Settings& settings, const char* logName);

// True for a name (in any folder) of the programs' own files: a site's
// files and their backups, the monitor's log and its backup, the lock.
bool isProgramFile(const std::string& name);

// Clears each output setting that names one of the programs' own files,
// with a notice, and sets the backup a recording keeps of an older one.
void refuseProgramFiles(Settings& settings);

}  // namespace ltr
