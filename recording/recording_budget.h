// The disk budget of the recordings: a size and an age. The oldest
// recordings go first (the audio with its sidecar), never one being
// written; only files the recorder makes are counted or removed
// (FOLDER/<site>/<day>/*.opus, *.flac and their *.json).
#pragma once

#include <cstdint>
#include <ctime>
#include <set>
#include <string>
#include <vector>

namespace ltr {

class RecordingBudget {
 public:
  RecordingBudget(std::string folder, std::uint64_t maxBytes, std::uint32_t maxAgeDays)
      : folder_(std::move(folder)), maxBytes_(maxBytes), maxAgeSeconds_(std::int64_t{maxAgeDays} * 86400) {}

  bool limited() const { return maxBytes_ > 0 || maxAgeSeconds_ > 0; }
  // What the folder holds already.
  void scan();
  // A recording closed: its audio and sidecar, full paths.
  void added(const std::string& audio, const std::string& sidecar);
  // Removes the oldest until the rest fit; never a file in `busy` (audio
  // paths). `now`: the wall clock. The audio paths removed.
  std::vector<std::string> enforce(std::time_t now, const std::set<std::string>& busy);
  std::uint64_t bytes() const { return bytes_; }

 private:
  struct Entry {
    std::int64_t modified = 0;
    std::string audio, sidecar;
    std::uint64_t bytes = 0;
  };
  void add(Entry e);

  std::string folder_;
  std::uint64_t maxBytes_;
  std::int64_t maxAgeSeconds_;
  std::vector<Entry> entries_;  // oldest first
  std::uint64_t bytes_ = 0;
};

}  // namespace ltr
