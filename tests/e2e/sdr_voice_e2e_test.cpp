// The followed call from the SDR through the real talvesk on the generator's
// IQ of a site, every call with a voice tone of its own: the voice written
// holds the tone of the call the tracker is on while it is on it, nothing of
// a call beside it, and silence in the hang time and while parked; a
// scanner beside it is sent to the same calls; ALSA's default device gets
// the same stream; the burst monitor plays nothing.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <complex>
#include <filesystem>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/pty_receiver.h"
#include "tests/support/files.h"
#include "tests/support/sound_check.h"
#include "tests/support/process.h"

namespace {

using ltr::testing::Command;
using ltr::testing::Outcome;
using nlohmann::json;
using namespace std::chrono_literals;

constexpr double kRate = 16000;
// The IQ's rate: a band the three repeaters fit with little to spare, as
// the tracker's work grows with it.
constexpr const char* kIqRate = "144000";

// Three repeaters in a 144 kHz band; while repeater 4 carries the followed
// call, repeater 1 carries another one just as good, which is not followed.
constexpr const char* kScenario = R"(protocol regular
duration 24
site area=1
1.0  call for=5 channel=2 home=2 group=10 free=3
9.0  call for=5 channel=4 home=4 group=3 free=3
11.0 call for=3 channel=1 home=1 group=5 free=3
18.0 call for=4 channel=2 home=2 group=7 free=3
)";
constexpr const char* kSystemFile =
    "Test Site\nMAP=55555555\n   851.0125,1\n   851.0375,2\n   851.0625,3\n   851.0875,4\n";

struct Call {
  double start, end, tone;
  long channel;
};

std::vector<json> lines(const std::string& text) {
  std::vector<json> v;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (!l.empty()) v.push_back(json::parse(l));
  return v;
}

std::vector<std::int16_t> samplesOf(const std::string& bytes) {
  std::vector<std::int16_t> s(bytes.size() / 2);
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                     static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8);
  return s;
}

// Amplitude (of full scale) of the tone at `hz` between two times.
double amplitude(const std::vector<std::int16_t>& s, double from, double to, double hz) {
  const auto a = static_cast<std::size_t>(from * kRate), b = std::min(s.size(), static_cast<std::size_t>(to * kRate));
  std::complex<double> sum;
  for (std::size_t i = a; i < b; ++i)
    sum += s[i] / 32767.0 * std::polar(1.0, -2 * std::numbers::pi * hz * static_cast<double>(i) / kRate);
  return b > a ? 2 * std::abs(sum) / static_cast<double>(b - a) : 0;
}

int loudest(const std::vector<std::int16_t>& s, double from, double to) {
  int m = 0;
  for (auto i = static_cast<std::size_t>(from * kRate); i < std::min(s.size(), static_cast<std::size_t>(to * kRate)); ++i)
    m = std::max(m, std::abs(static_cast<int>(s[i])));
  return m;
}

class SdrVoiceE2e : public ::testing::Test {
 protected:
  // The site's IQ and its calls (the tests of the site's calls).
  void generateSite() {
    dir_.write("site.scn", kScenario);
    Command gen;
    gen.argv = {LTR_BINARY_DIR "/ltrgen", "site.scn",   "--iq",          "site.cu8",      "--iq-rate",
                kIqRate,                   "--centre",  "851.05",        "--repeater",    "1:851.0125",
                "--repeater",              "2:851.0375", "--repeater",   "4:851.0875",    "--iq-truth",
                "truth.jsonl"};
    gen.env = {"PATH=/usr/bin:/bin"};
    gen.cwd = dir_.path();
    const Outcome g = ltr::testing::run(gen);
    ASSERT_EQ(g.exitCode, 0) << g.err;
    for (const json& j : lines(dir_.read("truth.jsonl")))
      if (j["kind"] == "call")
        calls_.push_back({j["start"].get<double>(), j["end"].get<double>(), j["tone_hz"].get<double>(),
                          j["channel"].get<long>()});
    ASSERT_EQ(calls_.size(), 4u);
  }

  Outcome run(const std::string& program, std::vector<std::string> extra,
              const std::string& systemFile = kSystemFile) {
    dir_.write("0001Sys.txt", systemFile);
    Command c;
    c.argv = {std::string(LTR_BINARY_DIR "/") + program};
    c.env = {"PATH=/usr/bin:/bin",   "TZ=UTC",           "HOME=" + dir_.path().string(), "TRACKCONSOLE=none",
             "TRACKPACE=fast",       "TRACKSTARTTIME=1800000000", "TRACKCOM1=iq:site.cu8", "TRACKSLICERPORT=COM1",
             "TRACKIQCENTRE=851.05", std::string("TRACKIQRATE=") + kIqRate, "TRACKEVENTS=events.jsonl"};
    for (const std::string& e : extra) {  // replaces a default of the same key
      const std::string key = e.substr(0, e.find('=') + 1);
      std::erase_if(c.env, [&](const std::string& d) { return d.rfind(key, 0) == 0; });
      c.env.push_back(e);
    }
    c.cwd = dir_.path();
    c.limit = 25s;
    const Outcome o = ltr::testing::run(c);
    EXPECT_EQ(o.exitCode, 0) << o.out << o.err;
    return o;
  }

  // Checks the voice against where the receiver was by the events (the
  // followed call's tone, nothing of another; silence parked and in the
  // hang time); returns the calls the receiver was sent to, "851.0375 ...",
  // the parks between them left out (a call heard in the hang time of the
  // one before takes the receiver straight over).
  std::string checkVoiceAgainstReceiver() {
    const std::vector<std::int16_t> voice = samplesOf(dir_.read("voice.raw"));
    // The input's time, parked or not.
    EXPECT_NEAR(static_cast<double>(voice.size()) / kRate, 24.0, 0.1);
    // [from, to) on a channel (0: parked).
    struct Span {
      double from, to;
      long channel;
    };
    std::vector<Span> spans{{0, 0, 0}};
    std::string moves;
    for (const json& e : lines(dir_.read("events.jsonl"))) {
      if (e["type"] != "receiver") continue;
      const std::string t = e["time"];
      // The run starts on the hour (TRACKSTARTTIME): minutes and seconds are its time.
      const double at = std::stod(t.substr(14, 2)) * 60 + std::stod(t.substr(17, 6));
      spans.back().to = at;
      spans.push_back({at, 24, e["state"] == "tuned" ? e["channel"].get<long>() : 0});
      if (e["state"] == "tuned") moves += e["frequency"].get<std::string>() + " ";
    }
    int heard = 0;
    for (const Span& s : spans) {
      SCOPED_TRACE("from " + std::to_string(s.from) + " to " + std::to_string(s.to) + " channel " +
                   std::to_string(s.channel));
      if (s.channel == 0) {
        EXPECT_EQ(loudest(voice, s.from + 0.1, s.to - 0.05), 0);
        continue;
      }
      for (const Call& c : calls_) {
        if (c.channel != s.channel || c.end < s.from || c.start > s.to) continue;
        const double from = std::max(s.from, c.start) + 0.15, to = std::min(s.to, c.end) - 0.15;
        EXPECT_GT(to - from, 0.5);
        // 3 kHz of swing, halved, de-emphasised above 1 kHz.
        EXPECT_GT(amplitude(voice, from, to, c.tone), 0.1) << c.tone;
        for (const Call& other : calls_) {
          if (&other == &c) continue;
          EXPECT_LT(amplitude(voice, from, to, other.tone), 0.01) << other.tone;
        }
        // The hang time: the carrier is gone, the squelch shuts the hiss out,
        // with no burst of it (which clips) as the carrier drops.
        EXPECT_EQ(loudest(voice, c.end + 0.2, s.to), 0);
        EXPECT_LT(loudest(voice, c.end - 0.1, s.to), 25000);
        ++heard;
      }
    }
    EXPECT_EQ(heard, 3);
    EXPECT_EQ(spans.back().channel, 0);  // parked at the end
    return moves;
  }

  ltr::testing::TempDir dir_{"sdr-voice-e2e"};
  std::vector<Call> calls_;
};

TEST_F(SdrVoiceE2e, TheVoiceHoldsTheFollowedCallsToneWhileItIsFollowedAndSilenceOtherwise) {
  ASSERT_NO_FATAL_FAILURE(generateSite());
  ltr::testing::PtyReceiver scanner;
  ASSERT_TRUE(scanner.ok());
  run("talvesk", {"TRACKVOICE=voice.raw", "TRACKCOM2=" + scanner.path(), "TRACKSCANPORT=COM2", "TRACKSCAN=AR5000"});
  // Each call in turn, the one beside the followed call never.
  EXPECT_EQ(checkVoiceAgainstReceiver(), "851.0375 851.0875 851.0375 ");
  // The scanner beside the SDR was sent to the same calls.
  std::string sent;
  const std::string bytes = scanner.receivedAtEnd();
  for (std::size_t at = bytes.find("RF0"); at != std::string::npos; at = bytes.find("RF0", at + 1))
    sent += bytes.substr(at + 3, 3) + "." + bytes.substr(at + 6, 4) + " ";
  EXPECT_EQ(sent, "851.0375 851.0875 851.0375 ");
}

// The SDR alone, on a site file that lacks a channel the band carries: its
// frequency is learned from the bursts, and its call is followed and heard.
TEST_F(SdrVoiceE2e, AChannelLearnedFromTheBurstsIsHeardToo) {
  ASSERT_NO_FATAL_FAILURE(generateSite());
  run("talvesk", {"TRACKVOICE=voice.raw", "TRACKSCAN=NONE", "TRACKSCANPORT=NONE",
                  "TRACKIQCHANNELS=851.0125,851.0375,851.0625,851.0875"},
      "Test Site\nMAP=55555555\n   851.0125,1\n   851.0375,2\n");
  EXPECT_EQ(checkVoiceAgainstReceiver(), "851.0375 851.0875 851.0375 ");
}

// The speaker and the recorder on the one SDR at once: the speaker's
// output still holds the followed call, and every call on every channel is
// still recorded from its own channel.
TEST_F(SdrVoiceE2e, HeardAndEveryCallRecordedAtOnce) {
  ASSERT_NO_FATAL_FAILURE(generateSite());
  run("talvesk", {"TRACKVOICE=voice.raw", "TRACKSCAN=NONE", "TRACKSCANPORT=NONE", "TRACKRECORDDIR=rec"});
  EXPECT_EQ(checkVoiceAgainstReceiver(), "851.0375 851.0875 851.0375 ");
  // The truth's calls on each channel in turn against the recordings there.
  std::map<long, std::vector<const Call*>> truth;
  for (const Call& c : calls_) truth[c.channel].push_back(&c);
  std::map<long, std::size_t> seen;
  int recorded = 0;
  for (const json& e : lines(dir_.read("events.jsonl"))) {
    if (e["type"] != "call_end") continue;
    ASSERT_TRUE(e.contains("recording")) << e.dump();
    const long channel = e["channel"].get<long>();
    const std::size_t k = seen[channel]++;
    ASSERT_LT(k, truth[channel].size()) << e.dump();
    const Call& mine = *truth[channel][k];
    SCOPED_TRACE("call at " + std::to_string(mine.start) + " on channel " + std::to_string(channel));
    const ltr::testing::SoundRead r = ltr::testing::readSound(e["recording"].get<std::string>());
    ASSERT_TRUE(r.opened) << r.error;
    EXPECT_GT(r.seconds(), mine.end - mine.start - 0.5);
    const double own = ltr::testing::tonePower(r.samples, r.rate, mine.tone);
    EXPECT_GT(own, 1e-5);
    for (const Call& other : calls_) {
      if (other.channel != channel && other.start < mine.end && other.end > mine.start) {
        EXPECT_LT(ltr::testing::tonePower(r.samples, r.rate, other.tone), own / 100) << other.tone;
      }
    }
    ++recorded;
  }
  EXPECT_EQ(recorded, static_cast<int>(calls_.size()));
}

// ALSA's default device, here a file over the null device as this test's
// own ~/.asoundrc defines it, gets what the raw output gets.
TEST_F(SdrVoiceE2e, AlsaDefaultGetsTheSameVoice) {
  ASSERT_NO_FATAL_FAILURE(generateSite());
  run("talvesk", {"TRACKVOICE=voice.raw", "TRACKSCAN=NONE", "TRACKSCANPORT=NONE"});
  const std::vector<std::int16_t> raw = samplesOf(dir_.read("voice.raw"));
  const std::string out = (dir_ / "alsa.raw").string();
  dir_.write(".asoundrc", "pcm.!default { type file slave.pcm { type null } file \"" + out + "\" format \"raw\" }\n");
  const Outcome o = run("talvesk", {"TRACKSCAN=NONE", "TRACKSCANPORT=NONE"});
  EXPECT_EQ(o.err.find("Voice:"), std::string::npos) << o.err;
  const std::vector<std::int16_t> alsa = samplesOf(dir_.read("alsa.raw"));
  ASSERT_GT(raw.size(), static_cast<std::size_t>(20 * kRate));
  ASSERT_GE(alsa.size(), raw.size() - static_cast<std::size_t>(0.1 * kRate));
  EXPECT_TRUE(std::equal(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(alsa.size() < raw.size() ? alsa.size() : raw.size()), alsa.begin()));
  EXPECT_GT(loudest(alsa, 0, 24), 1000);
}

// The burst monitor, told where to play the voice, plays none.
TEST_F(SdrVoiceE2e, TheMonitorPlaysNone) {
  ASSERT_NO_FATAL_FAILURE(generateSite());
  run("quorvex", {"TRACKVOICE=monitor.raw", "TRACKIQCHANNELS=851.0125,851.0375,851.0875"});
  EXPECT_FALSE(std::filesystem::exists(dir_ / "monitor.raw"));
}

// A FIFO nobody reads, and a recording longer than the speaker's buffer at
// fast pace: the tracker runs through it all the same, and says once that
// the voice was dropped. One repeater: a narrower band.
TEST_F(SdrVoiceE2e, AFifoNobodyReadsNeverHoldsTheTracker) {
  dir_.write("long.scn", "protocol regular\nduration 40\nsite area=1\n1.0 call for=30 channel=2 home=2 group=10 free=3\n");
  Command gen;
  gen.argv = {LTR_BINARY_DIR "/ltrgen", "long.scn", "--iq", "site.cu8", "--iq-rate", "96000", "--centre", "851.05",
              "--repeater", "2:851.0375"};
  gen.env = {"PATH=/usr/bin:/bin"};
  gen.cwd = dir_.path();
  ASSERT_EQ(ltr::testing::run(gen).exitCode, 0);
  const std::string fifo = (dir_ / "voice.fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const Outcome o = run("talvesk", {"TRACKVOICE=" + fifo, "TRACKSCAN=NONE", "TRACKSCANPORT=NONE", "TRACKIQRATE=96000"});
  const std::string said = "Voice: " + fifo + " takes the voice too slowly or not at all: samples dropped";
  const std::size_t first = o.err.find(said);
  EXPECT_NE(first, std::string::npos) << o.err;
  EXPECT_EQ(o.err.find(said, first + 1), std::string::npos) << o.err;
  EXPECT_NE(o.out.find("Calls seen: 1"), std::string::npos) << o.out;
}

}  // namespace
