// What a Passport burst means, for the display and for a site model, and
// the band table that turns its LCNs into frequencies.
#include "protocol/passport.h"

#include <gtest/gtest.h>

#include <cstring>

#include "protocol/passport_bands.h"

namespace ltr {
namespace {

LtrBurst passport(int dcc, int channel, int site, int id, int type, int free) {
  LtrBurst b;
  b.area = dcc;
  b.channel = channel;
  b.site = site;
  b.group = id;
  b.messageType = type;
  b.free = free;
  return b;
}

TEST(PassportProtocol, KindByLcnAndType) {
  struct Row {
    int channel, type;
    PassportKind kind;
  };
  const Row rows[] = {
      {81, 0, PassportKind::call},         {81, 2, PassportKind::call},
      {81, 4, PassportKind::call},         {1791, 9, PassportKind::call},
      {1, 1, PassportKind::ack},           {81, 3, PassportKind::homeChannel},
      {81, 5, PassportKind::page},         {81, 6, PassportKind::radioId},
      {81, 11, PassportKind::registration},
      {1792, 1, PassportKind::siteInfo},   {1793, 1, PassportKind::siteInfo},
      {2047, 1, PassportKind::unkey},
      // Negative rows.
      {81, 7, PassportKind::otherMessage}, {81, 15, PassportKind::otherMessage},
      {1792, 0, PassportKind::otherSiteInfo}, {1793, 6, PassportKind::otherSiteInfo},
      {2047, 0, PassportKind::otherUnkey}, {0, 0, PassportKind::unknownLcn},
      {1794, 1, PassportKind::unknownLcn}, {2042, 0, PassportKind::unknownLcn},
      {2046, 1, PassportKind::unknownLcn},
  };
  for (const Row& r : rows)
    EXPECT_EQ(passportKind(passport(1, r.channel, 17, 1000, r.type, 90)), r.kind) << r.channel << " " << r.type;
}

TEST(PassportProtocol, FreeChannelSiteIdAndPlanLetter) {
  EXPECT_EQ(passportFreeChannel(2042), -1);
  EXPECT_EQ(passportFreeChannel(0), 0);
  EXPECT_EQ(passportFreeChannel(90), 90);
  EXPECT_EQ(passportSiteId(passport(3, 0x700, 17, 0, 1, 0)), 0x3011);
  EXPECT_EQ(passportSiteId(passport(0, 0x700, 127, 0, 1, 0)), 127);
  EXPECT_EQ(passportPlanLetter(passport(1, 0x700, 17, 0x1230, 1, 0)), 'A');
  EXPECT_EQ(passportPlanLetter(passport(1, 0x700, 17, 0x123D, 1, 0)), 'N');
  EXPECT_EQ(passportPlanLetter(passport(1, 0x700, 17, 0xFFFF, 1, 0)), 'P');
  EXPECT_EQ(passportNeighbourPlanLetter(passport(1, 0x700, 17, 0x1D30, 1, 0)), 'N');
  EXPECT_EQ(passportNeighbourPlanLetter(passport(1, 0x700, 17, 0xF0FF, 1, 0)), 'A');
}

TEST(PassportProtocol, SiteInformationTakenApart) {
  const PassportSiteInfo a = passportSiteInfo(passport(1, 1792, 17, (2 << 12) | (13 << 8) | 0x80 | (3 << 4) | 5, 1, 150));
  EXPECT_EQ(a.band, 5);
  EXPECT_EQ(a.network, 3);
  EXPECT_TRUE(a.rFlag);
  EXPECT_EQ(a.neighbourBand, 13);
  EXPECT_EQ(a.neighbourNetwork, 2);
  EXPECT_FALSE(a.uFlag);
  const PassportSiteInfo b = passportSiteInfo(passport(1, 1792, 17, 0x8000 | 0x70, 1, 150));
  EXPECT_EQ(b.band, 0);
  EXPECT_EQ(b.network, 7);
  EXPECT_FALSE(b.rFlag);
  EXPECT_EQ(b.neighbourBand, 0);
  EXPECT_EQ(b.neighbourNetwork, 0);
  EXPECT_TRUE(b.uFlag);
}

TEST(PassportProtocol, SiteUseLockedAndHunting) {
  struct Row {
    int channel, id, type, free;
    int frameState;
    PassportSiteUse use;
  };
  const Row rows[] = {
      {81, 1000, 0, 90, 3, PassportSiteUse::call},
      {0, 1000, 2, 90, 3, PassportSiteUse::call},  // LCN 0 is not excluded
      {81, 0xFFFF, 0, 90, 3, PassportSiteUse::cwId},
      {81, 0xFFFF, 2, 90, 3, PassportSiteUse::cwId},
      {0x700, 0x0010, 1, 90, 3, PassportSiteUse::siteMessage},
      {81, 1000, 1, 90, 3, PassportSiteUse::learnChannel},
      {81, 1000, 5, 90, 3, PassportSiteUse::learnChannel},
      {81, 1000, 3, 0x7FA, 3, PassportSiteUse::homeChannel},
      {81, 1000, 11, 90, 3, PassportSiteUse::affiliation},
      {0x7FF, 1000, 11, 90, 3, PassportSiteUse::affiliation},  // any LCN
      {0x701, 0x0010, 1, 90, 0, PassportSiteUse::siteMessage},
      // Negative rows.
      {0x701, 0x0010, 1, 90, 3, PassportSiteUse::none},  // 1793 counts only while hunting
      {0x700, 0x0010, 1, 90, 0, PassportSiteUse::none},  // 1792 only while locked
      {81, 1000, 0, 90, 0, PassportSiteUse::none},       // hunting: calls are not used
      {81, 1000, 4, 90, 3, PassportSiteUse::none},
      {81, 1000, 9, 90, 3, PassportSiteUse::none},
      {81, 1000, 6, 90, 3, PassportSiteUse::none},
      {81, 1000, 3, 90, 3, PassportSiteUse::none},       // home only with free 2042
      {0x700, 1000, 0, 90, 3, PassportSiteUse::none},
      {0x7FF, 1000, 1, 90, 3, PassportSiteUse::none},
  };
  for (const Row& r : rows)
    EXPECT_EQ(passportSiteUse(passport(1, r.channel, 17, r.id, r.type, r.free), r.frameState), r.use)
        << r.channel << " " << r.type << " state " << r.frameState;
}

TEST(PassportProtocol, FreeLcnLearnedAfterChannelUsesOnly) {
  using U = PassportSiteUse;
  for (U u : {U::call, U::cwId, U::learnChannel, U::affiliation}) EXPECT_TRUE(passportSiteUseLearnsFree(u));
  for (U u : {U::siteMessage, U::homeChannel, U::none}) EXPECT_FALSE(passportSiteUseLearnsFree(u));
  EXPECT_FALSE(passportFreeUsable(0));
  EXPECT_TRUE(passportFreeUsable(1));
  EXPECT_TRUE(passportFreeUsable(0x6FF));
  EXPECT_FALSE(passportFreeUsable(0x700));
  EXPECT_FALSE(passportFreeUsable(0x7FA));
}

TEST(PassportBands, FrequencyOfAnLcn) {
  struct Row {
    int band, lcn;
    double mhz;
  };
  const Row rows[] = {
      {0, 81, 852.0125},  {0, 0, 851.0},     {1, 80, 936.0},       {5, 160, 452.0},
      {11, 1, 400.0125},  {13, 319, 217.99375}, {13, 320, 220.0},  {13, 322, 220.0125},
      {2, 80, 1.0},        // a band of base 0.0 still gives its step
      {16, 81, 852.0125},  // taken modulo 16
  };
  for (const Row& r : rows) EXPECT_NEAR(bandFrequency(r.band, r.lcn), r.mhz, 1e-9) << r.band << " " << r.lcn;
  EXPECT_STREQ(bandName(0), "800MHz");
  EXPECT_STREQ(bandName(13), "216MHz");
  EXPECT_STREQ(bandName(15), "B:15");
  EXPECT_STREQ(bandName(0x1D), "216MHz");
}

}  // namespace
}  // namespace ltr
