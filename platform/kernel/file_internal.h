// The file object behind a file handle. Private to the kernel.
#pragma once

#include <string>
#include <vector>

#include "platform/kernel/objects_internal.h"

namespace qv::kernel {

class FileObject : public Object {
 public:
  FileObject() : Object(Kind::File) {}
  ~FileObject() override;
  int fd = -1;
  std::string path;  // UTF-8, as opened
  bool canRead = false;
  bool canWrite = false;
  bool deleteOnClose = false;
  bool isDirectory = false;
  std::mutex mu;                                     // guards locks
  std::vector<std::pair<uint64_t, uint64_t>> locks;  // LockFile ranges (offset, length)
};

std::shared_ptr<FileObject> LookupFile(HANDLE h);

}  // namespace qv::kernel
