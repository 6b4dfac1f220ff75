// The site's page log: selected events appended one a line, time text
// first; opened when the site model is built, never truncated.
#pragma once

#include <cstdio>
#include <string>

namespace ltr {

class PageLog {
 public:
  // Opens for appending; a file that cannot be opened is fatal. One that is
  // no regular file is refused with a notice, and nothing is written.
  explicit PageLog(const char* fileName);
  PageLog(const PageLog&) = delete;
  PageLog& operator=(const PageLog&) = delete;
  virtual ~PageLog();

  // "<timeText> <text>\n", on disk at once so a long run loses nothing; a
  // write that fails is said once, at the end of the run.
  void append(const char* timeText, const char* text);

 private:
  std::string name_;
  std::FILE* file_ = nullptr;
  bool failed_ = false;
};

}  // namespace ltr
