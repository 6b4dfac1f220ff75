#include "tools/mksample/site_traffic.h"

#include <array>

#include "tools/encode/seeded_random.h"

namespace ltr {

namespace {

constexpr std::uint64_t kSeed = 20041110;

// One channel of a site: the group on it, or 0 when idle.
struct Channel {
  unsigned group = 0;
  unsigned user = 0;
  int framesLeft = 0;
};

template <std::size_t N>
unsigned idleChannel(const std::array<Channel, N>& ch, SeededRandom& rng) {
  for (int tries = 0; tries < 8; ++tries) {
    const auto i = rng.below(N);
    if (ch[i].group == 0) return static_cast<unsigned>(i);
  }
  return N;  // none idle
}

}  // namespace

std::vector<EncodedFrame> regularSiteTraffic(int frames) {
  SeededRandom rng(kSeed);
  std::array<Channel, 5> ch{};
  std::vector<EncodedFrame> out;
  const unsigned area = 1;
  for (int n = 0; n < frames; ++n) {
    const auto r = static_cast<unsigned>(rng.below(ch.size()));
    const unsigned rep = r + 1;
    const unsigned freeIdx = idleChannel(ch, rng);
    const unsigned free = freeIdx < ch.size() ? freeIdx + 1 : 0;
    Channel& c = ch[r];
    RegularFields f{area, rep, rep, 255, free};
    if (n % 53 == 40) {
      f.group = 253;  // CW ID on an idle repeater
    } else if (n == 77) {
      f = {area, 31, 3, 120, 4};  // extended unkey
    } else if (n == 150) {
      f = {area, 25, 2, 17, 9};  // out of range: shown as unknown
    } else if (c.group != 0) {
      if (--c.framesLeft <= 0) {
        f.group = 255;  // unkey: go-to = home, free elsewhere
        c.group = 0;
      } else {
        f.group = c.group;
      }
    } else if (rng.below(3) == 0) {
      c.group = 10 + static_cast<unsigned>(rng.below(40));
      c.framesLeft = 6 + static_cast<int>(rng.below(20));
      f.group = c.group;
    } else {
      f.free = rep;  // idle repeater: go-to, home and free all its own
    }
    out.push_back(encodeRegular(f));
  }
  return out;
}

std::vector<EncodedFrame> multiNetSiteTraffic(int frames) {
  SeededRandom rng(kSeed + 1);
  std::array<Channel, 6> ch{};
  const unsigned kFirstLcn = 101;
  const MultiNetScrambling scrambling{0x13, 0xA5};
  std::vector<EncodedFrame> out;
  for (int n = 0; n < frames; ++n) {
    const auto r = static_cast<unsigned>(rng.below(ch.size()));
    const unsigned lcn = kFirstLcn + r;
    const unsigned freeIdx = idleChannel(ch, rng);
    const unsigned free = freeIdx < ch.size() ? kFirstLcn + freeIdx : 0;
    Channel& c = ch[r];
    MultiNetFields f{0, lcn, 1 + r % 5, 255, free, 8191, 0};
    if (c.group != 0) {
      if (--c.framesLeft <= 0) {
        f = {0, 1021, 1 + r % 5, c.group, lcn, c.user, 0};  // unkey names the freed LCN
        c.group = 0;
      } else {
        f.group = c.group;
        f.userId = c.user;
      }
    } else if (rng.below(3) == 0) {
      c.group = 1 + static_cast<unsigned>(rng.below(200));
      c.user = 100 + static_cast<unsigned>(rng.below(5000));
      c.framesLeft = 4 + static_cast<int>(rng.below(12));
      f.group = c.group;
      f.userId = c.user;
    }
    if (n == 60) f.home = 31;  // out of range: shown as unknown
    out.push_back(encodeMultiNet(f, scrambling));
  }
  return out;
}

std::vector<EncodedFrame> passportSiteTraffic(int frames) {
  SeededRandom rng(kSeed + 2);
  std::array<Channel, 6> ch{};
  const unsigned kFirstLcn = 81, dcc = 1, site = 17;
  // Band 0 (800 MHz), network 3, neighbour in band 0 on network 2.
  const unsigned siteInfoId = 0x0000u | (3u << 4) | (0u << 8) | (2u << 12);
  std::vector<EncodedFrame> out;
  for (int n = 0; n < frames; ++n) {
    if (n % 9 == 0) {
      out.push_back(encodePassport({dcc, n % 18 == 0 ? 1792u : 1793u, site, siteInfoId, 1, 150}));
      continue;
    }
    const auto r = static_cast<unsigned>(rng.below(ch.size()));
    const unsigned lcn = kFirstLcn + r;
    const unsigned freeIdx = idleChannel(ch, rng);
    const unsigned free = freeIdx < ch.size() ? kFirstLcn + freeIdx : 2042;
    Channel& c = ch[r];
    PassportFields f{dcc, lcn, site, 0, 0, free};
    if (c.group != 0) {
      if (--c.framesLeft <= 0) {
        f = {dcc, 2047, site, c.group, 1, lcn};
        c.group = 0;
      } else {
        f.id = c.group;
      }
    } else if (rng.below(2) == 0) {
      c.group = 1000 + static_cast<unsigned>(rng.below(300));
      c.framesLeft = 5 + static_cast<int>(rng.below(10));
      // The calling radio first, on the call's LCN.
      out.push_back(encodePassport({dcc, lcn, site, 4000 + static_cast<unsigned>(rng.below(900)), 6, free}));
      f.id = c.group;
    } else {
      f.id = 2000 + static_cast<unsigned>(rng.below(100));
      f.messageType = n % 2 == 0 ? 11 : 1;  // registrations and acknowledgements
    }
    out.push_back(encodePassport(f));
  }
  return out;
}

}  // namespace ltr
