// Tune commands of every model, for a frequency above and one below 100 MHz.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "scanner/command_set.h"
#include "scanner/model_table.h"

namespace ltr {
namespace {

std::string tuneBytes(std::string_view model, const char* text) {
  const ScannerModelInfo* m = findScannerModel(model);
  EXPECT_NE(m, nullptr) << model;
  if (m == nullptr) return {};
  std::unique_ptr<Scanner> s(m->create(nullptr, m->defaultBaud));
  ChannelTuning a;
  std::snprintf(a.frequencyText, sizeof a.frequencyText, "%s", text);
  a.tuneCommand[0] = 'x';  // must be emptied
  a.tuneCommandLength = 9;
  s->makeTuneCommand(a);
  if (a.tuneCommandLength > 0)
    return std::string(reinterpret_cast<const char*>(a.tuneCommand), a.tuneCommandLength);
  return std::string("T:") + reinterpret_cast<const char*>(a.tuneCommand);
}

std::string bin(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s.push_back(static_cast<char>(v));
  return s;
}

struct TuneCase {
  const char* model;
  std::string at851;  // "   851.0125"
  std::string at51;   // "    51.0125": hundreds place sent as 0
};

TEST(TuneCommand, EveryModelAboveAndBelow100MHz) {
  const TuneCase cases[] = {
      {"PCR1000", "T:K00851012500050200\n", "T:K00051012500050200\n"},
      {"R10", bin({0xFE, 0xFE, 0x52, 0xE0, 0x05, 0x00, 0x25, 0x01, 0x51, 0x08, 0xFD}),
       bin({0xFE, 0xFE, 0x52, 0xE0, 0x05, 0x00, 0x25, 0x01, 0x51, 0x00, 0xFD})},
      {"R8500", bin({0xFE, 0xFE, 0x4A, 0xE0, 0x05, 0x00, 0x25, 0x01, 0x51, 0x08, 0xFD}),
       bin({0xFE, 0xFE, 0x4A, 0xE0, 0x05, 0x00, 0x25, 0x01, 0x51, 0x00, 0xFD})},
      {"R7100", bin({0xFE, 0xFE, 0x34, 0xE0, 0x05, 0x00, 0x25, 0x01, 0x51, 0x08, 0xFD}),
       bin({0xFE, 0xFE, 0x34, 0xE0, 0x05, 0x00, 0x25, 0x01, 0x51, 0x00, 0xFD})},
      {"R7000", bin({0xFE, 0xFE, 0x08, 0xE0, 0x05, 0x00, 0x25, 0x01, 0x51, 0x08, 0xFD}),
       bin({0xFE, 0xFE, 0x08, 0xE0, 0x05, 0x00, 0x25, 0x01, 0x51, 0x00, 0xFD})},
      {"OPTO", bin({0xFE, 0xFE, 0x80, 0xE0, 0x00, 0x00, 0x25, 0x01, 0x51, 0x08, 0xFD}),
       bin({0xFE, 0xFE, 0x80, 0xE0, 0x00, 0x00, 0x25, 0x01, 0x51, 0x00, 0xFD})},
      {"OPTOCOM", bin({0xFE, 0xFE, 0x80, 0xE0, 0x00, 0x00, 0x25, 0x01, 0x51, 0x08, 0xFD}),
       bin({0xFE, 0xFE, 0x80, 0xE0, 0x00, 0x00, 0x25, 0x01, 0x51, 0x00, 0xFD})},
      {"FRG9600", bin({0x0A, 0x85, 0x10, 0x12, 0x50}), bin({0x0A, 0x05, 0x10, 0x12, 0x50})},
      {"AR8000", "T:RF0851012500\r", "T:RF0051012500\r"},
      {"AR8200", "T:RF0851012500\r", "T:RF0051012500\r"},
      {"AR5000", "T:RF0851012500\r", "T:RF0051012500\r"},
      {"AR2700", "T:RF0851012500\r", "T:RF0051012500\r"},
      {"AR3000", "T:851.0125N", "T:051.0125N"},
      {"AR3000A", "T:851.0125N\r", "T:051.0125N\r"},
      {"KENWOOD", "T:FA00851012500;", "T:FA00051012500;"},
      {"KENWOOD9600", "T:FA00851012500;", "T:FA00051012500;"},
      {"BC895", "T:RF08510125\r", "T:RF00510125\r"},
      {"BC245", "T:RF08510125\r", "T:RF00510125\r"},
      {"VR5000", bin({0x05, 0x12, 0x8A, 0xC2, 0x01}), bin({0x00, 0x4D, 0xD6, 0xC2, 0x01})},
      {"VR5000SUB", bin({0x05, 0x12, 0x8A, 0xC2, 0x31}), bin({0x00, 0x4D, 0xD6, 0xC2, 0x31})},
      {"RIGCTL", "T:F 851012500\n", "T:F 51012500\n"},
      {"NONE", "T:", "T:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    EXPECT_EQ(tuneBytes(c.model, "   851.0125"), c.at851);
    EXPECT_EQ(tuneBytes(c.model, "cdv 51.0125"), c.at51);
  }
}

TEST(TuneCommand, NoPointGivesEmptyCommandForEveryModel) {
  for (const auto& m : scannerModels()) {
    SCOPED_TRACE(m.name);
    EXPECT_EQ(tuneBytes(m.name, "   0x2c5   "), "T:");
    EXPECT_EQ(tuneBytes(m.name, ""), "T:");
  }
}

TEST(TuneCommand, UnterminatedTextStaysInsideTheRecord) {
  ChannelTuning a;
  for (char& c : a.frequencyText) c = '9';
  buildTuneCommand(commands::kAor, a);
  EXPECT_EQ(a.tuneCommand[0], 0);  // no point within the 13 bytes
  a.frequencyText[6] = '.';
  buildTuneCommand(commands::kAor, a);
  EXPECT_STREQ(reinterpret_cast<const char*>(a.tuneCommand), "RF0999999900\r");
}

TEST(ModelTable, NamesRatesAndNotes) {
  EXPECT_EQ(scannerModels().size(), 22u);
  EXPECT_EQ(findScannerModel("pcr1000"), nullptr);  // callers upper-case first
  EXPECT_EQ(findScannerModel("PCR1000")->defaultBaud, 38400);
  EXPECT_EQ(findScannerModel("AR8200")->defaultBaud, 19200);
  EXPECT_EQ(findScannerModel("AR2700")->defaultBaud, 4800);
  EXPECT_EQ(findScannerModel("VR5000SUB")->helpNote, "Sub VFO (Set Main VFO within 20 MHz)");
  EXPECT_EQ(findScannerModel("AR800"), nullptr);
  EXPECT_EQ(findScannerModel("NONE")->defaultBaud, 0);
}

}  // namespace
}  // namespace ltr
