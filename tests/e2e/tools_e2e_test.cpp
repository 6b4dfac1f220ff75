// The generator and the scorer as a user first meets them: their help, their
// answer to a wrong option, the generator's one line, and the scorer run the
// obvious way on a log made without TRACKSTARTTIME.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

using ltr::testing::Outcome;

const std::string kBin = LTR_BINARY_DIR;
const std::string kSamples = std::string(LTR_SOURCE_DIR) + "/samples/audio/";

class ToolRun : public ::testing::Test {
 protected:
  Outcome sh(const std::string& script) const {
    ltr::testing::Command c = ltr::testing::shell(script);
    c.cwd = dir_.path();
    return ltr::testing::run(c);
  }
  Outcome quorvex(const std::string& env) const {
    return sh("env -i PATH=/usr/bin:/bin TZ=UTC TRACKCONSOLE=none TRACKPACE=fast " + env + " " + kBin +
              "/quorvex </dev/null");
  }

  ltr::testing::TempDir dir_{"tools-e2e"};
};

TEST_F(ToolRun, HelpListsEveryOptionAndAnExampleUnknownOptionsExit2) {
  const struct {
    const char* tool;
    std::vector<const char*> options;
  } tools[] = {
      {"ltrgen", {"--audio", "--pcm", "--edges", "--truth", "--calls", "--rate", "--amplitude", "--ebn0", "--voice",
                  "--dc", "--ppm", "--bit-rate", "--tx-filter", "--jitter", "--invert", "--gain", "--seed",
                  "--duration", "--iq", "--iq-format", "--iq-rate", "--centre", "--plan", "--repeater",
                  "--cn", "--dongle-ppm", "--drift", "--dc-spike", "--iq-imbalance", "--fade", "--iq-truth", "Example"}},
      {"ltrscore", {"--start", "--tolerance", "--cpu", "--min-decoded", "--max-unsent", "--min-speed", "Example"}},
  };
  for (const auto& t : tools) {
    SCOPED_TRACE(t.tool);
    for (const char* flag : {"--help", "-h"}) {
      const Outcome o = sh(kBin + "/" + t.tool + " " + flag);
      EXPECT_EQ(o.exitCode, 0) << flag;
      EXPECT_EQ(o.out.rfind(std::string("usage: ") + t.tool + " ", 0), 0u) << o.out;
      for (const char* option : t.options) EXPECT_NE(o.out.find(option), std::string::npos) << option;
    }
    const Outcome bad = sh(kBin + "/" + t.tool + " --no-such-option");
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("unknown option --no-such-option\nusage: "), std::string::npos) << bad.err;
  }
}

// Every number out of its range, and every input that is no file, is
// refused with what was wrong and exit 2, before any work is done.
TEST_F(ToolRun, OutOfRangeNumbersAndFoldersAreRefused) {
  ASSERT_EQ(sh(kBin + "/ltrgen " + kSamples + "regular.scn --edges r.edges --truth truth.txt --duration 5").exitCode, 0);
  ASSERT_EQ(sh("mkdir folder && touch quorvex.txt").exitCode, 0);
  const std::string gen = kBin + "/ltrgen " + kSamples + "regular.scn --edges out.edges ";
  const std::string score = kBin + "/ltrscore ";
  const struct {
    std::string command;
    const char* said;
  } cases[] = {
      {gen + "--ppm 1e12", "--ppm 1e12: must be from -10000 to 10000"},
      {gen + "--ppm nan", "--ppm: not a number"},
      {gen + "--bit-rate 3000", "--bit-rate 3000: must be from 250 to 350"},
      {gen + "--tx-filter 9:180", "--tx-filter wants ORDER:HZ"},
      {gen + "--tx-filter 4:1000", "--tx-filter wants ORDER:HZ"},
      {gen + "--tx-filter 4:180x", "--tx-filter wants ORDER:HZ"},
      {gen + "--duration 1e9", "--duration 1e9: must be from 0.001 to 86400"},
      {gen + "--duration 0", "--duration 0: must be from"},
      {gen + "--jitter -1", "--jitter -1: must be from 0 to 10000"},
      {gen + "--ebn0 1e300", "--ebn0 1e300: must be from -30 to 100"},
      {gen + "--voice 100", "--voice 100: must be from -60 to 60"},
      {gen + "--dc 1e6", "--dc 1e6: must be from -100 to 100"},
      {gen + "--amplitude 2", "--amplitude 2: must be from"},
      {gen + "--rate 1e9", "--rate 1e9: must be from 8000 to 192000"},
      {gen + "--seed -3", "--seed: a whole number"},
      {gen + "--seed 1.5", "--seed: a whole number"},
      {gen + "--gain 5:1e9", "--gain DB 5:1e9: must be from -60 to 60"},
      {gen + "--gain 1e12:3", "--gain T 1e12:3: must be from 0 to 86400"},
      {gen + "--gain 5:inf", "--gain wants T:DB or T:DB:RAMP"},
      {gen + "--gain 5:3:2x", "--gain wants T:DB or T:DB:RAMP"},
      {score + "folder quorvex.txt", "folder: Is a directory"},
      {score + "truth.txt folder", "folder: Is a directory"},
      {score + "truth.txt folder --start 1000", "folder: Is a directory"},
      {score + "truth.txt quorvex.txt --start 9e18", "--start 9e18: must be from 0 to"},
      {score + "truth.txt quorvex.txt --tolerance -1", "--tolerance -1: must be from 0 to 3600"},
      {score + "truth.txt quorvex.txt --cpu 0", "--cpu 0: must be from"},
      {score + "truth.txt quorvex.txt --min-decoded 1.5", "--min-decoded 1.5: must be from 0 to 1"},
      {score + "truth.txt quorvex.txt --max-unsent 1e30", "--max-unsent 1e30: must be from 0 to"},
      {score + "truth.txt quorvex.txt --min-speed -2", "--min-speed -2: must be from 0 to"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const Outcome o = sh(c.command);
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_NE(o.err.find(c.said), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "");
  }
  EXPECT_FALSE(ltr::testing::readFile(dir_.path() / "out.edges").size() > 0) << "nothing written";
}

TEST_F(ToolRun, GeneratorSaysWhatItWroteInOneLine) {
  Outcome o = sh(kBin + "/ltrgen " + kSamples + "passport.scn --edges p.edges --truth t.txt --duration 10");
  ASSERT_EQ(o.exitCode, 0) << o.err;
  // As many frames as the truth lists whole within the 10 s (one begun
  // before the end is listed too, marked cut).
  std::istringstream truth(dir_.read("t.txt"));
  std::size_t frames = 0;
  for (std::string line; std::getline(truth, line);) {
    if (line.find(" passport ") == std::string::npos) continue;
    if (std::stod(line) + 68 / 297.62 <= 10.0) ++frames;
  }
  ASSERT_GT(frames, 0u);
  EXPECT_EQ(o.out, "ltrgen: wrote edge log p.edges and truth t.txt: 10.0 s, frames sent: Passport " +
                       std::to_string(frames) + "\n");
  EXPECT_EQ(o.err, "");
  // With the signal on standard output the line goes to standard error.
  o = sh(kBin + "/ltrgen " + kSamples + "regular.scn --pcm --rate 8000 --duration 2 | wc -c");
  ASSERT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.out, "32000\n");
  EXPECT_EQ(o.err.rfind("ltrgen: wrote raw PCM to standard output (8000 Hz): 2.0 s, frames sent: Regular LTR ", 0),
            0u) << o.err;
}

// A busy site's traffic in each protocol:
// one call a repeater at a time, a group on one repeater at a time, calls of
// 1 to 15 s, and groups answering within 3 s.
TEST_F(ToolRun, GeneratorTrafficIsConversationsOneCallARepeaterAtATime) {
  const struct {
    const char* protocol;
    const char* site;
    long c0, c1;
    // A call that keys up while the others run waits its turn for its first
    // burst and keeps its end: with six or eight repeaters of the longer
    // Multi-Net and Passport bursts that can take a short one below 1 s.
    double shortest;
  } sites[] = {{"regular", "area=1", 2, 5, 1.0}, {"multinet", "crcxor=0x13 dataxor=0x5a", 101, 106, 0.6},
               {"passport", "dcc=1 site=17", 81, 88, 0.6}};
  for (const auto& site : sites) {
    SCOPED_TRACE(site.protocol);
    std::ofstream(dir_ / "t.scn") << "protocol " << site.protocol << "\nduration 600\noverlap interleave\nsite "
                                  << site.site << "\n1.0 traffic until=590 calls=150 channels=" << site.c0 << "-"
                                  << site.c1 << " groups=1-10\n";
    ASSERT_EQ(sh(kBin + "/ltrgen t.scn --edges t.edges --calls calls.txt").exitCode, 0);
    struct Call {
      double start, end;
    };
    std::map<long, std::vector<Call>> byChannel;
    std::map<std::string, std::vector<Call>> byGroup;
    std::istringstream in(ltr::testing::readFile(dir_ / "calls.txt"));
    std::size_t calls = 0;
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] == '#' || line.find(" cut") != std::string::npos) continue;
      std::istringstream f(line);
      Call c;
      long channel;
      std::string id;
      ASSERT_TRUE(f >> c.start >> c.end >> channel >> id) << line;
      EXPECT_GE(channel, site.c0);
      EXPECT_LE(channel, site.c1);
      EXPECT_GE(c.end - c.start, site.shortest) << line;
      // 15 s, its unkey and a turn of the other repeaters' frames
      EXPECT_LE(c.end - c.start, 16.5) << line;
      byChannel[channel].push_back(c);
      byGroup[id].push_back(c);
      ++calls;
    }
    ASSERT_GT(calls, 100u);  // most of the 150
    EXPECT_EQ(byChannel.size(), static_cast<std::size_t>(site.c1 - site.c0 + 1));
    std::size_t answers = 0;
    for (auto& [channel, v] : byChannel)
      for (std::size_t i = 1; i < v.size(); ++i) EXPECT_GE(v[i].start, v[i - 1].end) << "channel " << channel;
    for (auto& [group, v] : byGroup)
      for (std::size_t i = 1; i < v.size(); ++i) {
        EXPECT_GE(v[i].start, v[i - 1].end) << "group " << group;
        answers += v[i].start - v[i - 1].end <= 3.0;
      }
    EXPECT_GE(answers, calls / 3);
  }
}

TEST_F(ToolRun, ScorerFindsTheTimeBaseOfALogMadeWithoutAStartTime) {
  ASSERT_EQ(sh(kBin + "/ltrgen " + kSamples + "regular.scn --edges r.edges --truth truth.txt").exitCode, 0);
  ASSERT_EQ(quorvex("TRACKCOM1=edges:r.edges").exitCode, 0);  // calendar time: now
  const Outcome found = sh(kBin + "/ltrscore truth.txt quorvex.txt");
  EXPECT_EQ(found.exitCode, 0) << found.err;
  EXPECT_NE(found.out.find(" never-sent 0 "), std::string::npos) << found.out;
  EXPECT_EQ(found.out.find(" decoded 0 "), std::string::npos) << found.out;
  EXPECT_NE(found.err.find("time base "), std::string::npos) << found.err;
  // The same log scored with the time base given agrees line for line.
  const std::string header = dir_.read("quorvex.txt").substr(25, 24);
  const Outcome epoch = sh("date -u -d '" + header + "' +%s");
  ASSERT_EQ(epoch.exitCode, 0);
  const Outcome given = sh(kBin + "/ltrscore truth.txt quorvex.txt --start " + epoch.out);
  EXPECT_EQ(given.out, found.out);
}

TEST_F(ToolRun, ScorerFailsWhenItCannotAlignOrNothingWasDecoded) {
  ASSERT_EQ(sh(kBin + "/ltrgen " + kSamples + "regular.scn --edges r.edges --duration 10").exitCode, 0);
  ASSERT_EQ(sh(kBin + "/ltrgen " + kSamples + "passport.scn --edges p.edges --truth other.txt").exitCode, 0);
  ASSERT_EQ(quorvex("TRACKCOM1=edges:r.edges").exitCode, 0);
  // Another site's truth: no time base to be found.
  Outcome o = sh(kBin + "/ltrscore other.txt quorvex.txt");
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_NE(o.err.find("cannot align quorvex.txt with the truth"), std::string::npos) << o.err;
  // A wrong time base given, no bounds: nothing decoded is still a failure.
  ASSERT_EQ(sh(kBin + "/ltrgen " + kSamples + "regular.scn --edges r.edges --truth truth.txt --duration 10").exitCode,
            0);
  o = sh(kBin + "/ltrscore truth.txt quorvex.txt --start 1000");
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_NE(o.out.find(" decoded 0 "), std::string::npos) << o.out;
  EXPECT_NE(o.err.find("nothing sent was decoded"), std::string::npos) << o.err;
  EXPECT_EQ(sh(kBin + "/ltrscore truth.txt missing.txt").exitCode, 2);
}

}  // namespace

namespace {

TEST(DemoScript, ChecksItsArgumentsBeforeBuildingAnything) {
  for (const char* args : {"nosuchprogram", "talvesk extra", "quorvex nosuchsite", "quorvex ../audio/regular",
                           "quorvex regular sideways"}) {
    SCOPED_TRACE(args);
    const Outcome o = ltr::testing::run(ltr::testing::shell(std::string(LTR_SOURCE_DIR) + "/tools/demo.sh " + args));
    EXPECT_EQ(o.exitCode, 2);
    EXPECT_EQ(o.out, "") << "nothing built";
    EXPECT_NE(o.err.find("usage: tools/demo.sh "), std::string::npos) << o.err;
  }
}

}  // namespace
