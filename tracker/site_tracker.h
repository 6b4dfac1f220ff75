// The tracker's hold on the site it hears: every checked burst goes to the
// handler of its protocol, which confirms the site id after five bursts in
// a row, replaces the site model when the site changes, and turns the
// burst into calls, channel markers and event lines on the model.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "decode/ltr_burst.h"
#include "tracker/carrier_numbers.h"
#include "tracker/trunk_sys.h"

namespace ltr {

class Decoder;
class Scanner;
struct CheckedBurst;
struct LtrBurst;

// Counts repeats of one site id; an id is confirmed by the fifth burst in a
// row that carries it, and by every one after.
struct SiteFilter {
  std::uint16_t lastId = 0;
  std::uint32_t repeats = 0;
  std::uint32_t repeatsNeeded = 5;

  bool confirm(std::uint16_t siteId);
};

class SiteTracker {
 public:
  // The model built at start, before any site is heard.
  static constexpr std::uint16_t kPlaceholderSite = 0x1234;
  static constexpr std::uint16_t kStartSiteId = 1234;

  // Everything given outlives the tracker.
  SiteTracker(TrunkSysSettings& settings, Scanner* scanner, Decoder& decoder);
  SiteTracker(const SiteTracker&) = delete;
  SiteTracker& operator=(const SiteTracker&) = delete;
  // Ends the run as endTracker does.
  ~SiteTracker();

  // Another channel's decoder (an SDR site input's); before start().
  void addDecoder(Decoder& decoder) { extraDecoders_.push_back(&decoder); }
  // Builds the placeholder model and takes the decoders' bursts.
  void start();
  // Deletes the model: it parks the receiver and saves unless told not to.
  void endTracker();

  TrunkSys* currentSystem() const { return system_.get(); }
  bool onPlaceholder() const { return placeholder_; }

  // The decoder asks before checking a frame: a known site's format wins.
  int chooseFormat(int frameLength) const;
  // Every checked burst; a rejected Multi-Net frame reaches no handler.
  void handleTrackerFrame(const CheckedBurst& burst);
  void handleRegular(const LtrBurst& b);
  void handleMultiNet(const LtrBurst& b, std::uint64_t dataXor, std::uint8_t crcXor);
  void handlePassport(const LtrBurst& b);
  // Confirms a site id: the current site's model updates, a new site's
  // model replaces it.
  void identifySite(std::uint16_t siteId, char planLetter);

  // The channel numbers of the carriers heard so far (an SDR site input).
  const CarrierNumbers& carriers() const { return carriers_; }
  // Told whenever a carrier's channel number is first known.
  void onCarrierNumbered(std::function<void(double hz, int lcn)> hook) { numbered_.push_back(std::move(hook)); }

  // Told before a model is deleted for a new site (pointers into it are
  // about to go) and after its successor is built.
  void onModelGoing(std::function<void(TrunkSys& old)> hook) { going_.push_back(std::move(hook)); }
  void onModelBuilt(std::function<void(TrunkSys& now)> hook) { built_.push_back(std::move(hook)); }

  SiteFilter siteFilter;
  std::uint16_t currentSiteId = kStartSiteId;
  std::uint32_t goodBursts = 0;
  std::uint32_t badBursts = 0;

 private:
  enum Protocol { kRegular = 0, kMultiNet = 1, kPassport = 2 };

  // A burst heard before the first site was confirmed, kept for that site.
  struct Heard {
    Protocol protocol = kRegular;
    LtrBurst burst;
    std::uint16_t siteId = 0;  // Passport: only the area (bits 12 and up) is known
  };
  static constexpr std::size_t kHeardLimit = 64;

  // Each channel's state and call, as call following sees them.
  struct CallPicture {
    std::array<std::uint8_t, ChannelTable::kMaxChannels> states{};
    std::array<const void*, ChannelTable::kMaxChannels> calls{};
    int count = 0;
    bool operator==(const CallPicture&) const = default;
  };
  // Fast following is on and a site's model (not the placeholder) is there.
  bool fastFollowing() const;
  CallPicture callPicture() const;
  // The unkeys of each protocol, while fast following.
  void regularUnkey(const LtrBurst& b);
  void multiNetUnkey(const LtrBurst& b, std::uint16_t siteId);
  void passportUnkey(const LtrBurst& b);
  // The spinner, then the count; false for a bad burst.
  bool countBurst(Protocol protocol, bool bad);
  // Before the first site: the burst waits for it. True when it was kept.
  bool keptForFirstSite(Protocol protocol, const LtrBurst& b, std::uint16_t siteId);
  void replayForSite(std::uint16_t siteId);
  // What a burst of the current site does to its model.
  void applyRegular(const LtrBurst& b);
  void applyMultiNet(const LtrBurst& b);
  void applyPassport(const LtrBurst& b, bool replayed);
  void passportSiteMessage(const LtrBurst& b);
  void replaceSystem(std::uint16_t siteId, char planLetter);
  std::unique_ptr<TrunkSys> buildSystem(std::uint16_t siteId, TrunkSys::Role role);
  void applyProtocol(TrunkSys& sys, char planLetter);
  // The burst's carrier and the channel number it names (SDR site input).
  void learnCarrier(const CheckedBurst& c);
  void clearMultiNetXors();

  TrunkSysSettings& settings_;
  Scanner* scanner_;
  Decoder& decoder_;
  std::vector<Decoder*> extraDecoders_;
  CarrierNumbers carriers_;
  std::vector<std::function<void(double, int)>> numbered_;
  std::unique_ptr<TrunkSys> system_;
  bool placeholder_ = false;
  bool attached_ = false;
  int frameLength_ = 0;  // the format of the burst being handled
  std::array<std::uint16_t, 3> spinners_{};
  std::deque<Heard> heard_;
  std::vector<std::function<void(TrunkSys&)>> going_;
  std::vector<std::function<void(TrunkSys&)>> built_;
};

}  // namespace ltr
