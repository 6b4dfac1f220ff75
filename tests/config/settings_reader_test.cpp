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
                             "TRACKCALLLOG",    "TRACKCALLPLAYER",
                             "TRACKIQCENTRE",   "TRACKIQRATE",     "TRACKIQGAIN",     "TRACKIQPPM",
                             "TRACKIQFORMAT",   "TRACKIQCHANNELS", "TRACKIQDISCOVER", "TRACKRECORDDIR", "TRACKRECORDFORMAT",
                             "TRACKRECORDAUDIO", "TRACKRECORDRATE", "TRACKRECORDMAXMB", "TRACKRECORDMAXDAYS",
                             "TRACKWEBPORT",    "TRACKWEBADDRESS", "TRACKWEBTOKEN"};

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
// centre Hz, rate, gain, ppm (fixed or estimated), format, then what is wrong.
std::string iq(const CaptureSettings& c) {
  char b[128];
  std::snprintf(b, sizeof b, "%.0f %.0f %g %g%s %s", c.iq.centreHz, c.iq.sampleRate, c.iq.gainDb, c.iq.ppm,
                c.iqPpmFixed != c.iq.ppmFixed ? "?" : c.iqPpmFixed ? " fixed" : " estimated", c.iq.format.c_str());
  std::string s = b;
  for (const std::string* e : {&c.iq.centreError, &c.iq.rateError, &c.iq.formatError})
    if (!e->empty()) s += " [" + *e + "]";
  for (const std::string& n : c.notices) s += " [" + n + "]";
  return s;
}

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
      {"TRACKIQCENTRE", nullptr, iq, "0 0 nan 0 estimated "},
      {"TRACKIQCENTRE", "851.0125", iq, "851012500 0 nan 0 estimated "},
      {"TRACKIQCENTRE", "851.0125 ", iq, "851012500 0 nan 0 estimated "},
      {"TRACKIQCENTRE", "851.0125MHz", iq,
       "0 0 nan 0 estimated  [TRACKIQCENTRE=851.0125MHz: not a centre frequency in MHz]"},
      {"TRACKIQCENTRE", "-3", iq, "0 0 nan 0 estimated  [TRACKIQCENTRE=-3: not a centre frequency in MHz]"},
      {"TRACKIQCENTRE", "nan", iq, "0 0 nan 0 estimated  [TRACKIQCENTRE=nan: not a centre frequency in MHz]"},
      {"TRACKIQRATE", "2048000", iq, "0 2048000 nan 0 estimated "},
      {"TRACKIQRATE", "2.4M", iq, "0 2400000 nan 0 estimated "},
      {"TRACKIQRATE", "960k", iq, "0 960000 nan 0 estimated "},
      {"TRACKIQRATE", "2.4e6", iq, "0 2400000 nan 0 estimated "},
      {"TRACKIQRATE", "100", iq,
       "0 0 nan 0 estimated  [TRACKIQRATE=100: not a sample rate from 8000 to 200000000 samples a second "
       "(2.4M, 2048000)]"},
      {"TRACKIQRATE", "2.4Msps", iq,
       "0 0 nan 0 estimated  [TRACKIQRATE=2.4Msps: not a sample rate from 8000 to 200000000 samples a second "
       "(2.4M, 2048000)]"},
      {"TRACKIQGAIN", "auto", iq, "0 0 nan 0 estimated "},
      {"TRACKIQGAIN", "38.6", iq, "0 0 38.6 0 estimated "},
      {"TRACKIQGAIN", "loud", iq,
       "0 0 nan 0 estimated  [TRACKIQGAIN=loud: expected a gain in dB or AUTO; using AUTO]"},
      {"TRACKIQPPM", "AUTO", iq, "0 0 nan 0 estimated "},
      {"TRACKIQPPM", "0", iq, "0 0 nan 0 fixed "},
      {"TRACKIQPPM", "-57.5", iq, "0 0 nan -57.5 fixed "},
      {"TRACKIQPPM", "5000", iq,
       "0 0 nan 0 estimated  [TRACKIQPPM=5000: expected a frequency error in ppm (-1000 to 1000) or AUTO; "
       "estimating it]"},
      {"TRACKIQFORMAT", "CS16", iq, "0 0 nan 0 estimated cs16"},
      {"TRACKIQFORMAT", "u8", iq,
       "0 0 nan 0 estimated  [TRACKIQFORMAT=u8: not a sample format (cu8, cs8, cs16, cf32)]"},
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
TEST_F(SettingsReader, SdrChannelsAndTheBandSearch) {
  struct Case {
    const char* text;
    std::vector<double> hz;
    std::size_t notices;
  };
  const Case cases[] = {
      {"851.0125,851.0375 851.0625", {851.0125e6, 851.0375e6, 851.0625e6}, 0},
      {" 851.0125 ,, 851.0125000 ", {851.0125e6}, 0},  // spaces, an empty item, a repeat
      {"851.0125,abc,0.5,851.x,1e9", {851.0125e6}, 4},
      {"", {}, 0},
  };
  for (const Case& c : cases) {
    std::vector<double> hz;
    std::vector<std::string> notices;
    parseIqChannels(c.text, hz, notices);
    EXPECT_EQ(hz, c.hz) << c.text;
    EXPECT_EQ(notices.size(), c.notices) << c.text;
  }
  std::string many;
  for (int i = 0; i < 40; ++i) many += std::to_string(851.0 + 0.025 * i) + ",";
  std::vector<double> hz;
  std::vector<std::string> notices;
  parseIqChannels(many.c_str(), hz, notices);
  EXPECT_EQ(hz.size(), kMaxIqChannels);
  ASSERT_EQ(notices.size(), 1u);

  setenv("TRACKIQCHANNELS", "851.0125", 1);
  setenv("TRACKIQDISCOVER", "25", 1);
  CaptureSettings c = readCaptureSettings();
  EXPECT_EQ(c.iqChannelsHz, (std::vector<double>{851.0125e6}));
  EXPECT_EQ(c.iqDiscoverStepHz, 25000);
  for (const auto& [text, step] : std::vector<std::pair<const char*, double>>{
           {"12.5", 12500}, {"on", 12500}, {"OFF", 0}, {"", 0}, {"50", 0}}) {
    double got = -1;
    notices.clear();
    parseIqDiscover(text, got, notices);
    EXPECT_EQ(got, step) << text;
    EXPECT_EQ(notices.size(), std::string(text) == "50" ? 1u : 0u) << text;
  }
}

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

TEST_F(SettingsReader, WebViewKeys) {
  WebSettings w = readSettings(true).web;
  EXPECT_EQ(w.port, 0);  // unset: no web view
  EXPECT_EQ(w.address, "127.0.0.1");
  EXPECT_TRUE(w.notices.empty());
  ::setenv("TRACKWEBPORT", "8080", 1);
  ::setenv("TRACKWEBADDRESS", "0.0.0.0", 1);
  ::setenv("TRACKWEBTOKEN", "s3cret value", 1);
  w = readSettings(true).web;
  EXPECT_EQ(w.port, 8080);
  EXPECT_EQ(w.address, "0.0.0.0");
  EXPECT_EQ(w.token, "s3cret value");
  for (const char* bad : {"0", "65536", "80x", "-1", "99999999999999999999", " 80"}) {
    ::setenv("TRACKWEBPORT", bad, 1);
    w = readSettings(true).web;
    EXPECT_EQ(w.port, 0) << bad;
    ASSERT_EQ(w.notices.size(), 1u) << bad;
    EXPECT_EQ(w.notices[0], std::string("TRACKWEBPORT=") + bad + ": expected a port from 1 to 65535; no web view");
    EXPECT_EQ(w.notices[0].find("s3cret"), std::string::npos);
  }
  ::setenv("TRACKWEBPORT", "65535", 1);
  EXPECT_EQ(readSettings(true).web.port, 65535);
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

TEST_F(SettingsReader, RecordingKeysAndWhatTheyFallBackTo) {
  struct Row {
    const char* key;
    const char* value;
    std::string expect;  // format rate bytes days [notice]
  };
  auto show = [](const RecordingSettings& r) {
    std::string s = std::string(recordingExtension(r.format)) + " " + std::to_string(static_cast<long>(r.soundRate)) +
                    " " + std::to_string(r.maxBytes) + " " + std::to_string(r.maxAgeDays);
    for (const std::string& n : r.notices) s += " [" + n + "]";
    return s;
  };
  const Row rows[] = {
      {"TRACKRECORDFORMAT", nullptr, "opus 48000 0 0"},
      {"TRACKRECORDFORMAT", "flac", "flac 48000 0 0"},
      {"TRACKRECORDFORMAT", "mp3", "opus 48000 0 0 [TRACKRECORDFORMAT=mp3: expected OPUS or FLAC; using OPUS]"},
      {"TRACKRECORDRATE", "16000", "opus 16000 0 0"},
      {"TRACKRECORDRATE", "7999", "opus 48000 0 0 [TRACKRECORDRATE=7999: not a sample rate from 8000 to 192000; using 48000]"},
      {"TRACKRECORDMAXMB", "2048", "opus 48000 2048000000 0"},
      {"TRACKRECORDMAXMB", "0", "opus 48000 0 0 [TRACKRECORDMAXMB=0: expected megabytes from 1 to 100000000; no size limit]"},
      {"TRACKRECORDMAXMB", "99999999999999999999999", "opus 48000 0 0 [TRACKRECORDMAXMB=99999999999999999999999: expected megabytes from 1 to 100000000; no size limit]"},
      {"TRACKRECORDMAXDAYS", "30", "opus 48000 0 30"},
      {"TRACKRECORDMAXDAYS", "-3", "opus 48000 0 0 [TRACKRECORDMAXDAYS=-3: expected days from 1 to 36500; no age limit]"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.key) + "=" + (r.value ? r.value : "(unset)"));
    clear();
    if (r.value != nullptr) ::setenv(r.key, r.value, 1);
    EXPECT_EQ(show(readRecordingSettings()), r.expect);
  }
  clear();
  EXPECT_FALSE(readRecordingSettings().wanted());
  ::setenv("TRACKRECORDDIR", "rec", 1);
  ::setenv("TRACKRECORDAUDIO", "alsa:hw:1,0", 1);
  const RecordingSettings r = readRecordingSettings();
  EXPECT_TRUE(r.wanted());
  EXPECT_EQ(r.folder, "rec");
  EXPECT_EQ(r.soundInput, "alsa:hw:1,0");
}


}  // namespace
}  // namespace ltr
