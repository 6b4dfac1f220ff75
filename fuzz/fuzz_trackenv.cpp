// Any TRACKENV file through readEnvironment: the settings come out filled,
// or the program would end with its message (a bad line, a bad value).
// Ending is caught where the program waits for the return key.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "config/environment.h"
#include "console/console.h"
#include "console/memory_console.h"
#include "fuzz/fuzz_input_file.h"

namespace {

struct ProgramWouldEnd {};

// The program ends with the TRACKENV file still open; here it goes on, so
// the file is closed for it unless it was already (linked with
// --wrap=fopen and --wrap=fclose).
std::FILE* openEnvFile = nullptr;

}  // namespace

extern "C" std::FILE* __real_fopen(const char* path, const char* mode);
extern "C" std::FILE* __wrap_fopen(const char* path, const char* mode) {
  std::FILE* f = __real_fopen(path, mode);
  if (const char* env = std::getenv("TRACKENV"); env != nullptr && std::string(env) == path) openEnvFile = f;
  return f;
}

extern "C" int __real_fclose(std::FILE* f);
extern "C" int __wrap_fclose(std::FILE* f) {
  if (f == openEnvFile) openEnvFile = nullptr;
  return __real_fclose(f);
}

namespace {

// fatalError and the bad-line report wait for return before they exit:
// here that wait leaves the reading instead.
class EndingConsole final : public ltr::MemoryConsole {
 public:
  int waitKey() override { throw ProgramWouldEnd{}; }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The reports print to standard output; keep the fuzzer's own quiet.
  std::freopen("/dev/null", "w", stdout);
  auto c = std::make_unique<EndingConsole>();
  c->setVideoRows(43);
  ltr::installConsole(std::move(c));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = ltr::fuzz::writeInput(data, size, ".env");
  // Each input starts from an empty environment, or keys would pile up.
  ::clearenv();
  ::setenv("TRACKENV", path.c_str(), 1);
  ltr::ProgramSettings settings;
  ltr::ScreenColors colors;
  openEnvFile = nullptr;
  try {
    ltr::readEnvironment(settings, colors);
  } catch (const ProgramWouldEnd&) {
    if (openEnvFile != nullptr) std::fclose(openEnvFile);
    openEnvFile = nullptr;
    return 0;
  }
  if (settings.newRadioPriority < 0 || settings.newRadioPriority > 99 || settings.newGroupPriority < 0 ||
      settings.newGroupPriority > 99)
    __builtin_trap();
  for (std::uint16_t c : {colors.backgroundColor, colors.quietColor, colors.normalColor, colors.activeColor,
                          colors.warnColor, colors.errorColor})
    if (c > 31) __builtin_trap();
  return 0;
}
