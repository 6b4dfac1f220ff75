// Raw float samples, NaN, infinities and huge values included, into the
// software slicer at 8 or 48 kHz, in blocks of any size; then clean audio,
// which must still decode.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/slicer_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const double rate = (data[0] & 1) ? 48000.0 : 8000.0;
  const std::size_t block = 1 + data[1];
  std::vector<float> x((size - 2) / sizeof(float));
  if (!x.empty()) std::memcpy(x.data(), data + 2, x.size() * sizeof(float));
  ltr::AudioChain chain;
  ltr::SoftwareSlicer slicer(rate, chain);
  for (std::size_t i = 0; i < x.size(); i += block)
    slicer.process(x.data() + i, std::min(block, x.size() - i));
  ltr::fuzz::expectDecodingGoesOn(slicer, chain, rate);
  return 0;
}
