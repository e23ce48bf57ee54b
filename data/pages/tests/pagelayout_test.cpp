// The page-layout stream: exact bytes, a round trip, other data, old versions and damaged
// counts.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "data/pages/pagelayout.h"
#include "data/pages/tests/page_fixtures.h"
#include "storage/testing/memory_streams.h"

namespace {

using namespace ZELData;
using namespace memstreams;

// Checks the stream that keeps page names, sub-page counts and rejections, and how a saved layout
// is laid over pages built anew. Layout makes a small known set of pages and writes it to memory;
// Read takes bytes back and turns a thrown XZEL into its code, so both kinds of failure compare
// alike. Expected and damaged streams are put together word by word from Words, Append and
// NameRecord. Reading replaces the saved layout only when it succeeds.
struct NoServices : PageInfoServices {
  LONG RecordLength(LONG) override { return 0; }
  bool HasReferencePage() override { return false; }
  std::unique_ptr<SweepRejectionCheck> MakeCheck(const PageTriggerSettings &, ULONGLONG) override {
    return nullptr;
  }
};

// The warning hook is a plain function without arguments, so the count has to be global.
int g_warnings = 0;
void CountWarning() { ++g_warnings; }

// Page 0 is named and has two sub-pages, the second named and rejected; page 1 has no name and one
// sub-page. Settings and services are declared before the pages, which point to them, and so are
// destroyed after them.
struct Layout {
  Layout() {
    for (LONG p = 0; p < 2; ++p) {
      auto page = std::make_unique<PageInfo>(settings, &services, PackPosition(p, 0), false,
                                             p == 0 ? ZEL::String(u"first") : ZEL::String());
      // The count 2 - p gives the pages different numbers of sub-pages, so mixed-up counts would
      // show.
      for (LONG s = 0; s < 2 - p; ++s) page->AddSubPage(PackPosition(s, 0), 0.0f, 0.001, u"");
      pages.push_back(std::move(page));
    }
    pages[0]->SubPage(1).name = u"b";
    pages[0]->SubPage(1).rejected = kTrue;
  }
  std::vector<const PageInfo *> View() const {
    std::vector<const PageInfo *> v;
    for (const auto &p : pages) v.push_back(p.get());
    return v;
  }
  Bytes Write(const LayoutSource &source, const PageLayoutFlags &flags) const {
    OutStream s;
    EXPECT_EQ(WritePageLayout(&s.out, source, flags, View()), S_OK);
    return s.Contents();
  }
  PageTriggerSettings settings;
  NoServices services;
  SavedLayout pages;
};

// Reads bytes; the XZEL code thrown or the result.
HRESULT Read(const Bytes &b, const LayoutSource &source, const Layout &l, PageLayoutFlags *flags,
             SavedLayout *saved, bool foreign = false) {
  InStream s(b);
  // The same bytes can be read from the stream itself or through this wrapper, passed as a plain
  // IBinInStream, so the reader must work with both.
  pagetest::ForeignIn face(&s.in);
  try {
    return ReadPageLayout(foreign ? static_cast<IBinInStream *>(&face) : &s.in, source, l.settings,
                          const_cast<NoServices *>(&l.services), flags, saved);
  } catch (const XZEL &e) {
    return e.GetCode();
  }
}

// One record of the stream: page index, sub-page index, rejected flag, name. A sub-page index of
// -1 means the page itself.
Bytes NameRecord(LONG i, LONG j, LONG rejected, const char16_t *name) {
  OutStream s;
  s.out.WriteLong(DWORD(i));
  s.out.WriteLong(DWORD(j));
  s.out.WriteLong(DWORD(rejected));
  s.out.WriteString(ZEL::String(name));
  return s.Contents();
}

// The version 6, the two source values and a zero word come first, then the three flag bytes. The
// page count is followed by its negative as a check, 2 and 0xFFFFFFFE, then by the sub-page count
// of each page. Each page's own record comes before those of its sub-pages, and the page count
// pair is repeated at the end.
TEST(PageLayout, ExactBytes) {
  const Layout l;
  const Bytes b = l.Write({3, 5000}, {true, false, true});
  Bytes expected = Words({6, 3, 5000, 0});
  Append(expected, Bytes{1, 0, 1});
  Append(expected, Words({2, 0xFFFFFFFEu, 2, 1}));
  Append(expected, NameRecord(0, -1, 0, u"first"));
  Append(expected, NameRecord(0, 0, 0, u""));
  Append(expected, NameRecord(0, 1, 1, u"b"));
  Append(expected, NameRecord(1, -1, 0, u""));
  Append(expected, NameRecord(1, 0, 0, u""));
  Append(expected, Words({2, 0xFFFFFFFEu}));
  EXPECT_EQ(b, expected);
}

TEST(PageLayout, RoundTripGivesNamesCountsAndRejections) {
  const Layout l;
  const Bytes b = l.Write({3, 5000}, {true, true, false});
  for (bool foreign : {false, true}) {
    // Each flag starts as the opposite of what was written, so one the reader did not set would
    // show.
    PageLayoutFlags flags{false, false, true};
    SavedLayout saved;
    ASSERT_EQ(Read(b, {3, 5000}, l, &flags, &saved, foreign), S_OK);
    EXPECT_TRUE(flags.namesChanged && flags.acceptanceChanged);
    EXPECT_FALSE(flags.layoutChanged);
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_TRUE(saved[0]->Name() == u"first");
    EXPECT_EQ(saved[0]->NumSubPages(), 2);
    EXPECT_EQ(saved[1]->NumSubPages(), 1);
    EXPECT_TRUE(saved[0]->SubPage(1).name == u"b");
    EXPECT_TRUE(saved[0]->IsSubPageRejected(1));
    EXPECT_FALSE(saved[0]->IsSubPageRejected(0));
    // Positions, records and periods are not in the stream. A page read back gets a fixed position
    // and -1 in these fields, so it serves for names and rejections, not for geometry.
    EXPECT_EQ(saved[1]->Position(), kSavedPagePosition);
    EXPECT_EQ(saved[1]->SubPage(0).record, -1);
    EXPECT_EQ(saved[1]->SubPage(0).tickPeriod, -1.0);
    EXPECT_EQ(saved[1]->SubPage(0).ticksAfter, -1);
    // A layout of the same data reads back to the same bytes.
    std::vector<const PageInfo *> view;
    for (const auto &p : saved) view.push_back(p.get());
    OutStream again;
    // Written with the flags just read, so these have to survive the round trip too.
    WritePageLayout(&again.out, {3, 5000}, flags, view);
    EXPECT_EQ(again.Contents(), b);
  }
}

// Pages and sub-pages are matched by index. Whatever has no partner on the other side is left
// alone, such as the third sub-page and the third page here.
TEST(PageLayout, ASavedLayoutGivesRebuiltPagesTheirNamesAndRejections) {
  const Layout l;
  PageLayoutFlags flags;
  SavedLayout saved;
  ASSERT_EQ(Read(l.Write({3, 5000}, {}), {3, 5000}, l, &flags, &saved), S_OK);
  // Pages cut anew: one sub-page more on page 0, page 1 without its sub-page, a third page.
  Layout fresh;
  fresh.pages[0]->AddSubPage(PackPosition(2, 0), 0.0f, 0.001, u"");
  fresh.pages[0]->SetName(u"");
  fresh.pages[0]->SubPage(1).name = u"";
  fresh.pages[0]->SubPage(1).rejected = kFalse;
  fresh.pages[1]->RemoveSubPage(0);
  fresh.pages[1]->SetName(u"named");
  fresh.pages.push_back(std::make_unique<PageInfo>(l.settings, nullptr, 0, false, u"third"));
  std::vector<PageInfo *> presented;
  for (const auto &p : fresh.pages) presented.push_back(p.get());
  ApplySavedLayout(saved, presented, false);
  EXPECT_TRUE(fresh.pages[0]->Name() == u"first");
  EXPECT_TRUE(fresh.pages[0]->SubPage(1).name == u"b");
  EXPECT_TRUE(fresh.pages[0]->IsSubPageRejected(1));
  EXPECT_FALSE(fresh.pages[0]->IsSubPageRejected(2));
  // The saved page had no name, and that empty name replaces "named".
  EXPECT_TRUE(fresh.pages[1]->Name().IsEmpty());
  EXPECT_TRUE(fresh.pages[2]->Name() == u"third");
  // With false the saved layout stays for another use; with true, below, it is emptied once
  // applied.
  EXPECT_EQ(saved.size(), 2u);
  ApplySavedLayout(saved, presented, true);
  EXPECT_TRUE(saved.empty());
}

// The layout belongs to one set of data. If either source value differs, the read fails, warns
// once and leaves the flags and the saved pages as they were.
TEST(PageLayout, OtherDataWarnsAndKeepsTheSavedLayout) {
  const Layout l;
  const Bytes b = l.Write({3, 5000}, {true, true, true});
  const LayoutWarning before = SetLayoutWarning(&CountWarning);
  for (LayoutSource other : {LayoutSource{4, 5000}, LayoutSource{3, 4999}}) {
    g_warnings = 0;
    PageLayoutFlags flags;
    SavedLayout saved;
    saved.push_back(std::make_unique<PageInfo>(l.settings, nullptr, 0, false, u"kept"));
    EXPECT_EQ(Read(b, other, l, &flags, &saved), E_FAIL);
    EXPECT_EQ(g_warnings, 1);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_TRUE(saved[0]->Name() == u"kept");
    EXPECT_FALSE(flags.namesChanged);
  }
  // The earlier hook goes back, so later tests do not count into g_warnings.
  SetLayoutWarning(before);
}

TEST(PageLayout, Version2HasNoCheckAndNoFlags) {
  const Layout l;
  // Version 2 goes straight from the version to the page count and its negative, then the sub-page
  // count. With no source values to compare, {9, 9} is accepted, and the caller's flags come back
  // as they went in.
  Bytes b = Words({2, 1, 0xFFFFFFFFu, 1});
  Append(b, NameRecord(0, 0, 1, u"old"));
  Append(b, Words({1, 0xFFFFFFFFu}));
  PageLayoutFlags flags{true, false, true};
  SavedLayout saved;
  ASSERT_EQ(Read(b, {9, 9}, l, &flags, &saved), S_OK);
  EXPECT_TRUE(flags.namesChanged && flags.layoutChanged && !flags.acceptanceChanged);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_TRUE(saved[0]->SubPage(0).name == u"old");
  EXPECT_TRUE(saved[0]->IsSubPageRejected(0));
}

TEST(PageLayout, DamagedStreamsFailWithoutTouchingTheSavedLayout) {
  const Layout l;
  const Bytes good = l.Write({3, 5000}, {});
  struct Case {
    const char *what;
    Bytes bytes;
    HRESULT code;
  };
  std::vector<Case> cases;
  Bytes v7 = good;
  // The low byte of the version, the first word of the stream.
  v7[0] = 7;
  cases.push_back({"version 7", v7, HRESULT(0xA0048205)});
  Bytes check = good;
  // Four words and three flag bytes take 19 bytes and the page count four more, so the negative
  // count starts at byte 23.
  check[23] = 0x7F;  // -N broken
  cases.push_back({"page count check", check, HRESULT(0xA0048200)});
  Bytes closing = good;
  closing[closing.size() - 1] = 0x7F;
  cases.push_back({"closing pair", closing, HRESULT(0xA0048200)});
  // Six bytes off the end cut into the closing pair, which is eight bytes long.
  cases.push_back({"cut short", Bytes(good.begin(), good.end() - 6), HRESULT(0xA0048200)});
  Bytes huge = Words({6, 3, 5000, 0});
  Append(huge, Bytes{0, 0, 0});
  // 0xF0000000 is the correct negative of 0x10000000, so the pair agrees and the count itself has
  // to be found too large.
  Append(huge, Words({0x10000000u, 0xF0000000u}));
  cases.push_back({"more pages than the stream holds", huge, HRESULT(0xA0048200)});
  Bytes many = Words({6, 3, 5000, 0});
  Append(many, Bytes{0, 0, 0});
  // The pairs at both ends are right here as well; only the sub-page count is bad. The next case
  // does the same with -1.
  Append(many, Words({1, 0xFFFFFFFFu, 0x7FFFFFFFu, 1, 0xFFFFFFFFu}));
  cases.push_back({"more sub-pages than the source holds", many, HRESULT(0xA0048200)});
  Bytes negative = Words({6, 3, 5000, 0});
  Append(negative, Bytes{0, 0, 0});
  Append(negative, Words({1, 0xFFFFFFFFu, 0xFFFFFFFFu, 1, 0xFFFFFFFFu}));
  cases.push_back({"negative sub-page count", negative, HRESULT(0xA0048200)});
  Bytes index = Words({6, 3, 5000, 0});
  Append(index, Bytes{0, 0, 0});
  Append(index, Words({1, 0xFFFFFFFFu, 1}));
  // The counts are valid, one page with one sub-page, and just the page index in the record is
  // negative.
  Append(index, NameRecord(-3, 0, 0, u"x"));
  Append(index, Words({1, 0xFFFFFFFFu}));
  cases.push_back({"negative page index", index, HRESULT(0xA0048200)});
  for (const Case &c : cases) {
    for (bool foreign : {false, true}) {
      PageLayoutFlags flags;
      SavedLayout saved;
      // A page already in the saved layout must still be there after each failure, so the reader
      // may not clear or fill the caller's list before the whole stream has been accepted.
      saved.push_back(std::make_unique<PageInfo>(l.settings, nullptr, 0, false, u"kept"));
      EXPECT_EQ(Read(c.bytes, {3, 5000}, l, &flags, &saved, foreign), c.code) << c.what;
      ASSERT_EQ(saved.size(), 1u);
      EXPECT_TRUE(saved[0]->Name() == u"kept") << c.what;
    }
  }
}

}  // namespace
