// Any bytes as raw 16-bit PCM on a descriptor, at 8 or 48 kHz: every whole
// sample comes out once, a lone last byte is dropped, and the slicer still
// decodes clean audio afterwards.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "capture/audio_reader.h"
#include "fuzz/fuzz_input_file.h"
#include "fuzz/slicer_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = ltr::fuzz::writeInput(data, size, ".pcm");
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) __builtin_trap();
  const double rate = size > 0 && (data[0] & 1) ? 48000.0 : 8000.0;
  std::string error;
  auto r = ltr::openPcmStream(::fileno(f), rate, "standard input", error);
  if (!r) __builtin_trap();  // an open descriptor at a good rate always reads
  const std::size_t samples = ltr::fuzz::readThroughSlicer(*r);
  if (samples != std::min(size / 2, ltr::fuzz::kMaxSamples) && size / 2 < ltr::fuzz::kMaxSamples) __builtin_trap();
  r.reset();
  std::fclose(f);
  return 0;
}
