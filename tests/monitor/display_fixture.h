// A burst display on the in-memory console, its log in memory, fed with
// encoded frames checked by the monitor's decoder as it hands them over.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/memory_console.h"
#include "decode/decoder.h"
#include "monitor/burst_display.h"
#include "tools/encode/bit_stream.h"
#include "tools/encode/frame_encoder.h"

namespace ltr {

class DisplayFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto c = std::make_unique<MemoryConsole>();
    screen_ = c.get();
    installConsole(std::move(c));
    screen_->setVideoRows(43);
    screen_->setWrap(false);
    log_ = open_memstream(&logData_, &logSize_);
    display_.setLog(log_);
    display_.setCalendar(&fixedTime, nullptr);
  }
  void TearDown() override {
    display_.setLog(nullptr);
    std::fclose(log_);
    std::free(logData_);
  }
  static std::int64_t fixedTime(void*) { return 1100000000; }

  // The log line the frame wrote (header block dropped).
  // frameState: the framer's state the record reports (the decoder's
  // framer is always hunting here).
  std::string feed(const EncodedFrame& f, int frameState = 0) {
    CheckedBurst checked = decoder_.checkFrame(f.frameWord(), frameLengthOf(f.format));
    checked.burst.frameState = frameState;
    return show(checked);
  }
  // The frames back to back through the whole chain, framer and classifier
  // included: the log line of each frame handed over.
  std::vector<std::string> feedTrain(const std::vector<EncodedFrame>& frames) {
    std::vector<std::string> lines;
    decoder_.setBurstHandler([&](const CheckedBurst& c) { lines.push_back(show(c)); });
    for (std::uint8_t b : backToBack(frames)) decoder_.framer().pushBit(b);
    decoder_.setBurstHandler({});
    return lines;
  }
  std::string show(const CheckedBurst& checked) {
    std::fflush(log_);
    const std::size_t before = logSize_;
    display_.handleDisplayFrame(checked);
    std::fflush(log_);
    std::string text(logData_ + before, logSize_ - before);
    const auto header = text.rfind("========================\n");
    if (header != std::string::npos) text = text.substr(header + 25);
    return text;
  }
  std::string row(int r, int col = 1, int width = 50) const {
    std::string s;
    for (int c = col; c < col + width && c <= 80; ++c) s.push_back(screen_->charAt(r, c));
    return s;
  }
  static std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  std::string eventLine(int n) const { return trimmed(row(33 + n - 1, 1, 60)); }  // n: 1..10
  int slotAge(int channel) const { return display_.rows.rowAge[RowTable::slotOf(channel)]; }

  MemoryConsole* screen_ = nullptr;
  Decoder decoder_{kBurstMonitorProfile};
  BurstDisplay display_{DisplayColors{}, 43};
  std::FILE* log_ = nullptr;
  char* logData_ = nullptr;
  std::size_t logSize_ = 0;
};

}  // namespace ltr
