/*
 * Stands in for the file operations behind atomic writes, keeping names and contents apart. Names
 * map to indexes into a list of simulated files, once as seen now and once as durable, while each
 * file tracks its own unflushed bytes. Every device shares one power supply, so a cut stops folder
 * changes and file writes together.
 */
#include "platform/testing/powercut_folder.h"

#include <random>

namespace qv::testing {

PowerCutFolder::PowerCutFolder(std::shared_ptr<PowerSupply> power, const Files &durable)
    : m_power(std::move(power)) {
  for (const auto &[path, bytes] : durable) {
    m_files.push_back(new PowerCutLockBytes(m_power, bytes));
    // Both maps refer to the same file object. m_files grows without removing entries, so an index
    // stays valid until destruction.
    m_durable[path] = m_current[path] = m_files.size() - 1;
  }
  qv::SetAtomicWriteOps(this);
}

PowerCutFolder::~PowerCutFolder() {
  // Unhooked before the files are released, so that no later atomic write reaches them through
  // this object.
  qv::SetAtomicWriteOps(nullptr);
  for (PowerCutLockBytes *file : m_files) file->Release();
}

void PowerCutFolder::Apply(Names &names, const Change &change) {
  if (change.from.empty()) {
    names[change.to] = change.file;
    return;
  }
  auto found = names.find(change.from);
  // The file moves with its name, so a rename keeps the index found here and ignores change.file.
  if (found == names.end()) return;
  const size_t file = found->second;
  names.erase(found);
  if (!change.to.empty()) names[change.to] = file;
}

void PowerCutFolder::Send(const Change &change) {
  if (m_power->Event()) m_pending.push_back(change);
  Apply(m_current, change);
}

int PowerCutFolder::CreateTemporary(std::string &pathTemplate) {
  const size_t x = pathTemplate.rfind("XXXXXX");
  if (x == std::string::npos || x + 6 != pathTemplate.size()) return -1;
  const int fd = m_nextFd++;
  // The first file made from "/d/a.XXXXXX" becomes "/d/a.T100" with number 100, which is a key of
  // m_open and not a system descriptor.
  pathTemplate.replace(x, 6, "T" + std::to_string(fd));
  m_files.push_back(new PowerCutLockBytes(m_power));
  m_open[fd] = m_files.size() - 1;
  Send({std::string(), pathTemplate, m_files.size() - 1});
  return fd;
}

bool PowerCutFolder::Write(int fd, const char *data, size_t size) {
  auto found = m_open.find(fd);
  if (found == m_open.end()) return false;
  PowerCutLockBytes *file = m_files[found->second];
  STATSTG st{};
  file->Stat(&st, 0);
  ULARGE_INTEGER at;
  // Writes have no position of their own: each one appends at the current end.
  at.QuadPart = st.cbSize.QuadPart;
  ULONG put = 0;
  return SUCCEEDED(file->WriteAt(at, data, static_cast<ULONG>(size), &put)) && put == size;
}

bool PowerCutFolder::Sync(int fd) {
  auto found = m_open.find(fd);
  if (found == m_open.end()) return false;
  if (m_ignoreSyncs)
    m_power->Event();
  else
    m_files[found->second]->Flush();
  return true;
}

// Closing forgets the number without flushing, so unsynced bytes stay at risk.
bool PowerCutFolder::Close(int fd) { return m_open.erase(fd) == 1; }

bool PowerCutFolder::Rename(const std::string &from, const std::string &to) {
  if (!m_current.count(from)) return false;
  Send({from, to, 0});
  return true;
}

void PowerCutFolder::Remove(const std::string &path) {
  if (m_current.count(path)) Send({path, std::string(), 0});
}

void PowerCutFolder::SyncFolder(const std::string &) {
  if (!m_power->Event(true)) return;
  // Makes the names durable in the order sent, whatever folder is named; file contents still need
  // their own Sync.
  for (const Change &change : m_pending) Apply(m_durable, change);
  m_pending.clear();
}

PowerCutFolder::Files PowerCutFolder::Current() const {
  Files files;
  for (const auto &[path, file] : m_current) {
    const auto &bytes = m_files[file]->Current();
    files[path] = bytes;
  }
  return files;
}

PowerCutFolder::Files PowerCutFolder::Recover(uint64_t seed) const {
  std::mt19937_64 rng(seed);
  Names names = m_durable;
  // With 3 pending changes, 0 to 3 of them survive, counted from the oldest.
  const size_t kept = rng() % (m_pending.size() + 1);
  for (size_t i = 0; i < kept; ++i) Apply(names, m_pending[i]);
  Files files;
  // A durable name does not imply durable contents: each file draws its own losses, in path order,
  // which keeps the result repeatable.
  for (const auto &[path, file] : names) files[path] = m_files[file]->Recover(rng());
  return files;
}

}  // namespace qv::testing
