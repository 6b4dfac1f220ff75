// The burst monitor's profile: no scanner port, the monitor loop, the log
// closed first at shutdown.
#pragma once

#include "app/program_profile.h"

namespace ltr {

const ProgramProfile& quorvexProfile();

[[noreturn]] void runMonitorLoop();
void monitorShutdownHook();

}  // namespace ltr
