// Bad input through the real binaries, headless at fast pace: every fault
// is reported and nothing after it is lost. Closed standard descriptors at
// start, samples that are not numbers, a damaged FLAC, a recording with two
// quiet hours in it, and an hour of a busy site with flat memory.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string kBin = LTR_BINARY_DIR;
const std::string kSource = LTR_SOURCE_DIR;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Ran {
  int code = -1;
  long maxRssKb = 0;  // the largest process of the run
};

class FaultRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("faults-e2e-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs `cmd` in the test's directory; the usage is that of the whole
  // process tree, which wait4 gathers as it reaps.
  Ran sh(const std::string& cmd) {
    const std::string full = "cd '" + dir_.string() + "' && " + cmd;
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::execl("/bin/sh", "sh", "-c", full.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    Ran r;
    int status = 0;
    rusage use{};
    if (pid > 0 && ::wait4(pid, &status, 0, &use) == pid) {
      r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      r.maxRssKb = use.ru_maxrss;
    }
    return r;
  }
  // quorvex without a terminal, time-limited so a hang fails the test.
  Ran quorvex(const std::string& env, const std::string& redirections = "</dev/null >stdout.txt 2>stderr.txt") {
    return sh("env -i PATH=/usr/bin:/bin TZ=UTC TRACKCONSOLE=none TRACKPACE=fast TRACKSTARTTIME=1100000000 " +
              env + " timeout 60 setsid " + kBin + "/quorvex " + redirections);
  }
  int generate(const std::string& scenario, const std::string& out, const std::string& opts = "") {
    return sh(kBin + "/ltrgen " + scenario + " " + out + " --truth truth.txt " + opts + " 2>gen.txt").code;
  }
  int score(const std::string& truth, const std::string& bounds) {
    return sh(kBin + "/ltrscore " + truth + " quorvex.txt --start 1100000000 " + bounds + " >score.txt 2>&1").code;
  }
  void writeFile(const char* name, const std::string& text) { std::ofstream(dir_ / name) << text; }
  std::string file(const char* name) { return slurp(dir_ / name); }

  fs::path dir_;
};

// Started with descriptors closed, the log must still be the log alone: the
// first file opened would otherwise take descriptor 0 or 1.
TEST_F(FaultRun, ClosedStandardDescriptorsLeaveTheLogAlone) {
  const std::string expected = slurp(kSource + "/samples/edges/expected/regular.quorvex.txt");
  const std::string env = "TRACKCOM1=edges:" + kSource + "/samples/edges/regular.edges";
  for (const char* redirections : {"<&- >stdout.txt 2>stderr.txt", "</dev/null >&- 2>stderr.txt",
                                   "<&- >&- 2>&-", "</dev/null >stdout.txt 2>&-"}) {
    SCOPED_TRACE(redirections);
    fs::remove(dir_ / "quorvex.txt");
    EXPECT_EQ(quorvex(env, redirections).code, 0) << file("stderr.txt");
    EXPECT_EQ(file("quorvex.txt"), expected);
  }
}

// Offset of the first sample of a canonical WAV file's data chunk.
std::size_t dataStart(const std::string& wav) {
  const std::size_t at = wav.find("data", 12);
  return at == std::string::npos ? 0 : at + 8;
}

TEST_F(FaultRun, SamplesThatAreNotNumbersAreCountedAndDecodingGoesOn) {
  ASSERT_EQ(generate(kSource + "/samples/audio/regular.scn", "--audio sig.wav", "--ebn0 20"), 0) << file("gen.txt");
  ASSERT_EQ(sh("sox -R sig.wav -e floating-point -b 32 float.wav").code, 0);
  std::string wav = file("float.wav");
  const std::size_t start = dataStart(wav);
  ASSERT_GT(start, 0u);
  // A NaN, +Inf and -Inf early on, in the middle of the first call.
  const unsigned char bad[3][4] = {{0, 0, 0xC0, 0x7F}, {0, 0, 0x80, 0x7F}, {0, 0, 0x80, 0xFF}};
  for (std::size_t k = 0; k < 3; ++k)
    wav.replace(start + 4 * (48000 * 2 + 5000 * k), 4, reinterpret_cast<const char*>(bad[k]), 4);
  writeFile("float.wav", wav);
  ASSERT_EQ(quorvex("TRACKCOM1=audio:float.wav").code, 0) << file("stderr.txt");
  EXPECT_NE(file("stderr.txt").find("float.wav: 3 samples were not numbers (NaN or infinite)"), std::string::npos)
      << file("stderr.txt");
  EXPECT_EQ(score("truth.txt", "--max-unsent 0 --min-decoded 0.95"), 0) << file("score.txt");
}

TEST_F(FaultRun, DamagedFlacIsNamedAndDecodedPastTheDamage) {
  std::string flac = slurp(kSource + "/samples/audio/regular.flac");
  for (std::size_t i = 0; i < 3000; ++i) flac[flac.size() / 2 + i] = static_cast<char>((i * 7919u) >> 3);
  writeFile("damaged.flac", flac);
  ASSERT_EQ(quorvex("TRACKCOM1=audio:damaged.flac").code, 0) << file("stderr.txt");
  EXPECT_NE(file("stderr.txt").find("damaged.flac: damaged at sample "), std::string::npos) << file("stderr.txt");
  // Half the recording lies past the damage.
  EXPECT_EQ(score(kSource + "/samples/audio/regular.truth", "--max-unsent 0 --min-decoded 0.9"), 0)
      << file("score.txt");
}

// Two quiet hours between calls: the generator's log, the recording made of
// its replay and the replay of that recording all decode every burst.
TEST_F(FaultRun, TwoQuietHoursThroughRecordAndReplay) {
  writeFile("gap.scn",
            "protocol regular\nduration 7270\nseed 3\nsite area=1\n"
            "1.0 call for=3 channel=1 home=1 group=10 free=2\n5.0 idle channel=1 free=2 count=3\n"
            "7250.0 call for=3 channel=1 home=2 group=20 free=2\n7256.0 idle channel=1 free=3 count=3\n");
  ASSERT_EQ(generate("gap.scn", "--edges gap.edges"), 0) << file("gen.txt");
  ASSERT_EQ(quorvex("TRACKCOM1=edges:gap.edges TRACKEDGELOG=recorded.edges").code, 0) << file("stderr.txt");
  EXPECT_EQ(file("stderr.txt").find("malformed"), std::string::npos) << file("stderr.txt");
  EXPECT_EQ(score("truth.txt", "--max-unsent 0 --min-decoded 1"), 0) << file("score.txt");
  const std::string first = file("quorvex.txt");
  EXPECT_NE(first.find("Tue Nov  9 13:34:10 2004"), std::string::npos) << "the second call, two hours on";

  ASSERT_EQ(quorvex("TRACKCOM1=edges:recorded.edges").code, 0) << file("stderr.txt");
  EXPECT_EQ(file("stderr.txt").find("malformed"), std::string::npos) << file("stderr.txt");
  EXPECT_EQ(file("quorvex.txt"), first);
}

// An hour of a busy site at fast pace, as edges and as audio: every burst
// against the generator's truth, and memory no larger than after minutes.
// One test a leg, so that each stays within the suite's time limit.
struct SoakLeg {
  const char* name;
  const char* generate;
  const char* input;
  const char* bounds;
};

// At 20 dB an hour of audio has given one burst that was never sent.
const SoakLeg kSoakLegs[] = {
    {"edges", "--edges soak.edges --jitter 30 --ppm 40", "TRACKCOM1=edges:soak.edges",
     "--max-unsent 0 --min-decoded 0.999"},
    {"audio", "--audio soak.wav --rate 8000 --ebn0 20", "TRACKCOM1=audio:soak.wav",
     "--max-unsent 3 --min-decoded 0.99"},
};

class FaultSoak : public FaultRun, public ::testing::WithParamInterface<SoakLeg> {};

// The sanitizer build runs the same binaries ten times slower: there, eight
// minutes stand for the hour and two for the first five (five and fifteen
// took 15-31 s of the test's 30 s, by the machine's load), and the memory
// check is the same: the long run's peak against the short one's.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kShortSeconds = 120;
constexpr int kSoakSeconds = 480;
#else
constexpr int kShortSeconds = 300;
constexpr int kSoakSeconds = 3600;
#endif

TEST_P(FaultSoak, HourOfABusySite) {
  const SoakLeg& leg = GetParam();
  auto scenario = [&](int seconds) {
    writeFile("soak.scn", "protocol regular\nduration " + std::to_string(seconds) +
                              "\nseed 5\nsite area=1\n0.5 idle channel=1 free=2 count=2\n1.0 traffic until=" +
                              std::to_string(seconds - 5) + " calls=" + std::to_string(seconds / 3) +
                              " channels=1-5 groups=1-200\n");
  };
  long rss[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    scenario(i == 0 ? kShortSeconds : kSoakSeconds);
    ASSERT_EQ(generate("soak.scn", leg.generate), 0) << file("gen.txt");
    // A sanitizer build keeps freed memory in quarantine, which grows
    // with the run on its own; without it, its peak is the program's.
    const Ran r = quorvex(std::string("ASAN_OPTIONS=quarantine_size_mb=0:thread_local_quarantine_size_kb=0 ") +
                          leg.input);
    ASSERT_EQ(r.code, 0) << file("stderr.txt");
    EXPECT_EQ(score("truth.txt", leg.bounds), 0) << file("score.txt");
    rss[i] = r.maxRssKb;
  }
  EXPECT_GT(rss[0], 0);
  EXPECT_LE(rss[1], rss[0] + 1024) << "memory grew from " << rss[0] << " KB after " << kShortSeconds << " s";
}

INSTANTIATE_TEST_SUITE_P(Legs, FaultSoak, ::testing::ValuesIn(kSoakLegs),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
