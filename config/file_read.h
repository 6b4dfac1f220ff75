// Reading a file the user keeps beside the program (site files, TRACKENV):
// whole, bounded and never waiting. A file that is there but cannot be read
// is said, so that nothing is taken for empty that was not.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace ltr {

// Larger than any site file the programs write (65536 radios of ~60 bytes).
constexpr std::size_t kUserFileLimit = 16u << 20;

struct FileRead {
  enum class Result { read, missing, unreadable };
  Result result = Result::missing;
  std::string content;
  // "NAME: reason" when unreadable.
  std::string problem;
  bool unreadable() const { return result == Result::unreadable; }
};

// The whole file. A missing file is no error. Unreadable: one that cannot be
// opened or read, a FIFO, device or folder (opened without waiting, never
// read), one larger than `limit`, or a read cut by a stop request.
FileRead readUserFile(const char* path, std::size_t limit = kUserFileLimit, bool regularOnly = true);

// A read file as a stream for the line readers; null when missing or
// unreadable. Closes on destruction.
class UserFileInput {
 public:
  explicit UserFileInput(const char* path, std::size_t limit = kUserFileLimit, bool regularOnly = true);
  UserFileInput(const UserFileInput&) = delete;
  UserFileInput& operator=(const UserFileInput&) = delete;
  ~UserFileInput();
  std::FILE* get() const { return file_; }
  const FileRead& read() const { return read_; }

 private:
  FileRead read_;
  std::FILE* file_ = nullptr;
};

}  // namespace ltr
