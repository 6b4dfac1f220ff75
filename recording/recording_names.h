// Where a call's recording goes: FOLDER/<site>/<YYYY-MM-DD>/ (UTC) and a
// name from its start, site, channel and group. Names hold only letters,
// digits and "-_.", whatever the titles hold.
#pragma once

#include <cstdint>
#include <string>

#include "recording/recorded_call.h"

namespace ltr {

// "0001/2004-11-09": below the recording folder.
std::string recordingDayFolder(const RecordedCall& call);
// "20041109T113325.379Z_0001_ch04_050A_Schools_Rescue" (no extension).
std::string recordingStem(const RecordedCall& call);
// Text safe in a file name: letters, digits, '-', '.', '_' and at most
// `limit` characters, never starting with '.'; others become '_'.
std::string fileNameSafe(const std::string& text, std::size_t limit);

}  // namespace ltr
