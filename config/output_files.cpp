#include "config/output_files.h"

#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "capture/platform_notice.h"

namespace ltr {

namespace {

std::string normalPath(const std::string& name) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::absolute(name, ec);
  return ec ? name : p.lexically_normal().string();
}

struct Output {
  const char* key;
  std::string* path;  // null: the log, which is never refused
  std::string name;
};

}  // namespace

bool sameOutputFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  const bool hasA = ::stat(a.c_str(), &sa) == 0, hasB = ::stat(b.c_str(), &sb) == 0;
  if (hasA && hasB) return S_ISREG(sa.st_mode) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  if (hasA || hasB) return false;
  return normalPath(a) == normalPath(b);
}

void refuseSharedOutputs(Settings& settings, const char* logName) {
  std::vector<Output> outputs;
  if (logName != nullptr) outputs.push_back({"the monitor's log", nullptr, logName});
  outputs.push_back({"TRACKEDGELOG", &settings.capture.edgeLogPath, settings.capture.edgeLogPath});
  outputs.push_back({"TRACKSLICERTRACE", &settings.capture.slicer.tracePath, settings.capture.slicer.tracePath});
  outputs.push_back({"TRACKSCREENDUMP", &settings.console.screenDumpPath, settings.console.screenDumpPath});
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    Output& later = outputs[i];
    if (later.name.empty()) continue;
    for (std::size_t j = 0; j < i; ++j) {
      const Output& earlier = outputs[j];
      if (earlier.name.empty() || !sameOutputFile(earlier.name, later.name)) continue;
      platformNotice(std::string(later.key) + ": " + later.name + ": also written as " + earlier.key +
                     "; not written");
      later.path->clear();
      later.name.clear();
      break;
    }
  }
}

}  // namespace ltr
