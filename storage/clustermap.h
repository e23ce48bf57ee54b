// The compound file's cluster map in memory: one entry per cluster, kept in pages.
//
// A map opened from a file is read a page at a time, on the first use of a cluster number
// on the page, and each page is kept once read; opening a file therefore costs the pages it
// touches, not the size of the file. The first change to any entry reads every page left
// unread, so a map being changed (and so, at commit, written back whole) never holds an
// unread page, and a page that cannot be read fails the change before anything changed.
//
// A page that cannot be read throws XZEL: the lock bytes' failure code, or kErrStorage
// with "Error reading Cluster Map" for a short read. The page stays unread.
//
// Not thread-safe: the allocator's mutex guards the map, reads included (a read may load).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "storage/zelstg.h"

namespace ZEL {

struct ClusterEntry {
  uint32_t low;
  uint32_t high;
};
static_assert(sizeof(ClusterEntry) == 8);

// The error of a map that cannot be read: kErrStorage, "Error reading Cluster Map".
[[noreturn]] void ThrowMapUnreadable();

class ClusterMap {
 public:
  // Gives a page back to the pages kept for later maps (or frees it), so that opening file
  // after file does not take fresh memory for each map.
  struct PageRelease {
    void operator()(ClusterEntry *page) const;
  };
  using Page = std::unique_ptr<ClusterEntry[], PageRelease>;

  static constexpr uint32_t kPageShift = 12;  // 4096 entries, 32 KB a page
  static constexpr size_t kPageEntries = size_t{1} << kPageShift;
  static constexpr size_t kPageBytes = kPageEntries * sizeof(ClusterEntry);

  ClusterMap() = default;
  ClusterMap(const ClusterMap &) = delete;
  ClusterMap &operator=(const ClusterMap &) = delete;
  ClusterMap(ClusterMap &&) noexcept = default;
  ClusterMap &operator=(ClusterMap &&) noexcept = default;

  size_t size() const { return m_count; }
  bool Whole() const { return m_whole; }

  // The entry of cluster c (c < size()), its page read on first use.
  const ClusterEntry &operator[](size_t c) const {
    const ClusterEntry *page = m_pages[c >> kPageShift].get();
    if (!page) [[unlikely]]
      page = LoadPage(c >> kPageShift);
    return page[c & (kPageEntries - 1)];
  }
  // The entry of cluster c (c < size()) to change; the first change reads the whole map.
  ClusterEntry &Edit(size_t c) {
    if (!m_whole) [[unlikely]]
      LoadAll();
    return m_pages[c >> kPageShift][c & (kPageEntries - 1)];
  }

  // How many of the next `max` links from c go each to the cluster after it (c to c + 1,
  // c + 1 to c + 2, ...) and stay inside the map.
  size_t Consecutive(size_t c, size_t max) const;

  // n entries of zeros, whole in memory; throws std::bad_alloc.
  void Reset(size_t n);
  // n entries read from lb (not owned; it must outlive the map's reads) at offset as they
  // are used. The caller has checked that offset and n describe bytes of the file.
  void Open(ILockBytes *lb, uint64_t offset, size_t n);
  void Clear();
  // Reads every page not yet read; throws as a page read does.
  void LoadAll();
  // Room for n entries, so that Append cannot fail; growing is a change, so the map is read
  // whole first (throws as LoadAll does). False when memory is short.
  bool Reserve(size_t n);
  // A new last entry; Reserve made room for it.
  void Append(ClusterEntry e) {
    m_pages[m_count >> kPageShift][m_count & (kPageEntries - 1)] = e;
    ++m_count;
  }
  // Fills the map's bytes [from, from + count) from lb at offset; S_FALSE for a short read.
  // The map is whole (Reset).
  HRESULT ReadBytes(ILockBytes *lb, uint64_t offset, uint64_t from, ULONG count);
  // Copies the map's bytes [from, from + count) to out; the map is whole.
  void CopyBytes(uint64_t from, uint8_t *out, size_t count) const;

 private:
  ClusterEntry *LoadPage(size_t page) const;

  mutable std::vector<Page> m_pages;
  size_t m_count = 0;
  bool m_whole = true;
  ILockBytes *m_source = nullptr;
  uint64_t m_offset = 0;
  size_t m_fileCount = 0;  // entries the file holds (the rest were appended in memory)
};

}  // namespace ZEL
