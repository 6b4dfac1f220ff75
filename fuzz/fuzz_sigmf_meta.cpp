// Any bytes as SigMF metadata beside a small data file: either refused with
// a reason naming the file, or a source with a positive rate and centre
// that reads no more than the data holds.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "capture/iq_source.h"
#include "fuzz/fuzz_input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& meta = ltr::fuzz::writeInput(data, size, ".sigmf-meta");
  static const std::string dataPath = [&] {
    std::string p = meta.substr(0, meta.size() - 4) + "data";
    std::FILE* f = std::fopen(p.c_str(), "wb");
    if (f == nullptr) __builtin_trap();
    for (int i = 0; i < 40; ++i) std::fputc(i * 7, f);
    std::fclose(f);
    return p;
  }();
  static const struct Removed {
    ~Removed() { ::unlink(dataPath.c_str()); }
  } removed;
  ltr::IqSourceSettings settings;
  auto src = ltr::makeIqSource("iq:" + meta, settings);
  const std::string failure = src->openFailure();
  if (!failure.empty()) {
    if (failure.rfind("iq:" + meta + ": ", 0) != 0 || src->sampleRate() != 0) __builtin_trap();
    return 0;
  }
  if (!(src->sampleRate() > 0) || !(src->centreHz() > 0)) __builtin_trap();
  std::vector<ltr::IqSample> buf(16);
  std::size_t total = 0;
  for (std::size_t n; (n = src->read(buf.data(), buf.size())) > 0;) total += n;
  if (total > 20) __builtin_trap();
  return 0;
}
