// The recordings a page may play: only regular files inside the recordings
// folder, after every "..", symlink and absolute part of the request has
// been resolved. Anything else is not there.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace ltr {

// The file `relative` names under `folder`, resolved, or nothing when it
// would be outside the folder, is no regular file or does not exist.
std::optional<std::filesystem::path> recordingFile(const std::filesystem::path& folder, std::string_view relative);

// The Content-Type a recording or its sidecar is served with; null for a
// kind of file that is not served.
const char* recordingContentType(const std::filesystem::path& file);

}  // namespace ltr
