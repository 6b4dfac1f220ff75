#include "tracker/line_reader.h"

#include <cstring>

namespace ltr {

bool LineReader::next(std::string& line) {
  line.clear();
  if (file_ == nullptr) return false;
  const std::size_t keep = limit_ > 1 ? static_cast<std::size_t>(limit_ - 1) : 0;
  bool any = false;
  for (int c = std::getc(file_); c != EOF; c = std::getc(file_)) {
    any = true;
    if (c == '\n') break;
    if (line.size() < keep) line.push_back(static_cast<char>(c));
  }
  // A NUL ends the text as it would in the line's buffer.
  line.resize(std::strlen(line.c_str()));
  return any;
}

}  // namespace ltr
