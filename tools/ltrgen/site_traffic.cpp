#include "tools/ltrgen/site_traffic.h"

#include <algorithm>
#include <map>
#include <queue>

#include "tools/synth/synth.h"
#include "decode/frame_format.h"
#include "tools/encode/bit_stream.h"

namespace ltr {

namespace {

constexpr double kGapSeconds = 0.05;

unsigned u(long v) { return static_cast<unsigned>(v); }

int lengthOf(Protocol p) {
  return p == Protocol::regular ? kRegularLength
         : p == Protocol::multiNet ? kMultiNetLength
                                   : kPassportLength;
}

long siteValue(const Scenario& s, const char* key, long fallback) {
  auto it = s.site.find(key);
  return it == s.site.end() ? fallback : it->second;
}

MultiNetScrambling scrambling(const Scenario& s) {
  MultiNetScrambling m;
  m.crcXor = static_cast<std::uint8_t>(siteValue(s, "crcxor", 0));
  m.dataXorByte = static_cast<std::uint8_t>(siteValue(s, "dataxor", 0));
  return m;
}

class Builder {
 public:
  Builder(const Scenario& s, double bitSeconds) : s_(s), bitSeconds_(bitSeconds) {}

  bool event(const ScenarioEvent& e, std::vector<Transmission>& out, std::string& why);
  bool traffic(const ScenarioEvent& e, std::vector<Transmission>& out, std::string& why);
  SiteCalls& calls() { return calls_; }

 private:
  EncodedFrame regular(long channel, long home, long group, long free) const {
    return encodeRegular({u(siteValue(s_, "area", 0)), u(channel), u(home), u(group), u(free)});
  }
  EncodedFrame multiNet(long channel, long home, long group, long free, long user) const {
    return encodeMultiNet({0, u(channel), u(home), u(group), u(free), u(user), 0}, scrambling(s_));
  }
  EncodedFrame passport(long channel, long id, long type, long free) const {
    return encodePassport({u(siteValue(s_, "dcc", 0)), u(channel), u(siteValue(s_, "site", 1)),
                           u(id), u(type), u(free)});
  }
  EncodedFrame siteInfo() const {
    const long id = (siteValue(s_, "band", 0) & 0xF) | (siteValue(s_, "network", 0) & 7) << 4 |
                    (siteValue(s_, "nbrband", 0) & 0xF) << 8 |
                    (siteValue(s_, "nbrnetwork", 0) & 7) << 12;
    return passport(1792, id, 1, siteValue(s_, "nbrlcn", 0));
  }
  long burstsFor(long millis) const {
    const double frameSeconds = lengthOf(s_.protocol) * bitSeconds_;
    // No call outlasts the recording.
    const double seconds = std::min(static_cast<double>(millis) / 1000.0, s_.duration);
    return std::max(1L, static_cast<long>(seconds / frameSeconds));
  }
  void call(const ScenarioEvent& e, std::vector<EncodedFrame>& f) const;
  bool raw(const ScenarioEvent& e, std::vector<EncodedFrame>& f, std::string& why) const;

  double frameSeconds() const { return lengthOf(s_.protocol) * bitSeconds_; }
  // Seconds a call of `millis` keeps its repeater keyed: lead-in, bursts, end.
  double airSeconds(long millis) const {
    return kLeadInBits * bitSeconds_ + static_cast<double>(burstsFor(millis) + 2) * frameSeconds();
  }
  SentCall sent(const ScenarioEvent& e) const;

  const Scenario& s_;
  double bitSeconds_;
  SiteCalls calls_;
};

SentCall Builder::sent(const ScenarioEvent& e) const {
  SentCall c;
  c.channel = e.get("channel", 1);
  switch (s_.protocol) {
    case Protocol::regular: c.id = e.get("home", c.channel) << 8 | e.get("group", 1); break;
    case Protocol::multiNet: c.id = e.get("home", 1) << 8 | e.get("group", 1); break;
    case Protocol::passport: c.id = e.get("id", 1); break;
  }
  return c;
}

void Builder::call(const ScenarioEvent& e, std::vector<EncodedFrame>& f) const {
  const long ch = e.get("channel", 1), free = e.get("free", 0), n = burstsFor(e.get("for", 3000));
  switch (s_.protocol) {
    case Protocol::regular: {
      const long home = e.get("home", ch), group = e.get("group", 1);
      for (long i = 0; i < n; ++i) f.push_back(regular(ch, home, group, free));
      for (int i = 0; i < 2; ++i) f.push_back(regular(ch, ch, 255, free));  // group unkey
      break;
    }
    case Protocol::multiNet: {
      const long home = e.get("home", 1), group = e.get("group", 1), user = e.get("user", 1);
      for (long i = 0; i < n; ++i) f.push_back(multiNet(ch, home, group, free, user));
      for (int i = 0; i < 2; ++i) f.push_back(multiNet(ch, home, 255, free, 8191));
      break;
    }
    case Protocol::passport: {
      const long id = e.get("id", 1);
      if (e.fields.count("rid")) f.push_back(passport(ch, e.get("rid", 1), 6, free));
      for (long i = 0; i < n; ++i) f.push_back(passport(ch, id, 0, free));
      f.push_back(passport(2047, id, 1, ch));
      break;
    }
  }
}

bool Builder::raw(const ScenarioEvent& e, std::vector<EncodedFrame>& f, std::string& why) const {
  const long n = e.get("count", 1);
  if (n < 1 || n > 10000) {
    why = "count must be 1 to 10000";
    return false;
  }
  for (long i = 0; i < n; ++i) {
    switch (s_.protocol) {
      case Protocol::regular:
        f.push_back(encodeRegular({u(e.get("area", siteValue(s_, "area", 0))), u(e.get("channel", 1)),
                                   u(e.get("home", 1)), u(e.get("group", 1)), u(e.get("free", 0))}));
        break;
      case Protocol::multiNet:
        f.push_back(encodeMultiNet({u(e.get("lead", 0)), u(e.get("channel", 1)), u(e.get("home", 1)),
                                    u(e.get("group", 1)), u(e.get("free", 0)), u(e.get("user", 1)),
                                    u(e.get("tail", 0))},
                                   scrambling(s_)));
        break;
      case Protocol::passport:
        f.push_back(encodePassport({u(e.get("dcc", siteValue(s_, "dcc", 0))), u(e.get("channel", 1)),
                                    u(e.get("site", siteValue(s_, "site", 1))), u(e.get("id", 1)),
                                    u(e.get("type", 0)), u(e.get("free", 0))}));
        break;
    }
  }
  return true;
}

bool Builder::event(const ScenarioEvent& e, std::vector<Transmission>& out, std::string& why) {
  const bool reg = s_.protocol == Protocol::regular, pp = s_.protocol == Protocol::passport;
  Transmission t;
  t.start = e.at;
  t.repeater = e.get("repeater", e.get("channel", 0));
  const long count = std::clamp(e.get("count", 1), 1L, 10000L);
  const long ch = e.get("channel", 1), free = e.get("free", reg ? ch : 0);
  if (e.kind == "burst") {
    if (!raw(e, t.frames, why)) return false;
  } else if (e.kind == "call") {
    call(e, t.frames);
    t.calls.assign(t.frames.size(), static_cast<int>(calls_.size()));
    calls_.push_back(sent(e));
  } else if (e.kind == "idle" && !pp) {
    for (long i = 0; i < count; ++i)
      t.frames.push_back(reg ? regular(ch, ch, 255, free)
                             : multiNet(ch, e.get("home", 1), 255, free, 8191));
  } else if ((e.kind == "cwid" || e.kind == "ltrnet") && reg) {
    const long group = e.kind == "cwid" ? 253 : 254;
    for (long i = 0; i < count; ++i) t.frames.push_back(regular(ch, ch, group, free));
  } else if (e.kind == "siteinfo" && pp) {
    for (long i = 0; i < count; ++i) t.frames.push_back(siteInfo());
  } else if (e.kind == "register" && pp) {
    for (long i = 0; i < count; ++i) t.frames.push_back(passport(ch, e.get("id", 1), 11, free));
  } else if (e.kind == "unkey" && pp) {
    t.frames.push_back(passport(2047, e.get("id", 1), 1, ch));
  } else if (e.kind == "traffic") {
    return traffic(e, out, why);
  } else {
    why = "event \"" + e.kind + "\" does not belong to " + protocolName(s_.protocol);
    return false;
  }
  t.calls.resize(t.frames.size(), -1);
  out.push_back(std::move(t));
  return true;
}

// Conversations as a site carries them: a group talks, and the same group
// answers 0.5 to 2.2 s after each transmission ends, on its home repeater when
// that is free, else on a free one. A repeater carries one transmission at
// a time; a radio that finds every repeater busy tries again a moment later,
// and gives up at `until`. Transmissions last 1 to 15 s, most of them short.
bool Builder::traffic(const ScenarioEvent& e, std::vector<Transmission>& out, std::string& why) {
  SignalRandom r(s_.seed * 7919u + static_cast<std::uint64_t>(e.line));
  const double until = static_cast<double>(e.get("until", static_cast<long>(s_.duration * 1000))) / 1000.0;
  const long calls = e.get("calls", 10);
  if (until <= e.at || calls < 1 || calls > 100000) {
    why = "traffic needs until= after its time and calls= from 1 to 100000";
    return false;
  }
  auto range = [&](const char* key, long lo, long hi) {
    auto it = e.ranges.find(key);
    return it == e.ranges.end() ? std::pair<long, long>{lo, hi} : it->second;
  };
  // Plain names, not a structured binding: the lambdas below capture them,
  // which clang 14 does not allow of a binding.
  const std::pair<long, long> channels = range("channels", 1, 5);
  const long c0 = channels.first, c1 = channels.second;
  const auto [g0, g1] = range("groups", 1, 50);
  if (c1 - c0 > 1000) {
    why = "traffic channels= spans at most 1000 repeaters";
    return false;
  }
  auto pick = [&](long lo, long hi) {
    return lo + static_cast<long>(r.next() % static_cast<std::uint64_t>(hi - lo + 1));
  };
  struct Talk {
    double at;
    long group, home, preferred, user;
    int left;  // transmissions still to come, this one included
    double latest;  // not made by then, it is not made
    bool answer;
    bool operator>(const Talk& o) const { return at > o.at; }
  };
  std::priority_queue<Talk, std::vector<Talk>, std::greater<>> due;
  // How long a radio goes on trying for a repeater before its user gives up.
  constexpr double kPatienceSeconds = 10.0;
  for (long planned = 0; planned < calls;) {
    Talk t;
    t.at = e.at + (until - e.at) * r.uniform();
    t.group = pick(g0, g1);
    // Passport talkgroups have no home of their own.
    t.home = s_.protocol == Protocol::regular ? pick(c0, c1) : s_.protocol == Protocol::multiNet ? pick(1, 20) : 0;
    t.preferred = s_.protocol == Protocol::regular ? t.home : c0 + (t.group * 7 + t.home) % (c1 - c0 + 1);
    t.user = pick(1, 8000);
    const double u = r.uniform();
    t.left = static_cast<int>(std::min<long>(calls - planned, u < 0.3 ? 1 : u < 0.6 ? 2 : u < 0.85 ? 3 : 4));
    planned += t.left;
    t.latest = t.at + kPatienceSeconds;
    t.answer = false;
    due.push(t);
  }
  std::vector<double> freeAt(static_cast<std::size_t>(c1 - c0 + 1), 0.0);
  std::map<std::pair<long, long>, double> groupFreeAt;  // a group holds one conversation
  auto isFree = [&](long ch, double at) { return freeAt[static_cast<std::size_t>(ch - c0)] <= at; };
  // Merged with the frames of calls on the other repeaters, a call's frames
  // may end up to a turn of them later than its own length says.
  const double turn = static_cast<double>(c1 - c0 + 1) * frameSeconds();
  // Answers come 0.5 to 2.2 s after the end on the air, well inside a
  // tracker's hang time.
  const double answerLatest = std::max(turn + 0.5, 2.2);
  auto answerGap = [&] { return turn + 0.5 + (answerLatest - turn - 0.5) * r.uniform(); };
  // A group heard again sooner than this after its last call is answering.
  constexpr double kQuietSeconds = 6.0;
  while (!due.empty()) {
    Talk t = due.top();
    due.pop();
    if (t.at >= until || t.at > t.latest) continue;  // no repeater in time: the talk ends
    double& groupFree = groupFreeAt[{t.home, t.group}];
    if (t.answer && groupFree > t.at) continue;  // another of the group's talks answered first
    if (!t.answer && groupFree + kQuietSeconds > t.at) {
      // The group has just talked: this becomes its answer, or waits.
      const double answer = groupFree + answerGap();
      t.answer = answer >= t.at;
      t.at = t.answer ? answer : groupFree + kQuietSeconds + r.uniform();
      t.latest = t.answer ? groupFree + answerLatest : t.at + kPatienceSeconds;
      due.push(t);
      continue;
    }
    long ch = isFree(t.preferred, t.at) ? t.preferred : 0;
    for (long tries = 0; ch == 0 && tries <= c1 - c0; ++tries) {
      const long c = pick(c0, c1);
      if (isFree(c, t.at)) ch = c;
    }
    for (long c = c0; ch == 0 && c <= c1; ++c)
      if (isFree(c, t.at)) ch = c;
    if (ch == 0) {  // all busy: the radio tries again
      t.at = *std::min_element(freeAt.begin(), freeAt.end()) + 0.2 + r.uniform();
      due.push(t);
      continue;
    }
    // Mostly short replies, now and then a long report: 1.2 to 14.5 s of
    // bursts, 4.6 s on average, then the unkey.
    const double u = r.uniform();
    const long millis = 1200 + static_cast<long>(13300 * u * u * u);
    const double end = t.at + airSeconds(millis);
    freeAt[static_cast<std::size_t>(ch - c0)] = end + turn + 0.3;
    groupFree = end;
    long free = 0;
    for (long c = c0; c <= c1 && free == 0; ++c)
      if (c != ch && isFree(c, t.at)) free = c;
    ScenarioEvent c;
    c.kind = "call";
    c.line = e.line;
    c.at = t.at;
    c.fields["channel"] = ch;
    c.fields["home"] = t.home;
    c.fields["group"] = t.group;
    c.fields["id"] = t.group;
    c.fields["user"] = t.user;
    c.fields["free"] = free;
    c.fields["for"] = millis;
    if (!event(c, out, why)) return false;
    if (--t.left > 0) {
      t.at = end + answerGap();
      t.latest = end + answerLatest;
      t.answer = true;
      due.push(t);
    }
  }
  return true;
}

}  // namespace

std::size_t transmissionBits(const Transmission& t) {
  std::size_t n = kLeadInBits + kFrameTailBits;
  for (const EncodedFrame& f : t.frames) n += static_cast<std::size_t>(kSyncBits + f.bitCount);
  return n;
}

std::vector<std::uint8_t> transmissionStream(const Transmission& t, bool tailDotting) {
  BitStream bits;
  appendDotting(bits, kLeadInBits);
  for (const EncodedFrame& f : t.frames) appendFrame(bits, f);
  if (tailDotting) appendDotting(bits, kFrameTailBits);
  return bits;
}

namespace {

double frameSecondsOf(const EncodedFrame& f, double bitSeconds) {
  return static_cast<double>(kSyncBits + f.bitCount) * bitSeconds;
}

// Transmissions that overlap become one: at each frame's turn the running
// transmission furthest behind its own time sends its next frame. A transmission
// keeps its end time: repeats of a frame that fell due while others had
// their turn are dropped, so a call lasts as long with company as alone.
std::vector<Transmission> interleaved(std::vector<Transmission> in, double bitSeconds) {
  std::vector<Transmission> out;
  std::size_t next = 0;  // first transmission not yet started
  while (next < in.size()) {
    Transmission merged;
    merged.start = in[next].start;
    double t = merged.start + kLeadInBits * bitSeconds;
    // One that would key up before this one's carrier is down and gone
    // joins it, so that no transmission is moved later than its time.
    const double slack = (kLeadInBits + kFrameTailBits) * bitSeconds + kGapSeconds;
    struct Running {
      const Transmission* tx;
      std::size_t pos;
    };
    std::vector<Running> running;
    std::size_t turn = 0;
    for (;;) {
      while (next < in.size() && in[next].start <= t) running.push_back({&in[next++], 0});
      std::erase_if(running, [](const Running& r) { return r.pos >= r.tx->frames.size(); });
      if (running.empty() && next < in.size() && in[next].start <= t + slack) {
        running.push_back({&in[next++], 0});
        continue;
      }
      if (running.empty()) break;
      // The one furthest behind its own time goes next, so that a call's
      // last burst and its unkey are not held back by the others' repeats.
      auto late = [&](const Running& x) {
        return x.tx->start + static_cast<double>(x.pos) * frameSecondsOf(x.tx->frames[x.pos], bitSeconds);
      };
      Running* pick = &running[turn++ % running.size()];
      for (Running& x : running)
        if (late(x) < late(*pick)) pick = &x;
      Running& r = *pick;
      const EncodedFrame& f = r.tx->frames[r.pos];
      merged.frames.push_back(f);
      merged.calls.push_back(r.tx->calls[r.pos]);
      t += frameSecondsOf(f, bitSeconds);
      const double fs = frameSecondsOf(f, bitSeconds);
      const auto due = t > r.tx->start ? static_cast<std::size_t>((t - r.tx->start) / fs) : 0;
      ++r.pos;
      while (r.pos < due && r.pos + 1 < r.tx->frames.size() && r.tx->frames[r.pos].bits == f.bits &&
             r.tx->frames[r.pos + 1].bits == f.bits)
        ++r.pos;
    }
    out.push_back(std::move(merged));
  }
  return out;
}

}  // namespace

bool siteTransmissions(const Scenario& s, double bitSeconds, std::vector<Transmission>& out,
                       std::string& error, SiteCalls* calls, bool perRepeater) {
  Builder b(s, bitSeconds);
  out.clear();
  for (const ScenarioEvent& e : s.events) {
    std::string why;
    if (!b.event(e, out, why)) {
      error = "line " + std::to_string(e.line) + ": " + why;
      return false;
    }
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const Transmission& a, const Transmission& c) { return a.start < c.start; });
  if (s.interleave && !perRepeater) out = interleaved(std::move(out), bitSeconds);
  if (s.interleave && perRepeater) {
    std::map<long, std::vector<Transmission>> each;
    for (Transmission& t : out) each[t.repeater].push_back(std::move(t));
    out.clear();
    for (auto& [repeater, list] : each)
      for (Transmission& t : interleaved(std::move(list), bitSeconds)) {
        t.repeater = repeater;
        out.push_back(std::move(t));
      }
    std::stable_sort(out.begin(), out.end(),
                     [](const Transmission& a, const Transmission& c) { return a.start < c.start; });
  }
  std::map<long, double> freeAt;
  for (Transmission& t : out) {
    double& free = freeAt[perRepeater ? t.repeater : 0];
    t.start = std::max(t.start, free);
    free = t.start + static_cast<double>(transmissionBits(t)) * bitSeconds + kGapSeconds;
  }
  std::erase_if(out, [&](const Transmission& t) { return t.start >= s.duration; });
  if (calls != nullptr) *calls = std::move(b.calls());
  return true;
}

}  // namespace ltr
