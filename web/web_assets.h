// The page, its script and its style, built into the program from the
// files under web/assets.
#pragma once

#include <string_view>

namespace ltr {

struct WebAsset {
  const char* path;
  const char* contentType;
  std::string_view body;
};

// Null for a path that is no asset.
const WebAsset* findWebAsset(std::string_view path);

}  // namespace ltr
