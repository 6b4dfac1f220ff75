#include "config/backup.h"

#include <sys/stat.h>

#include <cstdio>

namespace ltr {

std::string backupName(const std::string& fileName) {
  const std::size_t dot = fileName.rfind('.');
  const std::size_t slash = fileName.rfind('/');
  // A dot in a folder name is no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return fileName + ".bak";
  return fileName.substr(0, dot) + ".bak";
}

void makeBackup(const char* fileName) {
  if (fileName == nullptr || fileName[0] == '\0') return;
  // With nothing to rotate the backup is the newest copy there is: keep it.
  struct stat st {};
  if (::lstat(fileName, &st) != 0) return;
  const std::string bak = backupName(fileName);
  std::remove(bak.c_str());
  // After a successful rename the name is already free. When the rename
  // fails the file is its only copy: removing it here would lose it even if
  // the caller then cannot open the name, and the caller's open for writing
  // truncates it anyway.
  std::rename(fileName, bak.c_str());
}

}  // namespace ltr
