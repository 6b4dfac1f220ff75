// The recorder on voice made here: a tone a channel, calls begun and ended
// on a clock of the test's, the files read back with libsndfile and the
// sidecars checked against docs/recording.schema.json.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "console/write_failure.h"
#include "recording/call_recorder.h"
#include "recording/recording_budget.h"
#include "recording/recording_names.h"
#include "recording/sound_input.h"
#include "recording/voice_chain.h"
#include "slicer/timer_rate.h"
#include "tests/support/files.h"
#include "tests/support/poll.h"
#include "tests/support/process.h"
#include "tests/support/sound_check.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ltr::CallRecorder;
using ltr::RecordedCall;
using ltr::RecordingFormat;
using ltr::RecordingSettings;

constexpr double kRate = 16000;
constexpr double kTps = static_cast<double>(ltr::kTimerCountsPerSecond);

RecordedCall callOf(const std::string& id, unsigned channel, std::uint16_t group, const std::string& title,
                    double startSeconds) {
  RecordedCall c;
  c.callId = id;
  c.site = "0001";
  c.siteTitle = "Riverside / County\x1b[2J";
  c.channel = channel;
  c.frequency = "851.0125";
  c.frequencyHz = 851012500;
  c.target = {true, group, "group", "2-010 020A", title, 20};
  c.priority = 20;
  c.startMs = 1100000000000 + static_cast<std::int64_t>(startSeconds * 1000);
  return c;
}

// A tone on each channel, 20 ms at a time, the clock following.
class ToneFeed {
 public:
  ToneFeed(CallRecorder& rec, std::atomic<std::uint64_t>& clock, std::vector<double> tones)
      : rec_(rec), clock_(clock), tones_(std::move(tones)) {}
  void runTo(double seconds) {
    const std::size_t n = static_cast<std::size_t>(kRate / 50);
    std::vector<float> block(n);
    while (static_cast<double>(index_) / kRate < seconds - 1e-9) {
      const std::uint64_t counts = static_cast<std::uint64_t>(static_cast<double>(index_) * kTps / kRate);
      for (std::size_t c = 0; c < tones_.size(); ++c) {
        for (std::size_t i = 0; i < n; ++i)
          block[i] = 0.3f * static_cast<float>(std::sin(2 * M_PI * tones_[c] * static_cast<double>(index_ + i) / kRate));
        rec_.voice(c, block.data(), n, counts);
      }
      index_ += n;
      clock_ = static_cast<std::uint64_t>(static_cast<double>(index_) * kTps / kRate);
    }
  }
  double now() const { return static_cast<double>(index_) / kRate; }

 private:
  CallRecorder& rec_;
  std::atomic<std::uint64_t>& clock_;
  std::vector<double> tones_;
  std::uint64_t index_ = 0;
};

// Every file against the schema; "" when all are valid.
std::string schemaFaults(const std::vector<std::string>& files) {
  ltr::testing::Command c;
  c.argv = {"/usr/bin/python3", "-c",
            "import json,sys,jsonschema\n"
            "s=json.load(open(sys.argv[1]))\n"
            "for f in sys.argv[2:]:\n"
            "  jsonschema.validate(json.load(open(f)), s)\n",
            LTR_SOURCE_DIR "/docs/recording.schema.json"};
  c.argv.insert(c.argv.end(), files.begin(), files.end());
  const ltr::testing::Outcome o = ltr::testing::run(c);
  return o.exitCode == 0 ? "" : o.err + o.out;
}

bool haveJsonschema() {
  return ltr::testing::run(ltr::testing::shell("/usr/bin/python3 -c 'import jsonschema' 2>&1")).exitCode == 0;
}

nlohmann::json readJson(const std::string& path) { return nlohmann::json::parse(ltr::testing::readFile(path)); }

std::string sidecarOf(const std::string& audio) { return fs::path(audio).replace_extension(".json").string(); }

TEST(RecordingNames, SafeWhateverTheTitlesHoldAndSortedByTime) {
  struct Case {
    std::string site, title, stem;
  };
  const Case cases[] = {
      {"0001", "Schools Rescue", "20041109T113320.583Z_0001_ch04_050A_Schools_Rescue"},
      {"0001", "../../etc/passwd", "20041109T113320.583Z_0001_ch04_050A_etc_passwd"},
      {"0001", "a/b\\c\x1b[2J\n\td", "20041109T113320.583Z_0001_ch04_050A_a_b_c_2J_d"},
      {"0001", "..", "20041109T113320.583Z_0001_ch04_050A"},
      {"0001", "\xc3\xa9t\xc3\xa9 Fire", "20041109T113320.583Z_0001_ch04_050A_t_Fire"},
      {"../x", "", "20041109T113320.583Z_x_ch04_050A"},
  };
  for (const Case& c : cases) {
    RecordedCall call = callOf("1-1", 4, 0x050A, c.title, 0);
    call.site = c.site;
    call.startMs = 1100000000583;  // 2004-11-09 11:33:20.583 UTC
    EXPECT_EQ(ltr::recordingStem(call), c.stem) << c.title;
    const std::string day = ltr::recordingDayFolder(call);
    // A safe site folder of its own, then the call's UTC day.
    const std::size_t slash = day.find('/');
    ASSERT_NE(slash, std::string::npos) << day;
    EXPECT_GT(slash, 0u) << day;
    EXPECT_EQ(day.substr(slash), "/2004-11-09") << day;
    EXPECT_EQ(day.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_-"), slash) << day;
  }
  EXPECT_EQ(ltr::fileNameSafe(std::string(200, 'x'), 40).size(), 40u);
}

TEST(VoiceChain, TakesTheDataBandOutAndKeepsTheVoice) {
  for (const double rate : {8000.0, 44100.0, 48000.0}) {
    ltr::VoiceChain chain(rate, true);
    std::vector<float> in(static_cast<std::size_t>(rate * 2)), data, voice;
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 150 * static_cast<double>(i) / rate));
    chain.process(in.data(), in.size(), data);
    chain.reset();
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 1000 * static_cast<double>(i) / rate));
    chain.process(in.data(), in.size(), voice);
    ASSERT_NEAR(static_cast<double>(voice.size()), 2 * ltr::kRecordingRate, 40) << rate;
    const std::vector<float> dataTail(data.begin() + 4000, data.end()), voiceTail(voice.begin() + 4000, voice.end());
    const double d = ltr::testing::tonePower(dataTail, ltr::kRecordingRate, 150);
    const double v = ltr::testing::tonePower(voiceTail, ltr::kRecordingRate, 1000);
    EXPECT_GT(v, 1000 * d) << rate;         // 30 dB and more between them
    EXPECT_NEAR(v, 0.0625, 0.03) << rate;   // 1 kHz through at about its level
  }
}

class Formats : public ::testing::TestWithParam<RecordingFormat> {};

TEST_P(Formats, EveryCallItsOwnFileOfItsLengthWithItsOwnToneAndAValidSidecar) {
  ltr::testing::TempDir dir("recording");
  RecordingSettings s;
  s.folder = (dir / "rec").string();
  s.format = GetParam();
  std::atomic<std::uint64_t> clock{0};
  CallRecorder rec(s, kRate, false, [&] { return clock.load(); });
  rec.setWaitWhenFull(true);
  const std::vector<double> tones = {600, 1000, 1500};
  ToneFeed feed(rec, clock, tones);
  struct Planned {
    RecordedCall call;
    double start, end;
    std::string path;
  };
  std::vector<Planned> plan = {
      {callOf("7-1", 0, 0x0201, "Fire/Dispatch", 1.0), 1.0, 4.0, {}},
      {callOf("7-2", 1, 0x0302, "Tac\x07 2", 1.5), 1.5, 3.0, {}},
      {callOf("7-3", 2, 0x0403, "", 2.0), 2.0, 5.5, {}},
      {callOf("7-4", 0, 0x0201, "Fire/Dispatch", 4.5), 4.5, 6.0, {}},
  };
  std::vector<std::pair<double, int>> steps;  // time, +call begins / -call ends
  for (std::size_t i = 0; i < plan.size(); ++i) {
    steps.push_back({plan[i].start, static_cast<int>(i) + 1});
    steps.push_back({plan[i].end, -static_cast<int>(i) - 1});
  }
  std::sort(steps.begin(), steps.end());
  for (const auto& [at, what] : steps) {
    feed.runTo(at);
    Planned& p = plan[static_cast<std::size_t>(std::abs(what) - 1)];
    if (what > 0) {
      rec.begin(p.call, p.call.channel, clock.load(), true);
    } else {
      p.call.endMs = p.call.startMs + static_cast<std::int64_t>((p.end - p.start) * 1000);
      p.path = rec.end(p.call, clock.load());
    }
  }
  feed.runTo(7.0);
  rec.finish();

  std::vector<std::string> sidecars;
  for (const Planned& p : plan) {
    SCOPED_TRACE(p.call.callId);
    ASSERT_FALSE(p.path.empty());
    EXPECT_EQ(fs::path(p.path).parent_path(), fs::path(s.folder) / "0001" / "2004-11-09");
    const ltr::testing::SoundRead sound = ltr::testing::readSound(p.path);
    ASSERT_TRUE(sound.opened) << sound.error;
    EXPECT_EQ(sound.error, "");
    EXPECT_NEAR(sound.seconds(), p.end - p.start, 0.2);
    const std::size_t own = p.call.channel;
    const double mine = ltr::testing::tonePower(sound.samples, sound.rate, tones[own]);
    EXPECT_GT(mine, 0.005);
    for (std::size_t c = 0; c < tones.size(); ++c)
      if (c != own) {
        EXPECT_LT(ltr::testing::tonePower(sound.samples, sound.rate, tones[c]), mine / 1000) << c;
      }
    const nlohmann::json j = readJson(sidecarOf(p.path));
    EXPECT_EQ(j["call_id"], p.call.callId);
    EXPECT_EQ(j["file"], fs::path(p.path).filename().string());
    EXPECT_EQ(j["size_bytes"].get<std::uint64_t>(), fs::file_size(p.path));
    EXPECT_NEAR(j["audio_s"].get<double>(), sound.seconds(), 0.05);
    EXPECT_NEAR(j["duration_s"].get<double>(), p.end - p.start, 0.001);
    EXPECT_EQ(j["complete"], true);
    EXPECT_EQ(j["site_title"], p.call.siteTitle);
    sidecars.push_back(sidecarOf(p.path));
  }
  EXPECT_EQ(rec.closedFiles().size(), plan.size());
  EXPECT_EQ(rec.droppedSamples(), 0u);
  if (!haveJsonschema()) GTEST_SKIP() << "python3-jsonschema not installed (tools/setup.sh installs it)";
  EXPECT_EQ(schemaFaults(sidecars), "");
}

INSTANTIATE_TEST_SUITE_P(Recording, Formats, ::testing::Values(RecordingFormat::opus, RecordingFormat::flac),
                         [](const auto& p) { return std::string(ltr::recordingExtension(p.param)); });

TEST(CallRecorder, TakesTheSoundOnlyWhileTheReceiverIsOnTheCall) {
  ltr::testing::TempDir dir("recording-listen");
  RecordingSettings s;
  s.folder = (dir / "rec").string();
  s.format = RecordingFormat::flac;
  std::atomic<std::uint64_t> clock{0};
  CallRecorder rec(s, kRate, true, [&] { return clock.load(); });
  ToneFeed feed(rec, clock, {1000});
  RecordedCall call = callOf("9-1", 3, 0x0101, "Ops", 1.0);
  feed.runTo(1.0);
  rec.begin(call, 0, clock.load(), true);
  feed.runTo(2.0);
  rec.listen(call.callId, false, clock.load());  // the receiver went to a better call
  feed.runTo(3.5);
  rec.listen(call.callId, true, clock.load());   // and came back
  feed.runTo(4.0);
  call.endMs = call.startMs + 3000;
  const std::string path = rec.end(call, clock.load());
  feed.runTo(5.0);
  rec.finish();
  const ltr::testing::SoundRead sound = ltr::testing::readSound(path);
  ASSERT_TRUE(sound.opened) << sound.error;
  EXPECT_NEAR(sound.seconds(), 1.5, 0.05);
  EXPECT_NEAR(readJson(sidecarOf(path))["duration_s"].get<double>(), 3.0, 0.001);
}

// Files as the recorder leaves them, `age` seconds old.
std::string oldRecording(const fs::path& folder, const std::string& stem, std::size_t bytes, long age) {
  const fs::path day = folder / "0001" / "2004-11-01";
  fs::create_directories(day);
  const std::string audio = (day / (stem + ".opus")).string();
  ltr::testing::writeFile(audio, std::string(bytes, 'x'));
  ltr::testing::writeFile(sidecarOf(audio), "{}");
  struct utimbuf t{};
  t.actime = t.modtime = std::time(nullptr) - age;
  ::utime(audio.c_str(), &t);
  return audio;
}

TEST(RecordingBudget, TheOldestGoFirstNeverOneInUseAndOnlyRecordings) {
  ltr::testing::TempDir dir("budget");
  const fs::path root = dir / "rec";
  const std::string a = oldRecording(root, "a", 100000, 4000);
  const std::string b = oldRecording(root, "b", 100000, 3000);
  const std::string c = oldRecording(root, "c", 100000, 2000);
  const std::string d = oldRecording(root, "d", 100000, 1000);
  ltr::testing::writeFile(root / "0001" / "2004-11-01" / "notes.txt", std::string(500000, 'n'));  // the user's
  ltr::RecordingBudget budget(root.string(), 250000, 0);
  budget.scan();
  EXPECT_EQ(budget.bytes(), 4 * 100002u);
  // `a` is being written: `b` and `c` go.
  EXPECT_EQ(budget.enforce(std::time(nullptr), {a}), (std::vector<std::string>{b, c}));
  EXPECT_TRUE(fs::exists(a));
  EXPECT_FALSE(fs::exists(b) || fs::exists(sidecarOf(b)) || fs::exists(c));
  EXPECT_TRUE(fs::exists(d));
  EXPECT_TRUE(fs::exists(root / "0001" / "2004-11-01" / "notes.txt"));

  ltr::RecordingBudget byAge(root.string(), 0, 1);
  oldRecording(root, "e", 10, 2 * 86400);
  byAge.scan();
  const std::vector<std::string> gone = byAge.enforce(std::time(nullptr), {});
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_EQ(fs::path(gone[0]).filename(), "e.opus");
}

TEST(CallRecorder, BudgetAtStartAndAfterEachCallKeepsTheNewest) {
  ltr::testing::TempDir dir("budget-recorder");
  const fs::path root = dir / "rec";
  const std::string oldest = oldRecording(root, "a", 60000, 3000);
  const std::string older = oldRecording(root, "b", 60000, 2000);
  RecordingSettings s;
  s.folder = root.string();
  s.format = RecordingFormat::flac;
  s.maxBytes = 61000;  // the older one and any new call are over it
  std::atomic<std::uint64_t> clock{0};
  CallRecorder rec(s, kRate, false, [&] { return clock.load(); });
  ToneFeed feed(rec, clock, {1000, 1400});
  RecordedCall longCall = callOf("3-1", 0, 0x0101, "Long", 0.1);
  feed.runTo(0.1);
  rec.begin(longCall, 0, clock.load(), true);
  std::string previous;
  for (int i = 0; i < 4; ++i) {
    RecordedCall c = callOf("3-" + std::to_string(i + 2), 1, 0x0202, "Short", feed.now());
    rec.begin(c, 1, clock.load(), true);
    feed.runTo(feed.now() + 1.5);
    c.endMs = c.startMs + 1500;
    previous = rec.end(c, clock.load());
  }
  // Every short call's close ran the budget; the old ones went first.
  ASSERT_TRUE(ltr::testing::pollUntil([&] { return rec.closedFiles().size() == 4; }, 5s));
  EXPECT_FALSE(fs::exists(oldest));
  EXPECT_FALSE(fs::exists(older));
  EXPECT_TRUE(fs::exists(previous));  // the newest is within the budget
  // The long call is never touched while it is written, whatever its size.
  int open = 0;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.path().filename().string().find("_Long.flac") != std::string::npos) ++open;
  EXPECT_EQ(open, 1);
  feed.runTo(feed.now() + 1.0);
  longCall.endMs = longCall.startMs + 7000;
  EXPECT_FALSE(rec.end(longCall, clock.load()).empty());
  rec.finish();
  std::uint64_t total = 0;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) total += e.file_size();
  EXPECT_LE(total, s.maxBytes);
}

TEST(CallRecorder, AFolderThatCannotBeWrittenIsSaidOnceAndCostsNothingElse) {
  ltr::testing::TempDir dir("recording-unwritable");
  dir.write("file", "not a folder");
  ltr::clearWriteFailures();
  RecordingSettings s;
  s.folder = (dir / "file" / "rec").string();
  std::atomic<std::uint64_t> clock{0};
  {
    CallRecorder rec(s, kRate, false, [&] { return clock.load(); });
    ToneFeed feed(rec, clock, {1000});
    for (int i = 0; i < 3; ++i) {
      RecordedCall c = callOf("5-" + std::to_string(i), 0, 0x0101, "A", feed.now());
      rec.begin(c, 0, clock.load(), true);
      feed.runTo(feed.now() + 0.5);
      ASSERT_TRUE(ltr::testing::pollUntil([] { return ltr::writeFailureCount() > 0; }, 5s));
      c.endMs = c.startMs + 500;
      EXPECT_EQ(rec.end(c, clock.load()), "");
    }
    rec.finish();
  }
  const std::vector<std::string> failures = ltr::writeFailures();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("TRACKRECORDDIR: " + (dir / "file").string()), std::string::npos) << failures[0];
  EXPECT_NE(failures[0].find("Not a directory; recording stopped"), std::string::npos) << failures[0];
  ltr::clearWriteFailures();
}

}  // namespace

namespace {

class CountingSink final : public ltr::ChannelVoiceSink {
 public:
  void voice(std::size_t, const float*, std::size_t n, std::uint64_t counts) override {
    samples += n;
    last = counts;
  }
  std::atomic<std::size_t> samples{0};
  std::atomic<std::uint64_t> last{0};
};

TEST(SoundInput, AFileGoesNoFasterThanTheClockAndBadValuesAreSaid) {
  ltr::testing::TempDir dir("sound-input");
  {
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open((dir / "five.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    std::vector<float> silence(5 * 8000, 0.0f);
    sf_write_float(f, silence.data(), static_cast<sf_count_t>(silence.size()));
    sf_close(f);
  }
  std::atomic<std::uint64_t> clock{0};
  std::string error;
  std::unique_ptr<ltr::SoundInput> in =
      ltr::SoundInput::open("audio:" + (dir / "five.wav").string(), 48000, [&] { return clock.load(); }, error);
  ASSERT_TRUE(in) << error;
  EXPECT_TRUE(in->isFile());
  EXPECT_EQ(in->sampleRate(), 8000);
  CountingSink sink;
  in->start(sink);
  clock = ltr::kTimerCountsPerSecond;  // one second in: at most half a second more is read
  ASSERT_TRUE(ltr::testing::pollUntil([&] { return sink.samples >= 12000; }, 5s));
  EXPECT_LE(sink.samples.load(), 12000u + 160u);
  clock = 2 * ltr::kTimerCountsPerSecond;
  in->stop();  // what the file has up to the clock is handed on first
  EXPECT_GE(sink.samples.load(), 16000u);
  EXPECT_LE(sink.samples.load(), 20000u + 160u);
  EXPECT_EQ(in->endNote(), "");

  struct Bad {
    std::string value, says;
  };
  const Bad bad[] = {
      {"audio:" + (dir / "none.wav").string(), "TRACKRECORDAUDIO=audio:" + (dir / "none.wav").string() + ": "},
      {"alsa:no-such-device", "TRACKRECORDAUDIO=alsa:no-such-device: "},
      {"/dev/dsp", "TRACKRECORDAUDIO=/dev/dsp: expected audio:FILE, audio:- or alsa:DEVICE"},
  };
  for (const Bad& b : bad) {
    error.clear();
    EXPECT_FALSE(ltr::SoundInput::open(b.value, 48000, [] { return std::uint64_t{0}; }, error)) << b.value;
    EXPECT_EQ(error.rfind(b.says, 0), 0u) << error;
  }
}

}  // namespace
