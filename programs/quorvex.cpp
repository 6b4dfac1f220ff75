// quorvex, the burst monitor: shows and logs every control burst a slicer
// delivers. Takes no arguments; settings come from the environment.
#include "app/program.h"
#include "app/quorvex_program.h"
#include "capture/standard_descriptors.h"

int main(int argc, char** argv) {
  ltr::fillClosedStandardDescriptors();
  // Lives to the end: the exit handlers that shut it down run after main.
  auto* program = new ltr::Program(ltr::quorvexProfile());
  program->run(argc, argv);
}
