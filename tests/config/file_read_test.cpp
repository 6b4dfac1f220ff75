// Reading the files the user keeps: whole and bounded, never waiting, and
// a file that is there but cannot be read is never taken for an empty one.
#include "config/file_read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "console/stop_request.h"

namespace ltr {
namespace {

namespace fs = std::filesystem;

TEST(UserFile, EachKindOfFileIsReadOrRefusedWithItsName) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("file-read-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "folder");
  std::ofstream(dir / "text.txt") << "line 1\nline 2\n";
  std::ofstream(dir / "empty.txt");
  std::ofstream(dir / "big.txt") << std::string(2000, 'x');
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir / "zero");
  const std::string d = dir.string() + "/";
  const struct {
    std::string path;
    std::size_t limit;
    bool regularOnly;
    FileRead::Result result;
    std::string content, problem;
  } cases[] = {
      {d + "text.txt", kUserFileLimit, true, FileRead::Result::read, "line 1\nline 2\n", ""},
      {d + "empty.txt", kUserFileLimit, true, FileRead::Result::read, "", ""},
      {d + "missing.txt", kUserFileLimit, true, FileRead::Result::missing, "", ""},
      {d + "folder", kUserFileLimit, false, FileRead::Result::unreadable, "", d + "folder: Is a directory"},
      {d + "fifo", kUserFileLimit, true, FileRead::Result::unreadable, "", d + "fifo: a FIFO, not read"},
      {d + "zero", kUserFileLimit, true, FileRead::Result::unreadable, "", d + "zero: a device, not read"},
      // A device given on purpose still ends at the bound.
      {d + "zero", 1u << 20, false, FileRead::Result::unreadable, "", d + "zero: larger than 1 MB, not read"},
      {d + "big.txt", 1000, true, FileRead::Result::unreadable, "", d + "big.txt: larger than 1000 bytes, not read"},
      // A FIFO nobody writes reads as empty instead of waiting.
      {d + "fifo", kUserFileLimit, false, FileRead::Result::read, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + (c.regularOnly ? "" : " (any kind)"));
    const FileRead r = readUserFile(c.path.c_str(), c.limit, c.regularOnly);
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.content, c.content);
    EXPECT_EQ(r.problem, c.problem);
  }
  if (::geteuid() != 0) {
    fs::permissions(dir / "text.txt", fs::perms::owner_write);
    EXPECT_EQ(readUserFile((d + "text.txt").c_str()).problem, d + "text.txt: Permission denied");
  }
  // The line readers get the content as a stream.
  UserFileInput in((d + "text.txt").c_str(), kUserFileLimit, true);
  if (::geteuid() == 0) {
    ASSERT_NE(in.get(), nullptr);
    char line[16];
    ASSERT_NE(std::fgets(line, sizeof line, in.get()), nullptr);
    EXPECT_STREQ(line, "line 1\n");
  }
  fs::remove_all(dir);
}

TEST(UserFile, AStopRequestEndsTheRead) {
  prepareStopRequest();
  noteStopRequest(15);
  const FileRead r = readUserFile("/dev/zero", kUserFileLimit, false);
  clearStopRequest();
  EXPECT_EQ(r.result, FileRead::Result::unreadable);
  EXPECT_EQ(r.problem, "/dev/zero: reading stopped by a signal");
}

}  // namespace
}  // namespace ltr
