// quorvex, the burst monitor: shows and logs every control burst a slicer
// delivers. Takes no arguments; settings come from the environment.
#include "app/quorvex_program.h"
#include "app/startup.h"
#include "capture/standard_descriptors.h"

int main(int argc, char** argv) {
  ltr::fillClosedStandardDescriptors();
  ltr::Startup::instance().run(argc, argv, ltr::quorvexProfile());
}
