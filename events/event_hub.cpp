#include "events/event_hub.h"

#include <unistd.h>

#include "capture/platform_notice.h"
#include "events/event_time.h"
#include "events/mqtt_sink.h"
#include "events/stream_sink.h"

namespace ltr {

std::unique_ptr<EventHub> EventHub::fromSettings(const EventSettings& s, bool stdoutIsScreen) {
  auto hub = std::make_unique<EventHub>();
  if (s.streamPath == "-" && stdoutIsScreen)
    platformNotice("TRACKEVENTS=-: standard output is the screen; no event stream (redirect it, or name a file)");
  else if (!s.streamPath.empty())
    if (auto sink = StreamSink::open(s.streamPath)) hub->add(std::move(sink));
  if (!s.mqttUrl.empty()) {
    std::string why;
    if (auto target = parseMqttUrl(s.mqttUrl, why))
      hub->add(std::make_unique<MqttSink>(*target));
    else
      platformNotice("TRACKMQTT: " + why + "; no events are published");
  }
  return hub;
}

void EventHub::publish(const char* type, const char* topic, bool mustArrive, const nlohmann::ordered_json& body,
                       std::int64_t utcMilliseconds) {
  if (sinks_.empty()) return;
  nlohmann::ordered_json e{{"v", kEventSchemaVersion},
                           {"seq", ++seq_},
                           {"type", type},
                           {"time", isoUtcMilliseconds(utcMilliseconds)}};
  for (const auto& [key, value] : body.items()) e[key] = value;
  // Bytes a hand-edited file or a damaged frame might bring are replaced,
  // never a reason to lose the event.
  PublishedEvent out{topic, mustArrive, e.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)};
  for (auto& s : sinks_) s->write(out);
}

void EventHub::setSite(const std::string& site) {
  for (auto& s : sinks_) s->setSite(site);
}

void EventHub::close() {
  for (auto& s : sinks_) s->close();
}

}  // namespace ltr
