// Any bytes as a sound file through the sound-file library: it opens or
// names the file and its reason, reads to a clean end (a damaged file goes
// on where it can), and the slicer still decodes clean audio afterwards.
#include <cstddef>
#include <cstdint>
#include <string>

#include "capture/audio_reader.h"
#include "capture/platform_notice.h"
#include "fuzz/fuzz_input_file.h"
#include "fuzz/slicer_check.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ltr::setNoticeHandler([](const std::string&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = ltr::fuzz::writeInput(data, size, ".audio");
  std::string error;
  if (auto r = ltr::openAudioFile(path, error))
    ltr::fuzz::readThroughSlicer(*r);
  else if (error.rfind(path + ": ", 0) != 0)
    __builtin_trap();  // the message names the file
  return 0;
}
