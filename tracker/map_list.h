// Band segments for channel numbers that no built-in plan covers, one a
// line of the site's map file: "base,step,first" (MHz, MHz, hexadecimal).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ltr {

struct mapEntry {
  double baseMHz = 0;
  double stepMHz = 0;
  std::uint16_t firstLcn = 0;
  std::unique_ptr<mapEntry> next;
};

class mapList {
 public:
  static constexpr int kLineLimit = 100;

  mapList() = default;
  // Reads the file; a missing one gives an empty list.
  explicit mapList(const char* fileName);
  mapList(const mapList&) = delete;
  mapList& operator=(const mapList&) = delete;
  virtual ~mapList();

  // One line of the file; false when it is skipped. Entries go to the front.
  bool addLine(const char* line);

  const mapEntry* head() const { return head_.get(); }
  int count() const { return count_; }
  // "NAME: reason" when the file is there but could not be read.
  const std::string& readProblem() const { return readProblem_; }

 private:
  std::unique_ptr<mapEntry> head_;
  int count_ = 0;
  std::string readProblem_;
};

}  // namespace ltr
