// Passport: what one burst means.
//
// 59 bits after the sync, bit 0 first:
//   DD CCCCCCCCCCC SSSSSSS IIIIIIIIIIIIIIII MMMM FFFFFFFFFFF PKKKKKKK
//   D DCC, C LCN, S site, I ID, M message type, F free LCN,
//   P check-byte bit 7, K checksum; 1 bits 0-58 even
//
// LCNs 1..1791 are channels, whose message type says what happens there;
// 1792 and 1793 carry site information (type 1: the ID holds band, network
// and the neighbour's band and network); 2047 type 1 is an unkey. A free
// LCN of 2042 means no channel is available, 0 that all are busy.
#pragma once

#include "decode/ltr_burst.h"

namespace ltr {

inline constexpr int kPassportMaxChannelLcn = 1791;
inline constexpr int kPassportSiteLcn = 0x700;           // 1792, shown 'B'
inline constexpr int kPassportSiteLcnAlternate = 0x701;  // 1793, shown 'I'
inline constexpr int kPassportNoChannelLcn = 0x7FA;      // 2042
inline constexpr int kPassportUnkeyLcn = 2047;
inline constexpr int kPassportCwIdGroup = 0xFFFF;

enum class PassportKind {
  call,          // channel LCN, type 0, 2, 4 or 9
  ack,           // channel LCN, type 1
  homeChannel,   // channel LCN, type 3
  page,          // channel LCN, type 5
  radioId,       // channel LCN, type 6: the radio (site, ID) about to talk there
  registration,  // channel LCN, type 11
  otherMessage,  // channel LCN, any other type
  siteInfo,      // LCN 1792 or 1793, type 1
  otherSiteInfo, // LCN 1792 or 1793, any other type
  unkey,         // LCN 2047, type 1: the call on the free LCN ended
  otherUnkey,    // LCN 2047, any other type
  unknownLcn,    // LCN 0 or 1794..2046
};

PassportKind passportKind(const LtrBurst& b);

// The free LCN as a channel: 2042 names none (-1); 0 stays 0, all busy.
inline int passportFreeChannel(int free) { return free == kPassportNoChannelLcn ? -1 : free; }

// The ID of a site-information message, taken apart.
struct PassportSiteInfo {
  int band;              // bits 0-3: index into the band table
  int network;           // bits 4-6
  bool rFlag;            // bit 7, shown 'R'
  int neighbourBand;     // bits 8-11
  int neighbourNetwork;  // bits 12-14
  bool uFlag;            // bit 15, shown 'U'
};
PassportSiteInfo passportSiteInfo(const LtrBurst& b);

// The site id a site message names: the DCC above the site number.
inline int passportSiteId(const LtrBurst& b) { return (b.area << 12) + b.site; }
// The frequency plan letter of a site message: 'A' + the band.
inline char passportPlanLetter(const LtrBurst& b) { return static_cast<char>('A' + (b.group & 0xF)); }
// The plan letter of the neighbour whose channel a site message's free LCN names.
inline char passportNeighbourPlanLetter(const LtrBurst& b) {
  return static_cast<char>('A' + ((b.group >> 8) & 0xF));
}

// What a site model does with a good burst. While the framer hunts
// (frameState 0) only a site message on LCN 1793 counts; while locked, on 1792.
enum class PassportSiteUse {
  call,          // type 0 or 2 on a channel LCN (0 included)
  cwId,          // the same with ID 0xFFFF
  siteMessage,   // identifies the site; its free LCN is a neighbour's channel
  learnChannel,  // type 1 or 5 on a channel LCN: the LCN is in use
  homeChannel,   // type 3 with free LCN 2042
  affiliation,   // type 11
  none,
};
PassportSiteUse passportSiteUse(const LtrBurst& b, int frameState);
// Uses after which the free LCN is learned, when 1 <= free < 1792.
bool passportSiteUseLearnsFree(PassportSiteUse use);
inline bool passportFreeUsable(int free) { return free >= 1 && free < kPassportSiteLcn; }

}  // namespace ltr
