// The site's page log: selected events appended one a line, time text
// first; opened when the site model is built, never truncated.
#pragma once

#include <cstdio>

namespace ltr {

class PageLog {
 public:
  // Opens for appending; a file that cannot be opened is fatal.
  explicit PageLog(const char* fileName);
  PageLog(const PageLog&) = delete;
  PageLog& operator=(const PageLog&) = delete;
  virtual ~PageLog();

  // "<timeText> <text>\n", on disk at once so a long run loses nothing.
  void append(const char* timeText, const char* text);

 private:
  std::FILE* file_;
};

}  // namespace ltr
