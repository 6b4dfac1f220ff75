// The way out of unrecoverable conditions: message, wait, shutdown hook once, exit 1, screen dump.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "console/console.h"
#include "console/fatal.h"
#include "console/memory_console.h"

namespace ltr {
namespace {

std::string readAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string tempName(const char* tag) {
  return std::string(::testing::TempDir()) + "fatal_" + tag + "_" + std::to_string(::getpid());
}

void hookOnce() { std::fputs("[hook]", stderr); }

void hookThatFails() {
  std::fputs("[hook]", stderr);
  fatalError("again");
}

TEST(FatalError, ShowsMessageRunsHookAndDumpsScreen) {
  const std::string dump = tempName("dump");
  configureConsole({true, dump});
  EXPECT_EXIT(
      {
        installConsole(std::make_unique<MemoryConsole>());
        setShutdownHook(hookOnce);
        fatalError("Could not create slicer object");
      },
      ::testing::ExitedWithCode(1), "^\\[hook\\]$");
  configureConsole({});
  const std::string screen = readAll(dump);
  std::remove(dump.c_str());
  // Row 10 gets the line end, row 11 the message, row 12 the prompt.
  std::istringstream rows(screen);
  std::string line;
  for (int r = 1; r <= 10; ++r) std::getline(rows, line);
  EXPECT_EQ(line, "");
  std::getline(rows, line);
  EXPECT_EQ(line, "Could not create slicer object!");
  std::getline(rows, line);
  EXPECT_EQ(line, "hit return...");
}

TEST(FatalError, WithoutConsoleGoesToStandardOutputAndWaitsForNothing) {
  configureConsole({false, ""});
  const std::string out = tempName("out");
  EXPECT_EXIT(
      {
        if (std::freopen(out.c_str(), "w", stdout) == nullptr) std::abort();
        fatalError("need 43 row mode");
      },
      ::testing::ExitedWithCode(1), "");
  configureConsole({});
  EXPECT_EQ(readAll(out), "\r\nneed 43 row mode!\r\nhit return...\r\n");
  std::remove(out.c_str());
}

TEST(FatalError, FailureInsideTheHookEndsWithoutRecursion) {
  EXPECT_EXIT(
      {
        installConsole(std::make_unique<MemoryConsole>());
        setShutdownHook(hookThatFails);
        fatalError("first");
      },
      ::testing::ExitedWithCode(1), "^\\[hook\\]$");
}

TEST(WaitForReturn, ConsumesKeysUpToReturn) {
  auto m = std::make_unique<MemoryConsole>();
  MemoryConsole* mem = m.get();
  installConsole(std::move(m));
  for (int k : {int{'a'}, 0, 72, int{'\r'}, int{'z'}}) mem->pushKey(k);
  waitForReturn();
  EXPECT_EQ(readKey(), 'z');
  // No keys at all: the in-memory screen has no keyboard, so it returns at once.
  waitForReturn();
  mem->pushKey('\n');
  waitForReturn();
  EXPECT_FALSE(mem->keyAvailable());
  installConsole(nullptr);
}

}  // namespace
}  // namespace ltr
