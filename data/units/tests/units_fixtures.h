// What the units tests share: conversions made through the class object, texts out of
// string faces, bytes and memory streams, and pinned regional settings.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <utility>
#include <vector>

#include "data/units/unitsconv.h"
#include "platform/kernel/localeinfo.h"
#include "storage/testing/memory_streams.h"
#include "utility/locale/localesetup.h"

namespace unitstest {

using ZEL::String;
using Bytes = std::vector<BYTE>;

using memstreams::PutF32;
using memstreams::PutU16;
using memstreams::PutU32;
using memstreams::PutU64;

// An input stream over bytes, read as the given format version.
struct InStream : memstreams::InStream {
  InStream(const Bytes &bytes, DWORD version) : memstreams::InStream(bytes) {
    in.SetFormatVersion(version);
  }
};

using memstreams::OutStream;

// The regional settings of a named locale while it lives.
class PinnedLocale {
 public:
  explicit PinnedLocale(const char *name) {
    qv::SetUserLocale(name);
    ZEL::RebuildLocaleInfo();
    ZEL::GetLocaleInfo();
  }
  ~PinnedLocale() {
    qv::SetUserLocale(nullptr);
    ZEL::RebuildLocaleInfo();
  }
  PinnedLocale(const PinnedLocale &) = delete;
  PinnedLocale &operator=(const PinnedLocale &) = delete;
};

inline IUnitsConversionClass &Class() { return *UnitConvert::GetClassObject(); }

// A counted conversion that releases its reference.
class Conv {
 public:
  Conv() = default;
  explicit Conv(IUnitsConversion *p) : m_p(p) {}
  Conv(const Conv &o) : m_p(o.m_p) {
    if (m_p) m_p->AddRef();
  }
  Conv &operator=(Conv &&o) noexcept {
    std::swap(m_p, o.m_p);
    return *this;
  }
  ~Conv() {
    if (m_p) m_p->Release();
  }
  IUnitsConversion *get() const { return m_p; }
  IUnitsConversion *operator->() const { return m_p; }
  IUnitsConversion **put() { return &m_p; }
  const UnitConvData &data() const { return UnitConvRep::Of(m_p)->data; }
  LONG count() const { return UnitConvRep::Of(m_p)->Count(); }

 private:
  IUnitsConversion *m_p = nullptr;
};

inline UnitScaleInfo DefaultScale() { return {0.0003125, 0, 32767, -32767, 3, 1, -1}; }

inline UserScaleInfo UserScale(double gain, double offset, int decimals = 2, int prefix = 1,
                               bool enabled = true) {
  return {gain, offset, decimals, prefix, 0, INT16(enabled ? -1 : 0)};
}

inline Conv Make(const UnitScaleInfo &base, const String &baseUnit,
                 const UserScaleInfo *user = nullptr, const String &userUnit = String()) {
  Conv c;
  EXPECT_EQ(Class().Create(0, &base, baseUnit.AsInterface(), user, userUnit.AsInterface(), c.put()),
            kUnitConvRepSize);
  return c;
}

inline Conv Default() {
  Conv c;
  EXPECT_EQ(Class().GetDefault(c.put()), kUnitConvRepSize);
  return c;
}

inline std::u16string Str(IZELString *s) {
  String t;
  t.Attach(s);
  return t.ToStdWString();
}

template <class F>
std::u16string TextOf(F &&f) {
  IZELString *s = nullptr;
  f(&s);
  return Str(s);
}

inline void PutF64(Bytes &b, double d) {
  uint64_t v;
  std::memcpy(&v, &d, 8);
  PutU64(b, v);
}

// The counted string form: marker, count and its negation (the NUL counted), the units.
inline void PutString(Bytes &b, const std::u16string &s) {
  uint32_t n = uint32_t(s.size() + 1);
  PutU32(b, 0x80000001);
  PutU32(b, n);
  PutU32(b, 0u - n);
  for (char16_t c : s) PutU16(b, c);
  PutU16(b, 0);
}

// Every test runs in the English regional settings unless it pins others.
class UnitsTest : public ::testing::Test {
 protected:
  PinnedLocale m_locale{"en_US"};
};

}  // namespace unitstest
