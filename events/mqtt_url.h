// TRACKMQTT=mqtt://HOST[:PORT]/PREFIX: the broker and the first part of
// every topic (PREFIX/SITE/bursts, PREFIX/SITE/calls, ...).
#pragma once

#include <optional>
#include <string>

namespace ltr {

struct MqttTarget {
  std::string host;
  int port = 1883;
  std::string prefix;
  std::string describe() const;  // "HOST:PORT", never anything secret
};

// Nothing, with the reason in `why`, for a value that is not such a URL.
// User names and passwords are not taken from the URL (they would end up
// in the environment file, the process list and notices).
std::optional<MqttTarget> parseMqttUrl(const std::string& url, std::string& why);

}  // namespace ltr
