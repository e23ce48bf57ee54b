// Helpers of the storage tests: whole streams and trees of a storage.
#pragma once

#include <map>
#include <string>

#include "storage/zelstorage.h"

namespace zeltest {

using Tree = std::map<std::string, std::string>;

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
    out.append(buf, n);
    if (FAILED(hr) || n == 0) break;
  }
  return out;
}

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
        out[name + "/"] = "";
        ReadTreeInto(sub, name + "/", out, depth + 1);
        sub->Release();
      }
    }
    CoTaskMemFree(st.pwcsName);
  }
  e->Release();
}

inline Tree ReadTree(IStorage *stg) {
  Tree t;
  ReadTreeInto(stg, "", t);
  return t;
}

// Content of generation g of stream i: a size that varies over several clusters.
inline std::string Content(int g, int i) {
  size_t size = static_cast<size_t>((g * 7919 + i * 1237) % 5000 + (i % 3) * 1500);
  std::string s(size, '\0');
  for (size_t k = 0; k < size; ++k) s[k] = static_cast<char>('a' + (g * 31 + i * 7 + k) % 26);
  return s;
}

// Rewrites a tree of sub-storages and streams to generation g; want gets the tree.
inline void FillTree(IStorage *root, int g, Tree *want) {
  const DWORD mode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
  want->clear();
  for (int d = 0; d < 3; ++d) {
    std::u16string sub = u"Sub" + std::u16string(1, static_cast<char16_t>(u'0' + d));
    IStorage *s = nullptr;
    if (FAILED(root->OpenStorage(sub.c_str(), nullptr, mode, nullptr, 0, &s))) {
      ASSERT_EQ(root->CreateStorage(sub.c_str(), mode, 0, 0, &s), S_OK);
    }
    std::string subName(sub.begin(), sub.end());
    (*want)[subName + "/"] = "";
    for (int i = 0; i < 3; ++i) {
      std::u16string name = u"Stream" + std::u16string(1, static_cast<char16_t>(u'0' + i));
      std::string c = Content(g, d * 3 + i);
      // Odd generations rewrite in place, even ones recreate the stream.
      if (g % 2) {
        IStream *st = nullptr;
        if (SUCCEEDED(s->OpenStream(name.c_str(), nullptr, mode, 0, &st))) {
          ULARGE_INTEGER sz;
          sz.QuadPart = c.size();
          ASSERT_EQ(st->SetSize(sz), S_OK);
          ASSERT_EQ(st->Write(c.data(), static_cast<ULONG>(c.size()), nullptr), S_OK);
          st->Release();
        } else {
          WriteStream(s, name.c_str(), c);
        }
      } else {
        WriteStream(s, name.c_str(), c);
      }
      (*want)[subName + "/" + std::string(name.begin(), name.end())] = c;
    }
    s->Release();
  }
  std::string top = Content(g, 99);
  WriteStream(root, u"Top", top);
  (*want)["Top"] = top;
}

}  // namespace zeltest
