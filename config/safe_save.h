// Rewrites a file so that nothing is lost whatever happens during it.
//
// The new content goes completely to "<name>.<pid>.new" in the same folder, every
// write and the close checked and the data flushed to disk. Then the old file
// gets a second name, "<backup>.<pid>.new", by link(2) (by a flushed copy where the
// file system has no hard links) while it stays under its own name; the new
// file is renamed over the name (atomic), and last the old content is renamed
// over the ".bak" name (atomic). At every moment the name holds the complete
// old or the complete new content, and the ".bak" name the complete older or
// old backup. A save that fails leaves the file and its ".bak" as they were
// and removes what it made. The new file takes the old one's permission bits.
// The temporary names carry the writer's process id, so two writers never
// share one; what a killed writer left is removed by the next start.
#pragma once

#include <string>
#include <string_view>

#include "config/file_ops.h"

namespace ltr {

// The step of a save that failed.
enum class SaveStep { none, create, write, flush, close, backup, replace };

struct SaveOutcome {
  SaveStep failedStep = SaveStep::none;
  int error = 0;        // errno of the failure
  bool oldKept = true;  // false only if the old content could not be put back
  bool ok() const { return failedStep == SaveStep::none; }
  // "could not <step> <fileName>: <reason>", or "" when the save went well.
  std::string text(const std::string& fileName) const;
};

// The temporary names a save of this process uses beside fileName.
std::string newContentName(const std::string& fileName);
std::string backupLinkName(const std::string& fileName);

// Removes from folder the temporaries of saves whose writer is no longer
// running ("NAME.<pid>.new" of a dead pid); returns how many.
int removeStaleSaves(const std::string& folder);

// Replaces fileName's content by content; the file that was there becomes
// its ".bak" (backupName). With no file there the ".bak" stays as it is.
SaveOutcome safeSave(const std::string& fileName, std::string_view content,
                     FileOps& ops = systemFileOps());

}  // namespace ltr
