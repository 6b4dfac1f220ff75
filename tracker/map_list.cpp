#include "tracker/map_list.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "console/fatal.h"
#include "tracker/line_reader.h"
#include "tracker/text_scan.h"

namespace ltr {

mapList::mapList(const char* fileName) {
  InputFile in(fileName);
  readProblem_ = in.problem();
  LineReader lines(in.get(), kLineLimit);
  std::string line;
  while (lines.next(line)) addLine(line.c_str());
}

mapList::~mapList() {
  // Iteratively, so a long list cannot exhaust the stack.
  while (head_) head_ = std::move(head_->next);
}

bool mapList::addLine(const char* line) {
  if (std::strlen(line) < 5 || line[0] == ';' || line[0] == '#') return false;
  TextScan scan(line);
  const auto base = scan.real();
  if (!base || !scan.literal(',')) return false;
  const auto step = scan.real();
  if (!step || !scan.literal(',')) return false;
  const auto first = scan.hex(0, UINT16_MAX);
  if (!first) return false;
  if (!(*base > 100.0 && *base <= 999.0) || !std::isfinite(*step)) return false;
  auto e = std::unique_ptr<mapEntry>(new (std::nothrow) mapEntry);
  if (!e) fatalError("could not get map buffer");
  e->baseMHz = *base;
  e->stepMHz = *step;
  e->firstLcn = static_cast<std::uint16_t>(*first);
  e->next = std::move(head_);
  head_ = std::move(e);
  ++count_;
  return true;
}

}  // namespace ltr
