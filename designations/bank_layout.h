// How a bank letter lays out the IDs of one bank (an eighth of the ID space,
// the ID's top three bits): the fields an ID is shown as, the bits a group
// ID may not have, and the bits a radio ID keeps.
#pragma once

#include <cstdint>

namespace ltr {

struct IdField {
  std::uint16_t mask;
  std::uint8_t shift;
  std::uint16_t of(std::uint16_t id) const {
    return static_cast<std::uint16_t>((id >> shift) & mask);
  }
};

struct BankLayout {
  IdField fields[3];
  std::uint16_t groupMask;  // bits that no group of the bank has
  std::uint16_t radioKeep;  // bits that a radio ID of the bank may have
};

inline constexpr int bankOf(std::uint16_t id) { return id >> 13; }

// 'A'..'N' or 'a'..'n' (a hybrid bank, laid out as its upper-case letter).
bool isBankLetter(char letter);
// The layout of a bank letter; null for any other character.
const BankLayout* bankLayout(char letter);

// The key under which a heard group ID is kept at a site whose bank letters
// are bankLetters (8 characters): type 1 banks drop the bits of their group
// mask; any other bank keeps the ID whole.
std::uint16_t groupKey(std::uint16_t id, const char* bankLetters);

}  // namespace ltr
