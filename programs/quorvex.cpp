// quorvex, the burst monitor: shows and logs every control burst a slicer
// delivers. Takes no arguments; settings come from the environment.
#include "capture/startup/quorvex_program.h"
#include "capture/startup/startup.h"

int main(int argc, char** argv) { ltr::Startup::instance().run(argc, argv, ltr::quorvexProfile()); }
