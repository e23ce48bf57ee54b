// Helpers of the storage tests: whole streams and trees of a storage.
#pragma once

#include <string>

#include "platform/testing/storage_tree.h"
#include "storage/zelstorage.h"

namespace zeltest {

using qv::testing::ReadAll;
using qv::testing::ReadStream;
using qv::testing::ReadTree;
using qv::testing::ReadTreeInto;
using qv::testing::Tree;
using qv::testing::Utf8;
using qv::testing::WriteStream;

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
