/*
 * Turns a run of resource blobs into a flat list of entries, and helps a lookup settle its key and
 * language. ParseBlobs walks the blobs and checks each header, ParseOne reads the entry table, and
 * ReadKey resolves types and names. Entry data points into the input, so those bytes must outlive
 * the entries.
 */
#include "platform/resources/blob.h"

#include <cstring>

#include "platform/base/utf16.h"
#include "platform/resources/resources.h"
#include "tools/rc/blob_format.h"

namespace qv::res {
namespace {

uint32_t Get32(const BYTE *p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Get16(const BYTE *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Without the flag the value is an id; with it, the rest is an offset from the blob's start to a
// length and that many 16-bit units. Three units at offset 100 need 108 bytes.
bool ReadKey(std::span<const BYTE> blob, uint32_t v, ResKey &key) {
  key = ResKey{};
  if (!(v & blob::kNameFlag)) {
    if (v > 0xFFFF) return false;
    key.id = static_cast<WORD>(v);
    return true;
  }
  size_t off = v & ~blob::kNameFlag;
  if (off + 2 > blob.size()) return false;
  size_t len = Get16(blob.data() + off);
  if (len == 0 || off + 2 + len * 2 > blob.size()) return false;
  key.name.resize(len);
  for (size_t i = 0; i < len; ++i) key.name[i] = Get16(blob.data() + off + 2 + i * 2);
  return true;
}

bool ParseOne(std::span<const BYTE> blob, std::vector<RawEntry> &out) {
  uint32_t count = Get32(blob.data() + 12);
  // Dividing avoids the overflow that multiplying a huge count could cause.
  if ((blob.size() - blob::kHeaderSize) / blob::kEntrySize < count) return false;
  std::vector<RawEntry> entries;
  entries.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const BYTE *e = blob.data() + blob::kHeaderSize + static_cast<size_t>(i) * blob::kEntrySize;
    RawEntry r;
    if (!ReadKey(blob, Get32(e), r.type) || !ReadKey(blob, Get32(e + 4), r.name)) return false;
    r.language = Get16(e + 8);
    uint32_t off = Get32(e + 12), size = Get32(e + 16);
    // The first test keeps the subtraction from wrapping.
    if (off > blob.size() || size > blob.size() - off) return false;
    r.data = blob.data() + off;
    r.size = size;
    entries.push_back(std::move(r));
  }
  // Entries are added only once the whole blob has passed.
  out.insert(out.end(), std::make_move_iterator(entries.begin()),
             std::make_move_iterator(entries.end()));
  return true;
}

}  // namespace

// On failure, entries of earlier blobs stay in out.
bool ParseBlobs(std::span<const BYTE> bytes, std::vector<RawEntry> &out) {
  size_t pos = 0;
  while (pos < bytes.size()) {
    if (bytes[pos] == 0) {  // padding between blobs
      ++pos;
      continue;
    }
    if (bytes.size() - pos < blob::kHeaderSize ||
        std::memcmp(bytes.data() + pos, blob::kMagic, 4) != 0)
      return false;
    const BYTE *h = bytes.data() + pos;
    uint32_t total = Get32(h + 8);
    if (Get32(h + 4) != blob::kVersion || total < blob::kHeaderSize || total > bytes.size() - pos)
      return false;
    if (!ParseOne(bytes.subspan(pos, total), out)) return false;
    pos += total;
  }
  return true;
}

// Accepts an integer id, a decimal such as "#12", or a name, which is upper-cased in ASCII. "#",
// "#12a" and "#70000" fail.
bool KeyFromArgument(const char16_t *arg, ResKey &out) {
  out = ResKey{};
  if (IS_INTRESOURCE(arg)) {
    out.id = static_cast<WORD>(reinterpret_cast<UINT_PTR>(arg));
    return true;
  }
  if (arg[0] == u'#') {
    uint32_t v = 0;
    size_t i = 1;
    for (; arg[i] >= u'0' && arg[i] <= u'9'; ++i) {
      v = v * 10 + (arg[i] - u'0');
      if (v > 0xFFFF) return false;
    }
    if (i == 1 || arg[i] != 0) return false;
    out.id = static_cast<WORD>(v);
    return true;
  }
  if (arg[0] == 0) return false;
  for (const char16_t *p = arg; *p; ++p) out.name.push_back(ToUpperAscii(*p));
  return true;
}

// Returns an index, trying each language in order over the whole list. An empty list also gives 0,
// so callers must check for that first.
size_t ChooseLanguage(const std::vector<LANGID> &langs, LANGID preferred) {
  const LANGID order[] = {
      preferred,
      MAKELANGID(PRIMARYLANGID(preferred), SUBLANG_NEUTRAL),
      MAKELANGID(PRIMARYLANGID(preferred), SUBLANG_DEFAULT),
      MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
      MAKELANGID(LANG_NEUTRAL, SUBLANG_SYS_DEFAULT),
      MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
  };
  for (LANGID want : order)
    for (size_t i = 0; i < langs.size(); ++i)
      if (langs[i] == want) return i;
  return 0;
}

}  // namespace qv::res
