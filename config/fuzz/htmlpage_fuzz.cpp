// Any bytes as an archive served through the page loader and as a page the HTML engine lays
// out: every member requested, read, sought and laid out, with anchor look-ups over the
// page. No crash; reads and layouts are bounded.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/browserloader.h"
#include "platform/base/utf16.h"
#include "platform/gdi/htmldocument.h"
#include "platform/vek/src/services_internal.h"

namespace {

// Caps the bytes handed to one layout; archive members above it are read but not laid out.
constexpr size_t kMaxPage = 16384;

void LayOut(const std::string &bytes, int width) {
  qv::gdi::HtmlDocument doc;
  // Refuses every resource the page asks for, so a layout depends on the input bytes alone.
  doc.SetResourceCallback(
      [](const std::u16string &, std::string *, std::u16string *) { return false; });
  doc.SetHtml(qv::Utf8ToUtf16(bytes.substr(0, kMaxPage)), u"http://qvpages/page.html");
  doc.Layout(width);
  const SIZE size = doc.ContentSize();
  // Probes a grid instead of every pixel: at most 55 rows, and 19 columns at the greatest width of
  // 550.
  for (int y = 0; y < std::min<LONG>(size.cy, 2000); y += 37)
    for (int x = 0; x < width; x += 29) doc.AnchorAt(x, y);
  doc.Title();
}

}  // namespace

// One input serves as page and as archive, and its first bytes also steer the run: data[0] sets a
// width from 40 to 550, data[1] the read size, and the bytes from data[2] on the seeks.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const int width = size ? 40 + data[0] * 2 : 100;
  LayOut(std::string(reinterpret_cast<const char *>(data), size), width);

  const int fd = memfd_create("htmlpage_fuzz", MFD_CLOEXEC);
  if (fd < 0) return 0;
  // A short write is a failure of the harness, not a finding about the input, yet it must not pass
  // unnoticed.
  if (size && write(fd, data, size) != ssize_t(size)) std::abort();
  CComPtr<IZELVoskTarReaderFactory> factory;
  vek::TarReaderClass()->QueryInterface(IID_IZELVoskTarReaderFactory,
                                        reinterpret_cast<void **>(&factory.p));
  // The loader opens by path, so the memory file is named through its descriptor, which must stay
  // open until the requests are done.
  const std::u16string path = u"/proc/self/fd/" + qv::Utf8ToUtf16(std::to_string(fd));
  CComPtr<ZEL::BrowserVoskTARLoader> loader(new ZEL::BrowserVoskTARLoader(
      u"http://qvpages/", size % 2 == 0, ZEL::String::FromStdWString(path), factory));

  // The members' names, and a few addresses of other forms.
  std::vector<std::u16string> addresses = {u"http://qvpages/index.html",
                                           u"http://qvpages/a%20b.html#x", u"http://other/"};
  CComPtr<IZELString> archivePath;
  archivePath.Attach(vek::MakeString(path));
  CComPtr<IZELVoskTarReader> reader;
  if (SUCCEEDED(factory->OpenArchive(archivePath, &reader))) {
    ULONGLONG count = 0;
    reader->GetEntryCount(&count);
    // At most 32 member names join the three fixed addresses, whatever count the archive claims.
    for (ULONGLONG i = 0; i < count && i < 32; ++i) {
      CComPtr<IZELString> name;
      if (SUCCEEDED(reader->GetEntryName(i, 0xC0000000, &name)))
        addresses.push_back(u"http://qvpages/" + ZEL::String::FromInterface(name).ToStdWString());
    }
  }
  // From 1 to 256 bytes per read, so streams are consumed in small and large steps.
  const ULONG piece = size > 1 ? ULONG(data[1]) + 1 : 1;
  for (const std::u16string &address : addresses) {
    CComPtr<IZELString> mime;
    CComPtr<IZELStreamReader> stream;
    if (loader->GetResource(ZEL::String::FromStdWString(address).AsInterface(), &mime, &stream) !=
        S_OK)
      continue;
    std::string bytes;
    std::vector<char> buffer(piece);
    // The read limit ends the loop even if a stream never reports its end.
    for (int reads = 0; !stream->IsAtEnd() && reads < 100000; ++reads) {
      ULONG got = 0;
      if (FAILED(stream->Read(buffer.data(), 1, piece, &got))) break;
      // With an element size of 1, got counts bytes; more than piece would mean the stream wrote
      // past the buffer.
      if (got > piece) std::abort();
      bytes.append(buffer.data(), got);
    }
    // Up to four seeks, with offsets from -4736 to 4699. Origin 3 is outside the three defined
    // ones, and results are ignored because refusal is a valid answer.
    for (size_t i = 2; i + 1 < size && i < 10; i += 2) {
      stream->Seek(LONG(int8_t(data[i])) * 37, data[i + 1] % 4);
      ULONG position = 0;
      stream->GetPosition(&position);
    }
    if (bytes.size() <= kMaxPage) LayOut(bytes, width);
  }
  close(fd);
  return 0;
}
