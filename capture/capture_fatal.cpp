#include "capture/capture_fatal.h"

#include "console/fatal.h"

namespace ltr {

void captureFatal(const std::string& message) { fatalError(message.c_str()); }

}  // namespace ltr
