// Any bytes opened as a TAR archive: no crash; an accepted archive's every member named
// under each flag and read to its end, in pieces of a size the input chooses.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/vek/src/services_internal.h"
#include "platform/vek/tarreader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // An in-memory file gives the reader a path to open, through /proc/self/fd, without touching the
  // disk.
  const int fd = memfd_create("tar_fuzz", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (size && write(fd, data, size) != ssize_t(size)) std::abort();
  CComPtr<IZELVoskTarReaderFactory> factory;
  vek::TarReaderClass()->QueryInterface(IID_IZELVoskTarReaderFactory,
                                        reinterpret_cast<void **>(&factory.p));
  CComPtr<IZELString> path;
  path.Attach(vek::MakeString(u"/proc/self/fd/" + qv::Utf8ToUtf16(std::to_string(fd))));
  CComPtr<IZELVoskTarReader> reader;
  // A rejected archive is a normal outcome; aborts are kept for broken promises about accepted
  // ones.
  if (SUCCEEDED(factory->OpenArchive(path, &reader))) {
    CComPtr<IZELVoskTarReader> clone;
    // The clone does the reading while the original answers the queries, so both are exercised on
    // one archive.
    if (FAILED(reader->Clone(&clone))) std::abort();
    ULONGLONG count = 0;
    reader->GetEntryCount(&count);
    // The first input byte picks a read size from 1 to 256.
    const DWORD piece = size ? DWORD(data[0]) + 1 : 1;
    std::vector<char> buffer(piece);
    for (ULONGLONG i = 0; i < count; ++i) {
      // The four combinations of the two top bits.
      for (DWORD flags : {0u, 0x80000000u, 0x40000000u, 0xC0000000u}) {
        CComPtr<IZELString> name;
        if (FAILED(reader->GetEntryName(i, flags, &name))) std::abort();
      }
      ULONGLONG length = 0, total = 0;
      // A member cannot hold more bytes than the whole archive.
      if (FAILED(reader->GetEntrySize(i, &length)) || length > size) std::abort();
      if (FAILED(clone->OpenEntry(i))) std::abort();
      for (;;) {
        DWORD got = 0;
        const HRESULT hr = clone->Read(buffer.data(), piece, &got);
        // Counted before the result is tested, since the read that ends the loop may still deliver
        // bytes.
        total += got;
        if (hr != S_OK) break;
      }
      if (total != length) std::abort();
      clone->CloseEntry();
    }
  }
  close(fd);
  return 0;
}
