// One event as the sinks get it: its topic (the last part of an MQTT
// topic: "bursts", "calls", ...), the delivery it needs, and the JSON line
// (no newline) already written once for every sink.
#pragma once

#include <string>

namespace ltr {

// Bumped whenever a field changes meaning or goes away; new fields may be
// added without it.
inline constexpr int kEventSchemaVersion = 4;

struct PublishedEvent {
  std::string topic;
  bool mustArrive = false;  // call events: MQTT QoS 1
  std::string line;
};

class EventSink {
 public:
  virtual ~EventSink() = default;
  // Main loop; must not block for long.
  virtual void write(const PublishedEvent& event) = 0;
  // Where events are being sent, e.g. the site id of the tracker's model.
  virtual void setSite(const std::string& /*site*/) {}
  // At shutdown: what is still queued gets a bounded chance to leave.
  virtual void close() {}
};

}  // namespace ltr
