// Channel number to frequency: by the site's plan letter, or by the band
// segments of its map file for any letter without a built-in plan.
#pragma once

#include <cstdint>
#include <string>

namespace ltr {

class mapList;

class FreqPlan {
 public:
  static constexpr int kTextWidth = 8;

  // segments: the site's map file, or null for none.
  explicit FreqPlan(const mapList* segments = nullptr) : segments_(segments) {}
  virtual ~FreqPlan() = default;

  // Exactly 8 characters: "%8.4f" MHz, or "0x%03hx   " when no frequency follows.
  virtual std::string formatFrequency(std::uint16_t lcn, char planLetter) const;
  virtual int isValidLcn(std::uint16_t lcn, char planLetter) const;

  void setSegments(const mapList* segments) { segments_ = segments; }

 private:
  const mapList* segments_;
};

}  // namespace ltr
