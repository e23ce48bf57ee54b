// Reading the compiled resource layout of tools/rc/blob_format.h, with every offset checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace qv::res {

// An integer id (name empty) or an upper-case name.
struct ResKey {
  WORD id = 0;
  std::u16string name;
  bool IsName() const { return !name.empty(); }
  // Names first, in code-unit order, then ids ascending: the enumeration order.
  bool operator<(const ResKey &o) const {
    if (IsName() != o.IsName()) return IsName();
    return IsName() ? name < o.name : id < o.id;
  }
  bool operator==(const ResKey &o) const { return id == o.id && name == o.name; }
};

struct RawEntry {
  ResKey type;
  ResKey name;
  LANGID language = 0;
  const BYTE *data = nullptr;
  DWORD size = 0;
};

// Appends the entries of every blob found in bytes (blobs may follow one another,
// separated by zero padding). False when a blob is damaged; entries of the blobs before
// it stay.
bool ParseBlobs(std::span<const BYTE> bytes, std::vector<RawEntry> &out);

// The key a caller's name or type argument means: an integer resource, "#123", or a name
// (folded to upper case). False for a null or empty name.
bool KeyFromArgument(const char16_t *arg, ResKey &out);

// Index into langs of the language FindResourceW would choose for the preferred
// language; langs is not empty.
size_t ChooseLanguage(const std::vector<LANGID> &langs, LANGID preferred);

}  // namespace qv::res
