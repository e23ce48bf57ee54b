// The file-system steps of qv::WriteFileAtomically (platform/kernel/registry.h), as a face a
// test can put a simulated disk behind. Descriptors are the implementation's own numbers.
// Threads: the face in use is process-wide; tests swap it while no write runs.
#pragma once

#include <cstddef>
#include <string>

namespace qv {

class AtomicWriteOps {
 public:
  virtual ~AtomicWriteOps() = default;
  // A new empty file named after the template's trailing "XXXXXX" (as mkstemp); -1 on failure.
  virtual int CreateTemporary(std::string &pathTemplate) = 0;
  virtual bool Write(int fd, const char *data, size_t size) = 0;
  // Gives the new file the permissions of the file at path, when there is one.
  virtual void KeepMode(int fd, const std::string &path) = 0;
  virtual bool Sync(int fd) = 0;
  virtual bool Close(int fd) = 0;
  virtual bool Rename(const std::string &from, const std::string &to) = 0;
  virtual void Remove(const std::string &path) = 0;
  virtual void SyncFolder(const std::string &folder) = 0;
};

// Runs WriteFileAtomically on ops in place of the file system; null returns to it.
void SetAtomicWriteOps(AtomicWriteOps *ops);

}  // namespace qv
