#include "capture/edge_log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ltr {

EdgeLogReader::~EdgeLogReader() {
  if (file_) std::fclose(file_);
}

bool EdgeLogReader::open(const std::string& path, std::string& error) {
  path_ = path;
  file_ = std::fopen(path.c_str(), "rb");
  if (file_ == nullptr) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool EdgeLogReader::fill() {
  if (eof_ || file_ == nullptr) return false;
  if (pos_ > 0) {
    std::memmove(buf_, buf_ + pos_, len_ - pos_);
    len_ -= pos_;
    pos_ = 0;
  }
  const std::size_t n = std::fread(buf_ + len_, 1, sizeof buf_ - len_, file_);
  if (n == 0) {
    if (std::ferror(file_)) readError_ = path_ + ": " + std::strerror(errno);
    eof_ = true;
    return false;
  }
  len_ += n;
  return true;
}

bool EdgeLogReader::next(EdgeLogEntry& entry) {
  for (;;) {
    const char* begin = buf_ + pos_;
    std::size_t avail = len_ - pos_;
    const char* nl = static_cast<const char*>(std::memchr(begin, '\n', avail));
    if (nl == nullptr) {
      if (avail > kMaxLine) {
        // Too long to be a line of ours: drop what there is, skip to its end.
        if (!skipping_) ++malformed_;
        skipping_ = true;
        pos_ = len_;
        if (!fill()) return false;
        continue;
      }
      if (fill()) continue;
      begin = buf_ + pos_;  // fill may have moved the rest to the front
      avail = len_ - pos_;
      if (avail == 0) return false;
    }
    const char* end = nl ? nl : buf_ + len_;  // the last line may lack its newline
    pos_ = static_cast<std::size_t>(end - buf_) + (nl ? 1 : 0);
    if (skipping_) {
      skipping_ = false;
      continue;
    }
    if (static_cast<std::size_t>(end - begin) > kMaxLine) {
      ++malformed_;
      continue;
    }
    bool comment = false;
    if (parseLine(begin, end, entry, comment)) {
      ++entries_;
      return true;
    }
    if (!comment) ++malformed_;
  }
}

bool EdgeLogReader::parseLine(const char* p, const char* end, EdgeLogEntry& entry,
                              bool& comment) {
  comment = false;
  if (end > p && end[-1] == '\r') --end;
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  if (p == end || *p == '#') {
    comment = true;  // blank lines count as nothing, too
    return false;
  }
  std::uint64_t v = 0;
  const char* digits = p;
  while (p < end && *p >= '0' && *p <= '9') {
    v = v * 10 + static_cast<unsigned>(*p - '0');
    if (v > 0x7FFFFFFFu) return false;
    ++p;
  }
  if (p == digits || p == end || (*p != ' ' && *p != '\t')) return false;
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  if (p == end || (*p != '0' && *p != '1')) return false;
  const bool level = *p++ == '1';
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  if (p != end) return false;
  entry.interval = static_cast<std::uint32_t>(v);
  entry.level = level;
  return true;
}

void writeEdgeLine(std::FILE* file, std::uint64_t interval, bool level, bool before) {
  for (; interval > kMaxLogInterval; interval -= kMaxLogInterval)
    std::fprintf(file, "%u %d\n", kMaxLogInterval, before ? 1 : 0);
  std::fprintf(file, "%llu %d\n", static_cast<unsigned long long>(interval), level ? 1 : 0);
}

EdgeLogWriter::EdgeLogWriter(std::FILE* file, std::uint64_t startCounts)
    : file_(file), previous_(startCounts) {
  if (file_) std::fputs("# edge log: interval (timer counts) and level after the edge\n", file_);
}

EdgeLogWriter::~EdgeLogWriter() { close(); }

void EdgeLogWriter::record(bool level, std::uint64_t counts) {
  if (file_ == nullptr) return;
  // A time stamp behind the one before (never expected) counts as no time.
  const std::uint64_t interval = counts >= previous_ ? counts - previous_ : 0;
  previous_ = std::max(previous_, counts);
  writeEdgeLine(file_, interval, level, level_);
  level_ = level;
}

void EdgeLogWriter::close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

}  // namespace ltr
