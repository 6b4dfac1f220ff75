// The checksum tables rebuilt from the codes behind them, without the
// decoder's copies: frames made with these fail the decoder's checks if one
// of its entries is wrong. Entry i is the check field that data bit i (burst
// bit 0 first) produces on its own.
//
// Regular LTR: the remainder x^(29-i) mod x^6 + x + 1; its bits 5-1 stay in
// place, its bit 0 moves to bit 6, and bit 0 makes the entry's count of 1
// bits odd (so every good frame holds an even count).
// Multi-Net: t(0) = 0x16, t(i+1) = t(i)*x mod x^7 + x^4 + 1; bit 7, which
// only the burst monitor keeps, makes the byte's count even.
// Passport: the remainder x^(57-i) mod x^7 + x^3 + 1 in bits 7-1; bit 0
// makes the entry's count odd.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace ltr::codes {

// x^power modulo `poly` (its top bit x^degree included).
constexpr unsigned powerOfX(int power, unsigned poly, int degree) {
  unsigned r = 1;
  for (int k = 0; k < power; ++k) {
    r <<= 1;
    if ((r >> degree) & 1u) r ^= poly;
  }
  return r;
}

constexpr std::uint8_t withOddWeight(unsigned entry, unsigned fillBit) {
  return static_cast<std::uint8_t>((std::popcount(entry) & 1) ? entry : entry | fillBit);
}

constexpr std::array<std::uint8_t, 24> regularTable() {
  std::array<std::uint8_t, 24> t{};
  for (int i = 0; i < 24; ++i) {
    const unsigned rem = powerOfX(29 - i, 0x43, 6);
    t[static_cast<std::size_t>(i)] = withOddWeight((rem & 0x3Eu) | ((rem & 1u) << 6), 0x01);
  }
  return t;
}

// keepBit7: the burst monitor's form; the tracker's has bit 7 clear.
constexpr std::array<std::uint8_t, 50> multiNetTable(bool keepBit7) {
  std::array<std::uint8_t, 50> t{};
  unsigned low = 0x16;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const bool even = (std::popcount(low) & 1) == 0;
    t[i] = static_cast<std::uint8_t>(keepBit7 && !even ? low | 0x80u : low);
    low <<= 1;
    if (low & 0x80u) low ^= 0x91u;
  }
  return t;
}

constexpr std::array<std::uint8_t, 51> passportTable() {
  std::array<std::uint8_t, 51> t{};
  for (int i = 0; i < 51; ++i)
    t[static_cast<std::size_t>(i)] = withOddWeight(powerOfX(57 - i, 0x89, 7) << 1, 0x01);
  return t;
}

inline constexpr auto kRegular = regularTable();
inline constexpr auto kMultiNetMonitor = multiNetTable(true);
inline constexpr auto kMultiNetTracker = multiNetTable(false);
inline constexpr auto kPassport = passportTable();

}  // namespace ltr::codes
