// A program started with standard input, output or error closed would hand
// those numbers to the first files it opens: its log would then receive
// whatever is printed to standard output. The first thing main does is
// fill any such gap with /dev/null.
#pragma once

namespace ltr {

// Opens /dev/null on each of descriptors 0 to 2 that is closed. False if
// one could not be filled (nothing sensible is left to report it on).
bool fillClosedStandardDescriptors();

}  // namespace ltr
