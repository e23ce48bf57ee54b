// What the settings tests share: byte builders for the stream forms, input streams read as a
// given format version, and the large palette.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "data/settings/displayinfo.h"
#include "data/settings/palette.h"
#include "storage/testing/memory_streams.h"

namespace settingstest {

using memstreams::Bytes;
using memstreams::OutStream;
using memstreams::PutU16;
using memstreams::PutU32;

inline void PutU8(Bytes &b, BYTE v) { b.push_back(v); }
inline void PutF64(Bytes &b, double d) {
  uint64_t v;
  std::memcpy(&v, &d, 8);
  memstreams::PutU64(b, v);
}
// The counted UTF-16 string: 0x80000001, n, -n, then n units with the NUL.
inline void PutString(Bytes &b, const std::u16string &s) {
  const uint32_t n = uint32_t(s.size() + 1);
  PutU32(b, 0x80000001u);
  PutU32(b, n);
  PutU32(b, 0u - n);
  for (char16_t c : s) PutU16(b, c);
  PutU16(b, 0);
}
inline void PutCount(Bytes &b, uint32_t n) {
  PutU32(b, n);
  PutU32(b, 0u - n);
}

// An input stream over bytes read as the given format version.
struct InStream : memstreams::InStream {
  InStream(const Bytes &bytes, DWORD version = ZEL::kFormatVersion) : memstreams::InStream(bytes) {
    in.SetFormatVersion(version);
  }
};

inline COLORREF Rgb(BYTE r, BYTE g, BYTE b) {
  return COLORREF(r) | COLORREF(g) << 8 | COLORREF(b) << 16;
}

// Every test sees the palette of a true-colour screen.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { ColourPalette::ChooseForDepth(32); }
};

inline std::u16string Text(const ZEL::String &s) { return s.ToStdWString(); }

}  // namespace settingstest

#include "platform/com/objbase.h"
#include "storage/streambuffer.h"
#include "storage/zelstg.h"

namespace settingstest {

// A compound file deleted when released.
struct TempStorage {
  TempStorage() {
    EXPECT_EQ(
        ZELStgCreateStorage(ZEL::String(),
                            STGM_DELETEONRELEASE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &root),
        S_OK);
  }
  ~TempStorage() {
    if (root) root->Release();
  }
  TempStorage(const TempStorage &) = delete;
  TempStorage &operator=(const TempStorage &) = delete;
  // Writes raw bytes as the named stream of storage (the root when null).
  void Put(const WCHAR *name, const Bytes &bytes, IStorage *storage = nullptr) {
    IStream *s = nullptr;
    ASSERT_EQ(
        (storage ? storage : root)
            ->CreateStream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s),
        S_OK);
    ULONG n = 0;
    ASSERT_EQ(s->Write(bytes.data(), ULONG(bytes.size()), &n), S_OK);
    s->Release();
  }
  // Writes bytes as the body of an object-persistence stream (header first).
  void PutObjectStream(const WCHAR *name, const Bytes &bytes, IStorage *storage = nullptr) {
    StorageBinOutStream out(storage ? storage : root, name, ZEL::kModeOut);
    ASSERT_TRUE(out.Good());
    out.WriteBytes(bytes.data(), DWORD(bytes.size()));
    ASSERT_EQ(out.Close(), S_OK);
  }
  IStorage *root = nullptr;
};

}  // namespace settingstest
