// What each receiver model sends down an emulated serial line: start-up,
// tune and release bytes, the PCR1000's rate negotiation, park and tuneTo.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <memory>
#include <string>

#include "capture/comport.h"
#include "capture/io_space.h"
#include "console/console.h"
#include "console/memory_console.h"
#include "scanner/model_table.h"
#include "scanner/models.h"

namespace ltr {
namespace {

class RecordingLine final : public PortInput {
 public:
  RecordingLine(std::string& sink, std::string& restore) : sink_(sink), restore_(restore) {}
  std::string describe() const override { return "recording line"; }
  void transmit(std::uint8_t b) override { sink_.push_back(static_cast<char>(b)); }
  void setRestoreBytes(std::string bytes) override { restore_ = std::move(bytes); }

 private:
  std::string& sink_;
  std::string& restore_;
};

class ScannerLine : public ::testing::Test {
 protected:
  void SetUp() override {
    ioSpace().attach(2, std::make_unique<RecordingLine>(sent_, restore_));
    port_ = std::make_unique<comport>(2);
    sent_.clear();
  }
  std::unique_ptr<Scanner> make(const char* name, double baud = 0) {
    const ScannerModelInfo* m = findScannerModel(name);
    return std::unique_ptr<Scanner>(m->create(port_.get(), baud != 0 ? baud : m->defaultBaud));
  }
  static ChannelTuning channel(const char* text) {
    ChannelTuning a;
    std::snprintf(a.frequencyText, sizeof a.frequencyText, "%s", text);
    return a;
  }
  std::string sent_, restore_;
  std::unique_ptr<comport> port_;
};

TEST_F(ScannerLine, StartUpTuneAndReleaseBytesPerModel) {
  struct Case {
    const char* model;
    std::string startup, release;
  };
  const Case cases[] = {
      {"R10", std::string("\xFE\xFE\x52\xE0\x06\x05\x02\xFD", 8), ""},
      {"OPTO", std::string("\xFE\xFE\x80\xE0\x7F\x02\xFD\xFE\xFE\x80\xE0\x01\x05\xFD", 14),
       std::string("\xFE\xFE\x80\xE0\x7F\x01\xFD", 7)},
      {"OPTOCOM", std::string("\xFE\xFE\x80\xE0\x7F\x18\x00\xFD\xFE\xFE\x80\xE0\x01\x05\xFD", 15),
       std::string("\xFE\xFE\x80\xE0\x7F\x18\x01\xFD", 8)},
      {"AR8000", "DD\rMD1\rAT0\rST012500\r", "EX\r"},
      {"AR8200", "AU1\rAT0\rST012500\r", "EX\r"},
      {"AR5000", "AU1\rAT0\r", "EX\r"},
      {"AR2700", "AU0\rMD1\rAT0\r", "EX\r"},
      {"R8500", std::string("\xFE\xFE\x4A\xE0\x06\x05\x02\xFD", 8), ""},
      {"R7100", std::string("\xFE\xFE\x34\xE0\x06\x05\x02\xFD", 8), ""},
      {"R7000", std::string("\xFE\xFE\x08\xE0\x06\x05\x02\xFD", 8), ""},
      {"AR3000", "12.5S", ""},
      {"AR3000A", "12.5S", ""},
      {"KENWOOD", "MD4;", ""},
      {"KENWOOD9600", "MD4;", ""},
      {"BC895", "KEY01\r", ""},
      {"BC245", "KEY01\r", ""},
      {"FRG9600", "", ""},
      {"VR5000", std::string("\x01\x01\x01\x01\x00\x88\x53\x53\x88\x07", 10), std::string("\x11\x22\x33\x44\x80", 5)},
      {"VR5000SUB", std::string("\x01\x01\x01\x01\x00\x88\x53\x53\x88\x37", 10),
       std::string("\x11\x22\x33\x44\x80", 5)},
      {"RIGCTL", "M FM 0\n", ""},
      {"NONE", "", ""},
  };
  EXPECT_EQ(std::size(cases) + 1, scannerModels().size());  // all but the PCR1000, tested below
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    sent_.clear();
    auto s = make(c.model);
    EXPECT_EQ(sent_, c.startup);
    // The stored bytes (checked per model with the command sets) leave whole,
    // binary ones with their zero bytes.
    for (const char* text : {"   851.0125", "cdv 51.0125"}) {
      SCOPED_TRACE(text);
      ChannelTuning a = channel(text);
      s->makeTuneCommand(a);
      const auto* cmd = reinterpret_cast<const char*>(a.tuneCommand);
      const std::string stored =
          a.tuneCommandLength > 0 ? std::string(cmd, a.tuneCommandLength) : std::string(cmd);
      EXPECT_EQ(stored.empty(), std::string(c.model) == "NONE");
      sent_.clear();
      s->sendCommand(a);
      EXPECT_EQ(sent_, stored);
    }
    sent_.clear();
    s->release();
    EXPECT_EQ(sent_, c.release);
  }
}

TEST_F(ScannerLine, Pcr1000NegotiatesItsRate) {
  struct Case {
    double asked;
    const char* code;
    double runsAt;
  };
  const Case cases[] = {
      {300, "G100\n", 300},    {1200, "G101\n", 1200},   {2400, "G102\n", 2400},   {9600, "G103\n", 9600},
      {19200, "G104\n", 19200}, {38400, "G105\n", 38400}, {4800, "G105\n", 38400},  {57600, "G105\n", 38400},
      {115200, "G105\n", 38400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    sent_.clear();
    auto s = make("PCR1000", c.asked);
    EXPECT_EQ(sent_, std::string("H101\n") + c.code + "G300\nJ4501\nJ4600\nJ4700\nJ5100\nJ4082\nJ4150\n");
    EXPECT_EQ(port_->baud, c.runsAt);
    sent_.clear();
    s->setVolume(0x1FF);
    s->setSquelch(5);
    EXPECT_EQ(sent_, "J40ff\nJ4105\n");
    sent_.clear();
    s->release();
    EXPECT_EQ(sent_, "H100\n");
  }
}

// What a port whose peer comes back restarted sends it first: the start-up,
// the last frequency commanded (a call or the park), then the levels, in that
// order whatever order they were set in; the release is no part of it.
TEST_F(ScannerLine, TheRestoreIsTheStartUpThenTheLastFrequencyThenTheLevels) {
  auto s = make("RIGCTL");
  EXPECT_EQ(restore_, "M FM 0\n");
  s->parkChannel = channel("cdv854.0000");
  s->makeTuneCommand(s->parkChannel);
  s->parkDefined = 1;
  ChannelTuning a = channel("   851.0125"), b = channel("   852.5000"), bare = channel("   853");
  s->makeTuneCommand(a);
  s->makeTuneCommand(b);
  s->makeTuneCommand(bare);
  s->tuneTo(&a);
  EXPECT_EQ(restore_, "M FM 0\nF 851012500\n");
  s->setSquelch(51);
  s->setVolume(255);
  EXPECT_EQ(restore_, "M FM 0\nF 851012500\nL AF 1.000\nL SQL 0.200\n");
  s->tuneTo(nullptr);
  EXPECT_EQ(restore_, "M FM 0\nF 854000000\nL AF 1.000\nL SQL 0.200\n");
  s->tuneTo(&b);
  s->tuneTo(&bare);  // no command: the receiver stays where it was
  s->release();
  EXPECT_EQ(restore_, "M FM 0\nF 852500000\nL AF 1.000\nL SQL 0.200\n");

  auto pcr = make("PCR1000");
  EXPECT_EQ(restore_, "H101\nG105\nG300\nJ4501\nJ4600\nJ4700\nJ5100\nJ4082\nJ4150\n");
  ChannelTuning c = channel("   851.0125");
  pcr->makeTuneCommand(c);
  pcr->tuneTo(&c);
  pcr->setVolume(0x10);
  EXPECT_EQ(restore_, "H101\nG105\nG300\nJ4501\nJ4600\nJ4700\nJ5100\nK00851012500050200\nJ4010\nJ4150\n");
}

TEST_F(ScannerLine, RigctlLevelsAreFractionsOfFullScale) {
  auto s = make("RIGCTL");
  sent_.clear();
  s->setVolume(130);
  s->setSquelch(0);
  s->setVolume(255);
  s->setSquelch(-4);  // out of range: clamped, never a negative level
  s->setVolume(9999);
  EXPECT_EQ(sent_, "L AF 0.510\nL SQL 0.000\nL AF 1.000\nL SQL 0.000\nL AF 1.000\n");
}

TEST_F(ScannerLine, TuneToSendsOnlyOnChangeAndParks) {
  auto s = make("AR8000");
  s->parkChannel = channel("cdv854.0000");
  s->makeTuneCommand(s->parkChannel);
  s->parkDefined = 1;
  ChannelTuning a = channel("   851.0125"), none = channel("   0x2c5   ");
  s->makeTuneCommand(a);
  s->makeTuneCommand(none);
  sent_.clear();
  s->tuneTo(nullptr);  // already parked: nothing
  EXPECT_EQ(sent_, "");
  s->tuneTo(&a);
  s->tuneTo(&a);
  EXPECT_EQ(sent_, "RF0851012500\r");
  s->tuneTo(&none);  // no command, but it becomes current
  EXPECT_EQ(s->current, &none);
  EXPECT_EQ(sent_, "RF0851012500\r");
  s->tuneTo(nullptr);
  EXPECT_EQ(sent_, "RF0851012500\rRF0854000000\r");
  EXPECT_EQ(s->current, nullptr);
}

TEST_F(ScannerLine, NoPortSendsNothingButBuildsCommands) {
  auto s = std::unique_ptr<Scanner>(findScannerModel("PCR1000")->create(nullptr, 38400));
  ChannelTuning a = channel("   851.0125");
  s->makeTuneCommand(a);
  s->sendCommand(a);
  s->release();
  EXPECT_EQ(sent_, "");
  EXPECT_STREQ(reinterpret_cast<const char*>(a.tuneCommand), "K00851012500050200\n");
}

}  // namespace
}  // namespace ltr
