/*
 * Checks small system helpers: cached system data and version tests, GUID and narrow text
 * conversion, a queue of interface pointers, a mutex owner and a block list. Counted and Popper
 * note their id in a log when their last reference goes, which lets the queue test compare the
 * order of releases with the order of pushes. The version test changes a process-wide setting and
 * puts it back at the end.
 */
#include "utility/system/systeminfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/refcount.h"
#include "platform/kernel/error.h"
#include "platform/kernel/sync.h"
#include "utility/text/stringstream.h"
#include "utility/tests/print_string.h"

namespace {

// Records the order of final releases.
class Counted
    : public qv::RefCounted<CComSingleThreadModel, qv::CallsLastRelease<Counted, 0>, IUnknown> {
 public:
  Counted(int id, std::vector<int> *log) : m_id(id), m_log(log) {}
  STDMETHOD(QueryInterface)(REFIID, void **) override { return E_NOINTERFACE; }
  // Logs without deleting, so the objects can live in a vector or on the stack and be queued again
  // after their last release.
  virtual void LastRelease() { m_log->push_back(m_id); }

 private:
  int m_id;
  std::vector<int> *m_log;
};

// Pops the next element of its queue when it is released.
class Popper : public Counted {
 public:
  Popper(int id, std::vector<int> *log, QueueIUnknown *queue) : Counted(id, log), m_queue(queue) {}
  void LastRelease() override {
    Counted::LastRelease();
    if (!m_queue) return;
    QueueIUnknown *q = m_queue;
    // Cleared before Pop, so a nested or later final release does not take a second element.
    m_queue = nullptr;
    if (IUnknown *next = q->Pop()) next->Release();
  }

 private:
  QueueIUnknown *m_queue;
};

}  // namespace

TEST(SystemQueries, CachedInformationAndVersions) {
  const ZEL::SystemInfoRecord &info = ZEL::GetSystemInfoCached();
  EXPECT_EQ(&info, &ZEL::GetSystemInfoCached());
  ASSERT_GT(info.system.dwAllocationGranularity, 0u);
  // With a granularity of 65536 the address is 196625, and the mask must bring it back to 196608,
  // the start of the third unit after zero.
  ULONG_PTR address = 3 * static_cast<ULONG_PTR>(info.system.dwAllocationGranularity) + 17;
  EXPECT_EQ(address & info.granularityMask,
            3 * static_cast<ULONG_PTR>(info.system.dwAllocationGranularity));

  struct Case {
    DWORD platform, major, minor;
    // The limit is 6.2 on platform 2. The minor number counts only when the major is 6: 7.0 passes
    // and 5.9 does not.
    bool win8;
  } cases[] = {{2, 6, 1, false}, {2, 6, 2, true},  {2, 6, 0, false}, {2, 10, 0, true},
               {2, 5, 9, false}, {1, 6, 2, false}, {2, 7, 0, true}};
  for (const Case &c : cases) {
    OSVERSIONINFOW v{};
    v.dwPlatformId = c.platform;
    v.dwMajorVersion = c.major;
    v.dwMinorVersion = c.minor;
    EXPECT_EQ(ZEL::IsWindows8OrLater(v), c.win8) << c.major << "." << c.minor;
  }

  qv::OsVersion old = qv::SetOsVersion({6, 2, 9200, 2});
  EXPECT_FALSE(ZEL::IsWindows10OrLater());
  qv::SetOsVersion({10, 0, 19045, 2});
  EXPECT_TRUE(ZEL::IsWindows10OrLater());
  qv::SetOsVersion(old);
}

TEST(SystemQueries, GuidText) {
  ZEL::GuidText text(u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
  const WCHAR *first = text.GetText();
  // The braces turn into underscores and the hex digits into capitals. Text that is no GUID gives
  // the all-zero one instead of an error.
  EXPECT_EQ(std::u16string(first), u"_0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9_");
  // The same pointer comes back, so the text stays in place while the object lives.
  EXPECT_EQ(text.GetText(), first);

  ZEL::GuidText lower(u"{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}");
  EXPECT_EQ(std::u16string(lower.GetText()), u"_0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9_");
  ZEL::GuidText bad(u"not a guid");
  EXPECT_EQ(std::u16string(bad.GetText()), u"_00000000-0000-0000-0000-000000000000_");
}

TEST(SystemQueries, NarrowTexts) {
  ZEL::OStringStream out;
  out << u"a";
  ZEL::InsertNarrow(out, nullptr);
  ZEL::InsertNarrow(out, "");
  ZEL::InsertNarrow(out, "bc");
  EXPECT_EQ(out.str(), ZEL::String(u"abc"));

  EXPECT_EQ(std::u16string(ZEL::AnsiToWideStatic("Hello")), u"Hello");
  EXPECT_EQ(std::u16string(ZEL::AnsiToWideStatic(nullptr)), u"");
  std::string longText(3000, 'x');
  // Long input is cut without failing: of 3000 characters the first 1023 remain.
  const WCHAR *cut = ZEL::AnsiToWideStatic(longText.c_str());
  EXPECT_EQ(std::u16string(cut), std::u16string(1023, u'x'));
}

TEST(SystemQueries, QueueReleasesInOrderAcrossTheWrap) {
  std::vector<int> log;
  std::vector<Counted> items;
  // Room for all ten, so no element moves to a new address while the vector fills.
  items.reserve(10);
  for (int i = 0; i < 10; ++i) items.emplace_back(i, &log);
  {
    QueueIUnknown queue;
    for (int i = 0; i < 6; ++i) queue.Push(&items[i]);
    // Pop passes its reference to the caller, so this Release is the last one and logs the id.
    for (int i = 0; i < 4; ++i) queue.Pop()->Release();
    // The ring holds 8 slots: these four wrap behind the read position.
    for (int i = 6; i < 10; ++i) queue.Push(&items[i]);
    // Null takes a slot like any pointer: 2 left over + 4 + 1 = 7. ReleaseAll has to step over it.
    queue.Push(nullptr);
    EXPECT_EQ(queue.Count(), 7u);
    EXPECT_EQ(log, (std::vector<int>{0, 1, 2, 3}));
    queue.ReleaseAll();
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(log, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    queue.Push(&items[0]);
  }
  EXPECT_EQ(log.back(), 0);  // the destructor releases what is left

  // Growing keeps the order.
  log.clear();
  // Declared after items and log, hence destroyed before them; its destructor still releases the
  // twenty pointers left over.
  QueueIUnknown big;
  for (int round = 0; round < 3; ++round)
    for (int i = 0; i < 10; ++i) big.Push(&items[i]);
  EXPECT_EQ(big.Count(), 30u);
  for (int i = 0; i < 10; ++i) {
    IUnknown *p = big.Pop();
    EXPECT_EQ(p, static_cast<IUnknown *>(&items[i]));
    p->Release();
  }

  // A release that takes from the queue neither skips nor repeats anything.
  log.clear();
  std::vector<int> order;
  QueueIUnknown queue;
  Counted a(1, &order), c(3, &order);
  Popper b(2, &order, &queue);
  queue.Push(&b);
  queue.Push(&a);
  queue.Push(&c);
  // Releasing b logs 2, then b pops a and releases it, which logs 1; ReleaseAll must go on with c.
  queue.ReleaseAll();
  EXPECT_EQ(order, (std::vector<int>{2, 1, 3}));
  EXPECT_TRUE(queue.IsEmpty());
}

TEST(SystemQueries, MutexOwnerAndChunkPool) {
  const WCHAR *name = u"QuorvaneUtilityTestMutex";
  {
    ZELNative::Mutex owner(CreateMutexW(nullptr, FALSE, name));
    ASSERT_NE(owner.Get(), nullptr);
    HANDLE second = CreateMutexW(nullptr, FALSE, name);
    // Must be read straight after CreateMutexW, before another call can replace the error code.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    CloseHandle(second);
  }
  // A named mutex exists while a handle to it is open. The name is free again only because the
  // owner closed its handle at the end of the block and the second one was closed by hand.
  ZELNative::Mutex again(CreateMutexW(nullptr, FALSE, name));
  EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));

  void *head = nullptr;
  for (int i = 0; i < 5; ++i) ZEL::BlockList::Allocate(head, 64);
  void *kept = head;
  ZEL::BlockList::FreeAll(head);
  // FreeAll leaves the caller's variable as it was, so head must not be used as a list after this.
  EXPECT_EQ(head, kept);
  ZEL::BlockList::FreeAll(nullptr);
}
