// Row 1: the quality word and its percentage, the pin test while no bursts
// arrive, the overrun warning on row 2, and what a quick second call redraws.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "capture/edge_ring.h"
#include "test_support.h"
#include "tracker/status_line.h"

namespace ltr {
namespace {

using testing::screenRow;

constexpr std::uint8_t kCts = 0x10;

class StatusLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen = &testing::freshScreen();
    now.nowSeconds = 1;  // near 0: the first call must still count as first
    now.pinMask = kCts;
    now.pinText = "wantCTS";
  }
  void update() { line.update("PCR1000", now, *ring); }
  std::string word() const { return screenRow(1, 61, 67); }
  std::string percent() const { return screenRow(1, 74, 79); }

  MemoryConsole* screen = nullptr;
  ScreenColors colors;
  StatusLine line{colors};
  std::unique_ptr<EdgeRing> ring = std::make_unique<EdgeRing>();
  StatusReadings now;
};

TEST_F(StatusLineTest, FirstCallDrawsLabelsScannerAndDescription) {
  now.description = "LTR Regular";
  update();
  EXPECT_EQ(screenRow(1, 1, 31), "LTR Regular                    ");
  EXPECT_EQ(screenRow(1, 33, 40), "Scanner:");
  EXPECT_EQ(screenRow(1, 42, 48), "PCR1000");
  EXPECT_EQ(screenRow(1, 53, 79), "Status: Please  Acc: Wait %");
  EXPECT_EQ(screen->colorAt(1, 33), colors.quietColor);
  EXPECT_EQ(screen->colorAt(1, 42), colors.normalColor);
}

TEST_F(StatusLineTest, QualityWordByRatioSinceStart) {
  struct Case {
    std::uint32_t good, bad;
    const char* word;
    const char* percent;
    int color;
  } cases[] = {
      {921, 100, "Hi-Qual", " 90.2%", 7},
      {800, 200, "DX Rcv ", " 80.0%", 14},  // exactly 80 is not above it
      {50, 0, "Hi-Qual", "100.0%", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    StatusLine fresh{colors};
    now.nowSeconds = 100;
    now.goodBursts = 0;
    fresh.update("x", now, *ring);
    now.nowSeconds = 102;
    now.goodBursts = c.good;
    now.badBursts = c.bad;
    fresh.update("x", now, *ring);
    EXPECT_EQ(word(), c.word);
    EXPECT_EQ(percent(), c.percent);
    EXPECT_EQ(screen->colorAt(1, 61), c.color);
    EXPECT_EQ(screen->colorAt(1, 74), c.color);
  }
}

TEST_F(StatusLineTest, TwentyNewGoodBurstsAreNotEnoughForAVerdict) {
  update();
  now.nowSeconds += 2;
  now.goodBursts = 20;
  update();
  EXPECT_EQ(word(), "wantCTS");
  EXPECT_EQ(percent(), "  0.0%");
  EXPECT_EQ(screen->colorAt(1, 61), colors.errorColor);
  now.nowSeconds += 2;
  now.goodBursts = 41;  // 21 more since the last look
  update();
  EXPECT_EQ(word(), "Hi-Qual");
}

TEST_F(StatusLineTest, PinTestSaysWhetherThePinMoved) {
  update();
  ring->noteStatus(kCts);
  ring->noteStatus(0);
  now.nowSeconds += 2;
  update();
  EXPECT_EQ(word(), "sig?inv");
  EXPECT_EQ(ring->statusSeenSet(), 0);  // cleared for the next look
  ring->noteStatus(kCts);                // seen high only: not toggling
  now.nowSeconds += 2;
  update();
  EXPECT_EQ(word(), "wantCTS");
}

TEST_F(StatusLineTest, OverrunWarningFromTheSecondOn) {
  update();
  now.drainOverruns = 1;
  now.nowSeconds += 2;
  update();
  EXPECT_EQ(screenRow(2, 68, 80), std::string(13, ' '));
  now.drainOverruns = 7;
  now.nowSeconds += 2;
  update();
  EXPECT_EQ(screenRow(2, 68, 80), "Data Lost 7 t");  // the rest falls past column 80
  EXPECT_EQ(screen->colorAt(2, 68), colors.errorColor);
}

TEST_F(StatusLineTest, QuickCallRedrawsOnlyTheDescription) {
  update();
  now.nowSeconds += 1;
  now.goodBursts = 500;
  now.description = "LTR Passport";
  update();
  EXPECT_EQ(word(), "Please ");
  EXPECT_EQ(screenRow(1, 1, 12), "LTR Passport");
  now.description = nullptr;
  update();
  EXPECT_EQ(screenRow(1, 1, 27), "Analyzing                  ");
}

}  // namespace
}  // namespace ltr

namespace ltr {
namespace {

// An SDR site input: the description keeps 17 columns and the receiver's
// error stands beside it, dim until there is an estimate; no pin to test.
TEST_F(StatusLineTest, AnSdrsErrorStandsBesideTheDescription) {
  now.description = "LTR Multi-Net";
  now.sdr = true;
  now.pinText = "no data";
  update();
  EXPECT_EQ(screenRow(1, 1, 31), "LTR Multi-Net     SDR   ?   ppm");
  now.errorKnown = true;
  now.ppm = -61.27;
  now.nowSeconds += 3;
  update();
  EXPECT_EQ(screenRow(1, 1, 31), "LTR Multi-Net     SDR  -61.3ppm");
  EXPECT_EQ(word(), "no data");
  EXPECT_EQ(screenRow(1, 33, 40), "Scanner:");
  // An error no receiver has is not drawn over the scanner's label.
  now.ppm = 123456;
  update();
  EXPECT_EQ(screenRow(1, 18, 31), " SDR   ?   ppm");
}

}  // namespace
}  // namespace ltr
