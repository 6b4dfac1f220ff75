// The channel work of every burst and of opening a site: continuing a call
// on its channel (every burst of a call; goal well under 1 us), a repeated
// event line reaching the detail log (a scan of 40 lines, no drawing), and
// loading a system file of 32 channels and saving it (once per site).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "config/run_options.h"
#include "console/console.h"
#include "console/memory_console.h"
#include "console/scrlog.h"
#include "designations/designation.h"
#include "tracker/channel_table.h"
#include "tracker/freq_list.h"
#include "tracker/freq_plan.h"
#include "tracker/tracker_switches.h"

namespace ltr {
namespace {

void screen() {
  static const bool once = [] {
    installConsole(std::make_unique<MemoryConsole>());
    return true;
  }();
  (void)once;
}

void BM_continueCall(benchmark::State& state) {
  screen();
  frequencyAssignment channels[32];
  std::int32_t count = 32;
  FreqPlan plan;
  TrackerSwitches switches;
  for (int i = 0; i < count; ++i) channels[i].initChannel(i, static_cast<std::uint16_t>(i + 1), -1, nullptr, '8', plan);
  ChannelTable::Parts parts;
  parts.channels = channels;
  parts.channelCount = &count;
  parts.plan = &plan;
  parts.switches = &switches;
  ChannelTable table(parts);
  designation group, radioA, radioB;
  group.kind = 'G';
  channels[31].setmaxtype('G', &group, &radioA, nullptr, table);
  bool a = false;
  for (auto _ : state) {
    // Two radios taking turns: each burst moves a slot and releases over all channels.
    channels[31].setmaxtype('G', &group, (a = !a) ? &radioB : &radioA, nullptr, table);
    benchmark::DoNotOptimize(channels[31].secondary);
  }
}
BENCHMARK(BM_continueCall);

void BM_repeatedLogLine(benchmark::State& state) {
  screen();
  scrlog log(40, 2);
  for (int i = 0; i < 40; ++i) log.add(("00:00:00 event " + std::to_string(i)).c_str());
  for (auto _ : state) benchmark::DoNotOptimize(log.add("00:00:01 event 0"));
}
BENCHMARK(BM_repeatedLogLine);

void BM_loadAndSaveSystemFile(benchmark::State& state) {
  screen();
  const std::string path = "/tmp/ltr_bench_" + std::to_string(::getpid()) + "Sys.txt";
  std::string text = "Bench Site\nMAP=AB5?2?c?\nOPTIONS=nVDf\nPLAN=8\nTHRESHOLD=50\n";
  for (int i = 1; i <= 32; ++i) text += "cdv851.0125," + std::to_string(i) + ",ffff,2a\n";
  RunOptions options;
  TrackerSwitches switches;
  FreqPlan plan;
  SystemFileSettings settings{options, switches, plan, {}, {}};
  for (auto _ : state) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(text.c_str(), f);
    std::fclose(f);
    std::int32_t count = 0;
    char banks[9] = "????????";
    FreqList list(path.c_str(), &count, banks, settings);
    list.write(path.c_str(), banks, 0, 1, nullptr, "LTR Multi-Net");
  }
  std::remove(path.c_str());
  const std::string bak = "/tmp/ltr_bench_" + std::to_string(::getpid()) + "Sys.bak";
  std::remove(bak.c_str());
}
BENCHMARK(BM_loadAndSaveSystemFile)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ltr

BENCHMARK_MAIN();
