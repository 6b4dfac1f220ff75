#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "child_run.h"
#include "config/backup.h"

namespace ltr {
namespace {

using ltr::testing::slurp;

bool exists(const std::string& p) { return ::access(p.c_str(), F_OK) == 0; }

void write(const std::string& p, const char* text) {
  std::FILE* f = std::fopen(p.c_str(), "w");
  ASSERT_NE(f, nullptr) << p;
  std::fputs(text, f);
  std::fclose(f);
}

TEST(Backup, NameReplacesTheLastExtension) {
  EXPECT_EQ(backupName("ABCIds.txt"), "ABCIds.bak");
  EXPECT_EQ(backupName("a.b.txt"), "a.b.bak");
  EXPECT_EQ(backupName("noext"), "noext.bak");
  EXPECT_EQ(backupName("dir.d/noext"), "dir.d/noext.bak");
  EXPECT_EQ(backupName(".txt"), ".bak");
}

TEST(Backup, OldContentMovesToBakAndOlderBakIsLost) {
  const std::string dir = std::string(::testing::TempDir()) + "bak_" + std::to_string(::getpid());
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  const std::string txt = dir + "/ABCGrp.txt", bak = dir + "/ABCGrp.bak";
  write(bak, "older\n");
  write(txt, "current\n");
  makeBackup(txt.c_str());
  EXPECT_FALSE(exists(txt));
  EXPECT_EQ(slurp(bak), "current\n");

  // Nothing to back up: the backup is the newest copy left and stays.
  makeBackup(txt.c_str());
  EXPECT_EQ(slurp(bak), "current\n");
  EXPECT_FALSE(exists(txt));
  std::remove(bak.c_str());
  ::rmdir(dir.c_str());
}

TEST(Backup, UnwritablePlacesAreLeftAlone) {
  // Every step fails and is ignored; the file itself stays where it is.
  makeBackup("/proc/self/status");
  EXPECT_TRUE(exists("/proc/self/status"));
  makeBackup("/nonexistent/dir/ABC.txt");
  makeBackup("");
  makeBackup(nullptr);
}

TEST(Backup, FileThatCannotBeRenamedIsKept) {
  // The backup name is taken by a folder that cannot be removed, so the
  // rename fails in a writable folder: the file is then the only copy.
  const std::string dir = std::string(::testing::TempDir()) + "bakdir_" + std::to_string(::getpid());
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  const std::string txt = dir + "/ABCRad.txt", bak = dir + "/ABCRad.bak", inBak = bak + "/x";
  ASSERT_EQ(::mkdir(bak.c_str(), 0700), 0);
  write(inBak, "x\n");
  write(txt, "only copy\n");
  makeBackup(txt.c_str());
  EXPECT_EQ(slurp(txt), "only copy\n");
  // The caller's open for writing still succeeds on the kept name.
  write(txt, "new\n");
  EXPECT_EQ(slurp(txt), "new\n");
  std::remove(txt.c_str());
  std::remove(inBak.c_str());
  ::rmdir(bak.c_str());
  ::rmdir(dir.c_str());
}

TEST(Backup, ReadOnlyFolderKeepsTheFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  const std::string dir = std::string(::testing::TempDir()) + "ro_" + std::to_string(::getpid());
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  const std::string txt = dir + "/ABCIds.txt";
  write(txt, "keep\n");
  ::chmod(dir.c_str(), 0500);
  makeBackup(txt.c_str());
  EXPECT_EQ(slurp(txt), "keep\n");
  ::chmod(dir.c_str(), 0700);
  std::remove(txt.c_str());
  ::rmdir(dir.c_str());
}

}  // namespace
}  // namespace ltr
