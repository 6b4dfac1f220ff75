#include "designations/bank_layout.h"

namespace ltr {

namespace {

constexpr BankLayout kLayouts[14] = {
    {{{0x7, 13}, {0x7F, 6}, {0x3, 4}}, 0x000F, 0xFFCF},  // A
    {{{0x7, 13}, {0xF, 9}, {0x7, 6}}, 0x003F, 0xFE3F},   // B
    {{{0x7, 13}, {0x7, 10}, {0x7, 7}}, 0x007F, 0xFC7F},  // C
    {{{0x7, 13}, {0x0, 0}, {0xF, 9}}, 0x01FF, 0xE1FF},   // D
    {{{0x7, 13}, {0x3F, 7}, {0x3, 5}}, 0x001F, 0xFF9F},  // E
    {{{0x7, 13}, {0x1F, 8}, {0x7, 5}}, 0x001F, 0xFF1F},  // F
    {{{0x7, 13}, {0x1F, 8}, {0x3, 6}}, 0x003F, 0xFF3F},  // G
    {{{0x7, 13}, {0xF, 9}, {0x3, 7}}, 0x007F, 0xFE7F},   // H
    {{{0x7, 13}, {0x7, 10}, {0x3, 8}}, 0x00FF, 0xFCFF},  // I
    {{{0x7, 13}, {0x3, 11}, {0x7, 8}}, 0x00FF, 0xF8FF},  // J
    {{{0x7, 13}, {0x1, 12}, {0xF, 8}}, 0x00FF, 0xF0FF},  // K
    {{{0x6, 13}, {0x0, 0}, {0xF, 10}}, 0x03FF, 0xC3FF},  // L
    {{{0x4, 13}, {0x0, 0}, {0xF, 11}}, 0x07FF, 0x87FF},  // M
    {{{0x0, 0}, {0x0, 0}, {0xF, 12}}, 0x0FFF, 0x0FFF},   // N
};

}  // namespace

bool isBankLetter(char letter) {
  return (letter >= 'A' && letter <= 'N') || (letter >= 'a' && letter <= 'n');
}

const BankLayout* bankLayout(char letter) {
  if (letter >= 'A' && letter <= 'N') return &kLayouts[letter - 'A'];
  if (letter >= 'a' && letter <= 'n') return &kLayouts[letter - 'a'];
  return nullptr;
}

std::uint16_t groupKey(std::uint16_t id, const char* bankLetters) {
  const char letter = bankLetters[bankOf(id)];
  if (const BankLayout* l = bankLayout(letter); l != nullptr)
    return static_cast<std::uint16_t>(id & ~l->groupMask);
  return id;
}

}  // namespace ltr
