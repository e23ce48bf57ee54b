/*
 * Tests thin wrappers around system resources: guards for locks, strings, handles and GDI objects,
 * a message box call, and the conversion of a VARIANT array to doubles. The guards reset the
 * variable they are given or forget what they held, so a repeated release does nothing. The
 * converter returns its array locked, and its callers here unlock it before destroying it.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/com/atlbase.h"
#include "platform/gdi/objects.h"
#include "platform/kernel/file.h"
#include "platform/testing/kernel_env.h"
#include "platform/win/msgbox.h"
#include "utility/guards.h"
#include "utility/arrays/vararray.h"

namespace {

// A NaN compares unequal even to itself, so the marker values are compared by their bits.
uint64_t Bits(double d) { return std::bit_cast<uint64_t>(d); }

// A VARIANT array with the given lower bound.
SAFEARRAY *Variants(LONG lower, std::initializer_list<VARIANT> values) {
  SAFEARRAY *a = SafeArrayCreateVector(VT_VARIANT, lower, static_cast<ULONG>(values.size()));
  EXPECT_NE(a, nullptr);
  LONG i = lower;
  for (VARIANT v : values) {
    EXPECT_EQ(SafeArrayPutElement(a, &i, &v), S_OK);  // copies
    // The array now has its own copy, so the original is cleared here. Callers hand over their
    // values and must not free a string passed in this way.
    VariantClear(&v);
    ++i;
  }
  return a;
}

VARIANT Int(LONG v) {
  VARIANT x{};
  x.vt = VT_I4;
  x.lVal = v;
  return x;
}
VARIANT Float(float v) {
  VARIANT x{};
  x.vt = VT_R4;
  x.fltVal = v;
  return x;
}
VARIANT Double(double v) {
  VARIANT x{};
  x.vt = VT_R8;
  x.dblVal = v;
  return x;
}
// Holds a string that looks like a number, to show that text is marked and not parsed. Variants
// frees the string.
VARIANT Text() {
  VARIANT x{};
  x.vt = VT_BSTR;
  x.bstrVal = SysAllocString(u"7");
  return x;
}

}  // namespace

TEST(ReleaseGuards, FreeWhatTheVariableHolds) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  {
    ZEL::CriticalSectionLock lock(&section);
    EXPECT_EQ(section.LockCount, 1);
    // The guard remembers that it has unlocked, so its destructor leaves the count at 0.
    lock.Unlock();
    EXPECT_EQ(section.LockCount, 0);
  }  // a second unlock does nothing
  EXPECT_EQ(section.LockCount, 0);
  CRITICAL_SECTION *held = &section;
  EnterCriticalSection(held);
  // The static form takes the address of the pointer, leaves the section and sets the pointer to
  // null, which makes the second call below harmless.
  ZEL::CriticalSectionLock::Unlock(&held);
  EXPECT_EQ(held, nullptr);
  EXPECT_EQ(section.LockCount, 0);
  ZEL::CriticalSectionLock::Unlock(&held);
  { ZEL::ScopedCriticalSection deleted(section); }

  BSTR text = SysAllocString(u"abc");
  { ZEL::ScopedBstr freed(text); }
  // The guard works on the caller's variable and not on a copy, so the variable is null once the
  // scope ends.
  EXPECT_EQ(text, nullptr);

  qv::testing::ScopedTempDir dir;
  HANDLE file = CreateFileW(dir.WFile("f").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  { ZEL::ScopedHandle closed(file); }
  // A closed file handle is reset to INVALID_HANDLE_VALUE, the value CreateFileW returns on
  // failure, and not to null.
  EXPECT_EQ(file, INVALID_HANDLE_VALUE);
  ZEL::CloseHandleGuard(&file);  // already closed: nothing
  EXPECT_EQ(file, INVALID_HANDLE_VALUE);
}

TEST(ReleaseGuards, GdiplusHolder) {
  EXPECT_TRUE(GdiplusStarter::Instance().Started());
  // Repeated calls hand out the same object.
  EXPECT_EQ(&GdiplusStarter::Instance(), &GdiplusStarter::Instance());
  GDIPlusLoader loader;
  EXPECT_TRUE(loader.Started());
}

TEST(LoaderMessageBox, PassesItsArgumentsInTheDefaultLanguage) {
  qv::win::MessageBoxRequest seen{};
  // The handler keeps a reference to the local "seen", so the service is removed again before this
  // test ends.
  qv::win::SetMessageBoxService([&](const qv::win::MessageBoxRequest &r) {
    seen = r;
    return IDOK;
  });
  EXPECT_EQ(ZEL::LoaderMessageBox(nullptr, u"Trevo failed to load /opt/q/libvek.so",
                                  u"Trevo load failed", MB_OK | MB_ICONERROR),
            IDOK);
  qv::win::SetMessageBoxService(nullptr);
  EXPECT_EQ(seen.owner, nullptr);
  EXPECT_EQ(seen.text, u"Trevo failed to load /opt/q/libvek.so");
  EXPECT_EQ(seen.caption, u"Trevo load failed");
  EXPECT_EQ(seen.type, UINT(MB_OK | MB_ICONERROR));
  EXPECT_EQ(seen.language, 0);
}

TEST(DoubleArrayFromVariants, ConvertsNumbersAndMarksTheRest) {
  // Covers the three numeric types that convert, plus a string and an empty VARIANT that do not.
  // The order is kept, so the markers are expected at indexes 2 and 4.
  SAFEARRAY *input = Variants(0, {Int(7), Float(0.5f), Text(), Double(-2.25), VARIANT{}});
  // The lock keeps pvData valid for the direct look at the input below, and shows that a locked
  // input is accepted.
  SafeArrayLock(input);
  SAFEARRAY *out = ZEL::Automation::DoubleArrayFromVariants(input);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->cLocks, 1u);
  VARTYPE vt = 0;
  EXPECT_EQ(SafeArrayGetVartype(out, &vt), S_OK);
  EXPECT_EQ(vt, VT_R8);
  LONG lower = -1, upper = -1;
  SafeArrayGetLBound(out, 1, &lower);
  SafeArrayGetUBound(out, 1, &upper);
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(upper, 4);
  const double *d = static_cast<const double *>(out->pvData);
  EXPECT_EQ(d[0], 7.0);
  EXPECT_EQ(d[1], 0.5);
  // This is the bit pattern of a quiet NaN, stored for each element that is not a number.
  EXPECT_EQ(Bits(d[2]), 0x7FF8600000000000u);
  EXPECT_EQ(d[3], -2.25);
  EXPECT_EQ(Bits(d[4]), 0x7FF8600000000000u);
  // The input is unchanged.
  EXPECT_EQ(static_cast<VARIANT *>(input->pvData)[2].vt, VT_BSTR);
  // SafeArrayDestroy refuses an array that is still locked, so the unlock has to come first.
  SafeArrayUnlock(out);
  SafeArrayDestroy(out);
  SafeArrayUnlock(input);
  SafeArrayDestroy(input);
}

TEST(DoubleArrayFromVariants, BoundsAndFailures) {
  // The result starts at 0 whatever the lower bound of the input: indexes 1 to 3 become 0 to 2.
  SAFEARRAY *based = Variants(1, {Int(1), Int(2), Int(3)});
  SAFEARRAY *out = ZEL::Automation::DoubleArrayFromVariants(based);
  LONG lower = -1, upper = -1;
  SafeArrayGetLBound(out, 1, &lower);
  SafeArrayGetUBound(out, 1, &upper);
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(upper, 2);
  EXPECT_EQ(static_cast<double *>(out->pvData)[0], 1.0);
  SafeArrayUnlock(out);
  SafeArrayDestroy(out);
  SafeArrayDestroy(based);

  SAFEARRAY *empty = SafeArrayCreateVector(VT_VARIANT, 0, 0);
  SAFEARRAY *none = ZEL::Automation::DoubleArrayFromVariants(empty);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->cLocks, 1u);
  SafeArrayGetUBound(none, 1, &upper);
  // An empty input gives an empty array and not null; with a lower bound of 0 its upper bound is
  // -1.
  EXPECT_EQ(upper, -1);
  SafeArrayUnlock(none);
  SafeArrayDestroy(none);
  SafeArrayDestroy(empty);

  // Turns the exception into its HRESULT so that it can be compared; S_OK means nothing was
  // thrown.
  auto codeOf = [](SAFEARRAY *a) {
    try {
      ZEL::Automation::DoubleArrayFromVariants(a);
    } catch (const ATL::CAtlException &e) {
      return static_cast<HRESULT>(e);
    }
    return S_OK;
  };
  EXPECT_EQ(codeOf(nullptr), E_INVALIDARG);
  SAFEARRAY *ints = SafeArrayCreateVector(VT_I4, 0, 3);  // not VARIANTs
  EXPECT_EQ(codeOf(ints), E_INVALIDARG);
  SafeArrayDestroy(ints);
}

namespace {

TEST(GdiObjectHolder, DeletesUnlessHandedOnAndKeepsWhatCannotBeDeleted) {
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  {
    ZEL::GdiObject held(brush);
    EXPECT_EQ(held.As<HBRUSH>(), brush);
  }
  LOGBRUSH lb{};
  // GetObjectW returns 0 for a handle that no longer names an object, so it serves here to tell
  // whether a brush is still alive.
  EXPECT_EQ(GetObjectW(brush, sizeof lb, &lb), 0) << "deleted with its holder";
  HBRUSH kept = CreateSolidBrush(RGB(4, 5, 6));
  {
    ZEL::GdiObject held(kept);
    // Detach hands the brush to the caller and empties the holder, whose destructor then deletes
    // nothing.
    EXPECT_EQ(held.Detach(), kept);
    EXPECT_EQ(held.Get(), nullptr);
  }
  EXPECT_NE(GetObjectW(kept, sizeof lb, &lb), 0) << "handed on";
  // A handle whose deletion fails stays held.
  ZEL::GdiObject bogus(reinterpret_cast<HGDIOBJ>(0x7654321));
  bogus.Release();
  EXPECT_EQ(bogus.Get(), reinterpret_cast<HGDIOBJ>(0x7654321));
  // Empties the holder so that its destructor does not try the made-up handle again.
  bogus.Detach();
  ZEL::GdiObject swapped(kept);
  // Attaching null deletes the brush held so far and leaves the holder empty.
  swapped.Attach(nullptr);
  EXPECT_EQ(GetObjectW(kept, sizeof lb, &lb), 0) << "Attach releases the old object";
}

}  // namespace
