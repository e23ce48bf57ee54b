// Reading compiled resources from a module file on disk, without loading it: the blobs
// lie in a named section that the ELF section headers locate.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "platform/base/utf16.h"
#include "platform/resources/blob.h"
#include "platform/resources/resources.h"
#include "tools/rc/blob_format.h"

namespace qv::res {
namespace {

// Upper bound, 512 MiB, on a section size taken from the file; it is checked before a buffer of
// that size is allocated.
constexpr uint64_t kMaxSection = 512ull << 20;

// Owns the descriptor: the destructor closes it, so copying is deleted to keep a second object
// from closing it again.
class File {
 public:
  explicit File(const std::string &path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~File() {
    if (fd_ >= 0) ::close(fd_);
  }
  File(const File &) = delete;
  File &operator=(const File &) = delete;
  bool ok() const { return fd_ >= 0; }
  // Succeeds only when all n bytes arrive. pread may return fewer, so the loop advances until none
  // remain; end of file (0) and errors (-1) both fail. The offset is passed each time, so reads in
  // any order do not disturb one another.
  bool Read(uint64_t off, void *buf, size_t n) const {
    auto *p = static_cast<char *>(buf);
    while (n > 0) {
      ssize_t got = ::pread(fd_, p, n, static_cast<off_t>(off));
      if (got <= 0) return false;
      p += got;
      off += static_cast<uint64_t>(got);
      n -= static_cast<size_t>(got);
    }
    return true;
  }

 private:
  int fd_;
};

// Assembled byte by byte, so p needs no alignment and host byte order does not matter: 0x34 0x12
// gives 0x1234.
uint16_t U16(const unsigned char *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const unsigned char *p) {
  return static_cast<uint32_t>(U16(p)) | (static_cast<uint32_t>(U16(p + 2)) << 16);
}
uint64_t U64(const unsigned char *p) {
  return static_cast<uint64_t>(U32(p)) | (static_cast<uint64_t>(U32(p + 4)) << 32);
}

struct Section {
  uint32_t name, type;
  uint64_t offset, size;
  uint32_t link;
};

// Headers are entsize apart, but just the 64 bytes of the ELF64 layout are read: name at 0, type
// at 4, file offset at 24, size at 32, link at 40.
bool ReadSection(const File &f, uint64_t shoff, uint16_t entsize, uint64_t i, Section &s) {
  unsigned char h[64];
  if (!f.Read(shoff + i * entsize, h, sizeof h)) return false;
  s = Section{U32(h), U32(h + 4), U64(h + 24), U64(h + 32), U32(h + 40)};
  return true;
}

// The contents of the section with that name; false when absent or unreadable.
bool ReadNamedSection(const File &f, const char *wanted, std::vector<BYTE> &out) {
  unsigned char eh[64];
  if (!f.Read(0, eh, sizeof eh) || std::memcmp(eh,
                                               "\x7f"
                                               "ELF",
                                               4) != 0)
    return false;
  if (eh[4] != 2 || eh[5] != 1) return false;  // 64-bit little-endian only
  uint64_t shoff = U64(eh + 0x28);
  uint16_t entsize = U16(eh + 0x3A);
  uint64_t shnum = U16(eh + 0x3C);
  uint32_t shstrndx = U16(eh + 0x3E);
  // A zero offset means no section table, and a stride below 64 could not hold the header
  // ReadSection decodes.
  if (shoff == 0 || entsize < 64) return false;
  Section s0;
  // Section 0 holds the real count and string-table index when they do not fit the 16-bit header
  // fields, so it is read before either is used.
  if (!ReadSection(f, shoff, entsize, 0, s0)) return false;
  if (shnum == 0) shnum = s0.size;             // extended section count
  if (shstrndx == 0xFFFF) shstrndx = s0.link;  // extended string-table index
  // Caps the loop below at 1,048,576 headers. The second test also rejects a count that is still
  // 0.
  if (shnum > 65536 * 16 || shstrndx >= shnum) return false;
  Section strtab;
  if (!ReadSection(f, shoff, entsize, shstrndx, strtab) || strtab.size > kMaxSection) return false;
  std::vector<char> names(strtab.size);
  if (!f.Read(strtab.offset, names.data(), names.size())) return false;
  size_t wlen = std::strlen(wanted);
  for (uint64_t i = 1; i < shnum; ++i) {
    Section s;
    if (!ReadSection(f, shoff, entsize, i, s)) return false;
    // The name needs wlen + 1 bytes left in the table: with 100 bytes and wlen 5, offset 94 passes
    // and 95 does not. Comparing the NUL too keeps a longer name with the same prefix from
    // matching.
    if (s.name >= names.size() || names.size() - s.name <= wlen ||
        std::memcmp(&names[s.name], wanted, wlen + 1) != 0)
      continue;
    // A NOBITS section occupies no bytes in the file, so there is nothing to read.
    if (s.type == 8 /* SHT_NOBITS */ || s.size > kMaxSection) return false;
    out.resize(s.size);
    return f.Read(s.offset, out.data(), out.size());
  }
  return false;
}

}  // namespace

bool ReadVersionResourceFromFile(const std::string &utf8Path, std::vector<BYTE> &out) {
  File f(utf8Path);
  if (!f.ok()) return false;
  std::vector<BYTE> section;
  if (!ReadNamedSection(f, blob::kSectionName, section)) return false;
  std::vector<RawEntry> entries;
  ParseBlobs(section, entries);  // a damaged blob still leaves those before it
  // The first version resource by name, in the language FindResourceW would choose.
  const RawEntry *best = nullptr;
  std::vector<const RawEntry *> sameName;
  for (const RawEntry &e : entries) {
    if (e.type.IsName() || e.type.id != RT_VERSION_ID) continue;
    // Strict comparison by ResKey order: named resources win over ids, then the smallest key.
    if (!best || e.name < best->name) best = &e;
  }
  if (!best) return false;
  std::vector<LANGID> langs;
  for (const RawEntry &e : entries)
    if (!e.type.IsName() && e.type.id == RT_VERSION_ID && e.name == best->name) {
      // sameName and langs grow together, so the index ChooseLanguage returns for one fits the
      // other. Neither is empty, because best itself matches.
      sameName.push_back(&e);
      langs.push_back(e.language);
    }
  const RawEntry *pick = sameName[ChooseLanguage(langs, GetThreadUILanguage())];
  // Copied out because section is a local buffer that is gone after the return.
  out.assign(pick->data, pick->data + pick->size);
  return true;
}

bool ReadVersionResourceFromFile(const char16_t *path, std::vector<BYTE> &out) {
  if (!path || !*path) return false;
  return ReadVersionResourceFromFile(Utf16ToUtf8(path), out);
}

}  // namespace qv::res
