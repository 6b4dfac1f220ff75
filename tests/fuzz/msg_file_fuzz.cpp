// Any bytes as a message file: only numbered messages of the two kinds,
// their texts without line ends and within the line limit.
#include <cstring>

#include "site_file_input.h"
#include "tracker/msg_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using ltr::fuzzing::check;
  const std::string& path = ltr::fuzzing::inputPath("msg");
  ltr::fuzzing::writeInput(path, data, size);
  const ltr::msgList messages(path.c_str());
  int n = 0;
  for (const ltr::msgEntry* e = messages.head(); e != nullptr; e = e->next.get(), ++n) {
    check(e->kind == 'M' || e->kind == 'S', "kind");
    check(e->number >= 1 && e->number <= 16, "number");
    check(e->text.find_first_of("\r\n") == std::string::npos, "no line end");
    check(e->text.size() < static_cast<std::size_t>(ltr::msgList::kLineLimit), "within the line");
  }
  check(n == messages.count(), "count matches the entries");
  std::remove(path.c_str());
  return 0;
}
