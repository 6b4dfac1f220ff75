// One finished call as the call log keeps it: who, where, when, and what
// became of it. Plain values, so that the tracker's side and the readers of
// the log share nothing but this.
#pragma once

#include <cstdint>
#include <string>

namespace ltr {

// A group, patch or radio taking part, as the events name it.
struct CallLogParty {
  bool present = false;
  std::uint32_t id = 0;
  std::string kind;   // "group", "patch" or "radio"
  std::string text;   // the ID as the screen shows it: "2-010 020A", "#020A"
  std::string title;  // user text
  int priority = 0;

  bool operator==(const CallLogParty&) const = default;
};

struct CallRow {
  std::string callId;  // the events' call_id
  std::string site;    // "0001": the site id as its files are named
  std::string siteTitle;
  int channel = 0;
  std::string frequency;         // MHz text; empty when the plan has none
  std::int64_t frequencyHz = 0;  // 0 when none
  CallLogParty target;
  CallLogParty radio;  // the talking radio, when the protocol names it
  int priority = 0;
  std::int64_t startMs = 0;  // UTC milliseconds since 1970
  std::int64_t endMs = 0;    // the end of its hang time, as the events say
  bool followed = false;     // the receiver was tuned to it
  std::string recording;     // the recording's path; empty: none

  std::int64_t durationMs() const { return endMs > startMs ? endMs - startMs : 0; }
  bool operator==(const CallRow&) const = default;
};

}  // namespace ltr
