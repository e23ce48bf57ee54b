// A folder on a simulated disk that can lose power, put behind the steps of
// qv::WriteFileAtomically while it lives. File contents follow PowerCutLockBytes: written to
// the cache at once, durable at Sync. Folder changes (a new file, a rename, a removal) are
// durable at SyncFolder; at a cut a random prefix of those sent since reaches the disk (the
// file system's journal keeps their order). Files are named by their whole paths.
// Single-threaded, like the power supply.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/atomicwrite.h"
#include "platform/testing/powercut.h"

namespace qv::testing {

class PowerCutFolder final : public qv::AtomicWriteOps {
 public:
  using Files = std::map<std::string, std::vector<uint8_t>>;
  PowerCutFolder(std::shared_ptr<PowerSupply> power, const Files &durable);
  ~PowerCutFolder() override;
  PowerCutFolder(const PowerCutFolder &) = delete;
  PowerCutFolder &operator=(const PowerCutFolder &) = delete;

  // Makes Sync of a file do nothing: a missing barrier, for tests that show the simulation
  // finds one.
  void IgnoreSyncs() { m_ignoreSyncs = true; }
  // The files as reads see them, and as the disk holds them after the power went (drawn
  // from seed; the same seed gives the same files).
  Files Current() const;
  Files Recover(uint64_t seed) const;

  int CreateTemporary(std::string &pathTemplate) override;
  bool Write(int fd, const char *data, size_t size) override;
  void KeepMode(int, const std::string &) override {}
  bool Sync(int fd) override;
  bool Close(int fd) override;
  bool Rename(const std::string &from, const std::string &to) override;
  void Remove(const std::string &path) override;
  void SyncFolder(const std::string &folder) override;

 private:
  using Names = std::map<std::string, size_t>;  // path -> file
  struct Change {
    std::string from, to;  // a new file: to only; a removal: from only
    size_t file = 0;
  };
  static void Apply(Names &names, const Change &change);
  void Send(const Change &change);

  std::shared_ptr<PowerSupply> m_power;
  std::vector<PowerCutLockBytes *> m_files;
  Names m_durable, m_current;
  std::vector<Change> m_pending;
  std::map<int, size_t> m_open;
  int m_nextFd = 100;
  bool m_ignoreSyncs = false;
};

}  // namespace qv::testing
