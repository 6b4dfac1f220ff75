#include "config/safe_save.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "config/backup.h"

namespace ltr {

namespace {

const char* stepVerb(SaveStep s) {
  switch (s) {
    case SaveStep::create:
      return "create the new copy of";
    case SaveStep::write:
      return "write";
    case SaveStep::flush:
      return "flush to disk";
    case SaveStep::close:
      return "close";
    case SaveStep::backup:
      return "keep the backup of";
    case SaveStep::replace:
      return "put in place";
    case SaveStep::none:
      break;
  }
  return "save";
}

std::string folderOf(const std::string& fileName) {
  const std::size_t slash = fileName.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return fileName.substr(0, slash);
}

SaveOutcome failed(SaveStep step, int negErrno) {
  SaveOutcome o;
  o.failedStep = step;
  o.error = negErrno < 0 ? -negErrno : EIO;
  return o;
}

// Removes a name that may be absent.
void discard(FileOps& ops, const std::string& name) { ops.remove(name.c_str()); }

int writeAll(FileOps& ops, int fd, std::string_view content) {
  std::size_t done = 0;
  while (done < content.size()) {
    const long n = ops.write(fd, content.data() + done, content.size() - done);
    if (n < 0) return static_cast<int>(n);
    // A write that takes nothing would loop for ever; a full disk says so.
    if (n == 0) return -ENOSPC;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// A second name for the old content where the file system has no hard
// links: a complete, flushed copy.
int copyAside(FileOps& ops, const std::string& from, const std::string& to) {
  std::string old;
  if (const int rc = ops.readAll(from.c_str(), old); rc < 0) return rc;
  const int fd = ops.create(to.c_str());
  if (fd < 0) return fd;
  int rc = writeAll(ops, fd, old);
  if (rc == 0) rc = ops.flush(fd);
  const int closed = ops.close(fd);
  if (rc == 0) rc = closed;
  if (rc < 0) discard(ops, to);
  return rc;
}

}  // namespace

std::string SaveOutcome::text(const std::string& fileName) const {
  if (ok()) return {};
  std::string t = std::string("could not ") + stepVerb(failedStep) + " " + fileName + ": " +
                  std::strerror(error);
  if (!oldKept) t += " (old content left in " + backupLinkName(fileName) + ")";
  return t;
}

namespace {

// Appended, not concatenated: GCC 12 warns falsely (-Wrestrict) on "." + temporary at -O3.
std::string writerTag() {
  std::string tag(".");
  tag += std::to_string(static_cast<long>(::getpid()));
  tag += ".new";
  return tag;
}

// The pid of a temporary name "NAME.<pid>.new", or 0.
long writerOf(const std::string& name) {
  constexpr std::string_view kEnd = ".new";
  if (name.size() <= kEnd.size() || name.compare(name.size() - kEnd.size(), kEnd.size(), kEnd) != 0) return 0;
  const std::size_t end = name.size() - kEnd.size();
  std::size_t start = end;
  while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
  if (start == end || start == 0 || name[start - 1] != '.' || end - start > 9) return 0;
  return std::stol(name.substr(start, end - start));
}

}  // namespace

std::string newContentName(const std::string& fileName) { return fileName + writerTag(); }
std::string backupLinkName(const std::string& fileName) { return backupName(fileName) + writerTag(); }

int removeStaleSaves(const std::string& folder) {
  DIR* d = ::opendir(folder.c_str());
  if (d == nullptr) return 0;
  int removed = 0;
  while (const dirent* e = ::readdir(d)) {
    const long pid = writerOf(e->d_name);
    if (pid <= 0) continue;
    // A pid in use by some other program leaves its file alone: only a
    // writer known to be gone left garbage.
    if (pid == static_cast<long>(::getpid())) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    const std::string path = folder + "/" + e->d_name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0) ++removed;
  }
  ::closedir(d);
  return removed;
}

SaveOutcome safeSave(const std::string& fileName, std::string_view content, FileOps& ops) {
  const std::string fresh = newContentName(fileName);
  const std::string bak = backupName(fileName);
  const std::string bakLink = backupLinkName(fileName);

  // A crash may have left a half-made copy; it is never the only one.
  discard(ops, fresh);
  const int fd = ops.create(fresh.c_str());
  if (fd < 0) return failed(SaveStep::create, fd);
  // A file the user keeps private stays private.
  ops.copyMode(fileName.c_str(), fd);
  if (const int rc = writeAll(ops, fd, content); rc < 0) {
    ops.close(fd);
    discard(ops, fresh);
    return failed(SaveStep::write, rc);
  }
  if (const int rc = ops.flush(fd); rc < 0) {
    ops.close(fd);
    discard(ops, fresh);
    return failed(SaveStep::flush, rc);
  }
  if (const int rc = ops.close(fd); rc < 0) {
    discard(ops, fresh);
    return failed(SaveStep::close, rc);
  }

  const bool hadOld = ops.exists(fileName.c_str());
  if (hadOld) {
    discard(ops, bakLink);
    if (ops.link(fileName.c_str(), bakLink.c_str()) < 0) {
      discard(ops, bakLink);
      if (const int rc = copyAside(ops, fileName, bakLink); rc < 0) {
        discard(ops, fresh);
        return failed(SaveStep::backup, rc);
      }
    }
  }
  if (const int rc = ops.rename(fresh.c_str(), fileName.c_str()); rc < 0) {
    if (hadOld) discard(ops, bakLink);
    discard(ops, fresh);
    return failed(SaveStep::replace, rc);
  }
  if (hadOld) {
    if (const int rc = ops.rename(bakLink.c_str(), bak.c_str()); rc < 0) {
      // The backup cannot take the old content: put it back under the name,
      // so that a failed save changes nothing.
      SaveOutcome o = failed(SaveStep::backup, rc);
      o.oldKept = ops.rename(bakLink.c_str(), fileName.c_str()) == 0;
      return o;
    }
  }
  // The data is in place; a folder that cannot be synced is no reason to say otherwise.
  ops.syncFolder(folderOf(fileName).c_str());
  return {};
}

}  // namespace ltr
