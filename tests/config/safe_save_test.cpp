// Saving loses nothing: old or new content under the name at every moment,
// the ".bak" rotated only by a save that went through.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "child_run.h"
#include "config/backup.h"
#include "config/safe_save.h"

namespace ltr {
namespace {

using ltr::testing::slurp;

bool exists(const std::string& p) { return ::access(p.c_str(), F_OK) == 0; }

void put(const std::string& p, const std::string& text) {
  std::FILE* f = std::fopen(p.c_str(), "w");
  ASSERT_NE(f, nullptr) << p;
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

// The real calls, except that call number failAt fails (the call is not
// made), or that from call number crashAt on nothing happens at all, as if
// the process had died there; writes can be cut short.
class FaultyFileOps final : public FileOps {
 public:
  int failAt = 0;
  int crashAt = 0;
  std::size_t writeChunk = 0;  // 0: whole writes
  bool noLinks = false;        // a file system without hard links
  int calls = 0;

  int create(const char* p) override { return pass() ? real().create(p) : fault(-EACCES); }
  long write(int fd, const char* d, std::size_t n) override {
    if (!pass()) return fault(-ENOSPC);
    return real().write(fd, d, writeChunk != 0 && n > writeChunk ? writeChunk : n);
  }
  int flush(int fd) override { return pass() ? real().flush(fd) : fault(-EIO); }
  int close(int fd) override {
    // A crash closes every descriptor too, just without a check.
    if (!pass()) {
      ::close(fd);
      return fault(-EIO);
    }
    return real().close(fd);
  }
  int rename(const char* a, const char* b) override {
    return pass() ? real().rename(a, b) : fault(-EIO);
  }
  int link(const char* a, const char* b) override {
    if (!pass() || noLinks) return fault(-EPERM);
    return real().link(a, b);
  }
  int readAll(const char* p, std::string& out) override {
    return pass() ? real().readAll(p, out) : fault(-EIO);
  }
  int remove(const char* p) override { return pass() ? real().remove(p) : fault(-EIO); }
  bool exists(const char* p) override { return pass() ? real().exists(p) : true; }
  int syncFolder(const char* f) override { return pass() ? real().syncFolder(f) : fault(-EIO); }

 private:
  static FileOps& real() { return systemFileOps(); }
  bool pass() {
    ++calls;
    if (crashAt != 0 && calls >= crashAt) return false;
    return calls != failAt;
  }
  static int fault(int e) { return e; }
};

class SafeSave : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::string(::testing::TempDir()) + "safesave_" + std::to_string(::getpid());
    ::mkdir(dir.c_str(), 0700);
    file = dir + "/ABCIds.txt";
    bak = dir + "/ABCIds.bak";
  }
  void TearDown() override {
    for (const std::string& p : {file, bak, newContentName(file), backupLinkName(file)})
      std::remove(p.c_str());
    ::rmdir(dir.c_str());
  }
  void expectNoLeftovers() {
    EXPECT_FALSE(exists(newContentName(file)));
    EXPECT_FALSE(exists(backupLinkName(file)));
  }
  std::string dir, file, bak;
};

TEST_F(SafeSave, EachSaveMovesThePreviousContentToBak) {
  put(bak, "older\n");
  // No file yet: the backup is the newest copy there is and stays.
  ASSERT_TRUE(safeSave(file, "first\n").ok());
  EXPECT_EQ(slurp(file), "first\n");
  EXPECT_EQ(slurp(bak), "older\n");
  ASSERT_TRUE(safeSave(file, "second\n").ok());
  ASSERT_TRUE(safeSave(file, "third\n").ok());
  EXPECT_EQ(slurp(file), "third\n");
  EXPECT_EQ(slurp(bak), "second\n");
  expectNoLeftovers();
}

TEST_F(SafeSave, ShortWritesAndLeftoversFromACrashAreHandled) {
  put(newContentName(file), "half-made");
  put(backupLinkName(file), "stale link");
  put(file, "old\n");
  FaultyFileOps ops;
  ops.writeChunk = 3;
  const std::string content(5000, 'x');
  ASSERT_TRUE(safeSave(file, content, ops).ok());
  EXPECT_EQ(slurp(file), content);
  EXPECT_EQ(slurp(bak), "old\n");
  expectNoLeftovers();
}

TEST_F(SafeSave, WithoutHardLinksTheBackupIsACopy) {
  put(file, "old\n");
  put(bak, "older\n");
  FaultyFileOps ops;
  ops.noLinks = true;
  ASSERT_TRUE(safeSave(file, "new\n", ops).ok());
  EXPECT_EQ(slurp(file), "new\n");
  EXPECT_EQ(slurp(bak), "old\n");
  expectNoLeftovers();
}

TEST_F(SafeSave, AFailureAtAnyStepLeavesFileAndBakAsTheyWere) {
  struct Variant {
    bool withOld, noLinks;
    int leastFailures;  // create, each write, flush, close, then the backup's steps
  };
  for (const Variant v :
       {Variant{true, false, 9}, Variant{false, false, 8}, Variant{true, true, 14}}) {
    const bool withOld = v.withOld;
    int failures = 0;
    for (int step = 1;; ++step) {
      SCOPED_TRACE("step " + std::to_string(step) + (withOld ? " with old file" : " without"));
      std::remove(file.c_str());
      if (withOld) put(file, "old\n");
      put(bak, "older\n");
      FaultyFileOps ops;
      ops.failAt = step;
      ops.writeChunk = 2;
      ops.noLinks = v.noLinks;
      const SaveOutcome o = safeSave(file, "new content\n", ops);
      if (o.ok()) {
        // The failed call made no difference (a clean-up or the folder sync).
        EXPECT_EQ(slurp(file), "new content\n");
        EXPECT_EQ(slurp(bak), withOld ? "old\n" : "older\n");
        if (step > ops.calls) break;
        continue;
      }
      ++failures;
      EXPECT_TRUE(o.oldKept);
      EXPECT_NE(o.text(file).find(file), std::string::npos) << o.text(file);
      if (withOld)
        EXPECT_EQ(slurp(file), "old\n");
      else
        EXPECT_FALSE(exists(file));
      EXPECT_EQ(slurp(bak), "older\n");
      expectNoLeftovers();
    }
    EXPECT_GE(failures, v.leastFailures);
  }
}

TEST_F(SafeSave, ACrashAtAnyStepLeavesOldOrNewContentUnderTheName) {
  for (int step = 1;; ++step)
    for (const bool noLinks : {false, true}) {
      SCOPED_TRACE("crash at call " + std::to_string(step) + (noLinks ? " without links" : ""));
      std::remove(newContentName(file).c_str());
      std::remove(backupLinkName(file).c_str());
      put(file, "old\n");
      put(bak, "older\n");
      FaultyFileOps ops;
      ops.crashAt = step;
      ops.noLinks = noLinks;
      safeSave(file, "new content\n", ops);
      const std::string now = slurp(file);
      EXPECT_TRUE(now == "old\n" || now == "new content\n") << now;
      const std::string backup = slurp(bak);
      EXPECT_TRUE(backup == "older\n" || backup == "old\n") << backup;
      // Whatever the crash left, the next save goes through and keeps what was there.
      ASSERT_TRUE(safeSave(file, "after\n").ok());
      EXPECT_EQ(slurp(file), "after\n");
      EXPECT_EQ(slurp(bak), now);
      expectNoLeftovers();
      if (step > ops.calls && noLinks) return;
    }
}

TEST_F(SafeSave, BackupThatCannotBeReplacedPutsTheOldContentBack) {
  // A folder under the ".bak" name: the last rename fails on a real system.
  put(file, "old\n");
  ASSERT_EQ(::mkdir(bak.c_str(), 0700), 0);
  const SaveOutcome o = safeSave(file, "new\n");
  ::rmdir(bak.c_str());
  EXPECT_FALSE(o.ok());
  EXPECT_EQ(o.failedStep, SaveStep::backup);
  EXPECT_TRUE(o.oldKept);
  EXPECT_EQ(slurp(file), "old\n");
  expectNoLeftovers();
}

TEST_F(SafeSave, MissingFolderFailsAtCreateAndSaysWhy) {
  const std::string name = dir + "/no/such/ABCGrp.txt";
  const SaveOutcome o = safeSave(name, "x\n");
  EXPECT_EQ(o.failedStep, SaveStep::create);
  EXPECT_EQ(o.text(name),
            "could not create the new copy of " + name + ": No such file or directory");
}

TEST_F(SafeSave, TheNewFileKeepsTheOldOnesModeAndTheTemporariesAreTheWriters) {
  put(file, "old\n");
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  ASSERT_TRUE(safeSave(file, "new\n").ok());
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  const std::string tag = std::string(".") + std::to_string(::getpid()) + ".new";
  EXPECT_NE(newContentName(file).find(tag), std::string::npos);
}

TEST_F(SafeSave, OnlyTheTemporariesOfWritersThatAreGoneAreRemoved) {
  // pid_max is at most 2^22, so these writers cannot be running.
  const std::string dead = file + ".4999999.new", deadBak = bak + ".4999998.new";
  const std::string mine = newContentName(file), parent = file + "." + std::to_string(::getppid()) + ".new";
  const std::string other = dir + "/notes.new", plain = file + ".new";
  for (const std::string& p : {dead, deadBak, mine, parent, other, plain}) put(p, "x");
  EXPECT_EQ(removeStaleSaves(dir), 2);
  EXPECT_FALSE(exists(dead));
  EXPECT_FALSE(exists(deadBak));
  for (const std::string& p : {mine, parent, other, plain}) {
    EXPECT_TRUE(exists(p)) << p;
    std::remove(p.c_str());
  }
}

}  // namespace
}  // namespace ltr
