// The events of a run, handed to every sink the settings ask for: the
// event stream (TRACKEVENTS) and the MQTT broker (TRACKMQTT). Each event
// is written as JSON once, with the schema version, a sequence number, its
// type and time in front of the caller's fields.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "events/event.h"
#include "events/event_settings.h"

namespace ltr {

class EventHub {
 public:
  // `stdoutIsScreen`: the console draws on the terminal standard output
  // goes to, so "-" cannot be used. Sinks that cannot be made say so.
  static std::unique_ptr<EventHub> fromSettings(const EventSettings& settings, bool stdoutIsScreen);

  void add(std::unique_ptr<EventSink> sink) { sinks_.push_back(std::move(sink)); }
  bool empty() const { return sinks_.empty(); }

  // Main loop. `body`'s fields follow "v", "seq", "type" and "time".
  void publish(const char* type, const char* topic, bool mustArrive, const nlohmann::ordered_json& body,
               std::int64_t utcMilliseconds);
  void setSite(const std::string& site);
  // Shutdown: each sink gets its bounded chance to deliver what is queued.
  void close();

 private:
  std::vector<std::unique_ptr<EventSink>> sinks_;
  std::uint64_t seq_ = 0;
};

}  // namespace ltr
