// Fuzz inputs as the files the site readers open: the bytes go to a file of
// this process's own, and the screen is the in-memory one.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "console/console.h"
#include "console/memory_console.h"

namespace ltr::fuzzing {

inline const std::string& inputPath(const char* tag) {
  static const std::string path = "/tmp/ltr_fuzz_" + std::string(tag) + "_" + std::to_string(::getpid()) + ".txt";
  return path;
}

inline void writeInput(const std::string& path, const std::uint8_t* data, std::size_t size) {
  static const bool screen = [] {
    installConsole(std::make_unique<MemoryConsole>());
    return true;
  }();
  (void)screen;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

inline void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

}  // namespace ltr::fuzzing
