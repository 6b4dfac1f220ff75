#include "designations/desig_list.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "config/file_read.h"
#include "config/safe_save.h"
#include "console/fatal.h"
#include "designations/bank_layout.h"
#include "designations/desig_file.h"

namespace ltr {

namespace {

std::uint16_t bankFirst(int bank) { return static_cast<std::uint16_t>((bank & 7) << 13); }
std::uint16_t bankLast(int bank) { return static_cast<std::uint16_t>(bankFirst(bank) | 0x1FFF); }

// Returns what kept a file that is there from being read, or "".
template <class T, class Read>
std::string loadList(ptrMap<T>& list, const char* fileName, const char* listName, Read read) {
  UserFileInput in(fileName);
  if (in.get() == nullptr) return in.read().problem;
  DesigFileReader reader(in.get());
  while (T* e = read(reader, listName)) {
    if (list.find(e->id) != nullptr) {
      char message[64];
      std::snprintf(message, sizeof message, "%s #%04hx is duplicated!", listName, e->id);
      delete e;
      fatalError(message);
    }
    list.insert(e);
  }
  return {};
}

template <class T>
void deleteAll(ptrMap<T>& list) {
  list.forEachEntry([&](T* e) {
    list.remove(e);
    delete e;
  });
}

template <class T>
DesigSave saveList(ptrMap<T>& list, const char* fileName, IdFormat format,
                   const std::string& openFailure, const std::string& readProblem) {
  DesigSave r;
  if (list.size() == 0) return r;
  const std::string name = fileName != nullptr ? fileName : "";
  // What could not be read is still there: a save would replace it.
  if (!readProblem.empty()) {
    r.ok = false;
    r.error = EIO;
    r.problem = readProblem + " (could not be read, kept as it is)";
    return r;
  }
  const SaveOutcome o = safeSave(name, formatDesigFile(list, format));
  if (o.ok()) {
    r.written = true;
    return r;
  }
  r.ok = false;
  r.error = o.error;
  const std::string reason = std::strerror(o.error);
  if (o.failedStep == SaveStep::create)
    r.problem = openFailure + ": " + reason;
  else if (o.failedStep == SaveStep::write)
    r.problem = "export desig, printf failed: " + reason + " (" + name + " kept)";
  else
    r.problem = o.text(name);
  return r;
}

template <class T>
T* lookupIn(ptrMap<T>& list, std::uint16_t id, int noCreate, std::uint32_t nowSeconds) {
  if (T* d = list.find(id); d != nullptr || noCreate != 0) return d;
  T* d = new (std::nothrow) T();
  if (d == nullptr) fatalError("error allocating blank designation!");
  d->id = id;
  d->lastNoted = nowSeconds;
  list.insert(d);
  return d;
}

}  // namespace

// ---- radios

DesigList::DesigList(const char* fileName) : DesigList(fileName, "Radio") {}

DesigList::DesigList(const char* fileName, const char* listName)
    : fileName_(fileName != nullptr ? fileName : "") {
  readProblem_ = loadList(*this, fileName, listName, readEntry);
}

DesigList::~DesigList() { deleteAll(*this); }

DesigSave DesigList::save(const char* fileName, IdFormat format, const char* openFailure) {
  return saveList(*this, fileName, format, openFailure, readProblem_);
}

DesigSave DesigList::write(const char* fileName, IdFormat format) {
  const std::string failure =
      std::string("open of ") + (fileName ? fileName : "") + " for write failed";
  return save(fileName, format, failure.c_str());
}

designation* DesigList::lookup(std::uint16_t id, int noCreate, std::uint32_t nowSeconds) {
  return lookupIn(*this, id, noCreate, nowSeconds);
}

int DesigList::applyBankLetter(int bank, char letter, bool type2Lurk) {
  if (type2Lurk || (letter >= 'a' && letter <= 'n')) return 0;
  const BankLayout* layout = bankLayout(letter);
  if (layout == nullptr) return 0;
  const std::uint16_t keep = layout->radioKeep;
  int kept = 0;
  forEachIn(bankFirst(bank), bankLast(bank), [&](designation* d) {
    if ((d->id & ~keep) == 0) return;
    // Moving it to the corrected ID could overwrite another entry of the
    // user's; what the user wrote stays where it was written.
    if (d->carriesUserSettings()) {
      ++kept;
      return;
    }
    remove(d);
    delete d;
  });
  return kept;
}

// ---- groups

GroupDesigList::GroupDesigList(const char* fileName) : DesigList(fileName, "Group") {
  forEachEntry([](designation* d) { d->kind = 'G'; });
}

GroupDesigList::~GroupDesigList() = default;

DesigSave GroupDesigList::write(const char* fileName, IdFormat format) {
  return save(fileName, format, "open of group file for write failed");
}

designation* GroupDesigList::lookup(std::uint16_t id, int noCreate, std::uint32_t nowSeconds) {
  designation* d = DesigList::lookup(id, noCreate, nowSeconds);
  if (d != nullptr) d->kind = 'G';
  return d;
}

int GroupDesigList::applyBankLetter(int bank, char letter) {
  const BankLayout* layout = bankLayout(letter);
  if (layout == nullptr) return 0;
  int kept = 0;
  forEachIn(bankFirst(bank), bankLast(bank), [&](designation* d) {
    if ((d->id & layout->groupMask) == 0) {
      d->mapType = letter;
    } else if (d->carriesUserSettings()) {
      ++kept;
    } else {
      remove(d);
      delete d;
    }
  });
  return kept;
}

void GroupDesigList::applyBankFive(int bank) {
  forEachIn(bankFirst(bank), bankLast(bank), [](designation* d) { d->mapType = '5'; });
}

bool GroupDesigList::bankHasGroups(int bank) {
  bool any = false;
  forEachIn(bankFirst(bank), bankLast(bank), [&](designation*) { any = true; });
  return any;
}

// ---- patches

PatchDesigList::PatchDesigList(const char* fileName)
    : fileName_(fileName != nullptr ? fileName : "") {
  readProblem_ = loadList(*this, fileName, "Patch", readPatchEntry);
}

PatchDesigList::~PatchDesigList() { deleteAll(*this); }

DesigSave PatchDesigList::write(const char* fileName, IdFormat format) {
  const std::string failure =
      std::string("open of ") + (fileName ? fileName : "") + " for write failed";
  return saveList(*this, fileName, format, failure, readProblem_);
}

patchedGroups* PatchDesigList::lookup(std::uint16_t id, int noCreate, std::uint32_t nowSeconds) {
  return lookupIn(*this, id, noCreate, nowSeconds);
}

}  // namespace ltr
