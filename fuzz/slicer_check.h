// The check every audio target ends with: after whatever came before, a
// clean stretch of a busy Regular LTR site must still decode. A slicer whose
// filters or levels kept a bad sample would decode nothing from here on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "capture/audio_reader.h"
#include "slicer/slicer.h"
#include "tools/encode/bit_stream.h"
#include "tools/encode/frame_encoder.h"
#include "tools/quality/audio_chain.h"
#include "tools/synth/synth.h"

namespace ltr::fuzz {

constexpr double kCleanSeconds = 2.5;

inline const std::vector<float>& cleanAudio(double rate) {
  static std::vector<float> audio[2];
  std::vector<float>& a = audio[rate > 8000 ? 1 : 0];
  if (a.empty()) {
    std::vector<EncodedFrame> frames;
    for (unsigned k = 0; k < 15; ++k) frames.push_back(encodeRegular({1, 1 + k % 5, 1 + k % 5, 10 + k, 2}));
    AudioSynth synth(rate, 0.3, Impairments{});
    synth.render({{0.1, backToBack(frames, 24)}}, kCleanSeconds,
                 [&](const float* x, std::size_t n) { a.insert(a.end(), x, x + n); });
  }
  return a;
}

// Frames decoded from the clean audio alone, by a fresh slicer.
inline std::size_t cleanFrames(double rate) {
  AudioChain chain;
  SoftwareSlicer slicer(rate, chain);
  const std::vector<float>& a = cleanAudio(rate);
  slicer.process(a.data(), a.size());
  slicer.finish();
  chain.close();
  return chain.frames().size();
}

// Feeds the clean audio after what the slicer has had; traps unless at
// least half of its frames decode.
inline void expectDecodingGoesOn(SoftwareSlicer& slicer, AudioChain& chain, double rate) {
  static const std::size_t fresh8k = cleanFrames(8000), fresh48k = cleanFrames(48000);
  const std::size_t fresh = rate > 8000 ? fresh48k : fresh8k;
  if (fresh < 12) __builtin_trap();  // the reference itself must decode
  const std::size_t before = chain.frames().size();
  const std::vector<float>& a = cleanAudio(rate);
  slicer.process(a.data(), a.size());
  slicer.finish();
  chain.close();
  if (2 * (chain.frames().size() - before) < fresh) __builtin_trap();
}

// A header may promise hours; a few seconds of what it gives is plenty.
constexpr std::size_t kMaxSamples = 1u << 18;

// Reads to the end (or kMaxSamples) through a slicer, then the clean audio;
// returns the samples read.
inline std::size_t readThroughSlicer(AudioReader& r) {
  const double rate = r.sampleRate();
  if (rate < kMinAudioRate || rate > kMaxAudioRate) __builtin_trap();
  AudioChain chain;
  SoftwareSlicer slicer(rate, chain);
  std::vector<float> buf(4096);
  std::size_t total = 0;
  while (total < kMaxSamples) {
    const std::size_t n = r.read(buf.data(), buf.size());
    if (n > buf.size()) __builtin_trap();
    if (n == 0) break;
    slicer.process(buf.data(), n);
    total += n;
  }
  // The clean reference exists at 8 and 48 kHz; other rates stop here.
  if (rate == 8000.0 || rate == 48000.0) expectDecodingGoesOn(slicer, chain, rate);
  return total;
}

}  // namespace ltr::fuzz
