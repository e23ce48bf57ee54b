/*
 * Holds a compound file's cluster links in fixed-size pages drawn from a process-wide pool. A map
 * starts zeroed and whole through Reset, or bound to the file through Open, after which LoadPage
 * fills pages as lookups reach them. Reset, LoadAll and a growing Reserve leave no page unread,
 * which ReadBytes, CopyBytes and Append depend on because they index pages without testing for
 * null.
 */
#include "storage/clustermap.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

namespace ZEL {

namespace {

size_t PagesFor(size_t entries) {
  return (entries + ClusterMap::kPageEntries - 1) / ClusterMap::kPageEntries;
}

// Freed pages, up to 8 MB, for the next maps. Never destroyed: maps may end after it would.
class PagePool {
 public:
  static PagePool &Get() {
    static PagePool *pool = new PagePool;
    return *pool;
  }
  // A page whose contents are undefined.
  ClusterMap::Page Take() {
    {
      std::lock_guard lock(m_mutex);
      if (!m_free.empty()) {
        ClusterEntry *p = m_free.back();
        m_free.pop_back();
        return ClusterMap::Page(p);
      }
    }
    return ClusterMap::Page(new ClusterEntry[ClusterMap::kPageEntries]);
  }
  void Give(ClusterEntry *page) {
    {
      std::lock_guard lock(m_mutex);
      if (m_free.size() < kKept) {
        m_free.push_back(page);  // within the reserved room
        return;
      }
    }
    delete[] page;
  }

 private:
  // The full room of 256 pages (8 MB / 32 KB) is taken here, because Give runs as a unique_ptr
  // deleter and must not throw from push_back.
  PagePool() { m_free.reserve(kKept); }

  static constexpr size_t kKept = (8u << 20) / ClusterMap::kPageBytes;
  std::mutex m_mutex;
  std::vector<ClusterEntry *> m_free;
};

ClusterMap::Page NewPage() {
  ClusterMap::Page page = PagePool::Get().Take();
  std::fill(page.get(), page.get() + ClusterMap::kPageEntries, ClusterEntry{0, 0});
  return page;
}

}  // namespace

void ClusterMap::PageRelease::operator()(ClusterEntry *page) const { PagePool::Get().Give(page); }

void ThrowMapUnreadable() { throw XZEL(String(u"Error reading Cluster Map"), kErrStorage); }

void ClusterMap::Reset(size_t n) {
  // The new pages are complete before the swap, so a std::bad_alloc leaves the old map as it was.
  std::vector<Page> pages(PagesFor(n));
  for (auto &p : pages) p = NewPage();
  m_pages.swap(pages);
  m_count = n;
  m_fileCount = 0;
  m_source = nullptr;
  m_whole = true;
}

void ClusterMap::Open(ILockBytes *lb, uint64_t offset, size_t n) {
  std::vector<Page> pages(PagesFor(n));
  m_pages.swap(pages);
  m_count = n;
  m_fileCount = n;
  m_source = lb;
  m_offset = offset;
  m_whole = n == 0;
}

void ClusterMap::Clear() {
  m_pages.clear();
  m_count = 0;
  m_fileCount = 0;
  m_source = nullptr;
  m_whole = true;
}

ClusterEntry *ClusterMap::LoadPage(size_t page) const {
  // The read fills the file's entries, and the rest are zeroed.
  Page fresh = PagePool::Get().Take();
  const size_t first = page * kPageEntries;
  // Entries past m_fileCount have no bytes in the file. With m_fileCount 5000, page 1 starts at
  // 4096 and reads 904 entries; the other 3192 become zeros.
  const size_t entries = first < m_fileCount ? std::min(kPageEntries, m_fileCount - first) : 0;
  if (entries) {
    const ULONG bytes = static_cast<ULONG>(entries * sizeof(ClusterEntry));
    ULARGE_INTEGER at;
    at.QuadPart = m_offset + first * sizeof(ClusterEntry);
    ULONG got = 0;
    HRESULT hr = m_source->ReadAt(at, fresh.get(), bytes, &got);
    if (FAILED(hr)) throw XZEL(hr);
    if (got != bytes) ThrowMapUnreadable();
  }
  std::fill(fresh.get() + entries, fresh.get() + kPageEntries, ClusterEntry{0, 0});
  m_pages[page] = std::move(fresh);
  return m_pages[page].get();
}

size_t ClusterMap::Consecutive(size_t c, size_t max) const {
  if (c + 1 >= m_count) return 0;
  // The cap keeps c + 1 inside the map for each link counted. With links 5 to 6, 6 to 7 and 7 to
  // 20, a call with c = 5 returns 2.
  max = std::min(max, m_count - 1 - c);
  size_t k = 0;
  while (k < max) {
    // The lookup loads c's page if needed; stepping back by c's place in it gives the page start,
    // so the inner loop can test links without a lookup each.
    const ClusterEntry *page = &(*this)[c] - (c & (kPageEntries - 1));
    const size_t stop = std::min(kPageEntries, (c & (kPageEntries - 1)) + (max - k));
    for (size_t i = c & (kPageEntries - 1); i < stop; ++i, ++c, ++k)
      if (page[i].low != c + 1) return k;
  }
  return k;
}

void ClusterMap::LoadAll() {
  if (m_whole) return;
  for (size_t i = 0; i < m_pages.size(); ++i)
    if (!m_pages[i]) LoadPage(i);
  // Set only after the last page: when a read throws, the pages already read stay and a later call
  // goes on with the rest.
  m_whole = true;
}

bool ClusterMap::Reserve(size_t n) {
  if (n <= m_count) return true;
  LoadAll();
  const size_t need = PagesFor(n);
  try {
    if (need > m_pages.capacity())
      m_pages.reserve(std::max(need, (3 * m_pages.capacity() + 1) / 2));
    while (m_pages.size() < need) m_pages.push_back(NewPage());
  } catch (const std::bad_alloc &) {
    return false;
  }
  return true;
}

HRESULT ClusterMap::ReadBytes(ILockBytes *lb, uint64_t offset, uint64_t from, ULONG count) {
  for (ULONG done = 0; done < count;) {
    const uint64_t at = from + done;
    const size_t page = static_cast<size_t>(at / kPageBytes);
    const size_t in = static_cast<size_t>(at % kPageBytes);
    // A piece ends at the page boundary, as pages are not adjacent in memory: from 32000 with
    // count 1024 gives 768 bytes, then 256 in the next page.
    const ULONG piece = static_cast<ULONG>(std::min<uint64_t>(count - done, kPageBytes - in));
    ULARGE_INTEGER pos;
    pos.QuadPart = offset + done;
    ULONG got = 0;
    HRESULT hr =
        lb->ReadAt(pos, reinterpret_cast<uint8_t *>(m_pages[page].get()) + in, piece, &got);
    if (FAILED(hr)) return hr;
    if (got != piece) return S_FALSE;
    done += piece;
  }
  return S_OK;
}

void ClusterMap::CopyBytes(uint64_t from, uint8_t *out, size_t count) const {
  for (size_t done = 0; done < count;) {
    const uint64_t at = from + done;
    const size_t page = static_cast<size_t>(at / kPageBytes);
    const size_t in = static_cast<size_t>(at % kPageBytes);
    const size_t piece = std::min<size_t>(count - done, kPageBytes - in);
    std::memcpy(out + done, reinterpret_cast<const uint8_t *>(m_pages[page].get()) + in, piece);
    done += piece;
  }
}

}  // namespace ZEL
