// The burst monitor's profile: no scanner port, the burst monitor's
// decoder, the monitor loop, the log closed first at shutdown.
#pragma once

#include "app/program_profile.h"

namespace ltr {

const ProgramProfile& quorvexProfile();

}  // namespace ltr
