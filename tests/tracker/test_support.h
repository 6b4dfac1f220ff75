// Shared by the tracker tests: an in-memory screen to read back, fatal
// errors checked by their message, and scratch files in a private folder.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "console/console.h"
#include "console/memory_console.h"

namespace ltr::testing {

inline MemoryConsole& freshScreen() {
  auto m = std::make_unique<MemoryConsole>();
  MemoryConsole& ref = *m;
  installConsole(std::move(m));
  return ref;
}

// Columns from..to (1-based, inclusive) of one row of the active console.
inline std::string screenRow(int row, int from = 1, int to = 80) {
  std::string s;
  for (int c = from; c <= to; ++c) s.push_back(activeConsole()->charAt(row, c));
  return s;
}

// A folder of its own per test, removed afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::temp_directory_path() /
            ("ltr_tracker_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace ltr::testing

// The statement must end the program through fatalError with this message.
#define EXPECT_FATAL(statement, message)                 \
  EXPECT_EXIT(                                           \
      {                                                  \
        ::dup2(2, 1);                                    \
        ::setenv("TRACKCONSOLE", "none", 1);             \
        statement;                                       \
      },                                                 \
      ::testing::ExitedWithCode(1), "\n" message "!\r")
