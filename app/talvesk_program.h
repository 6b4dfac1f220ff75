// The trunk tracker's profile: the scanner gets its port, the tracker's
// decoder, the tracker's main loop, the site saved first at shutdown.
#pragma once

#include "app/program_profile.h"

namespace ltr {

const ProgramProfile& talveskProfile();

}  // namespace ltr
