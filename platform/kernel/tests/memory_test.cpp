/*
 * Runs the Win32 memory calls against real pages: address space that is reserved, committed and
 * released, files and named sections mapped into views, and global memory blocks behind handles.
 * The virtual memory and mapping tests change state with one call and read it back through Query,
 * so a wrong state shows even when the call reported success. Steps inside a test build on each
 * other, because the same reservation, view or handle is carried from one state to the next.
 * Changing the order of two steps therefore usually changes what the later checks should see.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "platform/kernel/kernel.h"
#include "platform/testing/kernel_env.h"

namespace {
// Describes the run of like pages that begins at the page holding p. A failed query is recorded
// but does not stop the caller, who then reads the struct as it was left, starting from zeros.
MEMORY_BASIC_INFORMATION Query(const void *p) {
  MEMORY_BASIC_INFORMATION m{};
  EXPECT_EQ(VirtualQuery(p, &m, sizeof m), sizeof m);
  return m;
}
}  // namespace

TEST(VirtualMemory, ReserveCommitDecommitRelease) {
  SYSTEM_INFO si;
  GetSystemInfo(&si);
  EXPECT_EQ(si.dwAllocationGranularity, 65536u);
  const size_t page = si.dwPageSize;

  auto *base = static_cast<char *>(VirtualAlloc(nullptr, 1 << 20, MEM_RESERVE, PAGE_NOACCESS));
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % 65536, 0u);
  auto m = Query(base);
  EXPECT_EQ(m.State, MEM_RESERVE);
  EXPECT_EQ(m.AllocationBase, base);
  EXPECT_EQ(m.RegionSize, size_t{1} << 20);
  EXPECT_EQ(m.Type, MEM_PRIVATE);

  // Commit two pages in the middle; the query splits the reservation into runs.
  char *mid = base + 4 * page;
  // Neither the address nor the size is page aligned. With 4096-byte pages the request covers mid
  // + 10 up to mid + 8182, so it touches two pages; both are committed whole, and the result is
  // the start of the first page, not the address passed in.
  ASSERT_EQ(VirtualAlloc(mid + 10, 2 * page - 20, MEM_COMMIT, PAGE_READWRITE), mid);
  m = Query(mid);
  EXPECT_EQ(m.State, MEM_COMMIT);
  EXPECT_EQ(m.Protect, PAGE_READWRITE);
  EXPECT_EQ(m.RegionSize, 2 * page);
  // A region is counted from the queried page to the next change of state, so the base now sees
  // only the four reserved pages before mid instead of the full 1 MiB.
  EXPECT_EQ(Query(base).RegionSize, 4 * page);
  EXPECT_EQ(Query(mid + 2 * page).State, MEM_RESERVE);
  EXPECT_FALSE(IsBadReadPtr(mid, 2 * page));
  // A reserved page has an address but no memory behind it, so reading it counts as bad.
  EXPECT_TRUE(IsBadReadPtr(base, page));
  std::memset(mid, 0xAB, 2 * page);

  // Committing again keeps the contents; decommitting discards them.
  ASSERT_NE(VirtualAlloc(mid, page, MEM_COMMIT, PAGE_READWRITE), nullptr);
  EXPECT_EQ(static_cast<unsigned char>(mid[0]), 0xAB);
  // A range over fresh and committed pages: the fresh ones are zero, the others kept.
  ASSERT_EQ(VirtualAlloc(mid - page, 4 * page, MEM_COMMIT, PAGE_READWRITE), mid - page);
  // The range starts one page before mid and is four pages long: one fresh, the two already
  // committed, one fresh. mid[-1] is the last byte of the first page and mid[2 * page] the first
  // byte of the last.
  EXPECT_EQ(mid[-1], 0);
  EXPECT_EQ(static_cast<unsigned char>(mid[2 * page - 1]), 0xAB);
  EXPECT_EQ(mid[2 * page], 0);
  // All four pages now have the same state and protection, so the query joins them into one run.
  EXPECT_EQ(Query(mid - page).RegionSize, 4 * page);
  ASSERT_TRUE(VirtualFree(mid, page, MEM_DECOMMIT));
  EXPECT_EQ(Query(mid).State, MEM_RESERVE);
  // The page held 0xAB before it was decommitted, so a zero read here shows that it got new
  // memory. Committing it as read-only also shows that the earlier protection is not brought back.
  ASSERT_NE(VirtualAlloc(mid, page, MEM_COMMIT, PAGE_READONLY), nullptr);
  EXPECT_EQ(mid[0], 0);
  EXPECT_EQ(Query(mid).Protect, PAGE_READONLY);
  EXPECT_TRUE(IsBadWritePtr(mid, 1));

  // Releasing needs the base and size 0.
  EXPECT_FALSE(VirtualFree(mid, 0, MEM_RELEASE));
  EXPECT_FALSE(VirtualFree(base, page, MEM_RELEASE));
  // This succeeds only if the two refused calls left the reservation whole.
  ASSERT_TRUE(VirtualFree(base, 0, MEM_RELEASE));
  // Nothing owns the address any more, so the check asks only that it is not committed.
  EXPECT_NE(Query(base).State, MEM_COMMIT);
  EXPECT_FALSE(VirtualFree(base, 0, MEM_RELEASE));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
}

TEST(VirtualMemory, ReserveAndCommitAtOnceAndProtect) {
  auto *p =
      static_cast<int *>(VirtualAlloc(nullptr, 100, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 0);
  p[0] = 7;
  DWORD old = 0;
  // Protection applies to whole pages: naming 4 bytes makes the entire page holding p read-only.
  // The contents stay, and the former protection comes back through old.
  ASSERT_TRUE(VirtualProtect(p, 4, PAGE_READONLY, &old));
  EXPECT_EQ(old, PAGE_READWRITE);
  EXPECT_EQ(p[0], 7);
  EXPECT_EQ(Query(p).Protect, PAGE_READONLY);
  EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE));
  EXPECT_EQ(VirtualAlloc(nullptr, 0, MEM_RESERVE, PAGE_READWRITE), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(FileMapping, ViewAtRequestedBaseAndFlush) {
  qv::testing::ScopedTempDir dir;
  HANDLE f = CreateFileW(dir.WFile("map").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                         CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  // A mapping larger than the file grows it.
  HANDLE m = CreateFileMappingW(f, nullptr, PAGE_READWRITE, 0, 256 * 1024, nullptr);
  ASSERT_NE(m, nullptr);
  // The file has its new size as soon as the mapping exists, before there is any view.
  EXPECT_EQ(GetFileSize(f, nullptr), 256u * 1024);

  // Find a free, aligned address, then ask for the view there.
  void *probe = VirtualAlloc(nullptr, 256 * 1024, MEM_RESERVE, PAGE_NOACCESS);
  ASSERT_NE(probe, nullptr);
  // The reservation must go before the view can take its place. The test relies on nothing else in
  // the process claiming the address between this line and the next.
  VirtualFree(probe, 0, MEM_RELEASE);
  // Maps the second 64 KiB of the 256 KiB file. The offset has to be a multiple of the allocation
  // granularity, which 65536 is.
  auto *view = static_cast<char *>(MapViewOfFileEx(m, FILE_MAP_ALL_ACCESS, 0, 65536, 65536, probe));
  ASSERT_EQ(view, probe);
  EXPECT_EQ(Query(view).Type, MEM_MAPPED);
  std::memcpy(view, "mapped!", 7);
  ASSERT_TRUE(FlushViewOfFile(view, 7));

  // The bytes are in the file at the view's offset.
  char buf[8] = {};
  // The offset in ov makes this a positioned read, so the file pointer does not matter. Seven
  // bytes go into a zeroed buffer of eight, which leaves the terminator that the string comparison
  // needs.
  OVERLAPPED ov{};
  ov.u.s.Offset = 65536;
  DWORD n;
  ASSERT_TRUE(ReadFile(f, buf, 7, &n, &ov));
  EXPECT_STREQ(buf, "mapped!");

  // The same base again is taken; a misaligned offset is refused.
  EXPECT_EQ(MapViewOfFileEx(m, FILE_MAP_READ, 0, 0, 4096, probe), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
  // An offset of 4096 is page aligned but not a multiple of 65536, and that is what decides.
  EXPECT_EQ(MapViewOfFile(m, FILE_MAP_READ, 0, 4096, 4096), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MAPPED_ALIGNMENT);
  // A read-only view of the start sees zeros.
  auto *ro = static_cast<const char *>(MapViewOfFile(m, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(ro, nullptr);
  EXPECT_EQ(ro[0], 0);
  // Length 0 maps everything from the offset to the end, so ro spans 256 KiB and reaches the bytes
  // written through the other view.
  EXPECT_EQ(std::memcmp(ro + 65536, "mapped!", 7), 0);
  EXPECT_TRUE(UnmapViewOfFile(ro));
  EXPECT_TRUE(UnmapViewOfFile(view));
  EXPECT_FALSE(UnmapViewOfFile(view));
  CloseHandle(m);
  CloseHandle(f);
}

TEST(FileMapping, EmptyFileAndReadOnlyHandle) {
  qv::testing::ScopedTempDir dir;
  HANDLE f = CreateFileW(dir.WFile("e").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                         CREATE_ALWAYS, 0, nullptr);
  // A size of 0 means the current size of the file, and an empty file leaves nothing to map.
  EXPECT_EQ(CreateFileMappingW(f, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_INVALID);
  CloseHandle(f);
  f = CreateFileW(dir.WFile("e").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                  nullptr);
  // A size is given this time, but a writable mapping also needs a handle with write access, and
  // this one was opened with GENERIC_READ alone.
  EXPECT_EQ(CreateFileMappingW(f, nullptr, PAGE_READWRITE, 0, 4096, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(f);
}

TEST(FileMapping, PageFileBackedReserveThenCommitAndNamedSharing) {
  HANDLE m = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE | SEC_RESERVE, 0,
                                1 << 20, u"QvKernelTestMapping");
  ASSERT_NE(m, nullptr);
  // Creating a mapping whose name exists also returns a valid handle, so the last error is what
  // tells a new mapping from an old one. It has to be read before any other call can change it.
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  auto *v = static_cast<char *>(MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(Query(v).State, MEM_RESERVE);
  // SEC_RESERVE left the view without memory, so its first two pages must be committed before the
  // strcpy below can write to them.
  ASSERT_EQ(VirtualAlloc(v, 8192, MEM_COMMIT, PAGE_READWRITE), v);
  EXPECT_EQ(Query(v).State, MEM_COMMIT);
  std::strcpy(v, "shared");
  // A second handle by name sees the same memory.
  HANDLE m2 = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 1 << 20,
                                 u"QvKernelTestMapping");
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  HANDLE m3 = OpenFileMappingW(FILE_MAP_READ, FALSE, u"QvKernelTestMapping");
  ASSERT_NE(m3, nullptr);
  auto *v2 = static_cast<const char *>(MapViewOfFile(m3, FILE_MAP_READ, 0, 0, 4096));
  ASSERT_NE(v2, nullptr);
  EXPECT_STREQ(v2, "shared");
  UnmapViewOfFile(v2);
  UnmapViewOfFile(v);
  CloseHandle(m3);
  CloseHandle(m2);
  CloseHandle(m);
  // Opening by name does not create a mapping when the name is unknown.
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, u"QvKernelTestMappingNone"), nullptr);
}

TEST(GlobalMemory, MoveableAndFixedBlocks) {
  HGLOBAL h = GlobalAlloc(0x2042, 16);  // share | zero-init | moveable
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalSize(h), 16u);
  auto *p = static_cast<char *>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  // The handle of a moveable block is not the address of its data; only GlobalLock gives that.
  EXPECT_NE(static_cast<void *>(p), h);
  EXPECT_EQ(p[15], 0);
  std::strcpy(p, "clip");
  EXPECT_EQ(GlobalHandle(p), h);
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 1u);
  EXPECT_EQ(GlobalLock(h), p);
  EXPECT_TRUE(GlobalUnlock(h));  // still locked once
  // GlobalUnlock returns FALSE both when the last lock goes and when there was no lock, and only
  // the last error tells them apart. Seeding it with 99 shows that the call itself sets
  // ERROR_SUCCESS.
  SetLastError(99);
  EXPECT_FALSE(GlobalUnlock(h));  // now unlocked
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);

  HGLOBAL h2 = GlobalReAlloc(h, 4096, GMEM_MOVEABLE | GMEM_ZEROINIT);
  ASSERT_EQ(h2, h);  // a moveable handle stays
  // The data may have moved while the block grew, so the old pointer is stale and the block must
  // be locked again.
  p = static_cast<char *>(GlobalLock(h));
  EXPECT_STREQ(p, "clip");
  EXPECT_EQ(p[4095], 0);
  EXPECT_EQ(GlobalSize(h), 4096u);
  GlobalUnlock(h);
  // GlobalFree answers null for success and gives the handle back on failure.
  EXPECT_EQ(GlobalFree(h), nullptr);
  EXPECT_EQ(GlobalSize(h), 0u);
  EXPECT_EQ(GlobalFree(h), h);  // freeing twice fails

  HGLOBAL f = GlobalAlloc(GPTR, 8);
  ASSERT_NE(f, nullptr);
  // With a fixed block the handle is the data pointer itself, so locking returns the same value.
  EXPECT_EQ(GlobalLock(f), f);
  EXPECT_EQ(GlobalSize(f), 8u);
  EXPECT_EQ(GlobalReAlloc(f, 64, 0), nullptr);  // a fixed block may not move to grow
  EXPECT_EQ(GlobalFree(f), nullptr);
}

TEST(GlobalMemory, StatusReportsMemory) {
  MEMORYSTATUSEX ms{};
  // The caller must fill in dwLength first; with it still zero the call is refused.
  EXPECT_FALSE(GlobalMemoryStatusEx(&ms));
  ms.dwLength = sizeof ms;
  ASSERT_TRUE(GlobalMemoryStatusEx(&ms));
  EXPECT_GT(ms.ullTotalPhys, 0u);
  EXPECT_LE(ms.ullAvailPhys, ms.ullTotalPhys);
  EXPECT_LE(ms.dwMemoryLoad, 100u);
}

TEST(GlobalMemory, DiscardableBlocksGoWhenUnlocked) {
  HGLOBAL keep = GlobalAlloc(GMEM_MOVEABLE | GMEM_DISCARDABLE, 32);
  HGLOBAL locked = GlobalAlloc(GMEM_MOVEABLE | GMEM_DISCARDABLE, 32);
  HGLOBAL plain = GlobalAlloc(GMEM_MOVEABLE, 32);
  ASSERT_NE(GlobalLock(locked), nullptr);
  // At least one rather than exactly one, because the call is not limited to the blocks of this
  // test.
  EXPECT_GE(qv::DiscardUnlockedGlobalMemory(), 1u);
  // Discarding takes the memory but not the handle: it still answers GlobalFlags and GlobalSize
  // and can be given memory again below. The locked block and the one without GMEM_DISCARDABLE are
  // left alone.
  EXPECT_EQ(GlobalLock(keep), nullptr);
  EXPECT_TRUE(GlobalFlags(keep) & GMEM_DISCARDED);
  EXPECT_EQ(GlobalSize(keep), 0u);
  EXPECT_NE(GlobalLock(plain), nullptr);
  EXPECT_FALSE(GlobalFlags(locked) & GMEM_DISCARDED);
  // A discarded block gets memory again through GlobalReAlloc.
  ASSERT_EQ(GlobalReAlloc(keep, 64, GMEM_MOVEABLE | GMEM_ZEROINIT), keep);
  auto *p = static_cast<char *>(GlobalLock(keep));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[63], 0);
  GlobalUnlock(keep);
  GlobalUnlock(locked);
  GlobalUnlock(plain);
  for (HGLOBAL h : {keep, locked, plain}) EXPECT_EQ(GlobalFree(h), nullptr);
}
