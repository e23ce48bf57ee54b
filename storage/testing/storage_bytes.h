// Storages for the tests of what reads and writes them: a new compound file in memory, and
// the bytes of one of its streams read back or put in place.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/com/atlbase.h"
#include "platform/com/hglobal_stream.h"
#include "platform/com/objidl_storage.h"
#include "platform/com/stg_api.h"

namespace storagetest {

// A new, empty compound file over memory, open for reading and writing.
inline CComPtr<IStorage> MemoryStorage() {
  CComPtr<ILockBytes> bytes;
  CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes.p);
  CComPtr<IStorage> storage;
  StgCreateDocfileOnILockBytes(bytes, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                               &storage.p);
  return storage;
}

// Every byte of the stream name, or "<none>" when it does not open.
inline std::string StreamBytes(IStorage *storage, const char16_t *name) {
  CComPtr<IStream> stream;
  if (FAILED(storage->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream.p)))
    return "<none>";
  std::string all;
  char chunk[4096];
  ULONG got = 0;
  while (SUCCEEDED(stream->Read(chunk, sizeof chunk, &got)) && got > 0) all.append(chunk, got);
  return all;
}

// The stream name made anew with the bytes.
inline void PutStreamBytes(IStorage *storage, const char16_t *name, const std::string &bytes) {
  CComPtr<IStream> stream;
  ASSERT_EQ(storage->CreateStream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                  &stream.p),
            S_OK);
  ULONG written = 0;
  stream->Write(bytes.data(), ULONG(bytes.size()), &written);
}

}  // namespace storagetest
