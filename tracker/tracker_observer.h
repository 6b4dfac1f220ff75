// What the tracker does, for whoever reports it outside the screen (the
// event stream): sites confirmed, channels learned, calls, where the
// receiver is and the Passport event lines. Every call is on the main loop.
#pragma once

#include <cstdint>
#include <string>

namespace ltr {

class TrunkSys;
struct frequencyAssignment;

// One ID taking part in a call: kind 'G' group, 'I' radio, 'P' patch.
struct CallParty {
  bool present = false;
  std::uint16_t id = 0;
  char kind = 'I';
  std::string title;
  std::string text;  // the ID as the channel line shows it: "2-010 020A", "#020A", "522"
  std::uint8_t priority = 0;

  bool operator==(const CallParty&) const = default;
};

// A call as the channel table holds it.
struct CallRecord {
  std::uint16_t lcn = 0;
  std::string frequency;  // MHz text, e.g. "851.0125"; empty when the plan has none
  CallParty target;       // the primary: a group, a patch, or the radio called
  CallParty radio;        // the talking radio, when known
  std::uint8_t priority = 0;
  std::uint32_t startSeconds = 0;

  bool sameCall(const CallRecord& o) const { return target.present == o.target.present && target.id == o.target.id && target.kind == o.target.kind; }
  bool operator==(const CallRecord&) const = default;
};

enum class HoldMode : std::uint8_t { searching = 0, group = 1, patch = 2 };

// A Passport event line as written to the logs.
struct PassportLine {
  enum Kind : std::uint8_t { affiliation, home, neighbor } kind = affiliation;
  std::uint16_t siteField = 0;
  std::uint16_t id = 0;
  std::string title;
  std::string frequency;  // home and neighbour lines
};

class TrackerObserver {
 public:
  virtual ~TrackerObserver() = default;
  virtual void siteConfirmed(const TrunkSys& /*site*/) {}
  virtual void channelLearned(const TrunkSys& /*site*/, std::uint16_t /*lcn*/, const std::string& /*frequency*/) {}
  virtual void callStarted(const TrunkSys& /*site*/, const CallRecord& /*call*/) {}
  virtual void callUpdated(const TrunkSys& /*site*/, const CallRecord& /*call*/) {}
  virtual void callEnded(const TrunkSys& /*site*/, const CallRecord& /*call*/, std::uint32_t /*seconds*/) {}
  // After every update of call following (from the burst handlers and the main loop).
  virtual void updated(TrunkSys& /*site*/) {}
  // A tune command went to the receiver's port, or it parked (`channel`
  // null). Mid-update, once the channel table is current.
  virtual void receiverMoved(TrunkSys& /*site*/, const frequencyAssignment* /*channel*/) {}
  // The receiver would have moved, but nothing stands behind its port.
  virtual void receiverNotAttached(TrunkSys& /*site*/) {}
  virtual void holdChanged(const TrunkSys& /*site*/, HoldMode /*mode*/, const CallParty& /*held*/) {}
  virtual void passportLine(const TrunkSys& /*site*/, const PassportLine& /*line*/) {}
};

}  // namespace ltr
