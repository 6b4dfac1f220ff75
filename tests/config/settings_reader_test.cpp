// The one reader of the environment: the keys of the capture, the slicer
// and the console, their fall-backs, the TRACKENV file reaching them, and
// the settings owner's run-time changes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "capture/interrupt_capture.h"
#include "config/settings_owner.h"
#include "config/settings_reader.h"

namespace ltr {
namespace {

const char* const kKeys[] = {"TRACKENV",        "TRACKSLICERPIN",  "TRACKSLICERPORT", "TRACKSLICERMODE",
                             "TRACKEDGELOG",    "TRACKCOM1",       "TRACKCOM2",       "TRACKCOM3",
                             "TRACKCOM4",       "TRACKPACE",       "TRACKSTARTTIME",  "TRACKAUDIORATE",
                             "TRACKSLICERSQUELCH", "TRACKSLICERTRACE", "TRACKCONSOLE", "TRACKSCREENDUMP",
                             "TRACKSCANPORT",   "TRACKSCAN",       "NEWRADIO",        "TRACKFASTFOLLOW",
                             "TRACKCALLLOG",    "TRACKCALLPLAYER"};

class SettingsReader : public ::testing::Test {
 protected:
  void SetUp() override { clear(); }
  void TearDown() override {
    clear();
    configureConsole({});
  }
  static void clear() {
    for (const char* k : kKeys) ::unsetenv(k);
  }
};

std::string pin(const CaptureSettings& c) {
  char b[32];
  std::snprintf(b, sizeof b, "0x%02x %s", c.slicerPinMask, c.slicerPinText.c_str());
  return b;
}
std::string port(const CaptureSettings& c) { return std::to_string(c.slicerPortNumber) + " " + c.slicerPortEnv; }
std::string mode(const CaptureSettings& c) { return std::to_string(c.slicerInvert) + " " + c.slicerModeEnv; }
std::string inputs(const CaptureSettings& c) {
  return c.portInputs[0] + "|" + c.portInputs[1] + "|" + c.portInputs[2] + "|" + c.portInputs[3];
}
std::string pace(const CaptureSettings& c) {
  std::string s = c.pace == Pace::fast ? "fast" : "real";
  for (const std::string& n : c.notices) s += " [" + n + "]";
  return s;
}
std::string start(const CaptureSettings& c) {
  std::string s = std::to_string(c.startSeconds);
  for (const std::string& n : c.notices) s += " [" + n + "]";
  return s;
}
std::string audioRate(const CaptureSettings& c) {
  return std::to_string(static_cast<long>(c.audioRate)) + (c.audioRateError.empty() ? "" : " [" + c.audioRateError + "]");
}
std::string squelch(const CaptureSettings& c) { return c.slicer.squelch ? "on" : "off"; }

TEST_F(SettingsReader, CaptureKeysGoodBadAndUnset) {
  struct Row {
    const char* key;
    const char* value;  // null: unset
    std::function<std::string(const CaptureSettings&)> field;
    std::string expect;
  };
  const std::string devices = "/dev/ttyS0|/dev/ttyS1|/dev/ttyS2|/dev/ttyS3";
  const std::string longPort = "com3:" + std::string(500, 'x');
  const Row rows[] = {
      {"TRACKSLICERPIN", nullptr, pin, "0x10 WantCTS"},
      {"TRACKSLICERPIN", "dsr", pin, "0x20 wantDSR"},
      {"TRACKSLICERPIN", "DCD", pin, "0x80 wantDCD"},
      {"TRACKSLICERPIN", "cts", pin, "0x10 wantCTS"},
      {"TRACKSLICERPIN", "RI", pin, "0x10 WantCTS"},
      {"TRACKSLICERPIN", "", pin, "0x10 WantCTS"},
      {"TRACKSLICERPORT", nullptr, port, "1 COM1"},
      {"TRACKSLICERPORT", "", port, "1 COM1"},
      {"TRACKSLICERPORT", "com2:9600", port, "2 COM2"},
      {"TRACKSLICERPORT", "COM4", port, "4 COM4"},
      {"TRACKSLICERPORT", "LPT1", port, "0 None"},
      {"TRACKSLICERPORT", "COM5", port, "0 None"},
      {"TRACKSLICERPORT", longPort.c_str(), port, "3 COM3"},
      {"TRACKSLICERMODE", nullptr, mode, "0 FALSE"},
      {"TRACKSLICERMODE", "invert", mode, "1 INVERT"},
      {"TRACKSLICERMODE", "Normal", mode, "0 NORMAL"},
      {"TRACKSLICERMODE", "yes", mode, "0 FALSE"},
      {"TRACKCOM1", nullptr, inputs, devices},
      {"TRACKCOM1", "", inputs, devices},
      {"TRACKCOM3", "edges:a.txt", inputs, "/dev/ttyS0|/dev/ttyS1|edges:a.txt|/dev/ttyS3"},
      {"TRACKCOM4", "tcp:host:4532", inputs, "/dev/ttyS0|/dev/ttyS1|/dev/ttyS2|tcp:host:4532"},
      {"TRACKPACE", nullptr, pace, "real"},
      {"TRACKPACE", "fast", pace, "fast"},
      {"TRACKPACE", "real", pace, "real"},
      {"TRACKPACE", "FAST", pace, "real [TRACKPACE=FAST: expected real or fast; using real]"},
      {"TRACKSTARTTIME", "1700000000", start, "1700000000"},
      {"TRACKSTARTTIME", "0", start, "0"},
      {"TRACKSTARTTIME", "253402300799", start, "253402300799"},  // 9999-12-31 23:59:59
      {"TRACKAUDIORATE", nullptr, audioRate, "48000"},
      {"TRACKAUDIORATE", "22050", audioRate, "22050"},
      {"TRACKAUDIORATE", "fast", audioRate,
       "48000 [TRACKAUDIORATE=fast: not a sample rate from 8000 to 192000]"},
      {"TRACKAUDIORATE", "4000", audioRate,
       "48000 [TRACKAUDIORATE=4000: not a sample rate from 8000 to 192000]"},
      {"TRACKSLICERSQUELCH", nullptr, squelch, "on"},
      {"TRACKSLICERSQUELCH", "OFF", squelch, "off"},
      {"TRACKSLICERSQUELCH", "no", squelch, "off"},
      {"TRACKSLICERSQUELCH", "0", squelch, "off"},
      {"TRACKSLICERSQUELCH", "yes", squelch, "on"},
      {"TRACKEDGELOG", "rec.txt", [](const CaptureSettings& c) { return c.edgeLogPath; }, "rec.txt"},
      {"TRACKEDGELOG", nullptr, [](const CaptureSettings& c) { return c.edgeLogPath; }, ""},
      {"TRACKSLICERTRACE", "trace.csv", [](const CaptureSettings& c) { return c.slicer.tracePath; }, "trace.csv"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.key) + "=" + (r.value ? std::string(r.value).substr(0, 20) : "(unset)"));
    clear();
    if (r.value != nullptr) ::setenv(r.key, r.value, 1);
    EXPECT_EQ(r.field(readCaptureSettings()), r.expect);
  }
}

TEST_F(SettingsReader, BadStartTimesFallBackToNowWithANotice) {
  for (const char* bad : {"-5", "soon", "17x", "253402300800", "9223372036854775807", "99999999999999999999"}) {
    SCOPED_TRACE(bad);
    ::setenv("TRACKSTARTTIME", bad, 1);
    const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
    const CaptureSettings c = readCaptureSettings();
    EXPECT_GE(c.startSeconds, before);
    EXPECT_LE(c.startSeconds, before + 5);
    ASSERT_EQ(c.notices.size(), 1u);
    EXPECT_EQ(c.notices[0], std::string("TRACKSTARTTIME=") + bad + ": expected seconds since 1970, up to the end of the year 9999; using the time now");
  }
}

// A flag like the others of the environment: on only for a leading '1'.
TEST_F(SettingsReader, FastFollowingIsOnOnlyForALeadingOne) {
  EXPECT_FALSE(readSettings(true).program.fastFollow);
  for (const char* v : {"1", "1yes"}) {
    ::setenv("TRACKFASTFOLLOW", v, 1);
    EXPECT_TRUE(readSettings(true).program.fastFollow) << v;
  }
  for (const char* v : {"0", "", "on"}) {
    ::setenv("TRACKFASTFOLLOW", v, 1);
    EXPECT_FALSE(readSettings(true).program.fastFollow) << v;
  }
}

TEST_F(SettingsReader, CallLogIsOnByDefaultBesideTheSiteFilesAndOffByAWord) {
  EXPECT_EQ(readCallLogSettings().path, "calls.db");
  EXPECT_EQ(readCallLogSettings().player, "");
  const struct {
    const char* value;
    const char* path;
  } cases[] = {{"OFF", ""}, {"off", ""}, {"None", ""}, {"0", ""}, {"no", ""},
               {"", "calls.db"}, {"/var/lib/ltr/site.db", "/var/lib/ltr/site.db"}, {"offsite.db", "offsite.db"}};
  for (const auto& c : cases) {
    ::setenv("TRACKCALLLOG", c.value, 1);
    EXPECT_EQ(readSettings(true).calls.path, c.path) << c.value;
  }
  ::setenv("TRACKCALLPLAYER", "ffplay -nodisp -autoexit", 1);
  EXPECT_EQ(readSettings(true).calls.player, "ffplay -nodisp -autoexit");
}

TEST_F(SettingsReader, ConsoleKeys) {
  ConsoleSettings c = readConsoleSettings();
  EXPECT_TRUE(c.terminalWanted);
  EXPECT_EQ(c.screenDumpPath, "");
  ::setenv("TRACKCONSOLE", "none", 1);
  ::setenv("TRACKSCREENDUMP", "screen.txt", 1);
  c = readConsoleSettings();
  EXPECT_FALSE(c.terminalWanted);
  EXPECT_EQ(c.screenDumpPath, "screen.txt");
  ::setenv("TRACKCONSOLE", "NONE", 1);  // only the exact word turns the terminal off
  EXPECT_TRUE(readConsoleSettings().terminalWanted);
}

TEST_F(SettingsReader, TrackenvLinesReachEveryPartAndTheConsoleAtOnce) {
  const std::string path = std::string(::testing::TempDir()) + "reader_env_" + std::to_string(::getpid());
  std::FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("TRACKSLICERPIN=DCD\nTRACKCOM2=none\nTRACKCONSOLE=none\nTRACKSCANPORT=COM3\nTRACKSCAN=pcr1000\n"
             "NEWRADIO=7\nTRACKFASTFOLLOW=1\n",
             f);
  std::fclose(f);
  ::setenv("TRACKENV", path.c_str(), 1);
  ::setenv("TRACKSLICERPIN", "DSR", 1);  // the file wins

  const Settings tracker = readSettings(true);
  EXPECT_EQ(tracker.capture.slicerPinMask, kMsrDcd);
  EXPECT_EQ(tracker.capture.portInputs[1], "none");
  EXPECT_FALSE(tracker.console.terminalWanted);
  EXPECT_FALSE(consoleSettings().terminalWanted) << "the waits of a failure must know at once";
  EXPECT_EQ(tracker.program.newRadioPriority, 7);
  EXPECT_TRUE(tracker.program.fastFollow);
  EXPECT_EQ(tracker.scanner.portNumber, 3);
  EXPECT_EQ(tracker.scanner.model, "pcr1000");

  const Settings monitor = readSettings(false);
  EXPECT_EQ(monitor.scanner.portNumber, 0) << "the burst monitor's scanner never has a port";
  EXPECT_EQ(monitor.scanner.scanPortEnv, "None");
  std::remove(path.c_str());
}

TEST_F(SettingsReader, OwnerChangesTheSlicerSettingsAndTheCaptureTogether) {
  SettingsOwner owner;
  owner.adopt(Settings{});
  SlicerCapture capture;
  owner.setSlicerPin(kMsrDsr, capture);
  EXPECT_EQ(owner.get().capture.slicerPinMask, kMsrDsr);
  EXPECT_EQ(owner.get().capture.slicerPinText, "wantDSR");
  EXPECT_EQ(capture.slicerPinMask.load(), kMsrDsr);
  EXPECT_EQ(capture.slicerPinText, "wantDSR");
  owner.setSlicerPin(kMsrRi, capture);  // not a slicer pin: nothing changes
  EXPECT_EQ(owner.get().capture.slicerPinMask, kMsrDsr);
  EXPECT_EQ(capture.slicerPinMask.load(), kMsrDsr);

  owner.setSlicerInvert(true, capture);
  EXPECT_EQ(owner.get().capture.slicerInvert, 1);
  EXPECT_EQ(capture.slicerInvert, 1);
  EXPECT_EQ(capture.slicerModeEnv, "INVERT");
  owner.setSlicerInvert(false, capture);
  EXPECT_EQ(capture.slicerInvert, 0);
  EXPECT_EQ(capture.slicerModeEnv, "NORMAL");
}

}  // namespace
}  // namespace ltr
