// The program object: built, run and torn down twice in one process, each
// time from nothing (the same log and screen both times), with nothing of
// it left behind; and the environment is read once, at start.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/program.h"
#include "app/quorvex_program.h"
#include "capture/interrupt_capture.h"
#include "capture/io_space.h"
#include "capture/platform_clock.h"
#include "console/console.h"
#include "console/fatal.h"
#include "decode/decoder.h"

namespace ltr {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string sample(const std::string& name) { return std::string(LTR_SOURCE_DIR) + "/samples/edges/" + name; }

extern "C" void vectorBefore() {}

// A headless fast-pace quorvex in a directory of its own.
class ProgramRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("program-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    old_ = fs::current_path();
    fs::current_path(dir_);
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    for (const char* k : {"TRACKENV", "TRACKSLICERPIN", "TRACKSLICERPORT", "TRACKSLICERMODE", "TRACKEDGELOG",
                          "TRACKCOLORS", "NEWRADIO", "NEWGROUP"})
      ::unsetenv(k);
    set("TRACKCONSOLE", "none");
    set("TRACKPACE", "fast");
    set("TRACKSTARTTIME", "1100000000");
    set("TRACKSCREENDUMP", "screen.txt");
    for (const char* k : {"TRACKCOM2", "TRACKCOM3", "TRACKCOM4"}) set(k, "none");
    setVector(4 + 8, &vectorBefore);
    standIn_ = &slicerCapture();
  }
  void TearDown() override {
    for (const char* k : {"TRACKCONSOLE", "TRACKPACE", "TRACKSTARTTIME", "TRACKSCREENDUMP", "TRACKCOM1",
                          "TRACKCOM2", "TRACKCOM3", "TRACKCOM4", "TRACKSLICERPIN"})
      ::unsetenv(k);
    configureConsole({});
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  static void set(const char* key, const std::string& value) { ::setenv(key, value.c_str(), 1); }

  // Nothing of a program is left once it is gone.
  void expectNothingLeft() const {
    EXPECT_EQ(Program::current(), nullptr);
    EXPECT_EQ(activeConsole(), nullptr);
    EXPECT_EQ(&slicerCapture(), standIn_) << "the handler no longer reaches the program's capture";
    for (int n = 1; n <= 4; ++n) EXPECT_FALSE(ioSpace().hasInput(n)) << "COM" << n;
    EXPECT_EQ(getVector(4 + 8), &vectorBefore);
    EXPECT_EQ(inPort(0x21) & (1 << 4), 1 << 4) << "IRQ 4 masked again";
  }

  fs::path dir_, old_;
  const SlicerCapture* standIn_ = nullptr;  // the capture outside any program
};

TEST_F(ProgramRun, BuiltRunAndTornDownTwiceGivesTheSameLogAndScreenEachTime) {
  for (const char* site : {"regular", "passport"}) {
    SCOPED_TRACE(site);
    set("TRACKCOM1", "edges:" + sample(std::string(site) + ".edges"));
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      {
        Program p(quorvexProfile());
        ::testing::internal::CaptureStdout();
        p.start();
        EXPECT_EQ(&slicerCapture(), &p.capture()) << "the handler fills the program's own";
        EXPECT_EQ(p.capture().ring.edgesSoFar(), 0u) << "a fresh ring";
        EXPECT_EQ(Program::current(), &p);
        // At real pace the run would take the recording's own length.
        const bool fast = platformClock().pace() == Pace::fast;
        const int exitCode = fast && p.loop() != nullptr ? p.loop()->run() : -1;
        const std::string out = ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(fast);
        EXPECT_EQ(exitCode, 0);
        EXPECT_NE(out.find("Interface seems to work properly"), std::string::npos);
        EXPECT_GT(p.capture().ring.edgesSoFar(), 100u);
      }
      expectNothingLeft();
      EXPECT_EQ(slurp("quorvex.txt"), slurp(sample(std::string("expected/") + site + ".quorvex.txt")));
      EXPECT_EQ(slurp("screen.txt"), slurp(sample(std::string("expected/") + site + ".screen")));
      fs::remove("quorvex.txt");
      fs::remove("screen.txt");
    }
  }
}

TEST_F(ProgramRun, TornDownBeforeItsLoopRanShutsDownOnce) {
  set("TRACKCOM1", "none");
  {
    Program p(quorvexProfile());
    p.start();
    EXPECT_NE(p.scanner(), nullptr);
    EXPECT_NE(p.capture().slicerPort, nullptr);
    EXPECT_EQ(getVector(4 + 8), &slicerInterrupt);
    p.shutdown();
    EXPECT_EQ(p.scanner(), nullptr);
    EXPECT_EQ(p.capture().slicerPort, nullptr);
    EXPECT_EQ(getVector(4 + 8), &vectorBefore);
    EXPECT_TRUE(fs::exists("screen.txt"));
    fs::remove("screen.txt");
  }
  EXPECT_FALSE(fs::exists("screen.txt")) << "the destructor must not shut down a second time";
  expectNothingLeft();
}

TEST_F(ProgramRun, LaterChangesOfTheEnvironmentReachNothingTheProgramsOwnDo) {
  set("TRACKCOM1", "none");
  set("TRACKSLICERPIN", "DSR");
  {
    Program p(quorvexProfile());
    p.start();
    set("TRACKSLICERPIN", "DCD");
    set("TRACKSCREENDUMP", "other.txt");
    set("TRACKCOM3", "edges:" + sample("regular.edges"));
    set("TRACKCONSOLE", "");
    EXPECT_EQ(p.capture().slicerPinMask.load(), kMsrDsr);
    EXPECT_EQ(p.settings().capture.slicerPinMask, kMsrDsr);

    // Run-time changes go through the owner to everything that uses them.
    p.setSlicerPin(kMsrDcd);
    EXPECT_EQ(p.capture().slicerPinMask.load(), kMsrDcd);
    EXPECT_EQ(p.settings().capture.slicerPinText, "wantDCD");
    EXPECT_FALSE(p.decoder().slicerInvert());
    p.setSlicerInvert(true);
    EXPECT_TRUE(p.decoder().slicerInvert());
    EXPECT_EQ(p.capture().slicerInvert, 1);
    EXPECT_EQ(p.settings().capture.slicerModeEnv, "INVERT");
    // COM3's input is made only now, and from the settings read at start.
    EXPECT_EQ(ioSpace().uart(3).input()->describe(), "none");
    EXPECT_FALSE(consoleWanted());
  }
  EXPECT_TRUE(fs::exists("screen.txt"));
  EXPECT_FALSE(fs::exists("other.txt"));
}

}  // namespace
}  // namespace ltr
