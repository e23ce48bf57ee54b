/*
 * OpenArchive opens a regular file, walks its headers once with ReadTarHeaders and keeps a list of
 * TarMember records with the name, type, size and place of the data. A TarReader answers its
 * queries from that list and goes back to the file only in Read, at the recorded offset. The
 * descriptor and the list sit in one Archive, which a reader shares with its clones, while the
 * open member and the position belong to a single reader. OpenEntry has to come before Read and
 * CloseEntry.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/base/utf16.h"
#include "platform/kernel/error.h"
#include "platform/vek/src/services_internal.h"
#include "platform/vek/src/tar_reader_internal.h"
#include "platform/vek/tarreader.h"

namespace vek {

namespace {

constexpr uint64_t kBlock = 512;

// Loops because pread may return fewer bytes than asked or be interrupted by a signal. True with
// got < count means the file ended first, so callers must check got too; false leaves the cause in
// errno. pread does not move the file's own position, so clones can share one descriptor.
bool ReadAt(int fd, void *buffer, size_t count, uint64_t offset, size_t &got) {
  got = 0;
  auto *out = static_cast<char *>(buffer);
  while (got < count) {
    const ssize_t n = pread(fd, out + got, count - got, off_t(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += size_t(n);
  }
  return true;
}

// A numeric field: octal digits after optional blanks, ended by NUL, a blank or the field's
// end; or base-256 when the first byte's top bit is set.
bool ParseNumber(const unsigned char *field, size_t length, uint64_t &value) {
  value = 0;
  if (field[0] & 0x80) {
    if (field[0] != 0x80) return false;  // negative numbers
    for (size_t i = 1; i < length; ++i) {
      // The top byte must be clear before the shift, or its bits would be lost; larger numbers are
      // refused instead of wrapped.
      if (value >> 56) return false;
      value = (value << 8) | field[i];
    }
    return true;
  }
  size_t i = 0;
  while (i < length && field[i] == ' ') ++i;
  bool digits = false;
  for (; i < length && field[i] >= '0' && field[i] <= '7'; ++i) {
    if (value >> 61) return false;
    value = value * 8 + uint64_t(field[i] - '0');
    digits = true;
  }
  for (; i < length; ++i)
    if (field[i] != 0 && field[i] != ' ') return false;
  // A field of blanks or NULs alone has no digits and is refused, not taken as 0.
  return digits;
}

std::string Field(const unsigned char *field, size_t length) {
  size_t n = 0;
  while (n < length && field[n]) ++n;
  return std::string(reinterpret_cast<const char *>(field), n);
}

// Unknown type bytes count as having data, so the walk steps over their blocks by the size field.
bool HasData(char type) { return type < '1' || type > '6'; }

// Sums the block with the eight checksum bytes counted as blanks, as they are when a writer
// computes the sum. Some old tar programs added signed bytes, so either sum is accepted: a byte
// 0xE9 adds 233 to one and takes 23 from the other.
bool ChecksumMatches(const unsigned char *block) {
  uint64_t stored = 0;
  if (!ParseNumber(block + 148, 8, stored)) return false;
  uint64_t unsignedSum = 0;
  int64_t signedSum = 0;
  for (size_t i = 0; i < kBlock; ++i) {
    const bool inField = i >= 148 && i < 156;
    unsignedSum += inField ? ' ' : block[i];
    signedSum += inField ? ' ' : static_cast<signed char>(block[i]);
  }
  return stored == unsignedSum || int64_t(stored) == signedSum;
}

// The open archive's file and headers, shared by a reader and its clones.
struct Archive {
  ~Archive() {
    if (fd >= 0) close(fd);
  }
  int fd = -1;
  std::u16string path;
  std::vector<TarMember> members;
};

class TarReader final : public qv::UnknownImpl<IZELVoskTarReader> {
 public:
  explicit TarReader(std::shared_ptr<const Archive> archive) : archive_(std::move(archive)) {}

  STDMETHODIMP Clone(IZELVoskTarReader **copy) override {
    if (!copy) return E_POINTER;
    *copy = nullptr;
    return qv::ComBoundary([&] {
      *copy = new TarReader(archive_);
      return S_OK;
    });
  }
  STDMETHODIMP GetArchivePath(IZELString **path) override {
    return PutString(archive_->path, path);
  }
  STDMETHODIMP GetEntryCount(ULONGLONG *count) override {
    if (!count) return E_POINTER;
    *count = archive_->members.size();
    return S_OK;
  }
  STDMETHODIMP GetEntrySize(ULONGLONG entry, ULONGLONG *size) override {
    if (!size) return E_POINTER;
    *size = 0;
    if (entry >= archive_->members.size()) return E_INVALIDARG;
    *size = archive_->members[entry].size;
    return S_OK;
  }
  STDMETHODIMP GetEntryType(ULONGLONG entry, DWORD *type) override {
    if (!type) return E_POINTER;
    *type = 0;
    if (entry >= archive_->members.size()) return E_INVALIDARG;
    *type = DWORD(static_cast<unsigned char>(archive_->members[entry].type));
    return S_OK;
  }
  STDMETHODIMP GetEntryName(ULONGLONG entry, DWORD flags, IZELString **name) override {
    if (!name) return E_POINTER;
    *name = nullptr;
    if (entry >= archive_->members.size()) return E_INVALIDARG;
    return qv::ComBoundary([&] {
      return PutString(qv::Utf8ToUtf16(TarMemberName(archive_->members[entry], flags)), name);
    });
  }
  STDMETHODIMP OpenEntry(ULONGLONG entry) override {
    if (entry >= archive_->members.size()) return E_INVALIDARG;
    // The pointer stays valid because the shared list is const and archive_ keeps it alive.
    open_ = &archive_->members[entry];
    position_ = 0;
    return S_OK;
  }
  STDMETHODIMP Read(void *buffer, DWORD count, DWORD *read) override {
    if (read) *read = 0;
    if (!read || (!buffer && count)) return E_POINTER;
    if (!open_) return E_UNEXPECTED;
    const uint64_t left = open_->size - position_;
    const size_t wanted = size_t(count < left ? count : left);
    size_t got = 0;
    // After a read error position_ is unchanged and *read is 0, so the same range can be asked for
    // again.
    if (wanted && !ReadAt(archive_->fd, buffer, wanted, open_->dataOffset + position_, got))
      return HRESULT_FROM_WIN32(qv::Win32FromErrno(errno));
    position_ += got;
    *read = DWORD(got);
    // The file was cut short since it was opened.
    if (got < wanted) return HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
    return position_ == open_->size ? S_FALSE : S_OK;
  }
  STDMETHODIMP CloseEntry() override {
    if (!open_) return E_UNEXPECTED;
    open_ = nullptr;
    position_ = 0;
    return S_OK;
  }

 private:
  std::shared_ptr<const Archive> archive_;
  const TarMember *open_ = nullptr;
  uint64_t position_ = 0;
};

class TarReaderFactory final : public BuiltinClass<IZELVoskTarReaderFactory> {
 public:
  TarReaderFactory() : BuiltinClass(kVEKTarReaderClassId, u"VoskTarReader") {}

  STDMETHODIMP CreateInstance(IUnknown *, REFIID, void **object) override {
    if (object) *object = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP OpenArchive(IZELString *path, IZELVoskTarReader **reader) override {
    if (!reader) return E_POINTER;
    *reader = nullptr;
    return qv::ComBoundary([&]() -> HRESULT {
      auto archive = std::make_shared<Archive>();
      archive->path = ReadString(path);
      if (archive->path.empty()) return E_INVALIDARG;
      // The descriptor goes into the archive at once, so the error returns below close it through
      // the destructor.
      archive->fd = open(qv::Utf16ToUtf8(archive->path).c_str(), O_RDONLY | O_CLOEXEC);
      if (archive->fd < 0) return HRESULT_FROM_WIN32(qv::Win32FromErrno(errno));
      struct stat st {};
      if (fstat(archive->fd, &st) != 0) return HRESULT_FROM_WIN32(qv::Win32FromErrno(errno));
      // A directory can be opened read-only, so the file type is checked before the headers are
      // read.
      if (!S_ISREG(st.st_mode) ||
          !ReadTarHeaders(archive->fd, uint64_t(st.st_size), archive->members))
        return HRESULT_FROM_WIN32(ERROR_BAD_FORMAT);
      *reader = new TarReader(std::move(archive));
      return S_OK;
    });
  }
};

}  // namespace

// Steps from header to header and stops at the first all-zero block or once offset reaches the
// file's size. An empty file is refused, while a file that begins with a zero block gives an empty
// list and true.
bool ReadTarHeaders(int fd, uint64_t fileSize, std::vector<TarMember> &members) {
  members.clear();
  if (fileSize == 0) return false;
  uint64_t offset = 0;
  unsigned char block[kBlock];
  while (offset < fileSize) {
    if (fileSize - offset < kBlock) return false;  // a piece of a header
    size_t got = 0;
    if (!ReadAt(fd, block, kBlock, offset, got) || got < kBlock) return false;
    if (std::all_of(block, block + kBlock, [](unsigned char c) { return c == 0; })) break;
    if (!ChecksumMatches(block) || std::memcmp(block + 257, "ustar", 5) != 0) return false;
    TarMember member;
    if (!ParseNumber(block + 124, 12, member.size)) return false;
    member.type = block[156] ? char(block[156]) : '0';
    member.name = Field(block, 100);
    // Only POSIX ustar has a prefix field; the old GNU form keeps other data there.
    if (std::memcmp(block + 257, "ustar\0", 6) == 0) member.prefix = Field(block + 345, 155);
    member.dataOffset = offset + kBlock;
    if (!HasData(member.type)) member.size = 0;
    // Comparing with the bytes left avoids a sum that a huge size could wrap, and it keeps the
    // rounding below from overflowing.
    if (member.size > fileSize - member.dataOffset) return false;
    // With a header at 0 and 5 bytes of data, dataOffset is 512 and the next header is at 1024. If
    // the last member's padding is absent, offset lands past the end and the loop stops.
    offset = member.dataOffset + (member.size + kBlock - 1) / kBlock * kBlock;
    members.push_back(std::move(member));
  }
  return true;
}

std::string TarMemberName(const TarMember &member, uint32_t flags) {
  std::string name = member.name;
  if ((flags & TAR_NAME_WITH_PREFIX) && !member.prefix.empty()) name = member.prefix + "/" + name;
  if (flags & TAR_NAME_RELATIVE) {
    // Repeats until no "./" is left in front: ".//./a/" becomes "./a/", then "a/", and the loop
    // after this one leaves "a". A bare "./" becomes empty.
    while (name.size() >= 2 && name[0] == '.' && name[1] == '/') {
      size_t cut = 2;
      while (cut < name.size() && name[cut] == '/') ++cut;
      name.erase(0, cut);
    }
    while (!name.empty() && name.back() == '/') name.pop_back();
  }
  return name;
}

IVEKClassObject *TarReaderClass() {
  static auto *p = new TarReaderFactory;
  return p;
}

}  // namespace vek
