// The fuzz input as a file, for readers that take a path: one per process,
// rewritten for every input.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace ltr::fuzz {

inline const std::string& inputPath(const char* suffix) {
  // Removed again when the fuzzer exits.
  static const struct Owned {
    std::string path;
    ~Owned() { ::unlink(path.c_str()); }
  } file{"/tmp/ltr-fuzz-" + std::to_string(::getpid()) + suffix};
  return file.path;
}

inline const std::string& writeInput(const std::uint8_t* data, std::size_t size, const char* suffix) {
  const std::string& path = inputPath(suffix);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) __builtin_trap();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) __builtin_trap();
  std::fclose(f);
  return path;
}

}  // namespace ltr::fuzz
