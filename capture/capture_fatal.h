// Unrecoverable conditions of the capture layer end in the console's
// fatalError (message, "hit return...", exit code 1).
#pragma once

#include <string>

namespace ltr {

[[noreturn]] void captureFatal(const std::string& message);

}  // namespace ltr
