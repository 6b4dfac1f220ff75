#include "tracker/msg_list.h"

#include <cstring>
#include <new>

#include "console/fatal.h"
#include "tracker/line_reader.h"
#include "tracker/text_scan.h"

namespace ltr {

msgList::msgList(const char* fileName) {
  InputFile in(fileName);
  readProblem_ = in.problem();
  LineReader lines(in.get(), kLineLimit);
  std::string line;
  while (lines.next(line)) addLine(line.c_str());
}

msgList::~msgList() {
  while (head_) head_ = std::move(head_->next);
}

bool msgList::addLine(const char* line) {
  if (std::strlen(line) < 5 || line[1] != ',') return false;
  char kind = 0;
  switch (line[0]) {
    case 'M': case 'm': kind = 'M'; break;
    case 'S': case 's': kind = 'S'; break;
    default: return false;
  }
  TextScan scan(line + 2);
  const auto number = scan.decimal(16);
  if (!number || *number < 1 || !scan.literal(',')) return false;
  const char* text = scan.rest();
  const std::size_t length = std::strcspn(text, "\r\n");
  auto e = std::unique_ptr<msgEntry>(new (std::nothrow) msgEntry);
  if (!e) fatalError("could not get message buffer");
  try {
    e->text.assign(text, length);
  } catch (const std::bad_alloc&) {
    fatalError("string for message text");
  }
  e->number = static_cast<std::uint16_t>(*number);
  e->kind = kind;
  e->next = std::move(head_);
  head_ = std::move(e);
  ++count_;
  return true;
}

}  // namespace ltr
