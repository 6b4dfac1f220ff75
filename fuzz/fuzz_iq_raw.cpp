// Any bytes as a raw IQ recording, its format chosen by the first byte:
// every whole sample comes out once and finite, a cut one at the end is
// dropped.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "capture/iq_source.h"
#include "fuzz/fuzz_input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const char* const kNames[] = {"cu8", "cs8", "cs16", "cf32"};
  static const std::size_t kBytes[] = {2, 2, 4, 8};
  const std::size_t pick = size > 0 ? data[0] % 4 : 0;
  const std::string& path = ltr::fuzz::writeInput(size > 0 ? data + 1 : data, size > 0 ? size - 1 : 0, ".iq");
  ltr::IqSourceSettings settings;
  settings.centreHz = 851e6;
  settings.format = kNames[pick];
  auto src = ltr::makeIqSource("iq:" + path, settings);
  if (!src->openFailure().empty()) __builtin_trap();
  std::vector<ltr::IqSample> buf(1 + (size % 97));
  std::size_t total = 0;
  for (std::size_t n; (n = src->read(buf.data(), buf.size())) > 0; total += n)
    for (std::size_t i = 0; i < n; ++i)
      if (!std::isfinite(buf[i].real()) || !std::isfinite(buf[i].imag()) ||
          (pick < 3 && (std::fabs(buf[i].real()) > 1 || std::fabs(buf[i].imag()) > 1)))
        __builtin_trap();
  if (total != (size > 0 ? size - 1 : 0) / kBytes[pick]) __builtin_trap();
  return 0;
}
