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

TEST(OutputFiles, TheProgramsOwnFilesAreKnownInAnyFolder) {
  for (const char* own : {"0001Sys.txt", "0001Grp.bak", "abcdPtch.txt", "sub/1234Page.txt", "0000Map.txt",
                          "0000msg.txt", "0001Ids.txt", "quorvex.txt", "/x/quorvex.bak", "talvesk.lock"})
    EXPECT_TRUE(isProgramFile(own)) << own;
  for (const char* other : {"capture.txt", "0001Sys.csv", "001Sys.txt", "0001Sys.txt.bak", "g001Grp.txt",
                            "0001sys.txt", "quorvex.txt/x"})
    EXPECT_FALSE(isProgramFile(other)) << other;
}

}  // namespace
}  // namespace ltr
