// The three burst formats share one 9-bit sync word and differ in length.
// The length doubles as the protocol code that the handlers test, and the
// format's number as the framer's locked state.
#pragma once

#include <cstdint>

namespace ltr {

enum class FrameFormat : std::uint8_t { regular = 1, multiNet = 2, passport = 3 };

// 1 0 1 0 1 1 0 0 0, first received first.
constexpr std::uint32_t kSyncWord = 0x158;
constexpr int kSyncBits = 9;

constexpr int kRegularLength = 40;
constexpr int kMultiNetLength = 67;
constexpr int kPassportLength = 68;

// Bits after the sync that a format's checker stores.
constexpr int kRegularBits = 31;
constexpr int kMultiNetBits = 58;
constexpr int kPassportBits = 59;

constexpr int frameLengthOf(FrameFormat f) {
  return f == FrameFormat::regular ? kRegularLength
         : f == FrameFormat::multiNet ? kMultiNetLength
                                      : kPassportLength;
}

constexpr int frameStateOf(FrameFormat f) { return static_cast<int>(f); }

// The burst handlers' reading: 40 and 67 name their formats, any other
// length is checked as Passport.
constexpr FrameFormat formatOfLength(int frameLength) {
  return frameLength == kRegularLength    ? FrameFormat::regular
         : frameLength == kMultiNetLength ? FrameFormat::multiNet
                                          : FrameFormat::passport;
}

}  // namespace ltr
