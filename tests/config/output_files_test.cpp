#include "config/output_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace ltr {
namespace {

TEST(OutputFiles, SameFileByIdentityNotBySpelling) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / ("output-files-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "sub");
  std::ofstream(dir / "log.txt") << "x";
  std::ofstream(dir / "other.txt") << "y";
  ASSERT_EQ(::symlink((dir / "log.txt").c_str(), (dir / "link.txt").c_str()), 0);
  const std::string d = dir.string() + "/";
  const struct {
    std::string a, b;
    bool same;
  } cases[] = {
      {d + "log.txt", d + "log.txt", true},
      {d + "log.txt", d + "sub/../log.txt", true},
      {d + "log.txt", d + "link.txt", true},
      {d + "new.txt", d + "./new.txt", true},  // neither exists yet: both would create one file
      {d + "log.txt", d + "other.txt", false},
      {d + "log.txt", d + "new.txt", false},
      {"/dev/null", "/dev/null", false},  // a device takes any number of writers
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " / " + c.b);
    EXPECT_EQ(sameOutputFile(c.a, c.b), c.same);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace ltr
