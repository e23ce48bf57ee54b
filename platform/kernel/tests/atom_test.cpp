/*
 * Exercises the global atom table through its public calls: names that match without regard to
 * case and carry a reference count, integer atoms that stand for themselves, and adds from several
 * threads at once. The tests share one table, so the references they take on string names are
 * dropped again before they end.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/kernel.h"

TEST(Atoms, StringAtomsAreCaseBlindAndCounted) {
  ATOM a = GlobalAddAtomW(u"QvAtomTest");
  // String atoms start at 0xC000; lower nonzero values are integer atoms.
  ASSERT_GE(a, 0xC000);
  EXPECT_EQ(GlobalAddAtomW(u"qvatomtest"), a);  // second reference
  EXPECT_EQ(GlobalFindAtomW(u"QVATOMTEST"), a);
  WCHAR name[32];
  EXPECT_EQ(GlobalGetAtomNameW(a, name, 32), 10u);
  EXPECT_EQ(std::u16string(name), u"QvAtomTest");  // spelt as first added
  EXPECT_EQ(GlobalGetAtomNameW(a, name, 4), 3u);   // truncated with its NUL
  EXPECT_EQ(std::u16string(name), u"QvA");

  // A delete returns 0 on success and the atom itself on failure. The two adds above need two
  // deletes before the name is gone.
  EXPECT_EQ(GlobalDeleteAtom(a), 0);
  EXPECT_EQ(GlobalFindAtomW(u"QvAtomTest"), a);  // one reference left
  EXPECT_EQ(GlobalDeleteAtom(a), 0);
  EXPECT_EQ(GlobalFindAtomW(u"QvAtomTest"), 0);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GlobalDeleteAtom(a), a);  // no longer an atom
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GlobalGetAtomNameW(a, name, 32), 0u);
}

TEST(Atoms, IntegerAtomsAndBadNames) {
  const std::u16string longest(255, u'x'), tooLong(256, u'x');
  struct Case {
    LPCWSTR name;
    ATOM want;  // 0: refused with ERROR_INVALID_PARAMETER
  } cases[] = {
      {u"#123", 123}, {MAKEINTATOM(7), 7},  {u"#49151", 0xBFFF},
      {u"#0", 0},     {u"#49152", 0},       {MAKEINTATOM(0xC000), 0},
      {u"", 0},       {tooLong.c_str(), 0}, {nullptr, 0},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Cleared so that the code left by the previous row cannot satisfy the check.
    SetLastError(0);
    EXPECT_EQ(GlobalAddAtomW(cases[i].name), cases[i].want) << "case " << i;
    if (!cases[i].want) EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << "case " << i;
  }
  ATOM l = GlobalAddAtomW(longest.c_str());
  EXPECT_GE(l, 0xC000);
  GlobalDeleteAtom(l);
  EXPECT_EQ(GlobalFindAtomW(u"#123"), 123);  // integer atoms need no entry
  EXPECT_EQ(GlobalDeleteAtom(123), 0);
  WCHAR name[8];
  EXPECT_EQ(GlobalGetAtomNameW(123, name, 8), 4u);
  EXPECT_EQ(std::u16string(name), u"#123");
  EXPECT_EQ(GlobalGetAtomNameW(0, name, 8), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(GlobalGetAtomNameW(123, nullptr, 8), 0u);
}

TEST(Atoms, ThreadsAddingOneNameShareItsAtom) {
  std::vector<ATOM> got(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < got.size(); ++i)
    threads.emplace_back([&got, i] {
      for (int k = 0; k < 100; ++k) got[i] = GlobalAddAtomW(u"QvShared");
    });
  for (auto &t : threads) t.join();
  for (ATOM a : got) EXPECT_EQ(a, got[0]);
  // Eight threads adding 100 times each took 800 references; the name disappears only if none was
  // lost or counted twice.
  for (int k = 0; k < 800; ++k) GlobalDeleteAtom(got[0]);
  EXPECT_EQ(GlobalFindAtomW(u"QvShared"), 0);
}
