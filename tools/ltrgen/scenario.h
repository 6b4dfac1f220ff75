// A site scenario for the signal generator: plain text, one statement a
// line, '#' starts a comment, fields as key=value (decimal or 0x hex).
//
//   protocol regular|multinet|passport
//   duration SECONDS                 length of the recording
//   seed N                           random calls and impairments
//   overlap queue|interleave         transmissions that overlap: sent one after
//                                    the other (default), or as one stream of
//                                    their frames taken in turn, as a repeater
//                                    reports several calls at once
//   site KEY=V ...                   regular: area; multinet: crcxor, dataxor;
//                                    passport: dcc, site, network, band,
//                                    nbrband, nbrnetwork, nbrlcn
//   TIME EVENT KEY=V ...             events, TIME in seconds from the start
//
// Events (any protocol unless said):
//   burst    count=N and the raw fields of the protocol (regular: area
//            channel home group free; multinet: lead channel home group
//            free user tail; passport: dcc channel site id type free)
//   call     for=SECONDS channel= group= (multinet user=, passport id= rid=)
//            home= free=; back-to-back bursts, then the call's end
//   idle     channel= free= count=  (regular and multinet: idle bursts)
//   cwid     channel= free=          (regular: group 253)
//   ltrnet   channel= free=          (regular: group 254, LTR-Net CW Id)
//   siteinfo count=                  (passport: site and neighbour message)
//   register id= channel= free=      (passport: registration, type 11)
//   unkey    channel= id=            (passport: LCN 2047 unkey)
//   traffic  until=SECONDS calls=N channels=A-B groups=A-B
//            N calls of 1-15 s from TIME until `until`, as conversations:
//            the same group answers 0.5-2.2 s after each call, on its home
//            repeater when free, else on a free one; one call a repeater
//            at a time (calls that find no repeater free before `until`
//            are not made); each ends with its unkey bursts
// Transmissions that would overlap are moved to just after the one before,
// unless `overlap interleave` merges them. In the IQ of a whole site each
// goes out on its own repeater, the event's repeater= or else its channel=
// (the lowest repeater for one that names neither), and only those of one
// repeater are kept apart or merged.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ltr {

enum class Protocol { regular, multiNet, passport };

const char* protocolName(Protocol p);

struct ScenarioEvent {
  double at = 0;
  std::string kind;
  std::map<std::string, long> fields;
  std::map<std::string, std::pair<long, long>> ranges;  // A-B values
  int line = 0;
  long get(const std::string& key, long fallback) const {
    auto it = fields.find(key);
    return it == fields.end() ? fallback : it->second;
  }
};

struct Scenario {
  Protocol protocol = Protocol::regular;
  double duration = 60.0;
  std::uint64_t seed = 1;
  bool interleave = false;
  std::map<std::string, long> site;
  std::vector<ScenarioEvent> events;
};

// False with `error` ("FILE:LINE: reason") on the first bad line.
bool parseScenario(const std::string& text, const std::string& name, Scenario& out,
                   std::string& error);
bool loadScenario(const std::string& path, Scenario& out, std::string& error);

}  // namespace ltr
