#include "tools/synth/keyup.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace ltr {

namespace {
constexpr const char* kNames[] = {"dotting", "none", "one", "zero", "centre", "tail"};
}

const char* leadName(LeadKind k) { return kNames[static_cast<int>(k)]; }

bool parseLead(const std::string& text, Lead& out) {
  const auto colon = text.find(':');
  const std::string kind = text.substr(0, colon);
  Lead l;
  bool known = false;
  for (int i = 0; i < 6; ++i)
    if (kind == kNames[i]) {
      l.kind = static_cast<LeadKind>(i);
      known = true;
    }
  if (!known) return false;
  if (colon != std::string::npos) {
    const std::string s = text.substr(colon + 1);
    if (s.empty() || s.size() > 30) return false;
    errno = 0;
    char* end = nullptr;
    l.seconds = std::strtod(s.c_str(), &end);
    if (errno || *end || !(l.seconds >= 0 && l.seconds <= 3600)) return false;
  }
  out = l;
  return true;
}

double keyUp(std::vector<KeyedStretch>& out, double at, const Lead& lead,
             const std::vector<std::uint8_t>& bits, double bitSeconds,
             const std::vector<std::uint8_t>& otherBits, const KeyedStretch& other) {
  KeyedStretch s = other;
  s.bits.clear();
  s.leadSeconds = 0;
  switch (lead.kind) {
    case LeadKind::tail: {
      auto n = static_cast<std::size_t>(std::ceil(lead.seconds / bitSeconds));
      n = std::min(n, otherBits.size());
      if (n > 0) {
        s.startSeconds = at - static_cast<double>(n) * bitSeconds;
        s.bits.assign(otherBits.end() - static_cast<long>(n), otherBits.end());
        out.push_back(s);
      }
      out.push_back(KeyedStretch{at, bits});
      return at;
    }
    case LeadKind::dotting: {
      KeyedStretch k{at, {}};
      for (int i = 0; i < kDottingLeadBits; ++i) k.bits.push_back(static_cast<std::uint8_t>((i & 1) == 0));
      k.bits.insert(k.bits.end(), bits.begin(), bits.end());
      out.push_back(std::move(k));
      return at + kDottingLeadBits * bitSeconds;
    }
    case LeadKind::none:
      out.push_back(KeyedStretch{at, bits});
      return at;
    default: {
      KeyedStretch k{at, bits};
      k.leadSeconds = lead.seconds;
      k.leadLevel = lead.kind == LeadKind::one ? 1.0 : lead.kind == LeadKind::zero ? -1.0 : 0.0;
      out.push_back(std::move(k));
      return at + lead.seconds;
    }
  }
}

}  // namespace ltr
