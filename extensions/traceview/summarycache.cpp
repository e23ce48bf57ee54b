/*
 * Builds and checks the cache files: a header made from the key, the body, then a hash of both.
 * Reading rebuilds the header from the caller's key and compares bytes, so no field is ever parsed
 * back. The same hash of the recording's path names the file; two paths that collide share one
 * file, and the stored path tells them apart.
 */
#include "extensions/traceview/summarycache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/kernel/folders.h"
#include "platform/kernel/registry.h"

namespace TraceView {

namespace {

constexpr char kMagic[8] = {'Q', 'V', 'S', 'U', 'M', 'R', 'Y', '\0'};
constexpr uint32_t kVersion = 1;

// Both file names and checksums come from this, so changing it orphans every file already kept.
uint64_t Fnv1a(const char *p, size_t n) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < n; ++i) h = (h ^ uint8_t(p[i])) * 0x100000001b3ull;
  return h;
}

template <class V>
void Put(std::string &out, V v) {
  // Bytes go out in the machine's own order and the width of V, so the argument's type fixes the
  // layout.
  out.append(reinterpret_cast<const char *>(&v), sizeof v);
}

// The header: magic, version and the key.
std::string Header(const SummaryKey &key) {
  std::string h(kMagic, sizeof kMagic);
  Put(h, kVersion);
  Put(h, uint32_t(key.path.size()));
  h += key.path;
  Put(h, key.size);
  Put(h, key.modifiedNs);
  return h;
}

bool ReadAll(const std::string &path, std::string *bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    bytes->resize(size_t(st.st_size));
    size_t done = 0;
    while (ok && done < bytes->size()) {
      // A read may give fewer bytes than asked; 0 before the size fstat gave means the file
      // shrank, and fails.
      const ssize_t n = read(fd, bytes->data() + done, bytes->size() - done);
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) done += size_t(n);
    }
  }
  close(fd);
  return ok;
}

}  // namespace

bool SummaryKeyOf(const std::string &path, SummaryKey *key) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  key->path = path;
  key->size = uint64_t(st.st_size);
  key->modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

std::string SummaryCacheFile(const std::string &recordingPath) {
  char name[32];
  snprintf(name, sizeof name, "%016llx.sum",
           static_cast<unsigned long long>(Fnv1a(recordingPath.data(), recordingPath.size())));
  return qv::UserCacheFolder() + "/summaries/" + name;
}

bool ReadSummaryCache(const SummaryKey &key, std::string *body) {
  body->clear();
  std::string bytes;
  if (!ReadAll(SummaryCacheFile(key.path), &bytes)) return false;
  const std::string header = Header(key);
  // Also keeps the subtraction for end from wrapping below zero.
  if (bytes.size() < header.size() + sizeof(uint64_t) ||
      bytes.compare(0, header.size(), header) != 0)
    return false;
  const size_t end = bytes.size() - sizeof(uint64_t);
  uint64_t sum;
  // The sum follows a body of any length, so it may be unaligned; hence the copy.
  std::memcpy(&sum, bytes.data() + end, sizeof sum);
  if (sum != Fnv1a(bytes.data(), end)) return false;
  body->assign(bytes, header.size(), end - header.size());
  return true;
}

bool WriteSummaryCache(const SummaryKey &key, const std::string &body) {
  const std::string file = SummaryCacheFile(key.path);
  if (!qv::MakeFolders(file.substr(0, file.rfind('/')), true)) return false;
  std::string bytes = Header(key) + body;
  // The hash is taken before Put appends, so it covers header and body only.
  Put(bytes, Fnv1a(bytes.data(), bytes.size()));
  return qv::WriteFileAtomically(file, bytes);
}

}  // namespace TraceView
