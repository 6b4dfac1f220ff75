#include "tools/ltrgen/iq_output.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>

#include "decode/frame_format.h"

namespace ltr {

namespace {

// Talker tones: 50 Hz apart from 500 Hz, well above the data and
// resolvable in a fraction of a second.
constexpr int kTones = 40;
constexpr double kFirstToneHz = 500, kToneStepHz = 50;
// A call keeps its tone distinct from every call this near it in time.
constexpr double kToneGuardSeconds = 2.0;
// Room a carrier needs inside the captured band, beside its offset.
constexpr double kBandEdgeHz = 8000;

std::string json(double v) {
  if (!std::isfinite(v)) return "null";
  char b[40];
  std::snprintf(b, sizeof b, "%.9g", v);
  return b;
}

std::string seconds(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.6f", v);
  return b;
}

std::string hz(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.1f", v);
  return b;
}

double frameSeconds(const EncodedFrame& f, double bitSeconds) {
  return static_cast<double>(kSyncBits + f.bitCount) * bitSeconds;
}

struct CallSpan {
  double start = -1, end = 0;
  long channel = 0;
  double toneHz = 0;
};

// Each call's first frame and the end of its last, and its tone.
std::vector<CallSpan> callSpans(const std::map<long, RepeaterKeying>& keying, std::size_t calls, double bitSeconds) {
  std::vector<CallSpan> spans(calls);
  for (const auto& [ch, k] : keying)
    for (const RepeaterFrame& f : k.frames) {
      if (f.call < 0 || static_cast<std::size_t>(f.call) >= calls) continue;
      CallSpan& c = spans[static_cast<std::size_t>(f.call)];
      if (c.start < 0 || f.at < c.start) c.start = f.at;
      c.end = std::max(c.end, f.at + frameSeconds(f.frame, bitSeconds));
      c.channel = ch;
    }
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < calls; ++i)
    if (spans[i].start >= 0) order.push_back(i);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return spans[a].start < spans[b].start; });
  for (std::size_t n = 0; n < order.size(); ++n) {
    CallSpan& c = spans[order[n]];
    std::set<int> taken;
    for (std::size_t m = 0; m < n; ++m) {
      const CallSpan& o = spans[order[m]];
      if (o.end + kToneGuardSeconds > c.start) taken.insert(static_cast<int>(std::lround((o.toneHz - kFirstToneHz) / kToneStepHz)));
    }
    // Walk the table from a point that moves with every call, so that calls
    // one after the other differ even when far apart.
    int tone = static_cast<int>((n * 7) % kTones);
    for (int k = 0; k < kTones && taken.count(tone); ++k) tone = (tone + 1) % kTones;
    c.toneHz = kFirstToneHz + kToneStepHz * tone;
  }
  return spans;
}

bool writeAll(std::FILE* f, const std::string& s) { return std::fwrite(s.data(), 1, s.size(), f) == s.size(); }

}  // namespace

bool iqRepeaters(const Scenario& s, const std::vector<Transmission>& tx, const IqOptions& o,
                 std::vector<long>& channels, std::string& error) {
  std::set<long> all;
  for (const auto& [ch, v] : o.repeaters) all.insert(ch);
  for (const ScenarioEvent& e : s.events)
    if (e.kind == "traffic") {
      auto it = e.ranges.find("channels");
      const std::pair<long, long> r = it == e.ranges.end() ? std::pair<long, long>{1, 5} : it->second;
      for (long c = r.first; c <= r.second; ++c) all.insert(c);
    }
  bool unnamed = false;
  for (const Transmission& t : tx) {
    if (t.repeater == 0) unnamed = true;
    else all.insert(t.repeater);
  }
  if (all.empty()) {
    if (!unnamed) {
      error = "the scenario puts no repeater on the air";
      return false;
    }
    all.insert(1);
  }
  if (all.size() > 1000) {
    error = "more than 1000 repeaters";
    return false;
  }
  channels.assign(all.begin(), all.end());
  return true;
}

int writeIq(const IqOptions& o, const Scenario& s, const std::map<long, RepeaterKeying>& keying,
            const SiteCalls& calls, double duration, std::string& said) {
  const double bitSeconds = o.modulation.bitSeconds;
  const long lowest = keying.begin()->first;
  std::vector<long> channels;
  std::vector<IqRepeater> reps;
  double lo = INFINITY, hi = -INFINITY;
  for (const auto& [ch, k] : keying) {
    IqRepeater r;
    auto given = o.repeaters.find(ch);
    r.rfHz = given != o.repeaters.end() ? given->second.first
                                        : o.planFirstHz + static_cast<double>(ch - lowest) * o.planStepHz;
    r.levelDbfs = given != o.repeaters.end() && std::isfinite(given->second.second) ? given->second.second
                                                                                     : o.receiver.referenceDbfs;
    r.stretches = k.stretches;
    if (auto f = o.fades.find(ch); f != o.fades.end()) r.fades = f->second;
    lo = std::min(lo, r.rfHz);
    hi = std::max(hi, r.rfHz);
    channels.push_back(ch);
    reps.push_back(std::move(r));
  }
  for (const auto& [ch, f] : o.fades)
    if (!keying.count(ch)) {
      std::fprintf(stderr, "ltrgen: --fade %ld: the site has no repeater %ld\n", ch, ch);
      return 1;
    }
  IqReceiver rx = o.receiver;
  rx.sampleRate = o.rate;
  rx.centreHz = o.centreHz;
  if (!std::isfinite(rx.centreHz)) {
    // The middle of the site, moved off any carrier (as it shows with the
    // error) so that none sits on the DC spike.
    rx.centreHz = (lo + hi) / 2;
    const double p = rx.ppm * 1e-6;
    for (const IqRepeater& r : reps)
      if (std::fabs(r.rfHz / (1 + p) - rx.centreHz) < 5000) {
        rx.centreHz += o.planStepHz / 2;
        break;
      }
  }
  const std::vector<CallSpan> spans = callSpans(keying, calls.size(), bitSeconds);
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if (spans[i].start < 0) continue;
    auto at = std::find(channels.begin(), channels.end(), spans[i].channel);
    reps[static_cast<std::size_t>(at - channels.begin())].voice.push_back({spans[i].start, spans[i].end, spans[i].toneHz});
  }
  for (IqRepeater& r : reps)
    std::sort(r.voice.begin(), r.voice.end(), [](const VoiceSpan& a, const VoiceSpan& b) { return a.start < b.start; });
  const std::vector<IqRepeater> plan = reps;
  IqSiteSynth synth(rx, o.modulation, std::move(reps), duration);
  const double run = static_cast<double>(synth.totalSamples()) / rx.sampleRate;
  for (std::size_t r = 0; r < plan.size(); ++r)
    for (const double t : {0.0, run}) {
      const double off = synth.apparentOffsetHz(r, t);
      if (std::fabs(off) + kBandEdgeHz > rx.sampleRate / 2) {
        std::fprintf(stderr,
                     "ltrgen: repeater %ld at %.6f MHz shows %.1f kHz from the centre %.6f MHz: outside the "
                     "%.0f samples/s captured (give --iq-rate or --centre)\n",
                     channels[r], plan[r].rfHz / 1e6, off / 1e3, rx.centreHz / 1e6, rx.sampleRate);
        return 1;
      }
    }

  // The recording.
  const bool toStdout = o.file == "-";
  const std::string base = o.format.sigmf ? sigmfBase(o.file) : o.file;
  const std::string dataPath = o.format.sigmf ? base + ".sigmf-data" : o.file;
  std::FILE* out = toStdout ? stdout : std::fopen(dataPath.c_str(), "wb");
  if (!out) {
    std::fprintf(stderr, "ltrgen: %s: %s\n", dataPath.c_str(), std::strerror(errno));
    return 1;
  }
  if (toStdout) std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::complex<float>> block(1 << 15);
  std::vector<unsigned char> bytes;
  bool ok = true;
  for (std::size_t n; ok && (n = synth.read(block.data(), block.size())) > 0;) {
    bytes.clear();
    encodeIq(o.format.sample, block.data(), n, bytes);
    ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  }
  if (toStdout) {
    // A reader that stops early is not an error of ours.
    if (std::fflush(stdout) != 0 && errno != EPIPE) ok = false;
  } else if (std::fclose(out) != 0) {
    ok = false;
  }
  if (!ok && !(toStdout && errno == EPIPE)) {
    std::fprintf(stderr, "ltrgen: %s: %s\n", toStdout ? "standard output" : dataPath.c_str(), std::strerror(errno));
    return 1;
  }

  const char* title = s.protocol == Protocol::regular ? "Regular LTR" : s.protocol == Protocol::multiNet ? "Multi-Net" : "Passport";
  if (o.format.sigmf) {
    std::vector<SigmfAnnotation> notes;
    for (std::size_t i = 0; i < spans.size(); ++i) {
      if (spans[i].start < 0) continue;
      const auto r = static_cast<std::size_t>(std::find(channels.begin(), channels.end(), spans[i].channel) - channels.begin());
      const double a = synth.fileSeconds(spans[i].start), b = std::min(run, synth.fileSeconds(spans[i].end));
      if (a >= run) continue;
      const double f = plan[r].rfHz;
      char label[120];
      std::snprintf(label, sizeof label, "call %zu channel %ld id %04lx", i, spans[i].channel,
                    static_cast<unsigned long>(calls[i].id));
      notes.push_back({static_cast<unsigned long long>(std::llround(a * rx.sampleRate)),
                       static_cast<unsigned long long>(std::llround((b - a) * rx.sampleRate)), f - 6250, f + 6250, label});
    }
    char description[160];
    std::snprintf(description, sizeof description, "ltrgen: a %s site of %zu repeaters", title, plan.size());
    const std::string metaPath = base + ".sigmf-meta";
    std::FILE* m = std::fopen(metaPath.c_str(), "w");
    if (!m || !writeAll(m, sigmfMeta(o.format.sample, rx.sampleRate, rx.centreHz, description, notes)) ||
        std::fclose(m) != 0) {
      std::fprintf(stderr, "ltrgen: %s: %s\n", metaPath.c_str(), std::strerror(errno));
      return 1;
    }
  }

  if (!o.truth.empty()) {
    std::FILE* f = std::fopen(o.truth.c_str(), "w");
    if (!f) {
      std::fprintf(stderr, "ltrgen: %s: %s\n", o.truth.c_str(), std::strerror(errno));
      return 1;
    }
    std::string t;
    t += "{\"kind\":\"site\",\"protocol\":\"" + std::string(protocolName(s.protocol)) + "\",\"duration\":" +
         seconds(run) + ",\"sample_rate\":" + json(rx.sampleRate) + ",\"centre_hz\":" + hz(rx.centreHz) +
         ",\"format\":\"" + (o.format.sigmf ? "sigmf-" : "") + iqSampleName(o.format.sample) +
         "\",\"samples\":" + std::to_string(synth.totalSamples()) + ",\"ppm\":" + json(rx.ppm) +
         ",\"drift_ppm\":" + json(rx.driftPpm) + ",\"cn_db\":" + json(rx.cnDb) +
         ",\"reference_dbfs\":" + json(rx.referenceDbfs) + ",\"cn_bandwidth_hz\":" + json(rx.cnBandwidthHz) +
         ",\"dc_dbfs\":" + json(rx.dcDbfs) + ",\"iq_gain_db\":" + json(rx.iqGainDb) +
         ",\"iq_phase_deg\":" + json(rx.iqPhaseDeg) + ",\"data_deviation_hz\":" +
         json(o.modulation.dataDeviationHz) + ",\"voice_deviation_hz\":" + json(o.modulation.voiceDeviationHz) +
         ",\"repeaters\":" + std::to_string(plan.size()) + "}\n";
    for (std::size_t r = 0; r < plan.size(); ++r)
      t += "{\"kind\":\"repeater\",\"channel\":" + std::to_string(channels[r]) + ",\"rf_hz\":" + hz(plan[r].rfHz) +
           ",\"offset_hz\":" + hz(plan[r].rfHz - rx.centreHz) + ",\"seen_hz\":" + hz(synth.apparentOffsetHz(r, 0)) +
           ",\"seen_end_hz\":" + hz(synth.apparentOffsetHz(r, run)) + ",\"level_dbfs\":" + json(plan[r].levelDbfs) +
           ",\"cn_db\":" + json(carrierToNoiseDb(rx, plan[r].levelDbfs)) + "}\n";
    struct Line {
      double at;
      int order;
      std::string text;
    };
    std::vector<Line> lines;
    for (std::size_t r = 0; r < plan.size(); ++r) {
      const RepeaterKeying& k = keying.at(channels[r]);
      const std::string where = ",\"channel\":" + std::to_string(channels[r]) + ",\"rf_hz\":" + hz(plan[r].rfHz);
      for (const RepeaterKeying::Span& sp : k.transmissions) {
        const double up = synth.fileSeconds(sp.keyUp);
        if (up >= run) continue;
        lines.push_back({up, 0,
                         "{\"kind\":\"transmission\"" + where + ",\"key_up\":" + seconds(up) +
                             ",\"key_down\":" + seconds(synth.fileSeconds(sp.keyDown)) + "}\n"});
      }
      for (const RepeaterFrame& fr : k.frames) {
        const double at = synth.fileSeconds(fr.at);
        // A frame whose sync the recording does not hold was never begun;
        // one near or past the end counts neither way.
        if (at + kSyncBits * bitSeconds > run) continue;
        const bool cut = at + frameSeconds(fr.frame, bitSeconds) + 40 * bitSeconds > run;
        const char* mark = cut ? "cut" : fr.mark;
        char hex[24];
        std::snprintf(hex, sizeof hex, "%0*llx", fr.frame.bitCount == 31 ? 8 : 15,
                      static_cast<unsigned long long>(fr.frame.bits));
        lines.push_back({at, 1,
                         "{\"kind\":\"frame\",\"t\":" + seconds(at) + where + ",\"protocol\":\"" +
                             protocolName(s.protocol) + "\",\"hex\":\"" + hex + "\",\"mark\":" +
                             (mark ? "\"" + std::string(mark) + "\"" : std::string("null")) +
                             ",\"call\":" + (fr.call >= 0 ? std::to_string(fr.call) : std::string("null")) + "}\n"});
      }
    }
    for (std::size_t i = 0; i < spans.size(); ++i) {
      if (spans[i].start < 0) continue;
      const double a = synth.fileSeconds(spans[i].start), b = synth.fileSeconds(spans[i].end);
      if (a >= run) continue;
      const auto r = static_cast<std::size_t>(std::find(channels.begin(), channels.end(), spans[i].channel) - channels.begin());
      const long id = calls[i].id;
      const bool pp = s.protocol == Protocol::passport;
      char idText[16];
      std::snprintf(idText, sizeof idText, "%04lx", static_cast<unsigned long>(id));
      lines.push_back({a, 2,
                       "{\"kind\":\"call\",\"index\":" + std::to_string(i) + ",\"start\":" + seconds(a) +
                           ",\"end\":" + seconds(b) + ",\"channel\":" + std::to_string(spans[i].channel) +
                           ",\"rf_hz\":" + hz(plan[r].rfHz) + ",\"id\":\"" + idText + "\",\"group\":" +
                           std::to_string(pp ? id : id & 0xFF) + ",\"home\":" +
                           (pp ? std::string("null") : std::to_string(id >> 8)) + ",\"tone_hz\":" +
                           json(spans[i].toneHz) + ",\"cut\":" + (b > run ? "true" : "false") + "}\n"});
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line& a, const Line& b) { return a.order != b.order ? a.order < b.order : a.at < b.at; });
    for (const Line& l : lines) t += l.text;
    if (!writeAll(f, t) || std::fclose(f) != 0) {
      std::fprintf(stderr, "ltrgen: %s: %s\n", o.truth.c_str(), std::strerror(errno));
      return 1;
    }
  }
  char b[300];
  std::snprintf(b, sizeof b, "IQ %s (%s%s, %.0f samples/s, centre %.6f MHz, %zu repeaters)",
                toStdout ? "to standard output" : dataPath.c_str(), o.format.sigmf ? "SigMF " : "",
                iqSampleName(o.format.sample), rx.sampleRate, rx.centreHz / 1e6, plan.size());
  said = b;
  return 0;
}

}  // namespace ltr
