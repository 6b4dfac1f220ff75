// The quality tool's option values: a number, whole, or the run stops with
// exit code 2 (a sweep on a mistyped value would measure the wrong thing).
#pragma once

#include <cstdio>
#include <cstdlib>

namespace ltr {

inline double num(const char* s) {
  char* end = nullptr;
  const double v = std::strtod(s ? s : "", &end);
  if (!s || *end) {
    std::fprintf(stderr, "quality: bad number\n");
    std::exit(2);
  }
  return v;
}

}  // namespace ltr
