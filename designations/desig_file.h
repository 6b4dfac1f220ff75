// The text files of a site's radios, groups and patches: one line per ID,
// hand-editable. The writer always writes version 3; the reader also takes
// version 2 and files without a version line.
//
//   ;VER=3
//   ;ID_hex,COLOR_dec,PRIO_dec,TITLE_str,LASTNOTED_hex,HITS_hex,USAGE_hex,ID_dec,ID_str,...
//   1234,10,5,"Fire Dispatch",0,3,1,4660,#1234,,
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "designations/designation.h"
#include "designations/ptr_map.h"

namespace ltr {

extern const char kDesigFileHeader[];

// The fields of one entry line as read, before the reader's cuts.
struct DesigRecord {
  std::uint16_t id = 0;
  std::uint16_t color = 0;
  std::uint16_t priority = 0;
  char title[designation::titleMax + 1] = {};
  std::uint32_t lastNoted = 0;
  std::uint32_t hits = 0;
  std::uint16_t usage = 0;
};

enum class DesigLine { header, version2, version3, comment, entry };
DesigLine classifyDesigLine(const char* line);

// Converts an entry line field by field (fields 1 to 6, and 7 in version 3)
// until one does not convert; returns how many did. A number that does not
// fit its field does not convert; the title ends at a '"', a line end or 25
// characters, and an empty one does not convert.
int parseDesigLine(const char* line, int version, DesigRecord& out);

// Reads a file line by line, at most lineSize - 1 characters of each line
// (the rest of a longer line is passed over), and hands out its entries.
class DesigFileReader {
 public:
  static constexpr int lineSize = 150;
  enum class Result { entry, end, bad };

  explicit DesigFileReader(std::FILE* file) : file_(file) {}
  // The next entry; bad when it has fewer than four fields (line() tells which).
  Result next(DesigRecord& out);
  const char* line() const { return line_; }
  int version() const { return version_; }

 private:
  bool readLine();

  std::FILE* file_;
  int version_ = 1;
  char line_[lineSize] = {};
};

// The next entry of the file as a new designation (a patch for readPatchEntry),
// or null at its end. A bad entry ends the program with the list's name
// ("Radio", "Group", "Patch") and the line.
designation* readEntry(DesigFileReader& reader, const char* listName);
patchedGroups* readPatchEntry(DesigFileReader& reader, const char* listName);

// Rewrites the number of an automatic title in the given ID format.
void fixcoding(designation& d, IdFormat format);
// "mm/dd/yyyy,hh:mm\n" of a time in local time; one shared buffer.
const char* noteDateText(std::uint32_t lastNoted);
// Appends d's line (after fixcoding) to out.
void exportDesig(designation& d, std::string& out, IdFormat format);

// The whole file of a list: header, then every entry in ascending ID order.
template <class T>
std::string formatDesigFile(ptrMap<T>& list, IdFormat format) {
  std::string out = kDesigFileHeader;
  list.forEachEntry([&](T* d) { exportDesig(*d, out, format); });
  return out;
}

}  // namespace ltr
