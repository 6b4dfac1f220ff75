#include "events/mqtt_url.h"

#include <string_view>

namespace ltr {

namespace {

constexpr std::string_view kScheme = "mqtt://";
constexpr std::size_t kMaxPrefix = 200;

bool validPrefix(std::string_view p) {
  if (p.empty() || p.size() > kMaxPrefix || p.front() == '/' || p.back() == '/') return false;
  for (char c : p)
    if (c == '+' || c == '#' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return p.find("//") == std::string_view::npos;
}

}  // namespace

std::string MqttTarget::describe() const {
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::optional<MqttTarget> parseMqttUrl(const std::string& url, std::string& why) {
  why = "expected mqtt://HOST[:PORT]/PREFIX";
  if (url.compare(0, kScheme.size(), kScheme) != 0) return std::nullopt;
  const std::string_view rest = std::string_view(url).substr(kScheme.size());
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view authority = rest.substr(0, slash);
  const std::string_view prefix = rest.substr(slash + 1);
  if (authority.find('@') != std::string_view::npos) {
    why = "a user name or password in the URL is not taken";
    return std::nullopt;
  }
  MqttTarget t;
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    t.host = std::string(authority.substr(1, close - 1));
    authority.remove_prefix(close + 1);
    if (!authority.empty() && authority.front() != ':') return std::nullopt;
    if (!authority.empty()) port = authority.substr(1);
  } else {
    const std::size_t colon = authority.find(':');
    t.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
    if (colon != std::string_view::npos && port.empty()) return std::nullopt;
  }
  if (t.host.empty()) return std::nullopt;
  if (!port.empty()) {
    if (port.size() > 5) return std::nullopt;
    int n = 0;
    for (char c : port) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + (c - '0');
    }
    if (n < 1 || n > 65535) return std::nullopt;
    t.port = n;
  }
  if (!validPrefix(prefix)) {
    why = "PREFIX must be a topic without + or #, empty levels or control characters";
    return std::nullopt;
  }
  t.prefix = std::string(prefix);
  return t;
}

}  // namespace ltr
