// One radio, group or patch ID of a site: its title, priority and colour,
// and when and how often it was heard.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ltr {

// How IDs are shown and written: the run-time option 'f' ('v' hexadecimal).
enum class IdFormat { hexadecimal, decimal };

class designation {
 public:
  static constexpr std::size_t titleMax = 25;

  // Title "?", priority 0, colour 7, map type '?', kind 'I', last heard now.
  explicit designation(std::uint32_t nowSeconds = 0);
  virtual ~designation() = default;

  void assign(std::uint16_t newId, std::uint8_t newColor, std::uint8_t newPriority,
              const char* newTitle, std::uint32_t newLastNoted, std::uint32_t newHits);
  // Copies at most titleMax characters.
  void setTitle(const char* text);

  // The ID as shown and written; one buffer shared by every designation,
  // overwritten by the next call.
  const char* idText(IdFormat format) const;

  bool hasBlankTitle() const;
  // Neither blank nor automatic: a title the user gave.
  bool hasUserTitle() const;
  // A user's title, a priority or a colour other than the default: what a
  // user wrote or entered, which no clean-up may drop.
  bool carriesUserSettings() const;

  // "[#" four hexadecimal digits "]" or "[" five decimal digits of at most
  // 65535 "]" at the start: the titles autoTitle makes.
  static bool isAutoTitle(const char* text);
  // Gives target a title made from source's ID and title, unless target has
  // a user's title or source has none.
  static void autoTitle(designation& target, const designation& source, IdFormat format);

  char title[titleMax + 1] = {};
  std::uint32_t lastNoted = 0;
  std::uint32_t hits = 0;
  std::uint16_t id = 0;
  std::uint16_t usage = 0;
  std::uint8_t priority = 0;
  std::uint8_t color = 7;
  char mapType = '?';
  char kind = 'I';
};

// A patch: a designation of kind 'P', shown as a plain ID.
class patchedGroups : public designation {
 public:
  patchedGroups();
  explicit patchedGroups(std::uint16_t patchId, std::uint32_t nowSeconds = 0);
  ~patchedGroups() override = default;
};

}  // namespace ltr
