// The few file-system calls a safe save makes, behind one interface so a
// test can fail any of them, or stop them all as a crash would.
#pragma once

#include <cstddef>
#include <string>

namespace ltr {

// Every call returns 0 (or a descriptor, or a byte count) on success and a
// negated errno value on failure.
class FileOps {
 public:
  virtual ~FileOps() = default;
  // A new file for writing; fails if the name exists and never follows a link.
  virtual int create(const char* path) = 0;
  // Bytes written, at most size; 0 or less is a failure.
  virtual long write(int fd, const char* data, std::size_t size) = 0;
  // Pushes the file's data to the disk.
  virtual int flush(int fd) = 0;
  virtual int close(int fd) = 0;
  virtual int rename(const char* from, const char* to) = 0;
  virtual int link(const char* from, const char* to) = 0;
  virtual int remove(const char* path) = 0;
  // True when something (a file, a link) stands under the name, or when
  // that cannot be told.
  virtual bool exists(const char* path) = 0;
  // Makes the folder's entries (renames, new names) durable.
  virtual int syncFolder(const char* folder) = 0;
  // The whole content of a file.
  virtual int readAll(const char* path, std::string& out);
  // Gives fd the permission bits of the file at `from`, when there is one.
  virtual int copyMode(const char* from, int fd);
};

// The real calls on this system.
FileOps& systemFileOps();

}  // namespace ltr
