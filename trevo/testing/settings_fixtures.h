// What the settings tests share: a compound file deleted on release, raw and
// object-persistence streams written into it, and little-endian byte builders.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/com/objbase.h"
#include "storage/streambuffer.h"
#include "storage/zelstg.h"

namespace trevotest {

using Bytes = std::vector<BYTE>;

// Writes the low byte first whatever the host's byte order: 0x1234 appends 34 12.
inline void PutU16(Bytes &b, WORD v) {
  b.push_back(BYTE(v));
  b.push_back(BYTE(v >> 8));
}
inline void PutU32(Bytes &b, DWORD v) {
  // The shifts are 0, 8, 16 and 24, so 0x12345678 appends 78 56 34 12.
  for (int i = 0; i < 4; ++i) b.push_back(BYTE(v >> (8 * i)));
}

inline Bytes U16(WORD v) {
  Bytes b;
  PutU16(b, v);
  return b;
}

// A compound file deleted when released.
struct TempStorage {
  // Uses EXPECT_EQ because the ASSERT_ macros return from the function, which a constructor does
  // not allow.
  TempStorage() {
    EXPECT_EQ(ZELStgCreateStorage(ZEL::String(),
                                  STGM_DELETEONRELEASE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                  &root.p),
              S_OK);
  }
  // A sub-storage of the root, made when missing.
  CComPtr<IStorage> Sub(const WCHAR *name) {
    CComPtr<IStorage> sub;
    // Opening is tried first, so a second call with the same name reaches what the first one
    // stored instead of replacing it.
    if (FAILED(root->OpenStorage(name, nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                 &sub.p)))
      root->CreateStorage(name, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &sub.p);
    return sub;
  }
  static void PutRaw(IStorage *storage, const WCHAR *name, const Bytes &bytes) {
    CComPtr<IStream> s;
    // STGM_CREATE replaces a stream that already has this name, so a test can overwrite earlier
    // content.
    ASSERT_EQ(storage->CreateStream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                    &s.p),
              S_OK);
    ULONG n = 0;
    // An empty vector still leaves a stream of length zero behind; only the write is skipped.
    if (!bytes.empty()) ASSERT_EQ(s->Write(bytes.data(), ULONG(bytes.size()), &n), S_OK);
  }
  static Bytes GetRaw(IStorage *storage, const WCHAR *name) {
    CComPtr<IStream> s;
    Bytes bytes;
    // A missing stream and an empty one both come back as no bytes. Use Names to tell them apart.
    if (FAILED(storage->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s.p)))
      return bytes;
    BYTE chunk[512];
    ULONG got = 0;
    // A read of zero bytes marks the end: 600 bytes arrive as 512, then 88, then 0.
    while (SUCCEEDED(s->Read(chunk, sizeof chunk, &got)) && got > 0)
      bytes.insert(bytes.end(), chunk, chunk + got);
    return bytes;
  }
  // Bytes as the body of an object-persistence stream (header first).
  static void PutObject(IStorage *storage, const WCHAR *name, const Bytes &bytes) {
    StorageBinOutStream out(storage, name, ZEL::kModeOut);
    ASSERT_TRUE(out.Good());
    out.WriteBytes(bytes.data(), DWORD(bytes.size()));
    ASSERT_EQ(out.Close(), S_OK);
  }
  static std::vector<std::u16string> Names(IStorage *storage) {
    std::vector<std::u16string> names;
    CComPtr<IEnumSTATSTG> items;
    if (FAILED(storage->EnumElements(0, nullptr, 0, &items.p))) return names;
    STATSTG stat{};
    while (items->Next(1, &stat, nullptr) == S_OK) {
      // The enumerator allocates the name and the caller owns it, so it is copied before being
      // freed.
      names.push_back(stat.pwcsName);
      CoTaskMemFree(stat.pwcsName);
    }
    return names;
  }
  CComPtr<IStorage> root;
};

}  // namespace trevotest
