// Opens bytes as a compound file and walks its whole tree, reading every stream; used by
// the mutation test and by the libFuzzer target.
#pragma once

#include <cstdint>
#include <vector>

#include "storage/testing/memlockbytes.h"

namespace zeltest {

inline void WalkStorage(IStorage *stg, int depth, std::vector<uint8_t> &buf) {
  IEnumSTATSTG *e = nullptr;
  if (FAILED(stg->EnumElements(0, nullptr, 0, &e)) || !e) return;
  STATSTG st;
  ULONG n;
  int count = 0;
  while (e->Next(1, &st, &n) == S_OK && n == 1 && ++count < 2000) {
    if (st.type == STGTY_STREAM) {
      IStream *s = nullptr;
      if (SUCCEEDED(stg->OpenStream(st.pwcsName, nullptr, STGM_READ, 0, &s))) {
        ULONG got = 0;
        s->Read(buf.data(), static_cast<ULONG>(buf.size()), &got);
        LARGE_INTEGER at;
        at.QuadPart = 0;
        ULARGE_INTEGER pos;
        s->Seek(at, STREAM_SEEK_END, &pos);
        STATSTG ss;
        if (SUCCEEDED(s->Stat(&ss, STATFLAG_DEFAULT))) CoTaskMemFree(ss.pwcsName);
        s->Release();
      }
    } else if (depth < 6) {
      IStorage *sub = nullptr;
      if (SUCCEEDED(stg->OpenStorage(st.pwcsName, nullptr, STGM_READ, nullptr, 0, &sub))) {
        WalkStorage(sub, depth + 1, buf);
        sub->Release();
      }
    }
    CoTaskMemFree(st.pwcsName);
  }
  e->Release();
}

// Read-only, then writable with a size limit: a commit of a damaged file must not crash.
// Returns how many of the three opens succeeded.
inline int FuzzOpenAndWalk(const uint8_t *data, size_t size) {
  int opened = 0;
  std::vector<uint8_t> buf(64 * 1024);
  for (DWORD mode :
       {DWORD{STGM_READ}, DWORD{STGM_READWRITE | STGM_TRANSACTED}, DWORD{STGM_READWRITE}}) {
    auto *lb = new MemLockBytes(std::vector<uint8_t>(data, data + size));
    lb->limit = size + (1u << 20);
    IStorage *stg = nullptr;
    if (SUCCEEDED(ZELStgOpenStorageOnLockBytes(lb, mode, 0, &stg))) {
      ++opened;
      WalkStorage(stg, 0, buf);
      if (mode != STGM_READ) {
        IStream *s = nullptr;
        if (SUCCEEDED(stg->CreateStream(u"Fuzz", STGM_CREATE | STGM_READWRITE, 0, 0, &s))) {
          s->Write(buf.data(), 3000, nullptr);
          s->Release();
        }
        stg->Commit(STGC_DEFAULT);
      }
      stg->Release();
    }
    lb->Release();
  }
  return opened;
}

}  // namespace zeltest
