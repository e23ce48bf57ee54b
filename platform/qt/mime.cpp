/*
 * Converts clipboard data between the store's formats and the desktop's MIME types, in both
 * directions. On the way out, MimeTypesFor names the forms a format can take and ExportFormat
 * renders a handle as bytes in one of them. On the way in, FormatForMime picks the format for a
 * name and ImportFormat builds a new handle from the bytes, refusing a pair that FormatForMime
 * does not confirm. Text, pictures and file lists are translated, while registered formats pass as
 * raw bytes. The functions keep no state between calls, and FreeFormat releases a handle by the
 * call its format needs.
 */
#include "platform/qt/mime.h"

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/base/utf16.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/metafile.h"
#include "platform/kernel/atom.h"
#include "platform/kernel/memory.h"
#include "platform/qt/internal.h"
#include "platform/win/clipboard.h"
#include "platform/win/shell.h"

namespace qv::qt {

namespace {

constexpr char kUtf8[] = "text/plain;charset=utf-8";
constexpr char kPlain[] = "text/plain";
constexpr char kUtf16[] = "text/plain;charset=utf-16";
constexpr char kUriList[] = "text/uri-list";
constexpr char kEmf[] = "image/emf";
constexpr char kSvg[] = "image/svg+xml";
constexpr char kPng[] = "image/png";
constexpr char kCustom[] = "application/x-";
constexpr int kMaxPictureSide = 4096;  // pictures drawn from metafiles

// Empty input still gets a one-byte block, because a movable block of size zero has no memory to
// lock. Importing zero bytes thus yields a real handle, and null means failure.
HGLOBAL GlobalFromBytes(const void *bytes, size_t size) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
  if (!h) return nullptr;
  void *p = GlobalLock(h);
  if (size) std::memcpy(p, bytes, size);
  GlobalUnlock(h);
  return h;
}

// The bytes of a global block.
std::vector<uint8_t> GlobalBytes(HANDLE data) {
  std::vector<uint8_t> out;
  auto *p = static_cast<const uint8_t *>(GlobalLock(data));
  if (!p) return out;
  out.assign(p, p + GlobalSize(data));
  GlobalUnlock(data);
  return out;
}

// Clipboard text ends at its first NUL, so anything after one is cut: "ab", NUL, "cd" becomes "ab"
// and a terminator, six bytes.
HGLOBAL UnicodeText(std::u16string text) {
  auto nul = text.find(u'\0');
  if (nul != std::u16string::npos) text.resize(nul);
  text.push_back(u'\0');
  return GlobalFromBytes(text.data(), text.size() * sizeof(char16_t));
}

// Stops at the terminator or at the end of the block, whichever comes first, so unterminated text
// is not read past its memory. In a block of 7 bytes at most 3 units are looked at.
std::u16string TextOf(HANDLE data) {
  auto *p = static_cast<const char16_t *>(GlobalLock(data));
  if (!p) return {};
  size_t max = GlobalSize(data) / sizeof(char16_t);
  size_t n = 0;
  while (n < max && p[n]) ++n;
  std::u16string s(p, n);
  GlobalUnlock(data);
  return s;
}

std::string RegisteredName(UINT format) {
  // Registered formats lie in this range; other numbers have no registered name, and the empty
  // result makes MimeTypesFor offer nothing for them.
  if (format < 0xC000 || format > 0xFFFF) return {};
  WCHAR name[256];
  int n = GetClipboardFormatNameW(format, name, 256);
  if (n <= 0) return {};
  std::string s = Utf16ToUtf8(std::u16string_view(reinterpret_cast<char16_t *>(name), n));
  // Lower case gives one spelling for the MIME name. The way back still works because atom lookup
  // ignores case.
  for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Gives 0 by 0 when the header cannot be read, otherwise sides from 1 to kMaxPictureSide. A frame
// 2540 units wide is 25.4 mm, one inch, and so 96 pixels.
void EmfPixelSize(HENHMETAFILE emf, int *w, int *h) {
  ENHMETAHEADER hdr{};
  *w = *h = 0;
  if (!GetEnhMetaFileHeader(emf, sizeof hdr, &hdr)) return;
  // The frame is in 0.01 mm; pictures are drawn at 96 DPI.
  double fw = (hdr.rclFrame.right - hdr.rclFrame.left) / 2540.0 * 96.0;
  double fh = (hdr.rclFrame.bottom - hdr.rclFrame.top) / 2540.0 * 96.0;
  // An empty frame says nothing about size, so the bounds, already in device units, are used
  // instead.
  if (fw <= 0 || fh <= 0) {
    fw = hdr.rclBounds.right - hdr.rclBounds.left;
    fh = hdr.rclBounds.bottom - hdr.rclBounds.top;
  }
  *w = std::clamp(static_cast<int>(std::lround(fw)), 1, kMaxPictureSide);
  *h = std::clamp(static_cast<int>(std::lround(fh)), 1, kMaxPictureSide);
}

// A null picture is refused here, so callers can pass a failed decode straight in. The output is
// written only after encoding succeeds.
bool PngOf(const QImage &img, std::vector<uint8_t> *out) {
  if (img.isNull()) return false;
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  if (!img.save(&buf, "PNG")) return false;
  out->assign(bytes.begin(), bytes.end());
  return true;
}

// A metafile drawn on white at its frame's size.
QImage EmfImage(HENHMETAFILE emf) {
  int w, h;
  EmfPixelSize(emf, &w, &h);
  if (w <= 0 || h <= 0) return {};
  BITMAPINFO bmi = detail::TopDown32(w, h);
  void *bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  QImage img;
  if (bm && bits) {
    HGDIOBJ old = SelectObject(dc, bm);
    RECT r{0, 0, w, h};
    // A metafile need not paint its whole area, and a new DIB section starts out black.
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    PlayEnhMetaFile(dc, emf, &r);
    // Drawing calls may be batched; the pixels must be complete before they are read directly
    // through bits.
    GdiFlush();
    // The QImage only wraps the section's memory, which goes away with the bitmap, so copy() takes
    // the pixels out first. Format_RGB32 ignores the fourth byte, which drawing does not keep as
    // alpha.
    img = QImage(static_cast<const uchar *>(bits), w, h, w * 4, QImage::Format_RGB32).copy();
    // A bitmap cannot be deleted while it is selected into a device context.
    SelectObject(dc, old);
  }
  if (bm) DeleteObject(bm);
  DeleteDC(dc);
  return img;
}

// A packed DIB (header, colours, bits) read through the desktop's BMP decoder.
QImage DibImage(HANDLE data) {
  std::vector<uint8_t> dib = GlobalBytes(data);
  if (dib.size() < sizeof(BITMAPINFOHEADER)) return {};
  BITMAPINFOHEADER hdr;
  std::memcpy(&hdr, dib.data(), sizeof hdr);
  // Longer, newer headers pass; the shorter core header does not, since its fields are laid out
  // differently.
  if (hdr.biSize < sizeof(BITMAPINFOHEADER) || hdr.biSize > dib.size()) return {};
  // A zero count means a full table for the depth: 16 entries at 4 bits, 256 at 8 bits, none at 24
  // bits.
  size_t colours = hdr.biClrUsed ? hdr.biClrUsed : (hdr.biBitCount <= 8 ? 1u << hdr.biBitCount : 0);
  // With the basic header the three colour masks follow it and take the place of table entries;
  // longer headers hold the masks inside.
  if (hdr.biCompression == BI_BITFIELDS && hdr.biSize == sizeof(BITMAPINFOHEADER)) colours = 3;
  if (colours > 256) return {};
  // A packed DIB lacks the file header the decoder expects, so one is put in front. With a 40-byte
  // header and 256 colours the pixels start at 14 + 40 + 1024 = 1078.
  BITMAPFILEHEADER fh{};
  fh.bfType = 0x4D42;
  fh.bfSize = static_cast<DWORD>(sizeof fh + dib.size());
  fh.bfOffBits = static_cast<DWORD>(sizeof fh + hdr.biSize + colours * 4);
  QByteArray file(reinterpret_cast<const char *>(&fh), sizeof fh);
  file.append(reinterpret_cast<const char *>(dib.data()), static_cast<qsizetype>(dib.size()));
  QBuffer buf(&file);
  buf.open(QIODevice::ReadOnly);
  QImageReader reader(&buf, "BMP");
  // Limits the memory a header claiming huge dimensions can demand; over the limit, read() returns
  // a null image.
  reader.setAllocationLimit(kMaxImageMegabytes);
  return reader.read();
}

std::string UriList(HANDLE data) {
  auto drop = static_cast<HDROP>(data);
  // This index asks for the number of files instead of a name.
  UINT n = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  std::string out;
  for (UINT i = 0; i < n; ++i) {
    // The length leaves out the terminator, so the buffer is one unit longer and is trimmed after
    // the call.
    UINT len = DragQueryFileW(drop, i, nullptr, 0);
    std::u16string name(len + 1, u'\0');
    DragQueryFileW(drop, i, reinterpret_cast<LPWSTR>(name.data()), len + 1);
    name.resize(len);
    QUrl url = QUrl::fromLocalFile(QString::fromStdU16String(name));
    // Encoding escapes characters a URI cannot hold: a space becomes %20. LocalFilesFromUriList
    // undoes this.
    out += url.toEncoded().toStdString();
    out += "\r\n";
  }
  return out;
}

HGLOBAL DropFilesGlobal(const std::vector<std::u16string> &files) {
  // Starts at 1 for the extra NUL that closes the list; each name adds its own. Names of 4 and 6
  // units need 1 + 5 + 7 = 13 units.
  size_t chars = 1;
  for (auto &f : files) chars += f.size() + 1;
  // The zeroed memory supplies every terminator, so the loop below copies only the names and steps
  // over the gaps.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + chars * 2);
  if (!h) return nullptr;
  auto *p = static_cast<BYTE *>(GlobalLock(h));
  DROPFILES df{};
  df.pFiles = sizeof(DROPFILES);
  df.fWide = TRUE;
  std::memcpy(p, &df, sizeof df);
  auto *w = reinterpret_cast<char16_t *>(p + sizeof(DROPFILES));
  for (auto &f : files) {
    std::memcpy(w, f.data(), f.size() * 2);
    w += f.size() + 1;
  }
  GlobalUnlock(h);
  return h;
}

// A decoded picture as a packed 32-bit bottom-up DIB.
HGLOBAL DibFromImage(QImage img) {
  img = img.convertToFormat(QImage::Format_ARGB32);
  if (img.isNull()) return nullptr;
  int w = img.width(), h = img.height();
  // Four bytes per pixel keep each row on the 4-byte boundary a DIB requires, without padding.
  size_t row = static_cast<size_t>(w) * 4;
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, sizeof(BITMAPINFOHEADER) + row * static_cast<size_t>(h));
  if (!g) return nullptr;
  auto *p = static_cast<uint8_t *>(GlobalLock(g));
  BITMAPINFOHEADER hdr{};
  hdr.biSize = sizeof hdr;
  hdr.biWidth = w;
  hdr.biHeight = h;
  hdr.biPlanes = 1;
  hdr.biBitCount = 32;
  hdr.biCompression = BI_RGB;
  hdr.biSizeImage = static_cast<DWORD>(row * static_cast<size_t>(h));
  std::memcpy(p, &hdr, sizeof hdr);
  // A positive height means the bottom row is stored first: in a picture of 3 rows, row 0 goes to
  // slot 2.
  for (int y = 0; y < h; ++y)
    std::memcpy(p + sizeof hdr + row * static_cast<size_t>(h - 1 - y), img.constScanLine(y), row);
  GlobalUnlock(g);
  return g;
}

std::u16string Utf16Text(const uint8_t *data, size_t size) {
  // A byte order mark decides the order and is dropped; without one the data is read as
  // little-endian. FE FF 00 41 gives "A". A lone last byte is ignored.
  bool bigEndian = size >= 2 && data[0] == 0xFE && data[1] == 0xFF;
  size_t start = size >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || bigEndian) ? 2 : 0;
  std::u16string s;
  s.reserve((size - start) / 2);
  for (size_t i = start; i + 1 < size; i += 2)
    s.push_back(static_cast<char16_t>(bigEndian ? (data[i] << 8) | data[i + 1]
                                                : data[i] | (data[i + 1] << 8)));
  // Unpaired surrogates become replacement characters.
  return Utf8ToUtf16(Utf16ToUtf8(s));
}

}  // namespace

namespace detail {

BITMAPINFO TopDown32(int width, int height) {
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = width;
  // A negative height puts the top row first in memory, the order QImage uses, which lets EmfImage
  // wrap the bits directly.
  bmi.bmiHeader.biHeight = -height;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  return bmi;
}

}  // namespace detail

// An empty list means the format is not offered at all. Each name given here must be one
// ExportFormat accepts for the same format.
std::vector<std::string> MimeTypesFor(UINT format) {
  switch (format) {
    case CF_UNICODETEXT:
      return {kUtf8, kPlain, kUtf16};
    case CF_ENHMETAFILE:
      return {kEmf, kSvg, kPng};
    case CF_DIB:
      return {kPng};
    case CF_HDROP:
      return {kUriList};
    default:
      break;
  }
  std::string name = RegisteredName(format);
  if (name.empty()) return {};
  // A format registered as "My Data" is offered as "application/x-my data".
  return {kCustom + name};
}

// The handle is only read and stays with the caller. False means the name does not belong to the
// format or rendering failed; the output counts only when the result is true.
bool ExportFormat(UINT format, HANDLE data, const std::string &mime, std::vector<uint8_t> *out) {
  out->clear();
  if (!data) return false;
  if (format == CF_UNICODETEXT) {
    std::u16string text = TextOf(data);
    if (mime == kUtf16) {
      // Written low byte first, with neither byte order mark nor terminator: "A" becomes 41 00.
      out->resize(text.size() * 2);
      for (size_t i = 0; i < text.size(); ++i) {
        (*out)[2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
        (*out)[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
      }
      return true;
    }
    if (mime != kUtf8 && mime != kPlain) return false;
    std::string utf8 = Utf16ToUtf8(text);
    out->assign(utf8.begin(), utf8.end());
    return true;
  }
  if (format == CF_ENHMETAFILE) {
    auto emf = static_cast<HENHMETAFILE>(data);
    if (mime == kEmf) {
      // The first call asks for the size, the second fills the buffer and must return the same
      // count.
      UINT n = GetEnhMetaFileBits(emf, 0, nullptr);
      if (!n) return false;
      out->resize(n);
      return GetEnhMetaFileBits(emf, n, out->data()) == n;
    }
    if (mime == kSvg) {
      int w, h;
      EmfPixelSize(emf, &w, &h);
      *out = qv::gdi::EnhMetaFileToSvg(emf, w, h);
      return !out->empty();
    }
    if (mime == kPng) return PngOf(EmfImage(emf), out);
    return false;
  }
  if (format == CF_DIB) return mime == kPng && PngOf(DibImage(data), out);
  if (format == CF_HDROP) {
    if (mime != kUriList) return false;
    std::string list = UriList(data);
    out->assign(list.begin(), list.end());
    return true;
  }
  std::string name = RegisteredName(format);
  // The name must be this format's own, so one registered format is not served under another's
  // name.
  if (name.empty() || mime != kCustom + name) return false;
  *out = GlobalBytes(data);
  return true;
}

// Not a full inverse of MimeTypesFor: SVG is offered but maps to no format here, and PNG leads to
// CF_DIB although metafiles offer it too. Zero means the name cannot be imported.
UINT FormatForMime(const std::string &mime) {
  if (mime == kUtf8 || mime == kPlain || mime == kUtf16) return CF_UNICODETEXT;
  if (mime == kUriList) return CF_HDROP;
  if (mime == kEmf) return CF_ENHMETAFILE;
  if (mime == kPng) return CF_DIB;
  // sizeof counts the terminator, hence the minus 1. At least one character must follow the
  // prefix.
  if (mime.size() <= sizeof kCustom - 1 || mime.compare(0, sizeof kCustom - 1, kCustom) != 0)
    return 0;
  std::string name = mime.substr(sizeof kCustom - 1);
  // Only names this program registered; "#n" would name a number, not a registration.
  if (name.empty() || name[0] == '#' || name.size() > 255) return 0;
  std::u16string wide = Utf8ToUtf16(name);
  ATOM atom = GlobalFindAtomW(reinterpret_cast<LPCWSTR>(wide.c_str()));
  return atom >= 0xC000 ? atom : 0;
}

// Returns a new handle that the caller must hand on or release with FreeFormat, or null on
// failure.
HANDLE ImportFormat(UINT format, const std::string &mime, const uint8_t *data, size_t size) {
  // Null data with size zero is allowed: empty text imports as a lone terminator.
  if (!data && size) return nullptr;
  if (size > kMaxDesktopBytes) return nullptr;
  if (FormatForMime(mime) != format) return nullptr;
  switch (format) {
    case CF_UNICODETEXT:
      if (mime == kUtf16) return UnicodeText(Utf16Text(data, size));
      return UnicodeText(Utf8ToUtf16(std::string_view(reinterpret_cast<const char *>(data), size)));
    case CF_HDROP: {
      auto files = LocalFilesFromUriList(data, size);
      // A list that names no local file gives null rather than an empty drop.
      return files.empty() ? nullptr : DropFilesGlobal(files);
    }
    case CF_ENHMETAFILE:
      // The call below takes a 32-bit size, so a larger one must be refused before the cast
      // shortens it.
      if (size > 0xFFFFFFFFu) return nullptr;
      return SetEnhMetaFileBits(static_cast<UINT>(size), data);
    case CF_DIB: {
      // Wraps the caller's bytes without copying them, which holds because decoding finishes
      // before this function returns.
      QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data),
                                                 static_cast<qsizetype>(size));
      QBuffer buf(&bytes);
      buf.open(QIODevice::ReadOnly);
      QImageReader reader(&buf, "PNG");
      reader.setAllocationLimit(kMaxImageMegabytes);
      QImage img = reader.read();
      if (img.isNull()) return nullptr;
      return DibFromImage(std::move(img));
    }
    default:
      return GlobalFromBytes(data, size);
  }
}

// Each line is judged by itself, so an unusable entry is skipped and the rest still count. Order
// and duplicates are kept.
std::vector<std::u16string> LocalFilesFromUriList(const uint8_t *data, size_t size) {
  std::vector<std::u16string> files;
  if (!data || size > kMaxDesktopBytes) return files;
  std::string_view all(reinterpret_cast<const char *>(data), size);
  size_t pos = 0;
  while (pos < all.size()) {
    size_t end = all.find('\n', pos);
    // The last line may lack a line break; pos then passes the end and the loop stops.
    if (end == std::string_view::npos) end = all.size();
    std::string_view line = all.substr(pos, end - pos);
    pos = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    // Lines starting with # are comments in a URI list.
    if (line.empty() || line[0] == '#') continue;
    QUrl url(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("file")) continue;
    // Only an empty host or localhost means this machine; a path on another host would name the
    // wrong file here.
    if (!url.host().isEmpty() && url.host() != QLatin1String("localhost")) continue;
    QString path = url.path(QUrl::FullyDecoded);
    // Decoding can turn %00 into a real NUL, which would split the name in the NUL-separated list
    // DropFilesGlobal builds.
    if (path.isEmpty() || path[0] != QLatin1Char('/') || path.contains(QChar(0))) continue;
    files.push_back(path.toStdU16String());
  }
  return files;
}

// Metafile handles are not global blocks and need their own call; the other formats ImportFormat
// makes are global blocks.
void FreeFormat(UINT format, HANDLE data) {
  if (!data) return;
  if (format == CF_ENHMETAFILE)
    DeleteEnhMetaFile(static_cast<HENHMETAFILE>(data));
  else
    GlobalFree(data);
}

}  // namespace qv::qt
