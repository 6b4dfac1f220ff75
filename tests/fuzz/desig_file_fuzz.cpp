// Any bytes as a radio, group or patch file: the reader never overruns, every
// entry it hands out survives the writer and reads back the same, and the
// lists' bank clean-up copes with whatever IDs came in.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "designations/desig_file.h"
#include "designations/desig_list.h"

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

void readBack(ltr::designation& d, ltr::IdFormat format) {
  std::string line;
  ltr::exportDesig(d, line, format);
  check(line.size() < ltr::DesigFileReader::lineSize, "written line fits the reader");
  check(ltr::classifyDesigLine(line.c_str()) == ltr::DesigLine::entry, "written line is an entry");
  ltr::DesigRecord r;
  check(ltr::parseDesigLine(line.c_str(), 3, r) == 7, "written line has seven fields");
  check(r.id == d.id && r.color == d.color && r.priority == d.priority, "numbers read back");
  check(r.lastNoted == d.lastNoted && r.hits == d.hits && r.usage == d.usage, "counters read back");
  check(std::strcmp(r.title, d.title) == 0, "title reads back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<char> copy(data, data + size);
  copy.push_back('\0');
  std::FILE* f = ::fmemopen(copy.data(), size == 0 ? 1 : size, "rb");
  if (f == nullptr) return 0;
  ltr::DesigFileReader reader(f);
  ltr::GroupDesigList groups("/nonexistent/fuzzGrp.txt");
  ltr::DesigList radios("/nonexistent/fuzzIds.txt");
  ltr::DesigRecord r;
  for (ltr::DesigFileReader::Result res;
       (res = reader.next(r)) != ltr::DesigFileReader::Result::end;) {
    check(std::strlen(reader.line()) < ltr::DesigFileReader::lineSize, "line bounded");
    if (res == ltr::DesigFileReader::Result::bad) continue;
    const std::size_t n = std::strlen(r.title);
    check(n >= 1 && n <= ltr::designation::titleMax, "title length");
    check(std::strpbrk(r.title, "\r\n\"") == nullptr, "title has no line end or quote");
    if (radios.find(r.id) != nullptr) continue;
    ltr::designation* d = radios.lookup(r.id, 0, 0);
    d->assign(r.id, static_cast<std::uint8_t>(r.color & 0x3F),
              static_cast<std::uint8_t>(r.priority > 99 ? 99 : r.priority), r.title, r.lastNoted,
              r.hits);
    d->usage = r.usage;
    d->mapType = static_cast<char>(r.usage & 0x7F);
    readBack(*d, ltr::IdFormat::hexadecimal);
    readBack(*d, ltr::IdFormat::decimal);
    groups.lookup(r.id, 0, 0)->setTitle(r.title);
  }
  std::fclose(f);
  // The bank letters come from the input too.
  const char letter = size > 0 ? static_cast<char>(data[0]) : 'A';
  for (int bank = 0; bank < 8; ++bank) {
    groups.applyBankLetter(bank, letter);
    radios.applyBankLetter(bank, letter, false);
    if (bank == 5) groups.applyBankFive(bank);
  }
  std::uint32_t seen = 0;
  radios.forEachEntry([&](ltr::designation*) { ++seen; });
  check(seen == radios.size(), "count matches the entries");
  const std::string text = ltr::formatDesigFile(radios, ltr::IdFormat::decimal);
  check(text.compare(0, std::strlen(ltr::kDesigFileHeader), ltr::kDesigFileHeader) == 0, "header");
  return 0;
}
