// The page's call history: the call log's rows as JSON, newest first, by
// the filters the page's form gives, each recording named by its path
// inside the recordings folder (one outside it is not offered).
#pragma once

#include <functional>
#include <string>

namespace ltr {

struct HistoryAnswer {
  int status = 200;
  std::string json;
};

// `param` gives a filter's value ("" when absent): site, group, radio (IDs
// or titles as ltrcalls takes them), from and to (UTC times), limit.
HistoryAnswer callHistory(const std::string& callLogPath, const std::string& recordingsFolder,
                          const std::function<std::string(const char*)>& param);

}  // namespace ltr
