// talvesk, the trunk tracker: keeps a live model of one trunked site and
// steers the receiver to its best call. Takes no arguments; settings come
// from the environment.
#include "app/program.h"
#include "app/talvesk_program.h"
#include "capture/standard_descriptors.h"

int main(int argc, char** argv) {
  ltr::fillClosedStandardDescriptors();
  // Lives to the end: the exit handlers that shut it down run after main.
  auto* program = new ltr::Program(ltr::talveskProfile());
  program->run(argc, argv);
}
