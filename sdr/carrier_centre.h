// Where a keyed channel's carrier sits, from its discriminator audio: half
// way between the highest and lowest of the audio averaged over a bit, in
// stretches of some 30 bits. Any run of two or three equal bits reaches
// the data's full level, and noise widens both ends alike; the audio's
// mean instead is pulled by a stream that sends more of one bit than the
// other, and the levels' own means by which bits come in runs.
#pragma once

#include <cstddef>
#include <vector>

namespace ltr {

class CarrierCentre {
 public:
  // `bitRate`: the data's; a stretch whose levels lie further apart than
  // `maxSpanHz` holds noise (a carrier too weak or gone) and is not used.
  CarrierCentre(double audioRate, double bitRate, double maxSpanHz);
  void process(const float* audioHz, std::size_t n);
  void reset();
  // The carrier dropped out for a moment: the stretch under way is not used.
  void interrupt() { inStretch_ = 0; }
  // Hz from the channel's mixer; false until a few stretches were seen.
  bool centre(double& hz) const;

 private:
  std::vector<float> box_;
  std::size_t at_ = 0;
  double sum_ = 0;
  std::size_t filled_ = 0;
  std::size_t stretch_;
  std::size_t inStretch_ = 0;
  double maxSpan_;
  double high_ = 0, low_ = 0;
  double centre_ = 0;
  int stretches_ = 0;
};

}  // namespace ltr
