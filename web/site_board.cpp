#include "web/site_board.h"

#include <string_view>

namespace ltr {

namespace {

using Json = nlohmann::json;

// The text of a string field the hub wrote (`"key":"value"`), without a parse.
std::string_view stringField(std::string_view line, std::string_view key) {
  std::string needle = "\"";
  needle += key;
  needle += "\":\"";
  const std::size_t at = line.find(needle);
  if (at == std::string_view::npos) return {};
  const std::size_t from = at + needle.size();
  const std::size_t to = line.find('"', from);
  return to == std::string_view::npos ? std::string_view{} : line.substr(from, to - from);
}

Json callOf(const Json& e) {
  Json c = Json::object();
  for (const char* key : {"call_id", "start_time", "priority", "target", "radio"})
    if (e.contains(key)) c[key] = e[key];
  return c;
}

}  // namespace

bool SiteBoard::apply(const std::string& line) {
  if (stringField(line, "type") == "burst") return applyBurst(line);
  const Json e = Json::parse(line, nullptr, false);
  if (!e.is_object() || !e.contains("type") || !e["type"].is_string()) return false;
  if (!applyTracker(e)) return false;
  writeTrackerPart();
  return true;
}

void SiteBoard::siteChannels(const std::vector<std::pair<int, std::string>>& channels) {
  for (const auto& [lcn, frequency] : channels) {
    Channel& c = channels_[lcn];
    if (!frequency.empty()) c.frequency = frequency;
  }
  writeTrackerPart();
}

bool SiteBoard::kept(const std::string& line) {
  const std::string_view type = stringField(line, "type");
  return type == "burst" || type == "call_end";
}

// Bursts come fast: counted from their text, never parsed.
bool SiteBoard::applyBurst(const std::string& line) {
  const std::string_view protocol = stringField(line, "protocol");
  if (protocol.empty()) return false;
  BurstCount& count = bursts_[std::string(protocol)];
  if (line.find("\"good\":true") != std::string::npos) ++count.good;
  else ++count.bad;
  return true;
}

SiteBoard::Channel& SiteBoard::channel(const Json& e) {
  Channel& c = channels_[e.value("channel", 0)];
  if (e.contains("frequency") && e["frequency"].is_string()) c.frequency = e["frequency"].get<std::string>();
  return c;
}

bool SiteBoard::applyTracker(const Json& e) {
  const std::string type = e["type"].get<std::string>();
  const bool error = e.contains("frequency_error_ppm") && e["frequency_error_ppm"].is_number();
  if (error) frequencyError_ = e["frequency_error_ppm"];
  if (type == "site") {
    if (site_.is_null() || site_.value("site", "") != e.value("site", "")) {
      channels_.clear();
      receiver_ = nullptr;
    }
    site_ = Json{{"site", e.value("site", "")}, {"protocol", e.value("protocol", "")},
                 {"title", e.value("title", "")}, {"channels", e.value("channels", 0)}};
  } else if (type == "channel") {
    channel(e);
  } else if (type == "call_start" || type == "call_update") {
    channel(e).call = callOf(e);
  } else if (type == "call_end") {
    channel(e).call = nullptr;
  } else if (type == "receiver") {
    receiver_ = Json{{"model", e.value("model", "")}, {"state", e.value("state", "")}};
    if (e.contains("channel")) receiver_["channel"] = e["channel"];
    if (e.contains("call_id")) receiver_["call_id"] = e["call_id"];
  } else if (type == "hold") {
    hold_ = Json{{"mode", e.value("mode", "searching")}};
    if (e.contains("held")) hold_["held"] = e["held"];
  } else {
    return error;
  }
  return true;
}

void SiteBoard::writeTrackerPart() {
  Json channels = Json::array();
  for (const auto& [lcn, c] : channels_) channels.push_back(Json{{"channel", lcn}, {"frequency", c.frequency}, {"call", c.call}});
  const Json part{{"program", program_}, {"site", site_},   {"channels", channels},
                  {"receiver", receiver_}, {"hold", hold_}, {"frequency_error_ppm", frequencyError_}};
  trackerPart_ = part.dump(-1, ' ', false, Json::error_handler_t::replace);
  trackerPart_.pop_back();  // the closing brace: the counts follow
}

std::string SiteBoard::snapshot() const {
  std::string out = trackerPart_ + ",\"bursts\":{";
  bool first = true;
  for (const auto& [protocol, n] : bursts_) {
    if (!first) out += ',';
    first = false;
    // Protocol names are the hub's own words, but one is never trusted to be.
    out += Json(protocol).dump(-1, ' ', false, Json::error_handler_t::replace) + ":{\"good\":" + std::to_string(n.good) +
           ",\"bad\":" + std::to_string(n.bad) + "}";
  }
  return out + "}}";
}

}  // namespace ltr
