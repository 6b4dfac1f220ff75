#include "web/recording_files.h"

#include <algorithm>
#include <string>

namespace ltr {

namespace fs = std::filesystem;

std::optional<fs::path> recordingFile(const fs::path& folder, std::string_view relative) {
  if (folder.empty() || relative.empty() || relative.find('\0') != std::string_view::npos) return std::nullopt;
  std::error_code e;
  const fs::path root = fs::canonical(folder, e);
  if (e) return std::nullopt;
  // An absolute request would replace the folder when appended.
  while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
  const fs::path file = fs::canonical(root / fs::path(std::string(relative)), e);
  if (e) return std::nullopt;
  // Inside means the folder's parts, then at least one more.
  auto [r, f] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
  if (r != root.end() || f == file.end()) return std::nullopt;
  if (!fs::is_regular_file(file, e) || e) return std::nullopt;
  if (recordingContentType(file) == nullptr) return std::nullopt;
  return file;
}

const char* recordingContentType(const fs::path& file) {
  const std::string ext = file.extension().string();
  if (ext == ".flac") return "audio/flac";
  if (ext == ".opus" || ext == ".ogg" || ext == ".oga") return "audio/ogg";
  if (ext == ".wav") return "audio/wav";
  if (ext == ".json") return "application/json";
  return nullptr;
}

}  // namespace ltr
