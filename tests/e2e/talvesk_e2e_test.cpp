// The talvesk binary on real inputs, headless at fast pace: generated edge
// logs of sites with known calls, the receiver a pseudo-terminal whose bytes
// are read back, and the site files it leaves.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/talvesk_sites.h"
#include "tests/e2e/pty_receiver.h"
#include "tests/support/files.h"
#include "tests/support/poll.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;
using ltr::testing::Command;
using ltr::testing::Outcome;
using ltr::testing::PtyReceiver;
using ltr::testing::readFile;
using namespace std::chrono_literals;

// The AR5000's command set: start-up, tune "RF0" + seven digits + "00\r",
// and release.
constexpr const char* kStartup = "AU1\rAT0\r";
constexpr const char* kRelease = "EX\r";
constexpr const char* kPark = "999.9875";

// The receiver's bytes as what each command asked for: "start", a
// frequency such as "851.0125", "park" for the park frequency, "release";
// anything else is kept as it came.
std::vector<std::string> commands(const std::string& bytes) {
  std::vector<std::string> out;
  std::size_t at = 0;
  if (bytes.rfind(kStartup, 0) == 0) {
    out.push_back("start");
    at = 8;
  }
  while (at < bytes.size()) {
    const std::size_t cr = bytes.find('\r', at);
    const std::string c = bytes.substr(at, cr == std::string::npos ? std::string::npos : cr - at);
    at = cr == std::string::npos ? bytes.size() : cr + 1;
    if (c == "EX") {
      out.push_back("release");
    } else if (c.size() == 12 && c.rfind("RF0", 0) == 0 && c.substr(10) == "00") {
      const std::string f = c.substr(3, 3) + "." + c.substr(6, 4);
      out.push_back(f == kPark ? "park" : f);
    } else {
      out.push_back("?" + c);
    }
  }
  return out;
}

using Commands = std::vector<std::string>;

// A file's lines that start with `prefix`.
std::vector<std::string> linesStarting(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
    at = end + 1;
  }
  return out;
}

// A group file entry's first four fields: "id,color,priority,\"title\"".
std::string entryHead(const std::string& line) {
  std::size_t at = 0;
  for (int comma = 0; comma < 4 && at != std::string::npos; ++comma) at = line.find(',', at + 1);
  return line.substr(0, at);
}

constexpr const char* kFiveChannels =
    "Test Site\nMAP=55555555\n   851.0125,1\n   851.0375,2\n   851.0625,3\n   851.0875,4\n   851.1125,5\n";
constexpr const char* kThreeGroups =
    ";VER=3\n010a,7,20,\"Fire\",0,0,0\n0305,7,10,\"Police\",0,0,0\n0207,7,60,\"Roads\",0,0,0\n";

class TalveskRun : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(receiver_.ok()); }

  // talvesk in the test's folder without a terminal, the receiver on COM2.
  Command talvesk(const std::string& edges, std::vector<std::string> extra = {},
                  std::vector<std::string> args = {}) const {
    Command c;
    c.argv = {LTR_BINARY_DIR "/talvesk"};
    c.argv.insert(c.argv.end(), args.begin(), args.end());
    c.env = {"PATH=/usr/bin:/bin",         "TZ=UTC",
             "TRACKCONSOLE=none",          "TRACKPACE=fast",
             "TRACKSTARTTIME=1100000000",  "TRACKCOM1=edges:" + edges,
             "TRACKCOM2=" + receiver_.path(), "TRACKSCANPORT=COM2",
             "TRACKSCAN=AR5000",           "TRACKSCREENDUMP=screen.txt"};
    for (const std::string& e : extra) {  // replaces a default of the same key
      const std::string key = e.substr(0, e.find('=') + 1);
      std::erase_if(c.env, [&](const std::string& d) { return d.rfind(key, 0) == 0; });
      c.env.push_back(e);
    }
    c.cwd = dir_.path();
    return c;
  }

  // An edge log made by the signal generator from a scenario.
  std::string generate(const std::string& name, const std::string& scenario) {
    dir_.write(name + ".scn", scenario);
    Command c;
    c.argv = {LTR_BINARY_DIR "/ltrgen", (dir_ / (name + ".scn")).string(), "--edges",
              (dir_ / (name + ".edges")).string()};
    c.env = {"PATH=/usr/bin:/bin"};
    const Outcome o = ltr::testing::run(c);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    return (dir_ / (name + ".edges")).string();
  }

  // Discriminator audio of a scenario, as ltrgen makes it with `impairments`.
  std::string generateAudio(const std::string& name, const std::string& scenario,
                            std::vector<std::string> impairments) {
    dir_.write(name + ".scn", scenario);
    Command c;
    c.argv = {LTR_BINARY_DIR "/ltrgen", (dir_ / (name + ".scn")).string(), "--audio",
              (dir_ / (name + ".flac")).string()};
    c.argv.insert(c.argv.end(), impairments.begin(), impairments.end());
    c.env = {"PATH=/usr/bin:/bin"};
    const Outcome o = ltr::testing::run(c);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    return (dir_ / (name + ".flac")).string();
  }

  // The receiver's commands of a fast run on the edges of a scenario.
  Commands follow(const std::string& name, const std::string& scenario, std::vector<std::string> extra = {}) {
    const std::string edges = generate(name, scenario);
    extra.push_back(std::string("TRACKSCANPARK=") + kPark);
    receiver_.forget();
    const Outcome o = ltr::testing::run(talvesk(edges, extra));
    EXPECT_EQ(o.exitCode, 0) << o.out << o.err;
    return commands(receiver_.receivedAtEnd());
  }

  static std::string sample(const std::string& name) {
    return std::string(LTR_SOURCE_DIR) + "/samples/edges/" + name;
  }
  std::string file(const char* name) const { return dir_.read(name); }

  ltr::testing::TempDir dir_{"talvesk-e2e"};
  PtyReceiver receiver_;
};

TEST_F(TalveskRun, AnyArgumentPrintsTheHelpNamingTalveskAndSetsNothingUp) {
  const Outcome o = ltr::testing::run(talvesk(sample("regular.edges"), {}, {"-h"}));
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_NE(o.out.find("talvesk"), std::string::npos) << o.out;
  EXPECT_EQ(receiver_.receivedAtEnd(), "");
  EXPECT_FALSE(fs::exists(dir_ / "1234Page.txt"));
}

TEST_F(TalveskRun, AnEdgeLogAtFastPaceEndsAsAQuitAndReleasesTheReceiver) {
  const Outcome o = ltr::testing::run(talvesk(sample("regular.edges")));
  ASSERT_EQ(o.exitCode, 0) << o.err;
  const std::string bytes = receiver_.receivedAtEnd();
  EXPECT_EQ(bytes.substr(0, 8), kStartup);
  EXPECT_EQ(bytes.substr(bytes.size() - 3), kRelease);
  const std::string screen = file("screen.txt");
  EXPECT_NE(screen.find("Scanner: AR5000"), std::string::npos) << screen;
  EXPECT_NE(screen.find(" Command / Response Area "), std::string::npos);
}

TEST_F(TalveskRun, ATerminationSignalEndsTheRunThroughShutdown) {
  // Real pace: the recording lasts long enough to be stopped half-way.
  ltr::testing::Process p(talvesk(sample("regular.edges"), {"TRACKPACE=real"}));
  ASSERT_TRUE(ltr::testing::pollUntil([&] { return receiver_.received().size() >= 8; }, 10s));
  // Past start-up: the loop runs once the site is confirmed and its page log opened.
  ASSERT_TRUE(ltr::testing::pollUntil([&] { return fs::exists(dir_ / "0001Page.txt"); }, 10s));
  p.signal(SIGTERM);
  const Outcome o = p.wait();
  EXPECT_FALSE(o.timedOut);
  EXPECT_EQ(o.exitCode, 128 + SIGTERM) << o.err;
  const std::string bytes = receiver_.receivedAtEnd();
  EXPECT_EQ(bytes.substr(bytes.size() - 3), kRelease);
}

using ltr::testing::kRegularSite;

TEST_F(TalveskRun, RegularSiteCallsAreFollowedByPriorityWithinTheThreshold) {
  dir_.write("0001Sys.txt", kFiveChannels);
  dir_.write("0001Grp.txt", kThreeGroups);
  const Commands got = follow("regular", kRegularSite);
  const Commands want = {
      "start",
      "park",      // the placeholder model
      "park",      // site 0001 confirmed, its model built
      "851.0125",  // Fire (20) on channel 1
      "851.0625",  // Police (10) on channel 3, strictly better: at once
      "park",      // Police's hang time over; Roads (60) is above the threshold
      "851.0875",  // a new group on channel 4: the threshold's own level passes
      "851.1125",  // Fire (20) again, on channel 5, beats it
      "park",      // the run ends: the model parks the receiver
      "release",
  };
  EXPECT_EQ(got, want);

  // Saved at the end: the user's lines kept, the new group learned, the
  // site described.
  const std::string groups = file("0001Grp.txt");
  std::vector<std::string> heads;
  for (const std::string& l : linesStarting(groups, "0")) heads.push_back(entryHead(l));
  EXPECT_EQ(heads, (std::vector<std::string>{"010a,7,20,\"Fire\"", "0207,7,60,\"Roads\"",
                                             "0305,7,10,\"Police\"", "0409,7,0,\"?\""}));
  const std::string sys = file("0001Sys.txt");
  EXPECT_EQ(linesStarting(sys, "DESCR="), (std::vector<std::string>{"DESCR=LTR Regular"}));
  EXPECT_EQ(linesStarting(sys, "PLAN="), (std::vector<std::string>{"PLAN=0"}));
  EXPECT_EQ(linesStarting(sys, "THRESHOLD="), (std::vector<std::string>{"THRESHOLD=50"}));
  EXPECT_EQ(linesStarting(sys, "  v851.").size(), 5u) << sys;  // every channel carried voice
  EXPECT_EQ(file("0001Sys.bak"), kFiveChannels);
  EXPECT_NE(file("screen.txt").find("LTR Regular"), std::string::npos);
}

// Site files as the README tells users to write them: a title and the
// channels (one never heard), no MAP line; groups with only the four fields
// needed, none of whose IDs ends in hex 0.
TEST_F(TalveskRun, HandWrittenSiteFilesAreFollowedAndKeptWholeRunAfterRun) {
  const std::string channels = "   851.0125,1\n   851.0375,2\n   851.0625,3\n   851.0875,4\n   851.1125,5\n"
                               "   851.1375,6\n";
  const std::string groups = "010a,7,20,\"Fire\"\n0305,7,10,\"Police\"\n0207,7,60,\"Roads\"\n0409,12,0,\"?\"\n";
  const Commands want = {"start", "park", "park", "851.0125", "851.0625", "park", "851.0875", "851.1125", "park",
                         "release"};
  const std::vector<std::string> wantHeads = {"010a,7,20,\"Fire\"", "0207,7,60,\"Roads\"", "0305,7,10,\"Police\"",
                                              "0409,12,0,\"?\""};
  // Older saves wrote MAP=22222222 for such a file: it loads whole too.
  for (const char* map : {"", "MAP=22222222\n"}) {
    SCOPED_TRACE(*map != 0 ? map : "no MAP line");
    dir_.write("0001Sys.txt", "Hand Site\n" + std::string(map) + channels);
    dir_.write("0001Grp.txt", groups);
    for (int run = 1; run <= 2; ++run) {  // the second run reads what the first saved
      SCOPED_TRACE("run " + std::to_string(run));
      EXPECT_EQ(follow("hand", kRegularSite), want);
      std::vector<std::string> heads;
      for (const std::string& l : linesStarting(file("0001Grp.txt"), "0")) heads.push_back(entryHead(l));
      EXPECT_EQ(heads, wantHeads);
      const std::string sys = file("0001Sys.txt");
      EXPECT_EQ(linesStarting(sys, "MAP="), (std::vector<std::string>{"MAP=55555555"}));
      EXPECT_EQ(linesStarting(sys, "  v851.").size(), 5u) << sys;
      EXPECT_EQ(linesStarting(sys, "   851.1375,6,"), (std::vector<std::string>{"   851.1375,6,ffff,0"})) << sys;
    }
  }
}

TEST_F(TalveskRun, TheSameSiteFromNoisyAudioThroughTheSoftwareSlicer) {
  dir_.write("0001Sys.txt", kFiveChannels);
  dir_.write("0001Grp.txt", kThreeGroups);
  // Key-up out of noise, voice under the data, a site clock 60 ppm fast and
  // a fade of 12 dB from 10 s.
  const std::string audio = generateAudio(
      "regular", kRegularSite, {"--ebn0", "16", "--voice", "-3", "--ppm", "60", "--gain", "10:-12:3", "--seed", "5"});
  const Outcome o = ltr::testing::run(talvesk("", {"TRACKCOM1=audio:" + audio, std::string("TRACKSCANPARK=") + kPark}));
  ASSERT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(commands(receiver_.receivedAtEnd()),
            (Commands{"start", "park", "park", "851.0125", "851.0625", "park", "851.0875", "851.1125", "park",
                      "release"}));
  EXPECT_NE(file("screen.txt").find("Hi-Qual"), std::string::npos);
}

TEST_F(TalveskRun, ThresholdAndHangTimeComeFromTheSystemFile) {
  // THRESHOLD=60 lets Roads through; OPTIONS d takes the hang time away,
  // so the receiver leaves each call as soon as it ends.
  dir_.write("0001Sys.txt", std::string(kFiveChannels) + "THRESHOLD=60\nOPTIONS=nVdf\n");
  dir_.write("0001Grp.txt", kThreeGroups);
  const Commands got = follow("nohang", R"(protocol regular
duration 20
overlap interleave
site area=1
0.2  idle channel=1 free=2 count=140
2.0  call for=4 channel=1 home=1 group=10 free=2
4.0  call for=4 channel=3 home=3 group=5 free=2
8.2  call for=4 channel=2 home=2 group=7 free=4
11.5 call for=4 channel=4 home=4 group=9 free=5
)");
  const Commands want = {"start",    "park",     "park",
                         "851.0125",  // Fire (20)
                         "851.0625",  // Police (10)
                         "851.0375",  // Roads (60) the moment Police has ended
                         "851.0875",  // the new group (60, the threshold) once Roads has ended
                         "park",     "release"};
  EXPECT_EQ(got, want);
  EXPECT_EQ(linesStarting(file("0001Sys.txt"), "THRESHOLD="), (std::vector<std::string>{"THRESHOLD=60"}));
  EXPECT_EQ(linesStarting(file("0001Sys.txt"), "OPTIONS="), (std::vector<std::string>{"OPTIONS=nVdf"}));
}

constexpr const char* kMultiNetSite = R"(protocol multinet
duration 25
overlap interleave
site crcxor=0x35 dataxor=0xa5
0.2  idle channel=1 free=2 count=100
2.0  call for=4 channel=4 home=1 group=10 user=100 free=2
4.0  call for=4 channel=3 home=3 group=5 user=200 free=2
9.0  call for=4 channel=2 home=2 group=7 user=300 free=4
)";

TEST_F(TalveskRun, MultiNetSiteIsIdentifiedByItsLearnedCodesAndFollowed) {
  dir_.write("a535Grp.txt", kThreeGroups);
  const Commands got = follow("multinet", kMultiNetSite);
  // Channels from the built-in plan 8; Roads (60) is never followed.
  const Commands want = {"start", "park", "park", "851.0875", "851.0625", "park", "release"};
  EXPECT_EQ(got, want);
  const std::string radios = file("a535Ids.txt");
  EXPECT_NE(radios.find("0064,7,0,\"[#010A]Fire\""), std::string::npos) << radios;
  EXPECT_NE(radios.find("00c8,7,0,\"[#0305]Police\""), std::string::npos);
  EXPECT_EQ(linesStarting(file("a535Sys.txt"), "DESCR="), (std::vector<std::string>{"DESCR=LTR Multi-Net"}));
}

constexpr const char* kPassportSite = R"(protocol passport
duration 25
overlap interleave
site dcc=1 site=17 band=0 network=1
0.2  siteinfo count=120
2.0  call for=4 channel=40 id=0x1234 free=41
4.0  call for=4 channel=60 id=0x2001 free=41
9.0  call for=4 channel=80 id=0x3002 free=41
)";

TEST_F(TalveskRun, PassportSiteWithNewGroupsKeepsTheFirstOfEqualPriorities) {
  const Commands got = follow("passport", kPassportSite);
  // Three new groups of equal priority: the second never takes over, and is
  // in its hang time when the first ends, so the receiver parks.
  const Commands want = {"start", "park", "park", "850.5000", "park", "851.0000", "park", "release"};
  EXPECT_EQ(got, want);
  const std::string sys = file("1011Sys.txt");
  EXPECT_EQ(linesStarting(sys, "PLAN="), (std::vector<std::string>{"PLAN=A"}));
  EXPECT_EQ(linesStarting(sys, "  v8").size(), 3u) << sys;
}

// The hits field (the sixth) of a group file's entry.
std::string hitsOf(const std::string& groups, const std::string& id) {
  const std::vector<std::string> lines = linesStarting(groups, id + ",");
  if (lines.size() != 1) return "none";
  std::size_t at = 0;
  for (int comma = 0; comma < 5; ++comma) at = lines[0].find(',', at) + 1;
  return lines[0].substr(at, lines[0].find(',', at) - at);
}

TEST_F(TalveskRun, TitlesAndPrioritiesSurviveASiteChangeAndARestart) {
  dir_.write("1011Grp.txt", ";VER=3\n1234,7,20,\"Fire\",0,0,0\n");
  // Site 17 with two calls, then only a neighbour's site messages (site 18).
  const Commands first = follow("change", R"(protocol passport
duration 16
overlap interleave
site dcc=1 site=17 band=0 network=1
0.2  siteinfo count=35
2.0  call for=3 channel=40 id=0x1234 free=41
4.0  call for=3 channel=60 id=0x2001 free=41
9.0  burst count=12 channel=0x700 site=18 id=0 type=1 free=0
12.5 burst count=6 channel=50 site=18 id=0x4444 type=0 free=41
)");
  EXPECT_EQ(first, (Commands{"start", "park", "park", "850.5000", "park",
                             "park",      // site 1012 confirmed: its model is built
                             "850.6250",  // its call on channel 50
                             "park", "release"}));
  // Saved when the site changed; site 1012's own group at the end, through
  // the same file operations after the first save made them.
  std::string groups = file("1011Grp.txt");
  EXPECT_EQ(entryHead(linesStarting(groups, "1234,")[0]), "1234,7,20,\"Fire\"");
  EXPECT_EQ(hitsOf(groups, "1234"), "1");
  EXPECT_EQ(hitsOf(groups, "2001"), "1");  // learned on site 17 before the change
  EXPECT_EQ(hitsOf(file("1012Grp.txt"), "4444"), "1");

  // A new run on site 17: Fire's priority from the file takes the receiver
  // from the untitled group at once.
  const Commands second = follow("restart", R"(protocol passport
duration 12
overlap interleave
site dcc=1 site=17 band=0 network=1
0.2  siteinfo count=45
2.0  call for=4 channel=60 id=0x2001 free=41
3.0  call for=2 channel=40 id=0x1234 free=41
)");
  EXPECT_EQ(second, (Commands{"start", "park", "park", "850.7500", "850.5000", "park", "release"}));
  groups = file("1011Grp.txt");
  EXPECT_EQ(entryHead(linesStarting(groups, "1234,")[0]), "1234,7,20,\"Fire\"");
  EXPECT_EQ(hitsOf(groups, "1234"), "2");
  EXPECT_EQ(hitsOf(groups, "2001"), "2");
}

TEST_F(TalveskRun, MoreThanThirtyTwoChannelsFillTheTableAndNothingBreaks) {
  // Forty calls one after the other, each on a channel of its own.
  std::string scenario = "protocol passport\nduration 135\noverlap interleave\n"
                         "site dcc=1 site=17 band=0 network=1\n0.2 siteinfo count=580\n";
  for (int i = 0; i < 40; ++i)
    scenario += std::to_string(2.5 + 3.2 * i) + " call for=3 channel=" + std::to_string(100 + i) + " id=" +
                std::to_string(0x3000 + i) + " free=41\n";
  const Commands got = follow("many", scenario);
  // The free channel and 31 call channels fill the table; the calls after
  // that are on channels it cannot learn.
  ASSERT_GE(got.size(), 5u);
  EXPECT_EQ(got.back(), "release");
  EXPECT_EQ(std::count(got.begin(), got.end(), "851.6250"), 1);  // channel 130, the last learned
  EXPECT_EQ(std::count_if(got.begin(), got.end(), [](const std::string& c) { return c.rfind("85", 0) == 0 && c > "851.6250"; }), 0);
  const std::vector<std::string> lines = linesStarting(file("1011Sys.txt"), "  v8");
  ASSERT_EQ(lines.size(), 31u);  // the free channel carried no voice: not saved
  EXPECT_EQ(lines.front(), "  v851.2500,64,ffff,5");
}

TEST_F(TalveskRun, ASiteIdChangingEveryFewBurstsIsNeverConfirmed) {
  std::string scenario = "protocol regular\nduration 20\n";
  for (int i = 0; i < 12; ++i)
    scenario += std::to_string(0.2 + 1.2 * i) + " burst count=4 area=" + std::to_string(i % 2) +
                " channel=2 home=2 group=7 free=3\n";
  const Commands got = follow("flapping", scenario);
  // The start-up model is no site: nothing is followed on it, and it leaves no files.
  EXPECT_EQ(got, (Commands{"start", "park", "release"}));
  EXPECT_FALSE(fs::exists(dir_ / "0000Page.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "0001Page.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "1234Page.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "1234Sys.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "1234Grp.txt"));
  EXPECT_NE(file("screen.txt").find("unknown"), std::string::npos);
}

TEST_F(TalveskRun, HostileSiteFilesAreReadSafelyAndKeptAsTheBackup) {
  std::string sys = "Test Site\nMAP=555\n   851.0125,1\n   851.0375,2\n   851.0625,3\n   851.0875,4\n   851.1125,5\n";
  sys += std::string(5000, 'x') + ",1\n";                      // overlong, with a ','
  sys += std::string("   851.2\0\0\0,ffffffffffffffff\n", 29);  // NUL bytes, a huge number
  sys += "THRESHOLD=99999999999999999999\nOPTIONS=\nDISPOSITION=a\n,,,,\n   851.3,";  // no line end
  std::string groups = std::string(kThreeGroups) + "0409,7,5,\"" + std::string(400, 'T') + "\",0,0,0\n";
  groups += "0500,65535,65535,\"Huge\",fffffffffffffffff,-1,zz\n" + std::string(3000, ';') + "\n#,\n";
  dir_.write("0001Sys.txt", sys);
  dir_.write("0001Grp.txt", groups);
  const Commands got = follow("regular", kRegularSite);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.front(), "start");
  EXPECT_EQ(got.back(), "release");
  EXPECT_NE(std::find(got.begin(), got.end(), "851.0625"), got.end());  // Police still followed
  EXPECT_EQ(file("0001Sys.bak"), sys);
  EXPECT_EQ(file("0001Grp.bak"), groups);
  const std::string saved = file("0001Grp.txt");
  EXPECT_NE(saved.find("0305,7,10,\"Police\""), std::string::npos);
  EXPECT_NE(saved.find("0409,7,5,\"" + std::string(25, 'T') + "\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("0500,63,99,\"Huge\""), std::string::npos) << saved;
}

TEST_F(TalveskRun, AGroupLineOfTooFewFieldsIsFatalAndTheFilesStayAsTheyWere) {
  dir_.write("0001Sys.txt", kFiveChannels);
  const std::string groups = std::string(kThreeGroups) + "0500,7,\n";
  dir_.write("0001Grp.txt", groups);
  const std::string edges = generate("regular", kRegularSite);
  const Outcome o = ltr::testing::run(talvesk(edges));
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_NE(o.out.find("bad Group designation entry.\n0500,7,\n\n!"), std::string::npos) << o.out;
  EXPECT_EQ(file("0001Sys.txt"), kFiveChannels);
  EXPECT_EQ(file("0001Grp.txt"), groups);
  EXPECT_FALSE(fs::exists(dir_ / "0001Grp.bak"));
}

TEST_F(TalveskRun, AnUnknownPlanLetterIsFatalAndLeavesTheFilesAsTheyWere) {
  const std::string sys = std::string(kFiveChannels) + "PLAN=Z\n";
  dir_.write("0001Sys.txt", sys);
  dir_.write("0001Grp.txt", kThreeGroups);
  const std::string edges = generate("regular", kRegularSite);
  const Outcome o = ltr::testing::run(talvesk(edges));
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_NE((o.out + o.err).find("PLAN= values are 8, 9, 0, A - P and S!"), std::string::npos) << o.out << o.err;
  EXPECT_EQ(file("0001Sys.txt"), sys);
  EXPECT_EQ(file("0001Grp.txt"), kThreeGroups);
  EXPECT_FALSE(fs::exists(dir_ / "0001Sys.bak"));
}

TEST_F(TalveskRun, AReceiverPortThatCannotBeOpenedIsSaidOnceAndTheRunGoesOn) {
  dir_.write("0001Sys.txt", kFiveChannels);
  dir_.write("0001Grp.txt", kThreeGroups);
  const std::string edges = generate("regular", kRegularSite);
  const Outcome o = ltr::testing::run(talvesk(edges, {"TRACKCOM2=/nonexistent/ttyUSB9"}));
  EXPECT_EQ(o.exitCode, 0) << o.err;
  const std::string said = o.out + o.err;
  const std::size_t first = said.find("/nonexistent/ttyUSB9");
  ASSERT_NE(first, std::string::npos) << said;
  EXPECT_EQ(said.find("/nonexistent/ttyUSB9", first + 1), std::string::npos) << said;
  EXPECT_NE(file("0001Grp.txt").find("0409,7,0,\"?\""), std::string::npos);  // the site still tracked and saved
}

TEST_F(TalveskRun, TheBundledBusySiteGivesItsExpectedCommandsAndFiles) {
  const std::string samples = std::string(LTR_SOURCE_DIR) + "/samples/tracker/";
  for (const char* f : {"0001Sys.txt", "0001Grp.txt"}) dir_.write(f, readFile(samples + f));
  const Outcome o = ltr::testing::run(
      talvesk("", {"TRACKCOM1=audio:" + samples + "busy.flac", std::string("TRACKSCANPARK=") + kPark}));
  ASSERT_EQ(o.exitCode, 0) << o.err;
  const Commands got = commands(receiver_.receivedAtEnd());
  std::string text;
  for (const std::string& c : got) text += c + "\n";
  EXPECT_EQ(text, readFile(samples + "expected/busy.commands"));
  // A busy site: the receiver went to every one of the four voice channels.
  for (const char* f : {"851.0375", "851.0625", "851.0875", "851.1125"})
    EXPECT_GE(std::count(got.begin(), got.end(), f), 1) << f;
  const std::string screen = file("screen.txt");
  EXPECT_EQ(screen.rfind("LTR Regular ", 0), 0u) << screen;
  EXPECT_NE(screen.find("Hi-Qual"), std::string::npos);
  EXPECT_EQ(file("0001Grp.bak"), readFile(samples + "0001Grp.txt"));
  EXPECT_EQ(entryHead(linesStarting(file("0001Grp.txt"), "0201,")[0]), "0201,7,17,\"Fire Dispatch\"");
}

TEST_F(TalveskRun, AReceiverThatGoesAwayIsSaidOnceAndTheSiteIsStillSaved) {
  const std::string samples = std::string(LTR_SOURCE_DIR) + "/samples/tracker/";
  for (const char* f : {"0001Sys.txt", "0001Grp.txt"}) dir_.write(f, readFile(samples + f));
  ltr::testing::Process p(talvesk("", {"TRACKPACE=real", "TRACKCOM1=audio:" + samples + "busy.flac"}));
  // The first call tuned, then the receiver's line is gone.
  ASSERT_TRUE(ltr::testing::pollUntil([&] { return receiver_.received().find("RF0") != std::string::npos; }, 15s));
  receiver_.hangUp();
  // Calls go on being followed (more commands that cannot be sent).
  ASSERT_TRUE(ltr::testing::pollUntil([&] { return p.errSoFar().find("cannot send") != std::string::npos; }, 20s))
      << p.errSoFar();
  p.signal(SIGTERM);
  const Outcome o = p.wait();
  EXPECT_EQ(o.exitCode, 128 + SIGTERM) << o.err;
  const std::size_t first = o.err.find("cannot send");
  EXPECT_EQ(o.err.find("cannot send", first + 1), std::string::npos) << o.err;
  EXPECT_EQ(file("0001Grp.bak"), readFile(samples + "0001Grp.txt"));
  EXPECT_NE(file("0001Sys.txt").find("DESCR=LTR Regular"), std::string::npos);
}

TEST_F(TalveskRun, FilterLogDropsAffiliationsOfGroupsAboveTheThreshold) {
  const std::string scenario = R"(protocol passport
duration 10
overlap interleave
site dcc=1 site=17 band=0 network=1
0.2  siteinfo count=40
3.0  register id=0x1234 channel=40 free=41 count=2
5.0  register id=0x5555 channel=40 free=41 count=2
)";
  const std::string edges = generate("affiliations", scenario);
  struct Case {
    const char* filterLog;
    std::vector<std::string> lines;
  };
  for (const Case& c : {Case{"FILTERLOG=1", {"Fire #11-#1234 Af->"}},
                        Case{"FILTERLOG=0", {"Fire #11-#1234 Af->", "Roads #11-#5555 Af->"}}}) {
    SCOPED_TRACE(c.filterLog);
    // Affiliation lines go to the page log (option a = d).
    dir_.write("1011Sys.txt", "Aff\nMAP=55555555\nDISPOSITION=fvlxsrad\n");
    dir_.write("1011Grp.txt", ";VER=3\n1234,7,10,\"Fire\",0,0,0\n5555,7,60,\"Roads\",0,0,0\n");
    fs::remove(dir_ / "1011Page.txt");
    const Outcome o = ltr::testing::run(talvesk(edges, {c.filterLog}));
    ASSERT_EQ(o.exitCode, 0) << o.err;
    std::vector<std::string> got;
    for (const std::string& l : linesStarting(file("1011Page.txt"), "Nov  9 11:33:"))
      got.push_back(l.substr(l.find_first_not_of(' ', 16)));
    EXPECT_EQ(got, c.lines) << file("1011Page.txt");
  }
}

}  // namespace

// Site messages only at the start, then two short calls of new groups in
// the quiet: the second starts while the first is in its hang time and
// goes on after it.
constexpr const char* kQuietPassportSite = R"(protocol passport
duration 14
overlap interleave
site dcc=1 site=17 band=0 network=1
0.2  siteinfo count=10
3.0  call for=1 channel=40 id=0x1234 free=41
5.6  call for=1 channel=60 id=0x2001 free=41
)";

TEST_F(TalveskRun, FastFollowingEndsACallAtItsUnkeyAndReachesTheNextOneAsTheHangTimeEnds) {
  // By default the first call is followed at an update tick, outlives
  // its unkey by its ageing, and keeps the receiver until the second call
  // has aged out too.
  EXPECT_EQ(follow("default", kQuietPassportSite),
            (Commands{"start", "park", "park", "850.5000", "park", "release"}));
  EXPECT_EQ(linesStarting(file("1011Sys.txt"), "OPTIONS="), (std::vector<std::string>{"OPTIONS=nVDf"}));

  // Fast following: the first call at its first burst, the second as the
  // first one's hang time ends, and parked once the second's has.
  EXPECT_EQ(follow("fast", kQuietPassportSite, {"TRACKFASTFOLLOW=1"}),
            (Commands{"start", "park", "park", "850.5000", "850.7500", "park", "release"}));
  EXPECT_EQ(linesStarting(file("1011Sys.txt"), "OPTIONS="), (std::vector<std::string>{"OPTIONS=nVDfU"}));
}
