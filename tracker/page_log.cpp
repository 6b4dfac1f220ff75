#include "tracker/page_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "capture/platform_notice.h"
#include "console/fatal.h"
#include "console/write_failure.h"

namespace ltr {

PageLog::PageLog(const char* fileName) : name_(fileName != nullptr ? fileName : "") {
  // Never waits: a FIFO without a reader would hold the site's start.
  const int fd = ::open(name_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  struct stat st {};
  if (fd >= 0 && ::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
    ::close(fd);
    platformNotice(name_ + ": not a regular file; the page log is not written");
    return;
  }
  if (fd < 0 && errno == ENXIO) {  // a FIFO nobody reads
    platformNotice(name_ + ": not a regular file; the page log is not written");
    return;
  }
  file_ = fd >= 0 ? ::fdopen(fd, "a") : nullptr;
  if (file_ == nullptr) {
    if (fd >= 0) ::close(fd);
    fatalError("Page Log Open Failed");
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

PageLog::~PageLog() {
  if (file_ != nullptr && std::fclose(file_) != 0 && !failed_) noteWriteFailure(name_, errno);
}

void PageLog::append(const char* timeText, const char* text) {
  if (file_ == nullptr) return;
  const bool ok = std::fprintf(file_, "%s %s\n", timeText != nullptr ? timeText : "", text != nullptr ? text : "") > 0;
  if ((std::fflush(file_) != 0 || !ok) && !failed_) {
    failed_ = true;
    noteWriteFailure(name_, errno);
  }
}

}  // namespace ltr
