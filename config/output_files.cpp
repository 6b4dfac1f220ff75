#include "config/output_files.h"

#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <vector>

#include "capture/platform_notice.h"
#include "config/backup.h"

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
  outputs.push_back({"TRACKCALLLOG", &settings.calls.path, settings.calls.path});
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

bool isProgramFile(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  for (const char* own : {"quorvex.txt", "quorvex.bak", "talvesk.lock"})
    if (base == own) return true;
  // "%.4hxSys.txt" and the rest, and their ".bak".
  if (base.size() < 4 + 4) return false;
  for (std::size_t i = 0; i < 4; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(base[i]))) return false;
  const std::string suffix = base.substr(4);
  for (const char* kind : {"Sys", "Map", "msg", "Page", "Ids", "Grp", "Ptch"})
    for (const char* ext : {".txt", ".bak"})
      if (suffix == std::string(kind) + ext) return true;
  return false;
}

void refuseProgramFiles(Settings& settings) {
  const struct {
    const char* key;
    std::string* path;
  } outputs[] = {{"TRACKEDGELOG", &settings.capture.edgeLogPath},
                 {"TRACKSLICERTRACE", &settings.capture.slicer.tracePath},
                 {"TRACKSCREENDUMP", &settings.console.screenDumpPath},
                 {"TRACKCALLLOG", &settings.calls.path}};
  for (const auto& o : outputs) {
    if (o.path->empty() || !isProgramFile(*o.path)) continue;
    platformNotice(std::string(o.key) + ": " + *o.path + ": one of the programs' own files; not written");
    o.path->clear();
  }
  settings.capture.edgeLogBackup.clear();
  const std::string& log = settings.capture.edgeLogPath;
  if (log.empty()) return;
  const std::string bak = backupName(log);
  struct stat st {};
  if (bak == log || ::lstat(log.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  if (isProgramFile(bak)) {
    platformNotice("TRACKEDGELOG: " + log + ": its backup " + bak + " is one of the programs' own files; not written");
    settings.capture.edgeLogPath.clear();
    return;
  }
  settings.capture.edgeLogBackup = bak;
}

}  // namespace ltr
