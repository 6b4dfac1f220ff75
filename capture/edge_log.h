// Edge logs: plain text, '#' starts a comment line, every other line is
// "INTERVAL LEVEL" (timer counts since the previous edge, or since the start
// of the recording for the first line; the level after the edge, 0 or 1).
// INTERVAL is at most 2147483647 (about 30 minutes): a longer quiet gap is
// written as several lines, those before the last one repeating the level
// that held through the gap, which moves nothing when it is played back.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace ltr {

struct EdgeLogEntry {
  std::uint32_t interval = 0;  // at most 2^31 - 1, the widest an EdgeSample holds
  bool level = false;
};

// Reads one file in bounded blocks; lines longer than kMaxLine, intervals
// that are negative, too large or not decimal, and levels other than 0 or
// 1 are skipped and counted.
class EdgeLogReader {
 public:
  static constexpr std::size_t kMaxLine = 128;

  // False with `error` ("FILE: reason") when the file cannot be opened.
  bool open(const std::string& path, std::string& error);
  // Next good entry; false at the end of the file (or a read error).
  bool next(EdgeLogEntry& entry);

  std::uint64_t entries() const { return entries_; }
  std::uint64_t malformed() const { return malformed_; }
  const std::string& readError() const { return readError_; }

  ~EdgeLogReader();

 private:
  bool fill();
  // One line's text (without the newline): true with `entry` for a good one.
  static bool parseLine(const char* begin, const char* end, EdgeLogEntry& entry, bool& comment);

  std::FILE* file_ = nullptr;
  std::string path_;
  char buf_[1 << 16];
  std::size_t pos_ = 0, len_ = 0;
  bool eof_ = false;
  bool skipping_ = false;
  std::uint64_t entries_ = 0, malformed_ = 0;
  std::string readError_;

 public:
  // Exposed for the table tests of the line format.
  static bool parse(const std::string& line, EdgeLogEntry& entry, bool& comment) {
    return parseLine(line.data(), line.data() + line.size(), entry, comment);
  }
};

constexpr std::uint32_t kMaxLogInterval = 0x7FFFFFFFu;

// One edge `interval` counts after the one before, whose level was `before`;
// a gap wider than kMaxLogInterval takes several lines.
void writeEdgeLine(std::FILE* file, std::uint64_t interval, bool level, bool before);

// TRACKEDGELOG: writes the edges the slicer capture stores.
class EdgeLogWriter {
 public:
  // `startCounts`: the timer counts at the start of the recording, so that
  // the first line is measured from there. Times are the full count, not
  // the edgeTime, which wraps every 2^32 counts and would lose long gaps.
  EdgeLogWriter(std::FILE* file, std::uint64_t startCounts);
  ~EdgeLogWriter();
  EdgeLogWriter(const EdgeLogWriter&) = delete;
  EdgeLogWriter& operator=(const EdgeLogWriter&) = delete;

  // Interrupt path: one line per stored edge.
  void record(bool level, std::uint64_t counts);
  void close();

 private:
  std::FILE* file_;
  std::uint64_t previous_;
  bool level_ = false;  // the pin reads low before the first edge
};

}  // namespace ltr
