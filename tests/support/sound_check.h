// Reading back a recording for a test: every frame libsndfile can give, and
// how much of a tone it holds. Header only; the test links libsndfile.
#pragma once

#include <sndfile.h>

#include <cmath>
#include <string>
#include <vector>

namespace ltr::testing {

struct SoundRead {
  bool opened = false;
  double rate = 0;
  std::vector<float> samples;
  std::string error;  // empty unless opening or a read failed
  double seconds() const { return rate > 0 ? static_cast<double>(samples.size()) / rate : 0; }
};

inline SoundRead readSound(const std::string& path) {
  SoundRead r;
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (f == nullptr) {
    r.error = sf_strerror(nullptr);
    return r;
  }
  r.opened = true;
  r.rate = info.samplerate;
  std::vector<float> block(4096 * static_cast<std::size_t>(info.channels > 0 ? info.channels : 1));
  for (;;) {
    const sf_count_t n = sf_readf_float(f, block.data(), 4096);
    if (n <= 0) break;
    for (sf_count_t i = 0; i < n; ++i) r.samples.push_back(block[static_cast<std::size_t>(i * info.channels)]);
  }
  if (sf_error(f) != SF_ERR_NO_ERROR) r.error = sf_strerror(f);
  sf_close(f);
  return r;
}

// Mean power of the tone at `hz` (Goertzel over the whole of `x`).
inline double tonePower(const std::vector<float>& x, double rate, double hz) {
  if (x.empty()) return 0;
  const double w = 2 * 3.14159265358979323846 * hz / rate;
  const double k = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (float v : x) {
    const double s = v + k * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
  const double n = static_cast<double>(x.size());
  return power / (n * n);
}

}  // namespace ltr::testing
