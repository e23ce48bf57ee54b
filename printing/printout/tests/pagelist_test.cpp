// The page list's grammar and range checks, and that a list naming huge pages allocates
// nothing past the range it is checked against.
#include "printing/printout/pagelist.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

// The largest single allocation while counting (this test program's operator new).
std::atomic<bool> g_counting{false};
std::atomic<std::size_t> g_largest{0};

}  // namespace

namespace {

void *Counted(std::size_t n) {
  if (g_counting) {
    std::size_t seen = g_largest;
    while (n > seen && !g_largest.compare_exchange_weak(seen, n)) {
    }
  }
  return std::malloc(n ? n : 1);
}

void *CountedOrThrow(std::size_t n) {
  if (void *p = Counted(n)) return p;
  throw std::bad_alloc();
}

}  // namespace

// Every form that the deletes below free: a form left to the library would allocate from
// another family than free releases.
void *operator new(std::size_t n) { return CountedOrThrow(n); }
void *operator new[](std::size_t n) { return CountedOrThrow(n); }
void *operator new(std::size_t n, const std::nothrow_t &) noexcept { return Counted(n); }
void *operator new[](std::size_t n, const std::nothrow_t &) noexcept { return Counted(n); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }

namespace {

using TrevoLib::PageListResult;

std::vector<ULONG> Indices(const ZEL::Bitset &set) {
  std::vector<ULONG> out;
  for (ULONG i = 0; i < 200; ++i)
    if (set.GetBit(i)) out.push_back(i);
  return out;
}

TEST(PageList, FormsAndRanges) {
  struct Case {
    const char16_t *text;
    int first, last;
    PageListResult result;
    std::vector<ULONG> pages;
  } cases[] = {
      {u"2-4,7", 1, 10, PageListResult::Valid, {1, 2, 3, 6}},
      {u"", 1, 10, PageListResult::Valid, {}},
      {u" 3 , 5 - 6 ", 1, 10, PageListResult::Valid, {2, 4, 5}},
      {u"4-2", 1, 10, PageListResult::Valid, {1, 2, 3}},  // either order
      {u"3,,5", 1, 10, PageListResult::Valid, {2}},       // reading stops at the empty item
      {u"2-", 1, 10, PageListResult::Valid, {1}},
      {u"5;6", 1, 10, PageListResult::BadCharacter, {}},
      {u"1.5", 1, 10, PageListResult::BadCharacter, {}},
      {u"12", 1, 10, PageListResult::OutOfRange, {}},
      {u"0", 1, 10, PageListResult::OutOfRange, {}},
      {u"2,12", 1, 10, PageListResult::OutOfRange, {}},  // nothing kept on a refusal
      {u"3", 3, 3, PageListResult::Valid, {2}},
      {u"99999999999999999999", 1, 10, PageListResult::OutOfRange, {}},
      // Without a page range only the form is checked, up to the fixed bound.
      {u"7,9-11", -1, -1, PageListResult::Valid, {6, 8, 9, 10}},
      {u"65535", -1, -1, PageListResult::Valid, {}},
      {u"65536", -1, -1, PageListResult::OutOfRange, {}},
      {u"0", -1, -1, PageListResult::OutOfRange, {}},
  };
  for (const Case &c : cases) {
    ZEL::Bitset pages;
    EXPECT_EQ(TrevoLib::ParsePageList(c.text, c.first, c.last, &pages), c.result)
        << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    EXPECT_EQ(Indices(pages), c.pages);
  }
  ZEL::Bitset top;
  ASSERT_EQ(TrevoLib::ParsePageList(u"65535", -1, -1, &top), PageListResult::Valid);
  EXPECT_EQ(top.FindLast(), 65535u);
}

TEST(PageList, AHugeRangeAllocatesNothingPastTheRange) {
  ZEL::Bitset pages;
  g_largest = 0;
  g_counting = true;
  const PageListResult result = TrevoLib::ParsePageList(u"1-2000000000", 1, 10, &pages);
  const PageListResult open = TrevoLib::ParsePageList(u"1-2000000000", -1, -1, &pages);
  g_counting = false;
  EXPECT_EQ(result, PageListResult::OutOfRange);
  EXPECT_EQ(open, PageListResult::OutOfRange);
  // The largest block: well under what even the open bound's set needs (8 KB).
  EXPECT_LT(g_largest.load(), 16u * 1024u);
  EXPECT_EQ(pages.FindLast(), 0u);
}

}  // namespace
