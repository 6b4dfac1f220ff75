// The lists: lookup with and without creation, and the bank clean-up that
// drops IDs a bank's layout cannot have.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "designations/desig_list.h"

namespace ltr {
namespace {

constexpr const char* kNoFile = "/nonexistent/ABCIds.txt";

template <class L>
std::vector<std::uint16_t> ids(L& list) {
  std::vector<std::uint16_t> out;
  list.forEachEntry([&](designation* d) { out.push_back(d->id); });
  return out;
}

template <class L>
designation* add(L& list, std::uint16_t id, const char* title = "?") {
  designation* d = list.lookup(id, 0, 100);
  d->setTitle(title);
  return d;
}

TEST(DesigList, LookupCreatesOnlyWhenAsked) {
  DesigList radios(kNoFile);
  EXPECT_EQ(radios.lookup(0x345, 1, 1234), nullptr);
  EXPECT_EQ(radios.size(), 0u);
  designation* d = radios.lookup(0x345, 0, 1234);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->id, 0x345);
  EXPECT_STREQ(d->title, "?");
  EXPECT_EQ(d->kind, 'I');
  EXPECT_EQ(d->mapType, '?');
  EXPECT_EQ(d->lastNoted, 1234u);
  EXPECT_EQ(radios.lookup(0x345, 1, 9999), d);
  EXPECT_EQ(radios.size(), 1u);

  GroupDesigList groups(kNoFile);
  EXPECT_STREQ(groups.defaultBankTypes, "????????");
  EXPECT_EQ(groups.lookup(0x345, 1, 0), nullptr);
  EXPECT_EQ(groups.lookup(0x345, 0, 0)->kind, 'G');

  PatchDesigList patches(kNoFile);
  EXPECT_EQ(patches.lookup(0x12, 1, 0), nullptr);
  patchedGroups* p = patches.lookup(0x12, 0, 77);
  EXPECT_EQ(p->kind, 'P');
  EXPECT_EQ(p->mapType, '0');
  EXPECT_EQ(p->lastNoted, 77u);
}

TEST(GroupBankCleanUp, TypeOneLetterDropsMaskedGroupsAndMarksTheRest) {
  GroupDesigList groups(kNoFile);
  for (std::uint16_t id : std::vector<std::uint16_t>{0x0001, 0x2001, 0x2010, 0x3FF0, 0x4010})
    add(groups, id);
  groups.applyBankLetter(1, 'A');
  EXPECT_EQ(ids(groups), (std::vector<std::uint16_t>{0x0001, 0x2010, 0x3FF0, 0x4010}));
  EXPECT_EQ(groups.lookup(0x2010, 1, 0)->mapType, 'A');
  EXPECT_EQ(groups.lookup(0x3FF0, 1, 0)->mapType, 'A');
  EXPECT_EQ(groups.lookup(0x0001, 1, 0)->mapType, '?');
  EXPECT_EQ(groups.lookup(0x4010, 1, 0)->mapType, '?');
}

TEST(GroupBankCleanUp, GroupsCarryingUserSettingsStayAsWritten) {
  GroupDesigList groups(kNoFile);
  add(groups, 0x2001);                           // nothing of the user's: dropped
  add(groups, 0x2002, "[#0101]Fire");            // automatic title only: dropped
  add(groups, 0x2003, "Fire");                   // a title
  add(groups, 0x2004)->priority = 12;            // a priority
  add(groups, 0x2005)->color = 14;               // a colour
  add(groups, 0x2010, "Fits");                   // the layout allows it: marked
  EXPECT_EQ(groups.applyBankLetter(1, 'A'), 3);
  EXPECT_EQ(ids(groups), (std::vector<std::uint16_t>{0x2003, 0x2004, 0x2005, 0x2010}));
  const designation* fire = groups.lookup(0x2003, 1, 0);
  EXPECT_STREQ(fire->title, "Fire");
  EXPECT_EQ(fire->mapType, '?');  // kept as written, not laid out
  EXPECT_EQ(groups.lookup(0x2004, 1, 0)->priority, 12);
  EXPECT_EQ(groups.lookup(0x2005, 1, 0)->color, 14);
  EXPECT_EQ(groups.lookup(0x2010, 1, 0)->mapType, 'A');
}

TEST(GroupBankCleanUp, BankFiveAndBankHasGroups) {
  GroupDesigList groups(kNoFile);
  EXPECT_FALSE(groups.bankHasGroups(0));
  groups.applyBankFive(0);  // empty list: nothing to do
  for (std::uint16_t id : std::vector<std::uint16_t>{0x0001, 0x0011, 0xA000, 0xA017}) add(groups, id);
  groups.applyBankFive(5);
  EXPECT_EQ(ids(groups), (std::vector<std::uint16_t>{0x0001, 0x0011, 0xA000, 0xA017}));
  EXPECT_EQ(groups.lookup(0xA017, 1, 0)->mapType, '5');
  EXPECT_EQ(groups.lookup(0xA000, 1, 0)->mapType, '5');
  EXPECT_EQ(groups.lookup(0x0011, 1, 0)->mapType, '?');
  EXPECT_TRUE(groups.bankHasGroups(0));
  EXPECT_TRUE(groups.bankHasGroups(5));
  EXPECT_FALSE(groups.bankHasGroups(1));
  EXPECT_FALSE(groups.bankHasGroups(7));
}

TEST(RadioBankCleanUp, RadiosCarryingUserSettingsStayAsWrittenOthersGo) {
  DesigList radios(kNoFile);
  designation* titled = add(radios, 0x2035, "Car 54");
  titled->priority = 12;
  titled->color = 33;
  add(radios, 0x2036);                 // untitled: dropped
  add(radios, 0x2037, "[#0101]Fire");  // automatic title: dropped
  add(radios, 0x2038)->priority = 4;   // a priority: kept
  add(radios, 0x2005, "Old holder");   // the corrected ID of 0x2035: untouched
  add(radios, 0x2045, "Fits");         // 0x45 AND NOT 0xFFCF == 0: kept
  add(radios, 0x0035, "Other bank");   // bank 0: kept
  EXPECT_EQ(radios.applyBankLetter(1, 'A', false), 2);
  EXPECT_EQ(ids(radios), (std::vector<std::uint16_t>{0x0035, 0x2005, 0x2035, 0x2038, 0x2045}));
  EXPECT_STREQ(radios.lookup(0x2005, 1, 0)->title, "Old holder");
  const designation* kept = radios.lookup(0x2035, 1, 0);
  EXPECT_STREQ(kept->title, "Car 54");
  EXPECT_EQ(kept->priority, 12);
  EXPECT_EQ(kept->color, 33);
}

TEST(RadioBankCleanUp, HybridBanksLurkingAndOtherLettersLeaveRadiosAlone) {
  struct Case {
    char letter;
    bool lurk;
    std::vector<std::uint16_t> left;
  };
  const Case cases[] = {
      {'a', false, {0x2035, 0x2036}},
      {'A', true, {0x2035, 0x2036}},
      {'2', false, {0x2035, 0x2036}},
      {'N', false, {0x2035}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.letter) + (c.lurk ? " lurking" : ""));
    DesigList radios(kNoFile);
    add(radios, 0x2035, "Car 54");
    add(radios, 0x2036);
    radios.applyBankLetter(1, c.letter, c.lurk);
    EXPECT_EQ(ids(radios), c.left);
  }
}

}  // namespace
}  // namespace ltr
