#include "recording/recorded_call.h"

#include "events/event_time.h"

namespace ltr {

namespace {

using Json = nlohmann::ordered_json;

Json partyJson(const RecordedParty& p) {
  return Json{{"id", p.id}, {"text", p.text}, {"kind", p.kind}, {"title", p.title}, {"priority", p.priority}};
}

double seconds(std::int64_t ms) { return static_cast<double>(ms) / 1000.0; }

}  // namespace

Json sidecarJson(const RecordedCall& c, const RecordedFile& f) {
  Json j{{"v", kRecordingSchemaVersion}, {"call_id", c.callId}, {"site", c.site}, {"site_title", c.siteTitle},
         {"channel", c.channel}};
  if (!c.frequency.empty()) {
    j["frequency"] = c.frequency;
    j["frequency_hz"] = c.frequencyHz;
  }
  if (c.target.present) j["target"] = partyJson(c.target);
  if (c.radio.present) j["radio"] = partyJson(c.radio);
  j["priority"] = c.priority;
  j["start_time"] = isoUtcMilliseconds(c.startMs);
  if (c.endMs != 0) {
    j["end_time"] = isoUtcMilliseconds(c.endMs);
    j["duration_s"] = seconds(c.endMs > c.startMs ? c.endMs - c.startMs : 0);
  } else {
    j["end_time"] = nullptr;
    j["duration_s"] = nullptr;
  }
  j["file"] = f.name;
  j["format"] = f.format;
  j["size_bytes"] = f.bytes;
  j["sample_rate"] = f.sampleRate;
  j["audio_s"] = f.sampleRate > 0 ? static_cast<double>(static_cast<std::int64_t>(
                                         static_cast<double>(f.frames) * 1000.0 / f.sampleRate + 0.5)) / 1000.0
                                  : 0.0;
  j["followed"] = c.followed;
  j["complete"] = f.complete;
  return j;
}


}  // namespace ltr
