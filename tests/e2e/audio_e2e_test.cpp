// Discriminator audio through the real quorvex binary, headless at fast
// pace: the bundled recordings against their expected logs, generated audio
// of each protocol scored against the generator's ground truth, a raw PCM
// pipe, and bad audio inputs.
#include <gtest/gtest.h>

#include <signal.h>

#include <bit>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

#include "tests/support/files.h"
#include "tests/support/poll.h"
#include "tests/support/process.h"

namespace {

using ltr::testing::readFile;
using namespace std::chrono_literals;

const std::string kBin = LTR_BINARY_DIR;
const std::string kSamples = std::string(LTR_SOURCE_DIR) + "/samples/audio/";

class AudioRun : public ::testing::Test {
 protected:
  // A shell command line in the test's folder, time-limited (its whole
  // process group is stopped, and the test fails, if it hangs).
  ltr::testing::Command shell(const std::string& cmd) const {
    ltr::testing::Command c = ltr::testing::shell(cmd);
    c.cwd = dir_.path();
    return c;
  }
  int sh(const std::string& cmd) const { return ltr::testing::run(shell(cmd)).exitCode; }
  static std::string quorvexLine(const std::string& env) {
    return "env -i PATH=/usr/bin:/bin TZ=UTC TRACKCONSOLE=none " + env + " " + kBin + "/quorvex";
  }
  // quorvex without a terminal at fast pace; standard input from `input`
  // or from the command `pipeFrom`.
  int quorvex(const std::string& env, const std::string& input = "</dev/null",
              const std::string& pipeFrom = "") const {
    return sh(pipeFrom + quorvexLine("TRACKPACE=fast TRACKSTARTTIME=1100000000 " + env) + " " + input +
              " >stdout.txt 2>stderr.txt");
  }
  int generate(const std::string& scenario, const std::string& out, const std::string& opts) {
    return sh(kBin + "/ltrgen " + scenario + " " + out + " --truth truth.txt " + opts + " 2>gen.txt");
  }
  std::string score(const std::string& bounds) {
    const int rc = sh(kBin + "/ltrscore truth.txt quorvex.txt --start 1100000000 " + bounds +
                      " >score.txt 2>&1");
    return std::to_string(rc) + " " + dir_.read("score.txt");
  }
  std::string file(const char* name) const { return dir_.read(name); }

  ltr::testing::TempDir dir_{"audio-e2e"};
};

TEST_F(AudioRun, BundledRecordingsGiveTheExpectedLog) {
  for (const char* site : {"regular", "multinet", "passport"}) {
    SCOPED_TRACE(site);
    ASSERT_EQ(quorvex("TRACKCOM1=audio:" + kSamples + site + ".flac"), 0) << file("stderr.txt");
    EXPECT_EQ(file("quorvex.txt"), readFile(kSamples + "expected/" + site + ".quorvex.txt"));
  }
}

struct Hard {
  const char* name;
  const char* protocol;
  const char* options;  // ltrgen impairments
  const char* env;      // extra quorvex settings
  double minDecoded;
};

// Test listings show the row, not a byte dump of the struct.
void PrintTo(const Hard& h, std::ostream* os) { *os << h.name << " (" << h.protocol << " " << h.options << ")"; }

// Bounds are the measured rates less a margin; none may decode a burst that
// was never sent.
const Hard kHard[] = {
    {"regularComfortable", "regular", "--ebn0 20", "", 0.97},
    {"multinetComfortable", "multinet", "--ebn0 20", "", 0.95},
    {"passportComfortable", "passport", "--ebn0 20", "", 0.95},
    {"regularVoiceOnTop", "regular", "--ebn0 20 --voice 0", "", 0.90},
    {"passportVoiceOnTop", "passport", "--ebn0 20 --voice 0", "", 0.85},
    {"regularDcOffset", "regular", "--ebn0 20 --dc 3", "", 0.97},
    {"regularClockFast500ppm", "regular", "--ebn0 20 --ppm 500", "", 0.97},
    {"passportClockSlow500ppm", "passport", "--ebn0 20 --ppm -500", "", 0.95},
    {"regularInverted", "regular", "--ebn0 20 --invert", "TRACKSLICERMODE=INVERT", 0.97},
    {"passportInverted", "passport", "--ebn0 20 --invert", "TRACKSLICERMODE=INVERT", 0.95},
    // The mode is read in any case.
    {"passportInvertedLowerCase", "passport", "--ebn0 20 --invert", "TRACKSLICERMODE=invert", 0.95},
    {"regularFade", "regular", "--ebn0 25 --gain 8:-15:3 --gain 14:0:3", "", 0.95},
    // Every transmission keyed up out of loud noise, voice on top.
    {"regularStraightFromNoise", "regular", "--ebn0 20 --voice 0 --unkeyed -6 --lead none", "", 0.96},
    {"regularCarrierAtOneLevel", "regular", "--ebn0 20 --voice 0 --unkeyed -6 --lead one:0.5", "", 0.96},
    {"regularCarrierAtZeroLevel", "regular", "--ebn0 20 --voice 0 --unkeyed -6 --lead zero:2", "", 0.95},
    {"regularCarrierAtCentre", "regular", "--ebn0 20 --voice 0 --unkeyed -6 --lead centre:0.3", "", 0.96},
    {"regularAfterAnotherTransmission", "regular", "--ebn0 20 --voice 0 --unkeyed -6 --lead tail:0.5", "", 0.96},
    {"regularLevelAndDcStepAtKeyUp", "regular", "--ebn0 20 --voice 0 --unkeyed -6 --lead one:0.2 --key-step 2:6", "", 0.95},
    {"regularInvertedKeyUp", "regular", "--ebn0 20 --voice 0 --unkeyed -6 --lead zero:0.2 --invert", "TRACKSLICERMODE=INVERT", 0.96},
    {"regularKeyUp8k", "regular", "--ebn0 20 --voice 0 --unkeyed -6 --lead centre:1 --rate 8000", "", 0.96},
    {"passportStraightFromNoise", "passport", "--ebn0 20 --voice 0 --unkeyed -6 --lead none", "", 0.93},
    {"passportCarrierAtOneLevel", "passport", "--ebn0 20 --voice 0 --unkeyed -6 --lead one:0.5", "", 0.93},
    {"passportAfterAnotherTransmission", "passport", "--ebn0 20 --voice 0 --unkeyed -6 --lead tail:0.5", "", 0.93},
    {"passportLevelAndDcStepAtKeyUp", "passport", "--ebn0 20 --voice 0 --unkeyed -6 --lead one:0.2 --key-step 2:6", "", 0.92},
    {"passportInvertedKeyUp", "passport", "--ebn0 20 --voice 0 --unkeyed -6 --lead zero:0.2 --invert", "TRACKSLICERMODE=INVERT", 0.93},
    // With dotting after the frames: at 8 kHz the last frame's final bits,
    // cut by the carrier drop into loud noise, fail the Passport check and
    // pass the Multi-Net fall-back, a burst never sent (a known fault).
    {"passportKeyUp8k", "passport", "--ebn0 20 --voice 0 --unkeyed -6 --lead centre:1 --rate 8000 --tail-dotting", "",
     0.93},
    // Sites at their own bit rate, off the receiver's 297.9 bit/s, some
    // with a narrower transmit filter.
    {"regularSite300", "regular", "--ebn0 20 --voice 0 --bit-rate 300", "", 0.97},
    {"regularSite305NarrowFilter", "regular", "--ebn0 20 --voice 0 --bit-rate 305 --tx-filter 4:180", "", 0.96},
    {"regularSite295KeyUp", "regular", "--ebn0 20 --voice 0 --unkeyed -6 --lead one:0.3 --bit-rate 295", "", 0.95},
    {"passportSite300NarrowFilter8k", "passport", "--ebn0 20 --voice 0 --bit-rate 300 --tx-filter 4:180 --rate 8000", "", 0.95},
    {"passportSite305KeyUp", "passport", "--ebn0 20 --voice 0 --unkeyed -6 --lead none --bit-rate 305", "", 0.95},
    {"multinetSite302", "multinet", "--ebn0 20 --voice 0 --bit-rate 302.5", "", 0.93},
};

class AudioHard : public AudioRun, public ::testing::WithParamInterface<Hard> {};

TEST_P(AudioHard, ScoredAgainstGroundTruth) {
  const Hard& h = GetParam();
  ASSERT_EQ(generate(kSamples + h.protocol + ".scn", "--audio sig.wav", h.options), 0) << file("gen.txt");
  ASSERT_EQ(quorvex(std::string("TRACKCOM1=audio:sig.wav ") + h.env), 0) << file("stderr.txt");
  EXPECT_EQ(score("--max-unsent 0 --min-decoded " + std::to_string(h.minDecoded)).substr(0, 1), "0")
      << file("score.txt");
}

INSTANTIATE_TEST_SUITE_P(Table, AudioHard, ::testing::ValuesIn(kHard),
                         [](const auto& p) { return std::string(p.param.name); });

// A scrambled Multi-Net site for two minutes at 40 dB: every frame sent is
// decoded but for the two the check XOR is learned on, whichever the parity
// of its data bits (the truth holds plenty of both).
TEST_F(AudioRun, MultiNetAtHighEbN0DecodesEveryFrameSent) {
  std::ofstream(dir_ / "busy.scn") << "protocol multinet\nduration 125\nseed 5\nsite crcxor=0x13 dataxor=0x5a\n"
                                      "0.5 idle channel=101 home=3 free=102 count=3\n"
                                      "2.0 traffic until=118 calls=16 channels=101-106 groups=1-250\n";
  ASSERT_EQ(generate("busy.scn", "--audio sig.wav", "--ebn0 40"), 0) << file("gen.txt");
  int parity[2] = {0, 0};
  std::istringstream truth(file("truth.txt"));
  for (std::string line; std::getline(truth, line);) {
    std::istringstream in(line);
    double at;
    std::string protocol, hex;
    if (line.empty() || line[0] == '#' || !(in >> at >> protocol >> hex)) continue;
    ++parity[std::popcount(std::stoull(hex, nullptr, 16) >> 8) & 1];
  }
  EXPECT_GT(parity[0], 50);
  EXPECT_GT(parity[1], 50);
  ASSERT_EQ(quorvex("TRACKCOM1=audio:sig.wav"), 0) << file("stderr.txt");
  EXPECT_EQ(score("--max-unsent 0 --min-decoded 0.99").substr(0, 1), "0") << file("score.txt");
}

TEST_F(AudioRun, InvertedAudioWithoutInvertModeDecodesNothing) {
  ASSERT_EQ(generate(kSamples + "regular.scn", "--audio sig.wav", "--ebn0 20 --invert"), 0);
  quorvex("TRACKCOM1=audio:sig.wav");
  const std::string s = score("");
  EXPECT_NE(s.find(" decoded 0 "), std::string::npos) << s;
  EXPECT_NE(s.find("never-sent 0 "), std::string::npos) << s;
}

TEST_F(AudioRun, RawPcmPipeIntoStandardInput) {
  const std::string gen = kBin + "/ltrgen " + kSamples + "passport.scn --pcm --rate 22050 --ebn0 20 --truth truth.txt";
  ASSERT_EQ(quorvex("TRACKCOM1=audio:- TRACKAUDIORATE=22050", "", gen + " | "), 0) << file("stderr.txt");
  EXPECT_EQ(score("--max-unsent 0 --min-decoded 0.95").substr(0, 1), "0") << file("score.txt");
}

TEST_F(AudioRun, SilenceAndClippingEndCleanly) {
  // Silence: no edges, so the monitor reports that no data comes in. sox
  // dithers by default with a seed of its own, which made this input differ
  // on every run: digital zeros (-D), and the one-bit noise of a quiet sound
  // card with a fixed seed (-R).
  for (const char* sox : {"sox -D", "sox -R"}) {
    SCOPED_TRACE(sox);
    ASSERT_EQ(sh(std::string(sox) + " -n -r 48000 -c 1 -b 16 silence.wav trim 0 3"), 0);
    EXPECT_EQ(quorvex("TRACKCOM1=audio:silence.wav"), 1);
    EXPECT_NE(file("stdout.txt").find("HEY - no data"), std::string::npos);
  }
  // Full-scale clipped data still decodes.
  ASSERT_EQ(generate(kSamples + "regular.scn", "--audio sig.wav", "--amplitude 1 --ebn0 20"), 0);
  ASSERT_EQ(quorvex("TRACKCOM1=audio:sig.wav"), 0) << file("stderr.txt");
  EXPECT_EQ(score("--max-unsent 0 --min-decoded 0.9").substr(0, 1), "0") << file("score.txt");
}

struct BadInput {
  const char* name;
  const char* make;     // shell command that writes in.wav
  const char* message;  // the fatal error's reason, after the input's name; empty: it opens
};

void PrintTo(const BadInput& b, std::ostream* os) { *os << b.name; }

class AudioBad : public AudioRun, public ::testing::WithParamInterface<BadInput> {};

TEST_P(AudioBad, ClearMessageOrCleanEndNeverAHang) {
  const BadInput& b = GetParam();
  ASSERT_EQ(sh(b.make), 0);
  const int rc = quorvex("TRACKCOM1=audio:in.wav");
  EXPECT_EQ(rc, 1) << "a fatal error or no data, not a crash (124 is a hang)";
  const std::string out = file("stdout.txt");
  if (*b.message) {
    // Named first, as a fatal error, before any waiting for data.
    EXPECT_EQ(out.find("\r\nCOM1: audio:" + std::string(b.message)), 0u) << out;
    EXPECT_NE(out.find("!\r\nhit return...\r\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("HEY"), std::string::npos) << out;
    EXPECT_EQ(file("stderr.txt"), "") << "said once, not also as a notice";
  } else {
    EXPECT_NE(out.find("HEY - no data"), std::string::npos) << out;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, AudioBad,
    ::testing::Values(
        BadInput{"notAudio", "echo 'not a sound' > in.wav", "in.wav: "},
        BadInput{"zeroLength", ": > in.wav", "in.wav: "},
        BadInput{"truncatedWav", "sox -R -n -r 48000 -c 1 -b 16 full.wav synth 2 sine 100 && head -c 2000 full.wav > in.wav", ""},
        BadInput{"rateTooLow", "sox -R -n -r 4000 -c 1 -b 16 in.wav synth 1 sine 100", "in.wav: sample rate 4000 Hz is outside"},
        BadInput{"missingFile", "true", "in.wav: No such file or directory!"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(AudioRun, StandardInputClosingEarlyEndsCleanly) {
  EXPECT_EQ(quorvex("TRACKCOM1=audio:-", "", "printf abc | "), 1);
  EXPECT_EQ(quorvex("TRACKCOM1=audio:- TRACKAUDIORATE=1000", "</dev/null"), 1);
  EXPECT_NE(file("stdout.txt").find("COM1: audio:-: TRACKAUDIORATE=1000"), std::string::npos) << file("stdout.txt");
}

TEST_F(AudioRun, GeneratorNamesTheBadScenarioLine) {
  struct Row { const char* text; const char* message; };
  for (const Row row : {Row{"protocol morse\n", "scn:1: protocol must be"},
                        Row{"protocol regular\n1.0 call channel=x\n", "scn:2: bad number"},
                        Row{"protocol regular\n1.0 siteinfo\n", "does not belong to regular"},
                        Row{"protocol regular\nbogus\n", "scn:2: expected a time"},
                        Row{"protocol regular\n1.0 idle channel=99999999999999999999\n", "scn:2: bad number"}}) {
    SCOPED_TRACE(row.text);
    dir_.write("bad.scn", row.text);
    EXPECT_EQ(generate("bad.scn", "--audio x.wav", ""), 1);
    EXPECT_NE(file("gen.txt").find(row.message), std::string::npos) << file("gen.txt");
  }
  dir_.write("long.scn", std::string(5000, 'x') + "\n");
  EXPECT_EQ(generate("long.scn", "--audio x.wav", ""), 1);
  EXPECT_NE(file("gen.txt").find("line too long"), std::string::npos);
}

TEST_F(AudioRun, ScorerBoundsOnBothSides) {
  ASSERT_EQ(generate(kSamples + "regular.scn", "--audio sig.wav", "--ebn0 20"), 0);
  ASSERT_EQ(quorvex("TRACKCOM1=audio:sig.wav"), 0);
  EXPECT_EQ(score("--min-decoded 0.9 --max-unsent 0").substr(0, 1), "0") << file("score.txt");
  EXPECT_EQ(score("--min-decoded 1 --tolerance 0").substr(0, 1), "1") << file("score.txt");
  // Against another site's truth every decoded burst is one never sent.
  ASSERT_EQ(generate(kSamples + "passport.scn", "--edges e.txt", ""), 0);
  EXPECT_EQ(score("--max-unsent 0").substr(0, 1), "1") << file("score.txt");
  // Nothing decoded fails unless a decoded bound says what is enough.
  EXPECT_EQ(score("--cpu 0.01 --min-speed 100").substr(0, 1), "1") << file("score.txt");
  EXPECT_EQ(score("--cpu 0.01 --min-speed 100 --min-decoded 0").substr(0, 1), "0") << file("score.txt");
}

TEST_F(AudioRun, EdgeLogOutputDecodesLikeTheAudio) {
  ASSERT_EQ(generate(kSamples + "passport.scn", "--edges sig.edges", "--ppm 300 --jitter 40"), 0);
  ASSERT_EQ(quorvex("TRACKCOM1=edges:sig.edges"), 0) << file("stderr.txt");
  EXPECT_EQ(score("--max-unsent 0 --min-decoded 0.97").substr(0, 1), "0") << file("score.txt");
}

TEST_F(AudioRun, RealPaceTakesStandardInputNoFasterThanTheWallClock) {
  // 4 s of audio written into the pipe as fast as it goes: the writer is done
  // only once the monitor has taken all but the pipe's buffer (64 KiB, under
  // 0.7 s at 48 kHz). Taken at the audio's own count it would be done at once.
  ASSERT_EQ(sh(kBin + "/ltrgen " + kSamples + "regular.scn --pcm --duration 4 --ebn0 20 > sig.pcm"), 0);
  const auto began = std::chrono::steady_clock::now();
  // The event stream is flushed a line at a time, so the test can see a call
  // decoded before it stops the run; the log itself is written at the end.
  // quorvex notes its own pid: the signal goes to it alone, so the shell
  // waits for its shutdown instead of ending first and taking it down.
  ltr::testing::Command c = shell("(cat sig.pcm; : > written) | sh -c 'echo $$ > q.pid; exec \"$0\" \"$@\"' " +
                                  quorvexLine("TRACKCOM1=audio:- TRACKEVENTS=events.jsonl") +
                                  " >stdout.txt 2>stderr.txt");
  c.limit = 20s;
  ltr::testing::Process p(c);
  ASSERT_TRUE(ltr::testing::pollUntil([&] { return std::filesystem::exists(dir_ / "written"); }, 15s));
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  EXPECT_GE(took, 2.8) << "4 s of audio taken in " << took << " s: faster than the wall clock";
  EXPECT_LE(took, 8.0) << "far slower than the wall clock";
  EXPECT_TRUE(ltr::testing::pollUntil(
      [&] { return file("events.jsonl").find("\"protocol\":\"regular\"") != std::string::npos; }, 10s))
      << "no call decoded: " << file("stdout.txt") << file("stderr.txt");
  const pid_t monitor = static_cast<pid_t>(std::strtol(file("q.pid").c_str(), nullptr, 10));
  ASSERT_GT(monitor, 0);
  ASSERT_EQ(::kill(monitor, SIGTERM), 0);
  EXPECT_FALSE(p.wait().timedOut);
  EXPECT_NE(file("stdout.txt").find("Log written to"), std::string::npos) << "shut down as for a signal";
  // At its own pace the recording decodes as it was sent: its calls, and no
  // frames of other protocols made up from a ring that ran over.
  const std::string log = file("quorvex.txt");
  EXPECT_NE(log.find("Area:1"), std::string::npos) << log << file("stdout.txt") << file("stderr.txt");
  EXPECT_EQ(log.find("Passport"), std::string::npos) << log;
  EXPECT_EQ(log.find("Multinet"), std::string::npos) << log;
}

TEST_F(AudioRun, RealPacePlaysTheFileAtItsOwnSpeed) {
  // The wall clock bounds what can have been heard: no more than the
  // recording holds up to the time that passed (a second's grace for the
  // log's once-a-second headers). Load can only make it less.
  const auto began = std::chrono::steady_clock::now();
  ltr::testing::Command c = shell("exec " + quorvexLine("TRACKCOM1=audio:" + kSamples + "regular.flac") +
                                  " </dev/null >stdout.txt 2>stderr.txt");
  c.limit = 4s;  // stopped with SIGTERM there, still playing
  ltr::testing::Process p(c);
  EXPECT_TRUE(p.wait().timedOut);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  const auto bursts = [](const std::string& log, std::size_t seconds) {
    std::size_t lines = 0, headers = 0;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("====", 0) == 0 && ++headers > 2 * seconds) break;
      if (line.find("Area:1") != std::string::npos) ++lines;
    }
    return lines;
  };
  const std::size_t heard = bursts(file("quorvex.txt"), 1000);
  const std::size_t allowed = bursts(readFile(kSamples + "expected/regular.quorvex.txt"),
                                     static_cast<std::size_t>(wall) + 2);
  EXPECT_GT(heard, 0u) << file("stderr.txt");
  EXPECT_LE(heard, allowed) << "more than " << wall << " s of the recording: not real pace";
}

}  // namespace
