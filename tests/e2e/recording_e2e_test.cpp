// Recording through the real tracker: a generated site whose talkers each
// speak a tone of their own, decoded from its discriminator audio at fast
// pace while the tracker steers the rig-control daemon's dummy rig, and the
// same audio as the receiver's sound (one receiver doing both). Every call
// of the truth gets one file of the call's length holding its own tone and
// no other; sidecars and events pass their schemas; the budget takes the
// oldest; a full disk and a read-only folder are said and survived; a kill
// during a call leaves files that play up to the kill.
#include <gtest/gtest.h>
#include <signal.h>
#include <utime.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/daemon.h"
#include "tests/support/files.h"
#include "tests/support/poll.h"
#include "tests/support/process.h"
#include "tests/support/sound_check.h"
#include "tools/synth/synth.h"

namespace {

namespace fs = std::filesystem;
using ltr::testing::Command;
using ltr::testing::Outcome;
using namespace std::chrono_literals;

// One call at a time, so the one receiver hears each whole; tones (400 + 50
// x (ID mod 47) Hz): 020A 650, 0403 2400, 0307 1550, 0501 1000.
constexpr const char* kSite = R"(protocol regular
duration 36
seed 3
site area=1
0.3  idle channel=2 free=3 count=2
1.0  call for=4 channel=2 home=2 group=10 free=3
9.0  call for=5 channel=4 home=4 group=3 free=3
18.0 call for=3 channel=3 home=3 group=7 free=1
26.0 call for=6 channel=5 home=5 group=1 free=1
)";
constexpr const char* kSystemFile = "Riverside / County\nMAP=55555555\n  v851.0125,1\n  v851.0375,2\n"
                                    "  v851.0625,3\n  v851.0875,4\n  v851.1125,5\n";

struct TruthCall {
  double start, end;
  unsigned channel, id;
};

std::vector<TruthCall> readCalls(const std::string& text) {
  std::vector<TruthCall> calls;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream l(line);
    TruthCall c{};
    std::string id;
    l >> c.start >> c.end >> c.channel >> id;
    c.id = static_cast<unsigned>(std::stoul(id, nullptr, 16));
    calls.push_back(c);
  }
  return calls;
}

std::vector<nlohmann::json> readLines(const std::string& text) {
  std::vector<nlohmann::json> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] == '{') out.push_back(nlohmann::json::parse(line));
  return out;
}

class Recording : public ::testing::Test {
 protected:
  void SetUp() override {
    if (ltr::testing::findProgram("rigctld").empty())
      GTEST_SKIP() << "rigctld not installed (Debian package libhamlib-utils; tools/setup.sh installs it)";
    dir_.write("site.scn", kSite);
    dir_.write("0001Sys.txt", kSystemFile);
    Command gen;
    gen.argv = {LTR_BINARY_DIR "/ltrgen", "site.scn", "--audio", "site.wav", "--calls", "site.calls", "--rate",
                "16000", "--ebn0", "18", "--ppm", "30", "--talker-tones"};
    gen.cwd = dir_.path();
    ASSERT_EQ(ltr::testing::run(gen).exitCode, 0);
    truth_ = readCalls(dir_.read("site.calls"));
    ASSERT_EQ(truth_.size(), 4u);
    port_ = ltr::testing::freeLoopbackPort();
    daemon_ = std::make_unique<ltr::testing::Daemon>(
        std::vector<std::string>{"rigctld", "-m", "1", "-T", "127.0.0.1", "-t", std::to_string(port_)}, port_);
    ASSERT_TRUE(daemon_->ready()) << daemon_->errSoFar();
  }

  std::vector<std::string> env(const char* pace, const std::string& format) const {
    return {"PATH=/usr/bin:/bin",
            "TZ=UTC",
            "TRACKCONSOLE=none",
            std::string("TRACKPACE=") + pace,
            "TRACKSTARTTIME=1100000000",
            "TRACKCOM1=audio:site.wav",
            "TRACKSCAN=RIGCTL",
            "TRACKSCANPORT=COM2",
            "TRACKSCANPARK=854.0000",
            "TRACKCOM2=tcp:127.0.0.1:" + std::to_string(port_),
            "TRACKEVENTS=events.jsonl",
            "TRACKRECORDAUDIO=audio:site.wav",
            "TRACKRECORDFORMAT=" + format};
  }

  Command talvesk(const char* pace, const std::string& format, const std::string& folder) const {
    Command c;
    c.argv = {LTR_BINARY_DIR "/talvesk"};
    c.env = env(pace, format);
    c.env.push_back("TRACKRECORDDIR=" + folder);
    c.cwd = dir_.path();
    c.limit = 25s;
    return c;
  }

  ltr::testing::TempDir dir_{"recording-e2e"};
  std::vector<TruthCall> truth_;
  int port_ = 0;
  std::unique_ptr<ltr::testing::Daemon> daemon_;
};

// Files as an earlier run left them, `age` seconds old.
std::string oldRecording(const fs::path& folder, const std::string& stem, std::size_t bytes, long age) {
  const fs::path day = folder / "0001" / "2004-11-01";
  fs::create_directories(day);
  const std::string audio = (day / (stem + ".opus")).string();
  ltr::testing::writeFile(audio, std::string(bytes, 'x'));
  ltr::testing::writeFile(fs::path(audio).replace_extension(".json"), "{}");
  struct utimbuf t{};
  t.actime = t.modtime = std::time(nullptr) - age;
  ::utime(audio.c_str(), &t);
  return audio;
}

TEST_F(Recording, EveryCallOneFileOfItsLengthWithItsOwnToneValidSidecarsAndTheBudgetTakesTheOldest) {
  // 999,006 bytes: the first new recording takes the folder over 1 MB.
  const std::string oldest = oldRecording(dir_ / "rec", "a", 450000, 3000);
  const std::string older = oldRecording(dir_ / "rec", "b", 450000, 2000);
  const std::string newer = oldRecording(dir_ / "rec", "c", 99000, 1000);
  Command c = talvesk("fast", "OPUS", "rec");
  c.env.push_back("TRACKRECORDMAXMB=1");
  const Outcome o = ltr::testing::run(c);
  ASSERT_EQ(o.exitCode, 0) << o.err;

  // The budget: the oldest went, and only it.
  EXPECT_FALSE(fs::exists(oldest));
  EXPECT_TRUE(fs::exists(older));
  EXPECT_TRUE(fs::exists(newer));

  std::map<std::string, nlohmann::json> ends;  // by recording path
  for (const nlohmann::json& e : readLines(dir_.read("events.jsonl")))
    if (e["type"] == "call_end") {
      ASSERT_TRUE(e.contains("recording")) << e.dump();
      ends[e["recording"]] = e;
    }
  ASSERT_EQ(ends.size(), truth_.size());
  std::vector<std::string> sidecars;
  for (const TruthCall& t : truth_) {
    SCOPED_TRACE("channel " + std::to_string(t.channel));
    const auto e = std::find_if(ends.begin(), ends.end(),
                                [&](const auto& kv) { return kv.second["channel"] == t.channel; });
    ASSERT_NE(e, ends.end());
    const std::string path = e->first;
    EXPECT_EQ(fs::path(path).parent_path(), fs::canonical(dir_.path()) / "rec" / "0001" / "2004-11-09");
    const ltr::testing::SoundRead sound = ltr::testing::readSound(path);
    ASSERT_TRUE(sound.opened) << sound.error;
    EXPECT_EQ(sound.error, "");
    const double duration = e->second["duration_s"].get<double>();
    EXPECT_NEAR(sound.seconds(), duration, 0.2);
    EXPECT_GT(duration, 0.8 * (t.end - t.start));
    const double mine = ltr::testing::tonePower(sound.samples, sound.rate, ltr::talkerToneHz(t.id));
    EXPECT_GT(mine, 1e-7);
    for (const TruthCall& other : truth_)
      if (other.id != t.id) {
        EXPECT_LT(ltr::testing::tonePower(sound.samples, sound.rate, ltr::talkerToneHz(other.id)), mine / 100)
            << std::hex << other.id;
      }
    const std::string sidecar = fs::path(path).replace_extension(".json").string();
    const nlohmann::json j = nlohmann::json::parse(ltr::testing::readFile(sidecar));
    EXPECT_EQ(j["call_id"], e->second["call_id"]);
    EXPECT_EQ(j["site_title"], "Riverside / County");
    EXPECT_EQ(j["target"]["id"], t.id);
    EXPECT_EQ(j["followed"], true);
    EXPECT_EQ(j["complete"], true);
    EXPECT_EQ(j["size_bytes"].get<std::uint64_t>(), fs::file_size(path));
    sidecars.push_back(sidecar);
  }

  const Outcome probe = ltr::testing::run(ltr::testing::shell("/usr/bin/python3 -c 'import jsonschema' 2>&1"));
  if (probe.exitCode != 0) GTEST_SKIP() << "python3-jsonschema not installed (tools/setup.sh installs it)";
  Command schema;
  schema.argv = {"/usr/bin/python3", "-c",
                 "import json,sys,jsonschema\ns=json.load(open(sys.argv[1]))\n"
                 "for f in sys.argv[2:]: jsonschema.validate(json.load(open(f)), s)\n",
                 LTR_SOURCE_DIR "/docs/recording.schema.json"};
  schema.argv.insert(schema.argv.end(), sidecars.begin(), sidecars.end());
  const Outcome valid = ltr::testing::run(schema);
  EXPECT_EQ(valid.exitCode, 0) << valid.err;
  Command events;
  events.argv = {"/usr/bin/python3", LTR_SOURCE_DIR "/tools/check_events.py", LTR_SOURCE_DIR "/docs/events.schema.json",
                 (dir_ / "events.jsonl").string()};
  const Outcome checked = ltr::testing::run(events);
  EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
}

// In a mount namespace of its own: a tmpfs nearly full, then one mounted
// read-only; exit 77 when there is none to be had.
constexpr const char* kDisks = R"(set -u
mkdir -p full ro
mount -t tmpfs -o size=256k tmpfs full || exit 77
mount -t tmpfs -o size=64k,ro tmpfs ro || exit 77
head -c 229376 /dev/zero > full/filler 2>/dev/null  # 32 KiB left
env "$@" TRACKRECORDDIR=full/rec "$TALVESK" >out1.txt 2>err1.txt; echo $? > rc1
env "$@" TRACKRECORDDIR=ro/rec "$TALVESK" >out2.txt 2>err2.txt; echo $? > rc2
ls -R full > full.txt
)";

TEST_F(Recording, AFullDiskAndAReadOnlyFolderAreSaidAndCostNoCallsAndNoSiteFiles) {
  dir_.write("disks.sh", kDisks);
  Command c;
  c.argv = {"/usr/bin/unshare", "--user", "--map-root-user", "--mount", "/bin/sh", (dir_ / "disks.sh").string()};
  for (const std::string& e : env("fast", "OPUS")) c.argv.push_back(e);
  c.env = {"PATH=/usr/bin:/bin", "TALVESK=" LTR_BINARY_DIR "/talvesk"};
  c.cwd = dir_.path();
  c.limit = 25s;
  const Outcome o = ltr::testing::run(c);
  if (o.exitCode == 77 || (o.exitCode != 0 && o.err.find("unshare") != std::string::npos))
    GTEST_SKIP() << "no tmpfs of the test's own (user or mount namespaces not allowed here): " << o.err;
  ASSERT_EQ(o.exitCode, 0) << o.err;
  struct Run {
    const char* n;
    const char* reason;
  };
  for (const Run& r : {Run{"1", "No space left on device"}, Run{"2", "Read-only file system"}}) {
    SCOPED_TRACE(r.reason);
    const std::string err = dir_.read(std::string("err") + r.n + ".txt");
    const std::string out = dir_.read(std::string("out") + r.n + ".txt");
    EXPECT_EQ(dir_.read(std::string("rc") + r.n), "1\n") << err;  // recordings were lost
    EXPECT_NE(err.find(std::string(r.reason) + "; recording stopped"), std::string::npos) << err;
    // Every call decoded and the site's files saved all the same.
    EXPECT_NE(out.find("Calls seen: 4."), std::string::npos) << out;
    EXPECT_NE(out.find("files saved:"), std::string::npos) << out;
    EXPECT_EQ(out.find("not saved"), std::string::npos) << out;
  }
  EXPECT_TRUE(fs::exists(dir_ / "0001Sys.txt"));
}

TEST_F(Recording, AKillDuringACallLeavesFilesThatPlayUpToTheKill) {
  for (const std::string format : {"FLAC", "OPUS"}) {
    SCOPED_TRACE(format);
    const std::string folder = "rec-" + format;
    ltr::testing::Process p(talvesk("real", format, folder));
    // The first call's file has a few seconds of its voice in it.
    auto grown = [&] {
      std::error_code ec;
      for (const auto& e : fs::recursive_directory_iterator(dir_ / folder, ec))
        if ((e.path().extension() == ".flac" || e.path().extension() == ".opus") && e.file_size(ec) > 8000) return true;
      return false;
    };
    ASSERT_TRUE(ltr::testing::pollUntil(grown, 20s, 20ms));
    p.signal(SIGKILL);
    p.wait();
    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir_ / folder)) {
      if (e.path().extension() != ".flac" && e.path().extension() != ".opus") continue;
      ++files;
      const ltr::testing::SoundRead sound = ltr::testing::readSound(e.path().string());
      ASSERT_TRUE(sound.opened) << e.path() << ": " << sound.error;
      EXPECT_EQ(sound.error, "");
      EXPECT_GT(sound.seconds(), 0.5);
      EXPECT_GT(ltr::testing::tonePower(sound.samples, sound.rate, ltr::talkerToneHz(0x020A)), 1e-7);
      if (format == "FLAC" && !ltr::testing::findProgram("flac").empty()) {
        const Outcome t = ltr::testing::run(ltr::testing::shell("flac -t -s '" + e.path().string() + "' 2>&1"));
        EXPECT_EQ(t.exitCode, 0) << t.out;
      }
      // Its sidecar says what the call was while it went on.
      const nlohmann::json j =
          nlohmann::json::parse(ltr::testing::readFile(fs::path(e.path()).replace_extension(".json")));
      EXPECT_EQ(j["complete"], false);
      EXPECT_TRUE(j["end_time"].is_null());
    }
    EXPECT_EQ(files, 1);
  }
}

}  // namespace

namespace {

// A whole site from one SDR: five repeaters at once, every call's voice its
// own tone (the IQ generator's), every call recorded from its own channel.
constexpr const char* kIqSite = R"(protocol regular
duration 30
seed 43
site area=0
0.3   idle channel=1 free=2 count=3
0.6   idle channel=2 free=3 count=3
0.9   idle channel=3 free=4 count=3
1.2   idle channel=4 free=5 count=3
1.5   idle channel=5 free=1 count=3
3.0   traffic until=28 calls=24 channels=1-5 groups=1-30
)";

struct IqCall {
  double start, end, toneHz;
  unsigned channel;
  bool cut;
};

TEST(RecordingSdr, EveryCallOnEveryChannelItsOwnFileOfItsLengthWithItsOwnVoice) {
  ltr::testing::TempDir dir("recording-sdr");
  dir.write("site.scn", kIqSite);
  Command gen;
  // Tuned where the tracker is told it is; the dongle's error is its own.
  gen.argv = {LTR_BINARY_DIR "/ltrgen", "site.scn", "--iq", "site.cu8", "--iq-rate", "480000", "--centre", "851.075",
              "--dongle-ppm", "20", "--iq-truth", "truth.jsonl"};
  gen.cwd = dir.path();
  const Outcome made = ltr::testing::run(gen);
  ASSERT_EQ(made.exitCode, 0) << made.err;
  std::vector<IqCall> truth;
  for (const nlohmann::json& j : readLines(dir.read("truth.jsonl")))
    if (j["kind"] == "call")
      truth.push_back({j["start"].get<double>(), j["end"].get<double>(), j["tone_hz"].get<double>(),
                       j["channel"].get<unsigned>(), j["cut"].get<bool>()});
  ASSERT_GE(truth.size(), 10u);

  Command c;
  c.argv = {LTR_BINARY_DIR "/talvesk"};
  c.env = {"PATH=/usr/bin:/bin", "TZ=UTC", "TRACKCONSOLE=none", "TRACKPACE=fast", "TRACKSTARTTIME=1100000000",
           "TRACKCOM1=iq:site.cu8", "TRACKIQRATE=480000", "TRACKIQCENTRE=851.075",
           "TRACKIQCHANNELS=851.0125,851.0375,851.0625,851.0875,851.1125", "TRACKSCAN=NONE",
           "TRACKEVENTS=events.jsonl", "TRACKRECORDDIR=rec",
           // The SDR stage's voice resampler comes from liquid-dsp, which leaks a little.
           "LSAN_OPTIONS=suppressions=" LTR_SOURCE_DIR "/tests/support/liquid_leaks.supp"};
  c.cwd = dir.path();
  c.limit = 25s;
  const Outcome o = ltr::testing::run(c);
  ASSERT_EQ(o.exitCode, 0) << o.err;

  struct Rec {
    double start, end;
    unsigned channel;
    ltr::testing::SoundRead sound;
  };
  std::vector<Rec> recs;
  for (const nlohmann::json& e : readLines(dir.read("events.jsonl"))) {
    if (e["type"] != "call_end") continue;
    ASSERT_TRUE(e.contains("recording")) << e.dump();
    const std::string path = e["recording"];
    const nlohmann::json side =
        nlohmann::json::parse(ltr::testing::readFile(fs::path(path).replace_extension(".json")));
    EXPECT_EQ(side["call_id"], e["call_id"]);
    Rec r{side["duration_s"].get<double>(), 0, e["channel"].get<unsigned>(), ltr::testing::readSound(path)};
    ASSERT_TRUE(r.sound.opened) << path << ": " << r.sound.error;
    // Seconds of the recording's own time line: the start time less TRACKSTARTTIME.
    const std::string start = side["start_time"];  // 2004-11-09T11:33:SS.mmmZ
    r.start = (std::stoi(start.substr(14, 2)) - 33) * 60 + std::stod(start.substr(17, 6)) - 20;
    r.end = r.start + side["duration_s"].get<double>();
    // Its length is the call's, up to where the input ends.
    EXPECT_NEAR(r.sound.seconds(), std::min(r.end, 30.0) - r.start, 0.2) << path;
    recs.push_back(std::move(r));
  }
  // Every call of the truth is in one recording on its channel, with its
  // tone and without the tones of calls on other channels meanwhile.
  for (const IqCall& t : truth) {
    if (t.cut) continue;
    SCOPED_TRACE("call at " + std::to_string(t.start) + " on channel " + std::to_string(t.channel));
    // The model hears a call a little after it begins and ends it after its
    // hang time: the recording that holds most of it is its own.
    int holders = 0;
    for (const Rec& r : recs) {
      const double overlap = std::min(r.end, t.end) - std::max(r.start, t.start);
      if (r.channel != t.channel || overlap < 0.5 * (t.end - t.start)) continue;
      ++holders;
      const double mine = ltr::testing::tonePower(r.sound.samples, r.sound.rate, t.toneHz);
      EXPECT_GT(mine, 1e-5);
      // A tone of this channel's own calls spreads a little in the codec:
      // other channels' tones close to one are not told apart here.
      auto nearOwn = [&](double hz) {
        for (const IqCall& same : truth)
          if (same.channel == t.channel && same.start < r.end && same.end > r.start && std::fabs(same.toneHz - hz) < 200)
            return true;
        return false;
      };
      // Another channel's voice would show while this call's carrier is up;
      // before and after it (the hang time) the file holds the
      // discriminator's noise, which is no one's voice.
      const auto at = [&](double seconds) {
        return static_cast<std::size_t>(std::clamp((seconds - r.start) * r.sound.rate, 0.0,
                                                   static_cast<double>(r.sound.samples.size())));
      };
      const std::vector<float> keyed(r.sound.samples.begin() + static_cast<std::ptrdiff_t>(at(t.start)),
                                     r.sound.samples.begin() + static_cast<std::ptrdiff_t>(at(t.end)));
      const double mineKeyed = ltr::testing::tonePower(keyed, r.sound.rate, t.toneHz);
      for (const IqCall& other : truth)
        if (other.channel != t.channel && other.start < t.end && other.end > t.start && !nearOwn(other.toneHz)) {
          const double theirs = ltr::testing::tonePower(keyed, r.sound.rate, other.toneHz);
          EXPECT_LT(theirs, mineKeyed / 1000) << other.toneHz;
        }
    }
    EXPECT_EQ(holders, 1);
  }
}

}  // namespace
