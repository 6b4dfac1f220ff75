// Files for the end-to-end tests: a temporary folder removed at the end of
// its scope, whatever way the test leaves it, and whole-file reads.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace ltr::testing {

// The whole file; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, std::string_view bytes);

class TempDir {
 public:
  // Created under the system's temporary folder, named after `tag`.
  explicit TempDir(std::string_view tag);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
  std::string read(std::string_view name) const { return readFile(path_ / name); }
  void write(std::string_view name, std::string_view bytes) const { writeFile(path_ / name, bytes); }

 private:
  std::filesystem::path path_;
};

}  // namespace ltr::testing
