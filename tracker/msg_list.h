// Numbered message texts of a site, one a line of its message file:
// "K,n,text" with K 'M' or 'S' (either case) and n from 1 to 16.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ltr {

struct msgEntry {
  std::uint16_t number = 0;
  char kind = 'M';
  std::string text;
  std::unique_ptr<msgEntry> next;
};

class msgList {
 public:
  static constexpr int kLineLimit = 100;

  msgList() = default;
  // Reads the file; a missing one gives an empty list.
  explicit msgList(const char* fileName);
  msgList(const msgList&) = delete;
  msgList& operator=(const msgList&) = delete;
  virtual ~msgList();

  // One line of the file; false when it is skipped. Entries go to the front.
  bool addLine(const char* line);

  const msgEntry* head() const { return head_.get(); }
  int count() const { return count_; }
  // "NAME: reason" when the file is there but could not be read.
  const std::string& readProblem() const { return readProblem_; }

 private:
  std::unique_ptr<msgEntry> head_;
  int count_ = 0;
  std::string readProblem_;
};

}  // namespace ltr
