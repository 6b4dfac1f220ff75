#include "decode/multinet_learning.h"

#include <algorithm>
#include <array>
#include <bit>

namespace ltr {

bool looksLikeTheLine(std::uint64_t frameWord) {
  constexpr int kBits = 58;
  // All ones, all zeros, and dotting in either phase.
  constexpr std::array<std::uint64_t, 4> kLine = {~0ull, 0ull, 0xAAAAAAAAAAAAAAAAull, 0x5555555555555555ull};
  constexpr std::uint64_t kMask = (1ull << kBits) - 1;
  const std::uint64_t bits = (frameWord >> 5) & kMask;
  int fewest = kBits;
  for (const std::uint64_t line : kLine) fewest = std::min(fewest, std::popcount((bits ^ line) & kMask));
  return fewest <= kLineLikeMisses;
}

}  // namespace ltr
