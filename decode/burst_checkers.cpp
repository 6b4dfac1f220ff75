#include "decode/burst_checkers.h"

#include "decode/checksum_tables.h"

namespace ltr {

namespace {

// Burst bits first..last of a value holding `count` bits, bit 0 most significant.
std::int32_t field(std::uint64_t r, int count, int first, int last) {
  const int width = last - first + 1;
  return static_cast<std::int32_t>((r >> (count - 1 - last)) & ((1ull << width) - 1));
}

}  // namespace

BitSerialChecker::BitSerialChecker(int bufferBits, const std::uint8_t* table, int tableSize)
    : bufferBits_(bufferBits), table_(table), tableSize_(tableSize) {}

std::uint64_t BitSerialChecker::stored() const { return bits_ << (bufferBits_ - taken_); }

void BitSerialChecker::clear() {
  bits_ = 0;
  checksum_ = 0;
  ones_ = 0;
  taken_ = 0;
}

BurstCheckers::BurstCheckers(MultiNetLearning& learning)
    : regular_(kRegularBits, regularTable.data(), static_cast<int>(regularTable.size())),
      multiNet_(kMultiNetBits, multiNetTableLow7.data(), static_cast<int>(multiNetTableLow7.size())),
      passport_(kPassportBits, passportTable.data(), static_cast<int>(passportTable.size())),
      learning_(learning) {}

void BurstCheckers::finishRegular(LtrBurst& b) {
  const std::uint64_t r = regular_.stored();
  const auto diff = static_cast<std::uint32_t>(r ^ regular_.checksum()) & 0x7Fu;
  regular_.clear();
  b.leadBit = 0;
  b.userId = 0;
  b.tailField = 0;
  b.parityError = 0;
  constexpr int n = kRegularBits;
  b.area = field(r, n, 0, 0);
  b.channel = field(r, n, 1, 5);
  b.home = field(r, n, 6, 10);
  b.group = field(r, n, 11, 18);
  b.free = field(r, n, 19, 23);
  b.crcError = (diff != 0 && diff != 0x7F) ? 1 : 0;
  b.crcInverted = diff == 0x7F ? 1 : 0;
  b.raw = r;
}

void BurstCheckers::finishMultiNet(LtrBurst& b) {
  const std::uint64_t r = multiNet_.stored();
  const auto diff = static_cast<std::uint32_t>(r ^ multiNet_.checksum()) & 0x7Fu;
  const bool even = (multiNet_.ones() & 1) == 0;
  multiNet_.clear();
  b.area = 0;
  constexpr int n = kMultiNetBits;
  b.leadBit = field(r, n, 0, 0);
  b.channel = field(r, n, 1, 10);
  b.home = field(r, n, 11, 15);
  b.group = field(r, n, 16, 23);
  b.free = field(r, n, 24, 33);
  b.userId = field(r, n, 34, 46);
  b.tailField = field(r, n, 47, 49);
  b.crcError = static_cast<std::int32_t>(diff);
  b.parityError = even ? 1 : 0;
  b.crcInverted = 0;
  b.raw = r;
}

void BurstCheckers::finishPassport(LtrBurst& b) {
  const std::uint64_t r = passport_.stored();
  const bool odd = (passport_.ones() & 1) != 0;
  const std::uint32_t mask = odd ? 0xFFu : 0x7Fu;
  const auto diff = static_cast<std::uint32_t>(r ^ passport_.checksum()) & mask;
  passport_.clear();
  b.leadBit = 0;
  b.userId = 0;
  b.tailField = 0;
  constexpr int n = kPassportBits;
  b.area = field(r, n, 0, 1);
  b.channel = field(r, n, 2, 12);
  b.site = field(r, n, 13, 19);
  b.group = field(r, n, 20, 35);
  b.messageType = field(r, n, 36, 39);
  b.free = field(r, n, 40, 50);
  b.crcError = static_cast<std::int32_t>(diff);
  b.parityError = odd ? 1 : 0;
  b.crcInverted = 0;
  b.raw = r;
}

void BurstCheckers::checkFrame(FrameFormat format, std::uint64_t frameWord, LtrBurst& burst) {
  // Regular takes word bits 62..32, the others 62..0; the buffers drop the surplus.
  switch (format) {
    case FrameFormat::regular:
      for (int i = 62; i >= 32; --i) checkRegular(static_cast<unsigned>(frameWord >> i) & 1u);
      finishRegular(burst);
      break;
    case FrameFormat::multiNet:
      for (int i = 62; i >= 0; --i) checkMultiNet(static_cast<unsigned>(frameWord >> i) & 1u);
      finishMultiNet(burst);
      break;
    case FrameFormat::passport:
      for (int i = 62; i >= 0; --i) checkPassport(static_cast<unsigned>(frameWord >> i) & 1u);
      finishPassport(burst);
      break;
  }
}

bool BurstCheckers::acceptMultiNet(std::uint64_t frameWord, LtrBurst& burst) {
  // The line's own patterns are rejected and teach nothing: not even as a
  // rejection, whose repeats would fold their difference into crcXor.
  if (looksLikeTheLine(frameWord)) return false;
  const bool accepted =
      static_cast<std::int32_t>(learning_.crcXor & 0x7Fu) == burst.crcError &&
      static_cast<std::int32_t>(learning_.crcXor >> 7) == burst.parityError;
  if (!accepted) {
    rejectMultiNet(burst);
    return false;
  }
  learning_.multiNetRejects = 0;
  learning_.crcXorProven = true;
  learnDataXor(frameWord);
  checkFrame(FrameFormat::multiNet, frameWord ^ learning_.dataXor, burst);
  burst.crcError = 0;
  burst.parityError = 0;
  burst.crcInverted = 0;
  return true;
}

void BurstCheckers::learnDataXor(std::uint64_t w) {
  auto bits = [w](int high, int low) {
    return (w >> low) & ((1ull << (high - low + 1)) - 1);
  };
  const bool patterned = bits(28, 24) == bits(20, 16) && bits(46, 40) == bits(22, 16) &&
                         bits(39, 39) == bits(23, 23);
  if (!patterned) return;
  const auto b = static_cast<std::uint8_t>(~bits(23, 16));
  const std::uint64_t candidate = 0x0101010101010101ull * b;
  if (candidate == learning_.previousXorCandidate) learning_.dataXor = candidate;
  learning_.previousXorCandidate = candidate;
}

void BurstCheckers::rejectMultiNet(const LtrBurst& burst) {
  // Saturates: an endless run of rejections must not wrap back below 3.
  if (learning_.multiNetRejects < 0xFFFFFFFFu) ++learning_.multiNetRejects;
  if (learning_.multiNetRejects >= 3 && learning_.mayRelearnCrcXor()) {
    // A site that sends the other parity sense shows it on frames whose
    // check bits agree with the learned difference; noise's parity is a
    // coin toss, and flipping on it lets damaged frames through.
    if (static_cast<std::int32_t>(learning_.crcXor >> 7) != burst.parityError &&
        static_cast<std::int32_t>(learning_.crcXor & 0x7Fu) == burst.crcError) {
      learning_.setCrcXor(static_cast<std::uint8_t>(learning_.crcXor ^ 0x80u));
    } else if (static_cast<std::uint32_t>(burst.crcError) == learning_.previousRejectDiff) {
      learning_.setCrcXor(static_cast<std::uint8_t>(learning_.crcXor ^ burst.crcError));
    }
  }
  learning_.previousRejectDiff = static_cast<std::uint32_t>(burst.crcError);
}

}  // namespace ltr
