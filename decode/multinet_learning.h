// What the decoder learns from Multi-Net traffic: the constant a system
// XORs into its check byte, and the byte pattern it XORs into its data.
// Shared by the classifier, the acceptance step and the displays.
#pragma once

#include <cstdint>

namespace ltr {

struct MultiNetLearning {
  std::uint8_t crcXor = 0;                // bits 0-6 checksum difference, bit 7 parity flag
  std::uint16_t previousCrcDiff = 0xFFFF; // no difference can be 0xFFFF
  std::uint64_t dataXor = 0;              // one byte repeated eight times once learned
  std::uint64_t previousXorCandidate = 0;
  std::uint32_t multiNetRejects = 0;      // consecutive rejections
  std::uint32_t previousRejectDiff = 0;

  // The burst monitor does this on every Passport frame; the tracker on a new site.
  void clearXors() {
    dataXor = 0;
    crcXor = 0;
  }
};

}  // namespace ltr
