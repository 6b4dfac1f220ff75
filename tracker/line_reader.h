// Lines of a hand-edited text file, each cut to the reader's limit: the rest
// of an overlong line is passed over, never taken for a line of its own.
#pragma once

#include <cstdio>
#include <string>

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

// Opens a file for reading; null when missing. Closes on destruction.
class InputFile {
 public:
  explicit InputFile(const char* name) : file_(name != nullptr ? std::fopen(name, "r") : nullptr) {}
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() {
    if (file_ != nullptr) std::fclose(file_);
  }
  std::FILE* get() const { return file_; }

 private:
  std::FILE* file_;
};

}  // namespace ltr
