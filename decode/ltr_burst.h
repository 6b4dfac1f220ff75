// One decoded burst, refilled for every frame by the checkers' finish step.
// Fields a format does not write keep what an earlier burst left there.
#pragma once

#include <cstdint>

namespace ltr {

struct LtrBurst {
  std::int32_t area = 0;         // Regular: area bit; Passport: DCC; Multi-Net: 0
  std::int32_t channel = 0;      // go-to channel / LCN of the call
  std::int32_t home = 0;         // home repeater (not written by Passport)
  std::int32_t group = 0;        // group ID (Passport: 16-bit ID)
  std::int32_t free = 0;         // free channel / free LCN
  std::int32_t leadBit = 0;      // Multi-Net bit 0, else 0
  std::int32_t userId = 0;       // Multi-Net bits 34-46, else 0
  std::int32_t tailField = 0;    // Multi-Net bits 47-49, else 0
  std::int32_t site = 0;         // Passport bits 13-19 only
  std::int32_t messageType = 0;  // Passport bits 36-39 only
  std::int32_t crcError = 0;     // 0 = checksum good (see the checkers for widths)
  std::int32_t parityError = 0;  // Multi-Net: even count; Passport: odd count
  std::int32_t crcInverted = 0;  // Regular: checksum exactly complemented
  std::uint64_t raw = 0;         // every stored bit, burst bit 0 most significant
  std::int32_t frameState = 0;   // the framer's state at hand-over, set by the decoder

  bool good() const { return crcError == 0 && parityError == 0; }
};

}  // namespace ltr
