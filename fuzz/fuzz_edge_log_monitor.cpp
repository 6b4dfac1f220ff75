// Any edge log, read as a replay reads it, through the burst monitor's whole
// chain: ring, bit recovery, framer, checks, display and log, with the
// clock following the edges so that the summary and the row ageing run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "capture/edge_log.h"
#include "capture/edge_ring.h"
#include "console/console.h"
#include "console/memory_console.h"
#include "decode/decoder.h"
#include "fuzz/fuzz_input_file.h"
#include "monitor/monitor_loop.h"

namespace {

class ReplayPlatform final : public ltr::MonitorPlatform {
 public:
  ltr::EdgeRing& ring() override { return ring_; }
  std::uint32_t milliseconds() override { return static_cast<std::uint32_t>(counts * 1000 / 1193182); }
  std::int64_t calendarSeconds() override { return 1100000000 + static_cast<std::int64_t>(counts / 1193182); }
  bool inputEnded() override { return ended; }

  std::uint64_t counts = 0;
  bool ended = false;

 private:
  ltr::EdgeRing ring_;
};

std::FILE* nullLog() {
  static std::FILE* f = std::fopen("/dev/null", "w");
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  auto c = std::make_unique<ltr::MemoryConsole>();
  c->setVideoRows(43);
  c->setWrap(false);
  ltr::installConsole(std::move(c));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = ltr::fuzz::writeInput(data, size, ".edges");
  ltr::EdgeLogReader reader;
  std::string error;
  if (!reader.open(path, error)) __builtin_trap();

  ReplayPlatform platform;
  ltr::Decoder decoder(ltr::kBurstMonitorProfile);
  ltr::MonitorLoop loop(platform, decoder, ltr::DisplayColors{}, 43);
  decoder.setBurstHandler([&loop](const ltr::CheckedBurst& burst) { loop.display().handleDisplayFrame(burst); });
  loop.display().setLog(nullLog());
  loop.drawStartScreen();

  std::uint32_t edgeTime = 0;
  ltr::EdgeLogEntry e;
  std::uint64_t lines = 0;
  while (reader.next(e)) {
    ++lines;
    platform.counts += e.interval;
    edgeTime -= e.interval;  // the edgeTime falls as time goes on
    platform.ring().append(e.level, edgeTime);
    loop.turn();
  }
  platform.ended = true;
  loop.turn();
  loop.display().setLog(nullptr);
  if (reader.entries() != lines) __builtin_trap();
  return 0;
}
