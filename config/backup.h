// The backup rule for files about to be rewritten.
#pragma once

#include <string>

namespace ltr {

// The name with everything from its last '.' replaced by ".bak" (".bak" appended without a dot).
std::string backupName(const std::string& fileName);
// Removes any old backup and renames the file to it; ignores errors. A file
// that cannot be renamed stays where it is; with no file the backup stays.
void makeBackup(const char* fileName);

}  // namespace ltr
