// Questions to the call log, answered with rows: every filter is optional
// and they all hold at once. Values go to SQLite as bound parameters only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "calllog/call_db.h"
#include "calllog/call_row.h"

namespace ltr {

// A site, group or radio named by its number (decimal, or hex after "0x"
// or "#") or by text: the ID as the screen shows it ("2-010 020A") or its
// title, a title matching when it contains the text in any case. A site's
// id is hex as its files are named ("0001", "a535"), so up to four hex
// digits name a site by its id.
struct CallMatch {
  std::optional<std::uint32_t> id;
  std::string text;  // when it is no number
  std::string given;
  bool empty() const { return !id && text.empty(); }
};
CallMatch callMatch(const std::string& value);

struct CallQuery {
  CallMatch site;
  CallMatch group;  // the call's target: a group or a patch, or the radio called
  CallMatch radio;  // the talking radio, or the radio called
  std::optional<std::int64_t> fromMs;  // the call started at or after
  std::optional<std::int64_t> untilMs;  // ... and before
  std::int64_t minDurationMs = 0;
  bool newestFirst = false;
  std::size_t limit = 0;  // 0: every row
};

// Each row in start order; `take` returns false to stop. False with `why`
// when the database could not answer.
bool queryCalls(const CallDb& db, const CallQuery& query, const std::function<bool(const CallRow&)>& take,
                std::string& why);
std::vector<CallRow> queryCalls(const CallDb& db, const CallQuery& query, std::string& why);

// Writes rows in one transaction (a call already there is replaced);
// false with `why` and nothing written on failure.
bool insertCalls(CallDb& db, const std::vector<CallRow>& rows, std::string& why);

}  // namespace ltr
