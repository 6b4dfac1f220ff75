// What a recording's sidecar says of its call, and the sidecar itself.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace ltr {

struct RecordedParty {
  bool present = false;
  std::uint16_t id = 0;
  std::string kind;  // "group", "patch", "radio"
  std::string text;  // as the screen shows it
  std::string title;
  int priority = 0;

  bool operator==(const RecordedParty&) const = default;
};

struct RecordedCall {
  std::string callId;  // the events' call_id
  std::string site;    // "0001"
  std::string siteTitle;
  unsigned channel = 0;
  std::string frequency;  // MHz text; empty when the plan has none
  std::int64_t frequencyHz = 0;
  RecordedParty target, radio;
  int priority = 0;
  std::int64_t startMs = 0;  // UTC milliseconds since 1970
  std::int64_t endMs = 0;    // 0 while the call goes on
  bool followed = false;     // the receiver was sent to it
};

// What the writer knows of the file when it writes the sidecar.
struct RecordedFile {
  std::string name;    // file name, in the sidecar's own folder
  std::string format;  // "opus", "flac"
  std::uint64_t bytes = 0;
  std::uint64_t frames = 0;
  double sampleRate = 0;
  bool complete = false;  // the call has ended and the file is closed
};

inline constexpr int kRecordingSchemaVersion = 1;

nlohmann::ordered_json sidecarJson(const RecordedCall& call, const RecordedFile& file);

}  // namespace ltr
