// TDate's calendar and texts, and TRegKey over the registry.
#include <gtest/gtest.h>

#include "platform/kernel/systime.h"
#include "platform/owl/controls/date.h"
#include "platform/owl/app/registry.h"
#include "platform/testing/kernel_env.h"

namespace {

using owl::TDate;

// Each row is built both ways: from day, month and year, and from day of year with year, which
// must give an equal date. 29 February 2000 is day 31 + 29 = 60, and 31 December 2024 is day 366
// because 2024 is a leap year. Week days count from Monday as 1, so Thursday, 1 January 1970,
// gives 4.
TEST(TDate, CalendarAndTexts) {
  struct Case {
    unsigned d, m, y;
    unsigned long julian;
    unsigned dayOfYear, weekDay;
    const char16_t *normal;
  } cases[] = {
      {1, 1, 1970, 2440588, 1, 4, u"January 1, 1970"},
      {30, 12, 1899, 2415019, 364, 6, u"December 30, 1899"},
      {29, 2, 2000, 2451604, 60, 2, u"February 29, 2000"},
      {31, 12, 2024, 2460676, 366, 2, u"December 31, 2024"},
      {14, 1, 1992, 2448636, 14, 2, u"January 14, 1992"},
  };
  for (auto &c : cases) {
    TDate d(c.d, c.m, c.y);
    ASSERT_TRUE(d.IsValid()) << c.y;
    EXPECT_EQ(d.Julian(), c.julian) << c.y;
    EXPECT_EQ(d.DayOfMonth(), c.d);
    EXPECT_EQ(d.Month(), c.m);
    EXPECT_EQ(d.Year(), c.y);
    EXPECT_EQ(d.Day(), c.dayOfYear) << c.y;
    EXPECT_EQ(d.WeekDay(), c.weekDay) << c.y;
    EXPECT_EQ(d.AsString(), c.normal);
    EXPECT_EQ(TDate(c.dayOfYear, c.y), d);
  }

  // An impossible date still yields an object; it reports itself invalid and has an empty text.
  // 1900 is divisible by 100 but not by 400, so it has no 29 February, and day 367 is too many
  // even for a leap year.
  for (auto bad : {TDate(29, 2, 1900), TDate(31, 4, 2020), TDate(1, 13, 2020), TDate(0, 1, 2020),
                   TDate(367, 2024), TDate(1, 1, 0)}) {
    EXPECT_FALSE(bad.IsValid());
    EXPECT_EQ(bad.AsString(), u"");
  }

  TDate d(14, 1, 1992);
  struct Form {
    TDate::HowToPrint how;
    const char16_t *text;
  } forms[] = {{TDate::Terse, u"14-Jan-1992"},
               {TDate::Numbers, u"1/14/1992"},
               {TDate::EuropeanNumbers, u"14/1/1992"},
               {TDate::European, u"14 January 1992"}};
  for (auto &f : forms) {
    // The print option is shared by all dates, so the previous one is put back on each turn. The
    // sum checked after the loop expects the default long form.
    TDate::HowToPrint old = TDate::SetPrintOption(f.how);
    EXPECT_EQ(d.AsString(), f.text);
    TDate::SetPrintOption(old);
  }

  // 14 + 18 is 32, one more than January holds.
  EXPECT_EQ((d + 18).AsString(), u"February 1, 1992");
  // February 2000 has 29 days, so the first of March lies 29 days after the first of February.
  EXPECT_EQ(TDate(1, 3, 2000) - TDate(1, 2, 2000), 29);
  EXPECT_LT(TDate(1, 2, 2000), TDate(1, 3, 2000));
  EXPECT_EQ(TDate::DayName(7), u"Sunday");
  EXPECT_EQ(TDate::MonthName(13), u"");

  SYSTEMTIME st{};
  GetLocalTime(&st);
  TDate today;
  EXPECT_EQ(today.Year(), st.wYear);
  EXPECT_EQ(today.DayOfMonth(), st.wDay);
}

TEST(TRegKey, CreatesOpensAndClosesWithTheObject) {
  qv::testing::ScopedKernelFolders folders;
  {
    // This has to run before the key is created below. With NoCreate a missing key doesn't throw:
    // the handle stays null and the reason is kept as the last status.
    owl::TRegKey missing(HKEY_CURRENT_USER, u"Quorvane Test", KEY_ALL_ACCESS,
                         owl::TRegKey::NoCreate);
    EXPECT_EQ(missing.GetHandle(), nullptr);
    EXPECT_EQ(missing.GetLastStatus(), ERROR_FILE_NOT_FOUND);
  }
  {
    owl::TRegKey key(HKEY_CURRENT_USER, u"Quorvane Test");
    ASSERT_NE(key.GetHandle(), nullptr);
    EXPECT_EQ(std::u16string(key.GetName()), u"Quorvane Test");
    EXPECT_EQ(key.SetValue(u"DiskBufUpdate", 1), ERROR_SUCCESS);
    const char16_t drive[] = u"D:";
    // The size is in bytes and takes in the terminator: three characters of two bytes make 6.
    EXPECT_EQ(
        key.SetValue(u"DiskBufDrive", REG_SZ, reinterpret_cast<const BYTE *>(drive), sizeof drive),
        ERROR_SUCCESS);
    // Opened relative to the key above and destroyed before it, as locals go in reverse order.
    // Both handles are closed by the end of this block, so what is read next comes from the
    // registry.
    owl::TRegKey sub(key, u"Sub");
    EXPECT_NE(sub.GetHandle(), nullptr);
  }
  owl::TRegKey again(HKEY_CURRENT_USER, u"Quorvane Test", KEY_READ, owl::TRegKey::NoCreate);
  ASSERT_NE(again.GetHandle(), nullptr);
  EXPECT_EQ(again.GetValueCount(), 2u);
  EXPECT_EQ(again.GetSubkeyCount(), 1u);
  // The size goes in as the room available, so it must be set before the query.
  DWORD type = 0, value = 0, size = sizeof value;
  EXPECT_EQ(again.QueryValue(u"DiskBufUpdate", &type, reinterpret_cast<BYTE *>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(value, 1u);
  WCHAR name[32];
  EXPECT_EQ(again.EnumKey(0, name, 32), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Sub");
  DWORD nameSize = 32;
  EXPECT_EQ(again.EnumValue(1, name, nameSize), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"DiskBufDrive");
  // The key still holds Sub at this point, so the removal has to cope with a subkey.
  EXPECT_EQ(owl::TRegKey::GetCurrentUser().NukeKey(u"Quorvane Test"), ERROR_SUCCESS);
}

}  // namespace
