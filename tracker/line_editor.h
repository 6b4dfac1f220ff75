// The small in-place editor on row 42 that the threshold entry and the ID
// entry share: typed characters overwrite, the cursor is a block.
#pragma once

#include <cstdint>

namespace ltr {

struct LineEditor {
  std::uint16_t editColumn = 0;    // screen column of the first character
  std::uint16_t editCapacity = 0;  // characters the entry takes
  std::uint16_t editLength = 0;    // characters typed so far
};

}  // namespace ltr
