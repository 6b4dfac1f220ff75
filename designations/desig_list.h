// The radios, groups and patches of a site, each list keyed by ID, loaded
// from its file when made and saved back on request. Lists own their entries.
#pragma once

#include <cstdint>
#include <string>

#include "designations/designation.h"
#include "designations/ptr_map.h"

namespace ltr {

// What a list's write did. A failed write leaves the file and its ".bak" as
// they were; problem then says why, for the screen.
struct DesigSave {
  bool ok = true;
  bool written = false;  // false also for an empty list, whose file is left alone
  std::string problem;
  int error = 0;  // errno of a failed save
};

// Radios.
class DesigList : public ptrMap<designation> {
 public:
  // Reads the file; a missing or unreadable one gives an empty list.
  explicit DesigList(const char* fileName);
  ~DesigList() override;

  virtual DesigSave write(const char* fileName, IdFormat format);
  // The designation of id; absent, null with noCreate set, else a new one
  // heard at nowSeconds.
  virtual designation* lookup(std::uint16_t id, int noCreate, std::uint32_t nowSeconds);

  // Drops the radios of bank that the letter's layout cannot have, but for
  // those that carry a user's title, priority or colour: they stay as
  // written. Nothing for a hybrid bank ('a'..'n') or while type 2 lurking is
  // on. Returns how many were kept that way.
  int applyBankLetter(int bank, char letter, bool type2Lurk);

  const std::string& fileName() const { return fileName_; }
  // "NAME: reason" when the file is there but could not be read: the list
  // then never writes over it.
  const std::string& readProblem() const { return readProblem_; }

 protected:
  DesigList(const char* fileName, const char* listName);
  DesigSave save(const char* fileName, IdFormat format, const char* openFailure);

  std::string fileName_;
  std::string readProblem_;
};

// Groups.
class GroupDesigList : public DesigList {
 public:
  explicit GroupDesigList(const char* fileName);
  ~GroupDesigList() override;

  DesigSave write(const char* fileName, IdFormat format) override;
  // As DesigList's, and marks what it returns as a group.
  designation* lookup(std::uint16_t id, int noCreate, std::uint32_t nowSeconds) override;

  // Type 1 bank: drops groups with bits of the letter's group mask, marks the
  // rest; a group that carries a user's title, priority or colour stays as
  // written. Returns how many were kept that way.
  int applyBankLetter(int bank, char letter);
  void applyBankFive(int bank);
  bool bankHasGroups(int bank);

  char defaultBankTypes[9] = "????????";
};

// Patches.
class PatchDesigList : public ptrMap<patchedGroups> {
 public:
  explicit PatchDesigList(const char* fileName);
  ~PatchDesigList() override;

  DesigSave write(const char* fileName, IdFormat format);
  patchedGroups* lookup(std::uint16_t id, int noCreate, std::uint32_t nowSeconds);

  const std::string& fileName() const { return fileName_; }
  const std::string& readProblem() const { return readProblem_; }

 private:
  std::string fileName_;
  std::string readProblem_;
};

}  // namespace ltr
