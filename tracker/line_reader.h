// Lines of a hand-edited text file, each cut to the reader's limit: the rest
// of an overlong line is passed over, never taken for a line of its own.
#pragma once

#include <cstdio>
#include <string>

#include "config/file_read.h"

namespace ltr {

class LineReader {
 public:
  // limit: the line buffer's size, so at most limit - 1 characters are kept.
  LineReader(std::FILE* file, int limit) : file_(file), limit_(limit) {}

  // The next line without its line feed, NUL bytes cut it short; false at the end.
  bool next(std::string& line);

 private:
  std::FILE* file_;
  int limit_;
};

// A site file read whole, within bounds; null when missing or unreadable
// (problem() then says why).
class InputFile {
 public:
  explicit InputFile(const char* name) : in_(name) {}
  std::FILE* get() const { return in_.get(); }
  const std::string& problem() const { return in_.read().problem; }

 private:
  UserFileInput in_;
};

}  // namespace ltr
