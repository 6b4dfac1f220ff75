// Audio on standard input at real pace: the input's own thread reads the
// pipe while the test writes to it, and its edges reach the ring through the
// emulated interrupt. Run under ThreadSanitizer by tools/test.sh.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "capture/audio_input.h"
#include "capture/edge_ring.h"
#include "capture/platform_clock.h"
#include "tests/capture/capture_fixture.h"
#include "tests/support/poll.h"

namespace ltr {
namespace {

// Standard input from a pipe the test writes, put back at the end of the scope.
class StdinPipe {
 public:
  StdinPipe() {
    int fd[2];
    EXPECT_EQ(::pipe(fd), 0);
    saved_ = ::dup(STDIN_FILENO);
    ::dup2(fd[0], STDIN_FILENO);
    ::close(fd[0]);
    writer_ = fd[1];
  }
  ~StdinPipe() {
    closeWriter();
    ::dup2(saved_, STDIN_FILENO);
    ::close(saved_);
  }
  StdinPipe(const StdinPipe&) = delete;
  StdinPipe& operator=(const StdinPipe&) = delete;

  bool write(const std::vector<std::uint8_t>& bytes) const {
    return ::write(writer_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  void closeWriter() {
    if (writer_ >= 0) ::close(writer_);
    writer_ = -1;
  }

 private:
  int saved_ = -1, writer_ = -1;
};

// A square wave of `periods` periods, `half` samples a level, as 16-bit
// little-endian PCM.
std::vector<std::uint8_t> squareWave(int periods, int half) {
  std::vector<std::uint8_t> pcm;
  for (int p = 0; p < periods; ++p)
    for (int level = 0; level < 2; ++level)
      for (int i = 0; i < half; ++i) {
        const std::uint16_t v = level ? 0x4000 : 0xC000;
        pcm.push_back(static_cast<std::uint8_t>(v & 0xFF));
        pcm.push_back(static_cast<std::uint8_t>(v >> 8));
      }
  return pcm;
}

std::size_t edgesSince(std::uint32_t from) { return edgeRing().edgesSoFar() - from; }

TEST(AudioPipe, LiveThreadTurnsAudioWrittenMeanwhileIntoEdges) {
  test::ClockReloadedAtEnd clock;
  CaptureSettings settings = test::slicerSettings(nullptr, "COM2", nullptr);
  settings.portInputs[1] = "audio:-";
  settings.audioRate = 8000;
  settings.slicer.squelch = false;
  configurePlatformClock(settings);
  StdinPipe in;
  ioSpace().uart(2).modemInputs(kMsrInputs, 0, 0);
  edgeRing().setLastStatus(0);
  const std::uint32_t from = edgeRing().edgesSoFar();
  test::AttachedInput input(2, makeAudioInput("-", settings));
  test::SlicerInUse slicer(settings);

  // Written in pieces while the thread reads: 20 periods of 150 Hz each.
  for (int piece = 0; piece < 5; ++piece) {
    ASSERT_TRUE(in.write(squareWave(20, 27)));
    const std::size_t want = static_cast<std::size_t>(piece) * 40;
    ASSERT_TRUE(ltr::testing::pollUntil([&] { return edgesSince(from) >= want; }, std::chrono::seconds(10)))
        << "piece " << piece << ": " << edgesSince(from) << " edges";
  }
  in.closeWriter();
  EXPECT_TRUE(ltr::testing::pollUntil([&] { return edgesSince(from) >= 190; }, std::chrono::seconds(10)))
      << edgesSince(from) << " edges";
  EXPECT_LE(edgesSince(from), 200u) << "no more edges than the audio holds";
  // Levels alternate.
  std::uint32_t r = from;
  bool previous = edgeLevel(edgeRing().take(r));
  for (int i = 1; i < 150 && !edgeRing().empty(r); ++i) {
    const bool level = edgeLevel(edgeRing().take(r));
    EXPECT_NE(level, previous) << i;
    previous = level;
  }
}

}  // namespace
}  // namespace ltr
