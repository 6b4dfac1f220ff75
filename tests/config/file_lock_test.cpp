#include "config/file_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace ltr {
namespace {

// A child holds the locks while the parent asks: record locks are the
// process's own, so only another process can be refused.
TEST(FileLock, RegularFilesAreOneProgramsDevicesAnyNumbersOf) {
  const std::string file = std::string(::testing::TempDir()) + "lock_" + std::to_string(::getpid());
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int f = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int d = ::open("/dev/null", O_WRONLY);
    pid_t holder = 0;
    const bool both = f >= 0 && d >= 0 && lockForWriting(f, holder) && lockForWriting(d, holder);
    char c = both ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    (void)!::read(done[0], &c, 1);
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  EXPECT_EQ(c, 'y');
  EXPECT_EQ(lockHolder(file.c_str()), child);
  const int f = ::open(file.c_str(), O_WRONLY);
  pid_t holder = 0;
  EXPECT_FALSE(lockForWriting(f, holder));
  EXPECT_EQ(holder, child);
  EXPECT_EQ(lockHolder("/dev/null"), 0) << "a device is nobody's";
  const int d = ::open("/dev/null", O_WRONLY);
  EXPECT_TRUE(lockForWriting(d, holder));
  ::close(f);
  ::close(d);
  (void)!::write(done[1], "x", 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::unlink(file.c_str());
}

}  // namespace
}  // namespace ltr
