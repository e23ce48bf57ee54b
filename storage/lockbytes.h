// Lock bytes over a file and over a memory-mapped view of it, the mapped file region
// behind the view, and a plain stream over a file.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/kernel/file.h"
#include "platform/kernel/memory.h"
#include "storage/zelstg.h"

namespace ZEL {

// CreateFileW arguments for an STGM access mode.
struct FileOpenArgs {
  DWORD access;
  DWORD share;
  DWORD disposition;
  DWORD attributes;
};
FileOpenArgs TranslateStgMode(DWORD mode, bool create);

// A view of a file at a fixed base address; a growing region keeps the address space after
// the view reserved so that the view can grow in place.
class MappedFileRegion {
 public:
  MappedFileRegion() = default;
  ~MappedFileRegion() { ClearRegion(); }
  MappedFileRegion(const MappedFileRegion &) = delete;
  MappedFileRegion &operator=(const MappedFileRegion &) = delete;

  // The base address, or null when nothing is mapped (the file is empty or too large).
  void *Open(HANDLE file, DWORD mode, uint64_t reserved, uint64_t minimum, uint64_t step);
  void MapView(uint64_t size);
  void Resize(uint64_t size, bool setEndOfFile);
  // Grows the view to hold at least need bytes, in whole steps.
  bool Grow(uint64_t need);
  void ClearRegion();
  void Detach();
  void Reset();

  uint8_t *Base() const { return m_base; }
  uint64_t MappedSize() const { return m_mapped; }
  uint64_t SizeAtOpening() const { return m_sizeAtOpening; }

 private:
  uint64_t m_reserved = 0;
  uint64_t m_step = 0;
  HANDLE m_file = nullptr;
  HANDLE m_mapping = nullptr;
  uint8_t *m_base = nullptr;
  uint64_t m_mapped = 0;
  void *m_tail = nullptr;  // reservation after the view
  DWORD m_mode = 0;
  uint64_t m_sizeAtOpening = 0;
};

uint64_t AllocationGranularity();

// Every byte the lock bytes hold, as one read from the start gives them.
std::vector<uint8_t> ReadAllBytes(ILockBytes *bytes);

}  // namespace ZEL
