// What the page shows, kept from the events the programs already emit: the
// tracker's site, its channels with their calls, the receiver and the hold;
// the monitor's bursts counted by protocol. Main loop only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace ltr {

class SiteBoard {
 public:
  explicit SiteBoard(std::string program) : program_(std::move(program)) { writeTrackerPart(); }

  // The channels the site's files name (the events name one only once it
  // is heard), each with its frequency; empty text: none known.
  void siteChannels(const std::vector<std::pair<int, std::string>>& channels);
  // One event line as the hub wrote it. False when it changes nothing the
  // snapshot shows.
  bool apply(const std::string& line);
  // Whether a page that has just loaded is shown the line among the latest
  // (bursts, ended calls).
  static bool kept(const std::string& line);
  // The whole board as JSON, for a page that has just loaded.
  std::string snapshot() const;

 private:
  struct Channel {
    std::string frequency;
    nlohmann::json call;  // null: no active call
  };
  struct BurstCount {
    std::uint64_t good = 0;
    std::uint64_t bad = 0;
  };

  bool applyBurst(const std::string& line);
  bool applyTracker(const nlohmann::json& e);
  void writeTrackerPart();
  Channel& channel(const nlohmann::json& e);

  std::string program_;
  nlohmann::json site_;  // null until a site is confirmed
  std::map<int, Channel> channels_;
  nlohmann::json receiver_;
  nlohmann::json hold_ = nlohmann::json{{"mode", "searching"}};
  nlohmann::json frequencyError_;  // an SDR input's newest estimate, ppm
  std::map<std::string, BurstCount> bursts_;
  // The snapshot but for the burst counts, made again only when it changes:
  // bursts come many a second.
  std::string trackerPart_;
};

}  // namespace ltr
