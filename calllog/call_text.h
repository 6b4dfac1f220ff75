// The call log as people and other programs read it: times in UTC, and
// rows as a table, CSV (a header, then RFC 4180 rows) or JSON lines.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "calllog/call_row.h"

namespace ltr {

// "2026-12-26", "2026-12-26T10:30", "2026-12-26 10:30:05", "...05.250Z":
// UTC milliseconds since 1970; nothing for anything else (a year 1970 to
// 9999, fields in their ranges, nothing after).
std::optional<std::int64_t> parseUtcTime(const std::string& text);
// "2026-12-26T10:30:05.250Z".
std::string utcText(std::int64_t milliseconds);

enum class CallFormat { table, csv, jsonLines };

class CallPrinter {
 public:
  CallPrinter(std::FILE* out, CallFormat format) : out_(out), format_(format) {}
  // The header of a table or CSV, before the first row.
  void begin();
  void row(const CallRow& r);

 private:
  std::FILE* out_;
  CallFormat format_;
};

}  // namespace ltr
