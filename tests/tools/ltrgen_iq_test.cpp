// The generator's IQ as a user makes it: each protocol's sample site with a
// drifting 60 ppm dongle, every repeater demodulated from the file and
// decoded to what the truth says that repeater sent, each call's voice its
// own tone; SigMF's two files, the pipe, and the refusals.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/tools/iq_receiver.h"

namespace ltr {
namespace {

using nlohmann::json;
using testing::Outcome;

const std::string kGen = std::string(LTR_BINARY_DIR) + "/ltrgen";
const std::string kSamples = std::string(LTR_SOURCE_DIR) + "/samples/audio/";

class LtrgenIq : public ::testing::Test {
 protected:
  Outcome sh(const std::string& script) const {
    testing::Command c = testing::shell(script);
    c.cwd = dir_.path();
    return testing::run(c);
  }
  std::vector<json> truth(const std::string& name) const {
    std::vector<json> lines;
    std::istringstream in(dir_.read(name));
    for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
    return lines;
  }
  // rtl_sdr's bytes, as a reader takes them.
  Samples cu8(const std::string& name) const {
    const std::string bytes = dir_.read(name);
    Samples s(bytes.size() / 2);
    for (std::size_t i = 0; i < s.size(); ++i)
      s[i] = {(static_cast<unsigned char>(bytes[2 * i]) - 127.5f) / 127.5f,
              (static_cast<unsigned char>(bytes[2 * i + 1]) - 127.5f) / 127.5f};
    return s;
  }

  testing::TempDir dir_{"ltrgen-iq"};
};

// Each protocol's sample site, long enough for several repeaters to carry
// calls, in a band it fits (at a multiple of 48 kHz, for the receiver here).
struct SiteCase {
  const char* protocol;
  int seconds;
  int rate;
};

void PrintTo(const SiteCase& c, std::ostream* os) { *os << c.protocol << ", " << c.seconds << " s at " << c.rate; }

class LtrgenIqSite : public LtrgenIq, public ::testing::WithParamInterface<SiteCase> {};

TEST_P(LtrgenIqSite, EveryRepeaterDecodesToWhatTheTruthSaysItSent) {
  const auto [protocol, seconds, rate] = GetParam();
  const Outcome o = sh(kGen + " " + kSamples + protocol + ".scn --iq site.cu8 --iq-rate " + std::to_string(rate) +
                       " --plan 851.0125:12.5" +
                       " --duration " + std::to_string(seconds) + " --dongle-ppm 60 --drift 1 --cn 35 --dc-spike -30 --iq-imbalance 0.5:3" +
                       " --iq-truth site.jsonl");
  ASSERT_EQ(o.exitCode, 0) << o.err;
  const std::vector<json> t = truth("site.jsonl");
  ASSERT_FALSE(t.empty());
  const json& site = t[0];
  ASSERT_EQ(site["kind"], "site");
  EXPECT_EQ(site["samples"], seconds * rate);
  const Samples s = cu8("site.cu8");
  ASSERT_EQ(s.size(), site["samples"].get<std::size_t>());
  const double fs = site["sample_rate"], centre = site["centre_hz"], run = site["duration"];
  const double ppm = site["ppm"], drift = site["drift_ppm"];

  std::map<long, std::multiset<std::uint64_t>> sent, unsure;
  std::map<long, double> rf;
  std::vector<json> calls;
  for (const json& l : t) {
    if (l["kind"] == "repeater") rf[l["channel"]] = l["rf_hz"];
    if (l["kind"] == "call") calls.push_back(l);
    if (l["kind"] != "frame") continue;
    const std::uint64_t bits = std::stoull(l["hex"].get<std::string>(), nullptr, 16);
    (l["mark"] == "cut" ? unsure : sent)[l["channel"]].insert(bits);
  }
  EXPECT_EQ(static_cast<std::size_t>(site["repeaters"]), rf.size());
  ASSERT_GE(sent.size(), 2u);  // several repeaters on the air
  std::map<long, std::vector<float>> audio;
  for (const auto& [channel, frames] : sent) {
    // A plain copy: clang 14 lets no lambda capture a structured binding.
    const long ch = channel;
    SCOPED_TRACE(ch);
    audio[ch] = demodulate(s, fs, [&](double tt) {
      return rf[ch] / (1 + (ppm + drift * tt / run) * 1e-6) - centre;
    }, -30);
    const std::multiset<std::uint64_t> got = decodeAudio(audio[ch]);
    std::size_t unsent = 0, missed = 0;
    for (const std::uint64_t b : got)
      if (!frames.count(b) && !unsure[ch].count(b)) ++unsent;
    for (const std::uint64_t b : frames)
      if (got.count(b) < frames.count(b)) ++missed;
    EXPECT_EQ(unsent, 0u);
    // Multi-Net's decoder must learn the site's scrambling from the
    // frames first, on each channel afresh: a clean signal misses as many.
    if (std::string(protocol) == "multinet") {
      EXPECT_LE(missed, frames.size() / 3) << frames.size();
    } else {
      EXPECT_EQ(missed, 0u) << frames.size();
    }
  }

  // Each call's voice is its own tone, not that of a call beside it in time.
  std::size_t checked = 0;
  for (const json& c : calls) {
    const double a = c["start"], b = c["end"];
    if (c["cut"] || b - a < 1.2) continue;
    const std::vector<float>& au = audio[c["channel"]];
    const Samples v(au.begin() + static_cast<long>((a + 0.2) * 48000), au.begin() + static_cast<long>((a + 1.0) * 48000));
    const double own = tonePower(v, 48000, c["tone_hz"], 0, v.size());
    for (const json& other : calls)
      if (other["index"] != c["index"] && other["start"] < b && other["end"] > a) {
        EXPECT_NE(other["tone_hz"], c["tone_hz"]);
        EXPECT_GT(db(own / tonePower(v, 48000, other["tone_hz"], 0, v.size())), 20);
      }
    ++checked;
  }
  EXPECT_GE(checked, 2u);
}

INSTANTIATE_TEST_SUITE_P(Protocols, LtrgenIqSite,
                         // Five and six repeaters on 12.5 kHz steps, 51 kHz low by the error, fit
                         // 192 ksps; Passport's fifteen, 336 ksps.
                         ::testing::Values(SiteCase{"regular", 20, 192000}, SiteCase{"multinet", 30, 192000},
                                           SiteCase{"passport", 16, 336000}),
                         [](const auto& p) { return std::string(p.param.protocol); });

TEST_F(LtrgenIq, AWeakRepeaterBesideOne40dBStrongerDecodesFromRtlSdrBytes) {
  const Outcome o = sh(kGen + " " + LTR_SOURCE_DIR + "/samples/iq/five.scn --iq five.cu8 --iq-rate 288000" +
                       " --duration 20 --dongle-ppm 60 --drift 1 --repeater 2:851.0375:-6" +
                       " --repeater 3:851.0625:-46 --cn 50 --iq-truth five.jsonl");
  ASSERT_EQ(o.exitCode, 0) << o.err;
  const std::vector<json> t = truth("five.jsonl");
  const double fs = t[0]["sample_rate"], centre = t[0]["centre_hz"], run = t[0]["duration"];
  std::map<long, std::multiset<std::uint64_t>> sent;
  std::map<long, json> reps;
  for (const json& l : t) {
    if (l["kind"] == "repeater") reps[l["channel"]] = l;
    if (l["kind"] == "frame" && l["mark"] != "cut")
      sent[l["channel"]].insert(std::stoull(l["hex"].get<std::string>(), nullptr, 16));
  }
  EXPECT_EQ(reps[3]["cn_db"], 24.0);
  const Samples s = cu8("five.cu8");
  for (const long ch : {2L, 3L}) {
    SCOPED_TRACE(ch);
    ASSERT_FALSE(sent[ch].empty());
    const double rf = reps[ch]["rf_hz"];
    const std::vector<float> audio = demodulate(s, fs, [&](double tt) {
      return rf / (1 + (60 + tt / run) * 1e-6) - centre;
    }, reps[ch]["level_dbfs"].get<double>() - 10);
    EXPECT_EQ(decodeAudio(audio), sent[ch]);
  }
}

TEST_F(LtrgenIq, SigmfIsDataAndMetadataAndAPipeCarriesRawSamples) {
  const Outcome o = sh(kGen + " " + kSamples + "regular.scn --iq rec --iq-format sigmf-cs16 --iq-rate 240000" +
                       " --duration 6 --iq-truth t.jsonl --centre 851.04");
  ASSERT_EQ(o.exitCode, 0) << o.err;
  EXPECT_NE(o.out.find("IQ rec.sigmf-data (SigMF cs16, 240000 samples/s, centre 851.040000 MHz"), std::string::npos)
      << o.out;
  EXPECT_EQ(dir_.read("rec.sigmf-data").size(), 6u * 240000 * 4);
  const json meta = json::parse(dir_.read("rec.sigmf-meta"));
  EXPECT_EQ(meta["global"]["core:datatype"], "ci16_le");
  EXPECT_EQ(meta["global"]["core:sample_rate"], 240000.0);
  EXPECT_EQ(meta["captures"][0]["core:frequency"], 851.04e6);
  std::size_t calls = 0;
  for (const json& l : truth("t.jsonl")) calls += l["kind"] == "call";
  EXPECT_EQ(meta["annotations"].size(), calls);
  EXPECT_GE(calls, 1u);

  // To standard output; the one line goes to standard error then.
  const Outcome pipe = sh(kGen + " " + kSamples + "regular.scn --iq - --iq-rate 240000 --duration 2 | wc -c");
  ASSERT_EQ(pipe.exitCode, 0) << pipe.err;
  EXPECT_EQ(std::stoul(pipe.out), 2u * 240000 * 2);
  EXPECT_NE(pipe.err.find("IQ to standard output (cu8"), std::string::npos) << pipe.err;
}

TEST_F(LtrgenIq, WhatTheIqCannotTakeIsRefused) {
  const struct {
    const char* args;
    int exitCode;
    const char* says;
  } cases[] = {
      {"--iq x.cu8 --ebn0 10", 2, "--ebn0 is for audio"},
      {"--iq x.cu8 --lead tail:0.5", 2, "--lead tail is for audio"},
      {"--iq - --iq-format sigmf", 2, "SigMF is two files"},
      {"--iq x.cu8 --iq-format wav", 2, "--iq-format wants"},
      {"--iq x.cu8 --iq-rate 10000000", 2, "--iq-rate 10000000: must be from"},
      {"--iq x.cu8 --repeater 0:851", 2, "--repeater wants"},
      {"--audio x.wav --iq-truth t", 2, "go with --iq"},
      {"--iq x.cu8 --fade 1:1", 2, "--fade wants"},
      {"--iq x.cu8 --fade 9:1:-20", 1, "the site has no repeater 9"},
      // The site is wider than the band captured.
      {"--iq x.cu8 --iq-rate 48000", 1, "outside the 48000 samples/s captured"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Outcome o = sh(kGen + " " + kSamples + "regular.scn --duration 1 " + c.args);
    EXPECT_EQ(o.exitCode, c.exitCode);
    EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
  }
}

}  // namespace
}  // namespace ltr
