#include "recording/recording_budget.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace ltr {

namespace fs = std::filesystem;

namespace {

bool isRecording(const fs::path& p) {
  const std::string ext = p.extension().string();
  return ext == ".opus" || ext == ".flac";
}

std::uint64_t sizeOf(const std::string& path, std::int64_t* modified = nullptr) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  if (modified != nullptr) *modified = static_cast<std::int64_t>(st.st_mtime);
  return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace

void RecordingBudget::add(Entry e) {
  bytes_ += e.bytes;
  const auto at = std::upper_bound(entries_.begin(), entries_.end(), e, [](const Entry& a, const Entry& b) {
    return a.modified != b.modified ? a.modified < b.modified : a.audio < b.audio;
  });
  entries_.insert(at, std::move(e));
}

void RecordingBudget::scan() {
  entries_.clear();
  bytes_ = 0;
  std::error_code ec;
  for (const fs::directory_entry& site : fs::directory_iterator(folder_, ec)) {
    if (!site.is_directory(ec) || site.is_symlink(ec)) continue;
    for (const fs::directory_entry& day : fs::directory_iterator(site.path(), ec)) {
      if (!day.is_directory(ec) || day.is_symlink(ec)) continue;
      for (const fs::directory_entry& f : fs::directory_iterator(day.path(), ec)) {
        if (!isRecording(f.path())) continue;
        Entry e;
        e.audio = f.path().string();
        e.sidecar = fs::path(f.path()).replace_extension(".json").string();
        e.bytes = sizeOf(e.audio, &e.modified) + sizeOf(e.sidecar);
        add(std::move(e));
      }
    }
  }
}

void RecordingBudget::added(const std::string& audio, const std::string& sidecar) {
  Entry e;
  e.audio = audio;
  e.sidecar = sidecar;
  e.bytes = sizeOf(audio, &e.modified) + sizeOf(sidecar);
  add(std::move(e));
}

std::vector<std::string> RecordingBudget::enforce(std::time_t now, const std::set<std::string>& busy) {
  std::vector<std::string> removed;
  if (!limited()) return removed;
  for (auto it = entries_.begin(); it != entries_.end();) {
    const bool tooOld = maxAgeSeconds_ > 0 && it->modified < static_cast<std::int64_t>(now) - maxAgeSeconds_;
    const bool tooMuch = maxBytes_ > 0 && bytes_ > maxBytes_;
    if (!tooOld && !tooMuch) {
      // Sorted by age: nothing later is older; but the size may still be over.
      if (maxBytes_ == 0 || bytes_ <= maxBytes_) break;
    }
    if (busy.count(it->audio) != 0) {
      ++it;
      continue;
    }
    std::error_code ec;
    fs::remove(it->audio, ec);
    fs::remove(it->sidecar, ec);
    // A day's folder goes with its last recording.
    const fs::path day = fs::path(it->audio).parent_path();
    if (fs::is_empty(day, ec) && !ec) fs::remove(day, ec);
    bytes_ -= std::min(bytes_, it->bytes);
    removed.push_back(it->audio);
    it = entries_.erase(it);
  }
  return removed;
}

}  // namespace ltr
