#include "tracker/page_log.h"

#include "console/fatal.h"

namespace ltr {

PageLog::PageLog(const char* fileName) : file_(fileName != nullptr ? std::fopen(fileName, "a") : nullptr) {
  if (file_ == nullptr) fatalError("Page Log Open Failed");
}

PageLog::~PageLog() { std::fclose(file_); }

void PageLog::append(const char* timeText, const char* text) {
  std::fprintf(file_, "%s %s\n", timeText != nullptr ? timeText : "", text != nullptr ? text : "");
  std::fflush(file_);
}

}  // namespace ltr
