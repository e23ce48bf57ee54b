// One reader-and-writer run over untrusted bytes, shared by the mutation test and the
// libFuzzer target. No test framework here.
#pragma once

#include <vector>

#include "platform/com/hglobal_stream.h"
#include "platform/com/objbase.h"
#include "platform/com/stg_api.h"

namespace cfbfuzz {

// Reads every element, every byte and every Stat; the first failure, or S_OK.
inline HRESULT Walk(IStorage *stg, int depth = 0) {
  IEnumSTATSTG *en = nullptr;
  HRESULT hr = stg->EnumElements(0, nullptr, 0, &en);
  if (FAILED(hr)) return hr;
  HRESULT worst = S_OK;
  STATSTG st;
  ULONG got;
  while (en->Next(1, &st, &got) == S_OK) {
    if (st.type == STGTY_STREAM) {
      IStream *s = nullptr;
      hr = stg->OpenStream(st.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s);
      if (SUCCEEDED(hr)) {
        std::vector<uint8_t> buf(8192);
        ULONG n = 0;
        while (SUCCEEDED(hr = s->Read(buf.data(), static_cast<ULONG>(buf.size()), &n)) && n > 0) {
        }
        STATSTG ss{};
        if (SUCCEEDED(s->Stat(&ss, STATFLAG_NONAME)) && ss.cbSize.QuadPart != st.cbSize.QuadPart) hr = E_UNEXPECTED;
        s->Release();
      }
    } else if (depth < 64) {
      IStorage *sub = nullptr;
      hr = stg->OpenStorage(st.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &sub);
      if (SUCCEEDED(hr)) {
        hr = Walk(sub, depth + 1);
        sub->Release();
      }
    }
    if (FAILED(hr) && SUCCEEDED(worst)) worst = hr;
    CoTaskMemFree(st.pwcsName);
  }
  en->Release();
  return worst;
}

// Opens the bytes from memory lock bytes and walks them. With write, also changes the tree
// and commits; a commit that succeeds must leave a file that opens and reads completely,
// else the answer is E_UNEXPECTED (the one answer that is a fault).
inline HRESULT OpenAndWalk(const uint8_t *data, size_t size, bool write) {
  ILockBytes *lb = nullptr;
  if (FAILED(CreateILockBytesOnHGlobal(nullptr, TRUE, &lb))) return E_OUTOFMEMORY;
  ULARGE_INTEGER zero{};
  if (size) lb->WriteAt(zero, data, static_cast<ULONG>(size), nullptr);
  IStorage *root = nullptr;
  const DWORD mode = (write ? STGM_READWRITE | STGM_TRANSACTED : STGM_READ) | STGM_SHARE_EXCLUSIVE;
  HRESULT hr = StgOpenStorageOnILockBytes(lb, nullptr, mode, nullptr, 0, &root);
  if (SUCCEEDED(hr)) {
    hr = Walk(root);
    if (write && hr != E_UNEXPECTED) {
      IStream *s = nullptr;
      if (SUCCEEDED(root->CreateStream(u"Added", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s))) {
        std::vector<uint8_t> junk(5000, 0x5A);
        s->Write(junk.data(), static_cast<ULONG>(junk.size()), nullptr);
        s->Release();
      }
      root->DestroyElement(u"Small");
      if (SUCCEEDED(root->Commit(STGC_DEFAULT))) {
        IStorage *again = nullptr;
        if (FAILED(StgOpenStorageOnILockBytes(lb, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &again))) {
          hr = E_UNEXPECTED;
        } else {
          if (Walk(again) != S_OK) hr = E_UNEXPECTED;
          again->Release();
        }
      }
    }
    root->Release();
  }
  lb->Release();
  return hr;
}

}  // namespace cfbfuzz
