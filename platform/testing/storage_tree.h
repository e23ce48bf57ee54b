// Whole streams and trees of an IStorage, for the tests of both compound files.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/com/objbase.h"
#include "platform/com/objidl_storage.h"

namespace qv::testing {

// Path of each element ("Sub/Stream"; a storage as "Sub/" with empty content) to its content.
using Tree = std::map<std::string, std::string>;

// The gtest ASSERT macros return from this void function on failure, so a caller goes on with its
// next line unless it checks for a fatal failure.
inline void WriteStream(IStorage *stg, const OLECHAR *name, const std::string &content) {
  IStream *s = nullptr;
  ASSERT_EQ(stg->CreateStream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s),
            S_OK);
  ULONG n = 0;
  ASSERT_EQ(s->Write(content.data(), static_cast<ULONG>(content.size()), &n), S_OK);
  ASSERT_EQ(n, content.size());
  s->Release();
}

inline std::string ReadAll(IStream *s) {
  std::string out;
  char buf[4096];
  for (;;) {
    ULONG n = 0;
    HRESULT hr = s->Read(buf, sizeof buf, &n);
    // Appended before the result is checked, so bytes that come with a failing or final read are
    // kept.
    out.append(buf, n);
    if (FAILED(hr) || n == 0) break;
  }
  return out;
}

// A stream that cannot be opened yields a marker text, which keeps it apart from an empty stream
// in a comparison.
inline std::string ReadStream(IStorage *stg, const OLECHAR *name) {
  IStream *s = nullptr;
  if (FAILED(stg->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s)))
    return "<missing>";
  std::string out = ReadAll(s);
  s->Release();
  return out;
}

inline std::string Utf8(const OLECHAR *w) {
  std::string s;
  for (; *w; ++w) s += static_cast<char>(*w);
  return s;
}

// Recurses with the path so far as prefix: stream B in storage A is stored as "A/B". Storages met
// at depth 8 are left out, which bounds the recursion.
inline void ReadTreeInto(IStorage *stg, const std::string &prefix, Tree &out, int depth = 0) {
  IEnumSTATSTG *e = nullptr;
  if (FAILED(stg->EnumElements(0, nullptr, 0, &e)) || !e) return;
  STATSTG st;
  ULONG n;
  while (e->Next(1, &st, &n) == S_OK && n == 1) {
    std::string name = prefix + Utf8(st.pwcsName);
    if (st.type == STGTY_STREAM) {
      out[name] = ReadStream(stg, st.pwcsName);
    } else if (depth < 8) {
      IStorage *sub = nullptr;
      if (SUCCEEDED(stg->OpenStorage(st.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE,
                                     nullptr, 0, &sub))) {
        // Entered even when the storage has no elements, so that empty storages count when trees
        // are compared.
        out[name + "/"] = "";
        ReadTreeInto(sub, name + "/", out, depth + 1);
        sub->Release();
      }
    }
    // The enumerator hands over the name's memory, so it is freed once both branches are done with
    // it.
    CoTaskMemFree(st.pwcsName);
  }
  e->Release();
}

inline Tree ReadTree(IStorage *stg) {
  Tree t;
  ReadTreeInto(stg, "", t);
  return t;
}

}  // namespace qv::testing
