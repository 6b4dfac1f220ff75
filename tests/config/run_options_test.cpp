#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/run_options.h"

namespace ltr {
namespace {

const char* const kDefaultText =
    "Aff=ign Diag=ign Ptch=ign Call=ign Emrg=ign Life=  3 Neigh=ign Fmt=Hex Scrl=rev";

TEST(RunOptions, DefaultsAndTheirText) {
  RunOptions o;
  EXPECT_STREQ(o.text, kDefaultText);
  EXPECT_EQ(std::strlen(o.text), 79u);
  EXPECT_EQ(o.get('l'), 'x');
  EXPECT_EQ(o.get('f'), 'v');
  EXPECT_EQ(o.get('s'), 'r');
  for (char c : std::string("abcdeghijkmnopqrtuvwxyz")) EXPECT_EQ(o.get(c), 'i') << c;
  EXPECT_TRUE(o.hexIds());
  EXPECT_STREQ(runOptions().text, kDefaultText);
}

TEST(RunOptions, EachFamilyCyclesInOrder) {
  struct Case {
    char letter;
    std::vector<const char*> shown;  // the text piece after each press
  };
  const std::vector<Case> cases = {
      {'a', {"Aff=scr", "Aff=dsk", "Aff=bth", "Aff=ign", "Aff=scr"}},
      {'l', {"Life= 10", "Life=inf", "Life=  3"}},
      {'f', {"Fmt=Dec", "Fmt=Hex"}},
      {'s', {"Scrl=nrm", "Scrl=rev"}},
      {'n', {"Neigh=scr", "Neigh=dsk"}},
  };
  for (const Case& c : cases) {
    RunOptions o;
    for (const char* want : c.shown) {
      o.cycle(c.letter);
      EXPECT_NE(std::strstr(o.text, want), nullptr) << c.letter << ": " << o.text;
    }
  }
}

TEST(RunOptions, HexFormatTogglesBack) {
  RunOptions o;
  o.cycle('f');
  EXPECT_FALSE(o.hexIds());
  o.cycle('f');
  EXPECT_TRUE(o.hexIds());
}

TEST(RunOptions, ForeignValuesShowUnknownAndRejoinACycle) {
  RunOptions o;
  o.values['a' - 'a'] = 'q';
  o.values['n' - 'a'] = 'x';  // a Life value restored into an event option
  o.buildText();
  EXPECT_NE(std::strstr(o.text, "Aff=???"), nullptr);
  EXPECT_NE(std::strstr(o.text, "Neigh=  3"), nullptr);
  o.cycle('a');
  EXPECT_EQ(o.get('a'), 'i');
  o.cycle('n');
  EXPECT_EQ(o.get('n'), 'y');
  // Keys that are not option letters change nothing.
  o.cycle('A');
  o.cycle('{');
  EXPECT_EQ(o.get('A'), 'i');
}

TEST(RunOptions, LongestTextFits) {
  RunOptions o;
  o.values.fill('q');
  o.buildText();
  EXPECT_LT(std::strlen(o.text), sizeof o.text);
}

}  // namespace
}  // namespace ltr
