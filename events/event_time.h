// Event times: UTC, ISO 8601, milliseconds ("2004-11-09T11:33:20.125Z").
#pragma once

#include <cstdint>
#include <string>

namespace ltr {

std::string isoUtcMilliseconds(std::int64_t millisecondsSince1970);

}  // namespace ltr
