// Windows metafiles: enhanced pictures converted for the METAFILEPICT clipboard format.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gdi/dc.h"
#include "platform/gdi/internal.h"
#include "platform/gdi/metafile.h"

using namespace qv::gdi;

namespace {

constexpr WORD kSetWindowOrg = 0x020B, kSetWindowExt = 0x020C, kSetMapMode = 0x0103;
constexpr WORD kStretchDib = 0x0F43, kEof = 0x0000;
constexpr size_t kHeaderBytes = 18;
// Longest side, in pixels, of the rendered image. The window keeps its full size and the image is
// stretched to it: a 4096x1024 window gives a shrink of 0.5 and a 2048x512 image.
constexpr int kMaxImageSide = 2048;

// The object behind an HMETAFILE. It owns a private copy of the complete metafile, header
// included, which has passed Valid before it gets here.
struct WinMeta : Object {
  WinMeta() : Object(OBJ_METAFILE) {}
  std::vector<uint8_t> bytes;
};

Pinned<WinMeta> GetWinMeta(HMETAFILE h) { return As<WinMeta>(h, OBJ_METAFILE); }

// Records are counted in 16-bit words: a DWORD size, the function, then WORD parameters.
class Writer {
 public:
  Writer() : out_(kHeaderBytes, 0) {}
  // The size is known only once the body is written, so a zero placeholder goes out first and is
  // patched at the end. A record with one parameter takes 4 + 2 + 2 bytes, so its size field reads
  // 4 words.
  void Record(WORD function, std::initializer_list<WORD> params,
              const std::vector<uint8_t> &tail = {}) {
    size_t start = out_.size();
    Put32(0);
    Put16(function);
    for (WORD p : params) Put16(p);
    out_.insert(out_.end(), tail.begin(), tail.end());
    // Sizes count whole words, so an odd tail gets a padding byte. The header is 18 bytes, hence
    // every record starts at an even offset and the parity of the whole buffer is that of the
    // record.
    if (out_.size() % 2) out_.push_back(0);
    DWORD words = static_cast<DWORD>((out_.size() - start) / 2);
    std::memcpy(&out_[start], &words, 4);
    maxRecord_ = std::max(maxRecord_, words);
  }
  // Ends the metafile and moves the buffer out, so a Writer is good for one Finish. The end record
  // goes first because the total size and the largest record must take it into account.
  std::vector<uint8_t> Finish() {
    Record(kEof, {});
    // METAHEADER: in memory, nine-word header, version 3.0, sizes in words, no objects.
    WORD type = 1, headerWords = 9, version = 0x0300, objects = 0, params = 0;
    DWORD words = static_cast<DWORD>(out_.size() / 2);
    // The fields are copied one by one to their packed offsets: the DWORD at offset 6 is not
    // aligned to four bytes, and an ordinary struct would put padding before it.
    std::memcpy(&out_[0], &type, 2);
    std::memcpy(&out_[2], &headerWords, 2);
    std::memcpy(&out_[4], &version, 2);
    std::memcpy(&out_[6], &words, 4);
    std::memcpy(&out_[10], &objects, 2);
    std::memcpy(&out_[12], &maxRecord_, 4);
    std::memcpy(&out_[16], &params, 2);
    return std::move(out_);
  }

 private:
  void Put16(WORD v) {
    out_.push_back(static_cast<uint8_t>(v)), out_.push_back(static_cast<uint8_t>(v >> 8));
  }
  void Put32(DWORD v) { Put16(static_cast<WORD>(v)), Put16(static_cast<WORD>(v >> 16)); }
  std::vector<uint8_t> out_;
  // Starts at the size of the smallest record: a DWORD size and a function without parameters make
  // three words.
  DWORD maxRecord_ = 3;
};

// A bottom-up 24-bit packed DIB of top-down ARGB pixels.
std::vector<uint8_t> PackedDib(const std::vector<uint32_t> &px, int w, int h) {
  // DIB rows are padded to a multiple of four bytes: 5 pixels need 15 bytes and get 16.
  size_t stride = (static_cast<size_t>(w) * 3 + 3) / 4 * 4;
  BITMAPINFOHEADER bih{sizeof(BITMAPINFOHEADER),       w, h, 1, 24, BI_RGB,
                       static_cast<DWORD>(stride * h), 0, 0, 0, 0};
  std::vector<uint8_t> dib(sizeof bih + stride * h, 0);
  std::memcpy(dib.data(), &bih, sizeof bih);
  for (int y = 0; y < h; ++y) {
    // A positive height in the header means bottom-up rows, so the top row of pixels is stored
    // last.
    uint8_t *row = dib.data() + sizeof bih + stride * (h - 1 - y);
    for (int x = 0; x < w; ++x) {
      uint32_t p = px[static_cast<size_t>(y) * w + x];
      // The low byte is blue, which a 24-bit DIB stores first; the alpha byte is dropped.
      row[x * 3] = static_cast<uint8_t>(p);
      row[x * 3 + 1] = static_cast<uint8_t>(p >> 8);
      row[x * 3 + 2] = static_cast<uint8_t>(p >> 16);
    }
  }
  return dib;
}

// Renders the picture to a bitmap and wraps it in a metafile that stretches that one image over
// the window. An empty result means failure. Without a reference device the screen is used, and
// its DC is released as soon as the resolution is known.
std::vector<uint8_t> Convert(HENHMETAFILE emf, HDC ref) {
  ENHMETAHEADER hdr;
  if (!GetEnhMetaFileHeader(emf, sizeof hdr, &hdr)) return {};
  HDC screen = ref ? nullptr : CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  HDC dev = ref ? ref : screen;
  double pxPerMmX = double(GetDeviceCaps(dev, HORZRES)) / std::max(1, GetDeviceCaps(dev, HORZSIZE));
  double pxPerMmY = double(GetDeviceCaps(dev, VERTRES)) / std::max(1, GetDeviceCaps(dev, VERTSIZE));
  if (screen) DeleteDC(screen);
  // The window: the frame in reference pixels, within the 16 bits records hold.
  double fw = (double(hdr.rclFrame.right) - hdr.rclFrame.left) / 100.0 * pxPerMmX;
  // The frame is in hundredths of a millimetre: a height of 2540 is 25.4 mm, which at 4 pixels per
  // mm makes 101.6 pixels.
  double fh = (double(hdr.rclFrame.bottom) - hdr.rclFrame.top) / 100.0 * pxPerMmY;
  // Written as a negated test so that a NaN is refused along with empty and inverted frames.
  if (!(fw >= 1 && fh >= 1)) return {};
  // One factor serves both sides and so keeps the proportions: 65534x1000 is halved to 32767x500.
  double fit = std::min(1.0, 32767.0 / std::max(fw, fh));
  int ww = std::max(1, static_cast<int>(std::lround(fw * fit)));
  int wh = std::max(1, static_cast<int>(std::lround(fh * fit)));
  double shrink = std::min(1.0, double(kMaxImageSide) / std::max(ww, wh));
  int iw = std::max(1, static_cast<int>(std::lround(ww * shrink)));
  int ih = std::max(1, static_cast<int>(std::lround(wh * shrink)));
  std::vector<uint32_t> px;
  if (!RenderEnhMetaFile(emf, iw, ih, px)) return {};
  Writer w;
  w.Record(kSetMapMode, {static_cast<WORD>(MM_ANISOTROPIC)});
  w.Record(kSetWindowOrg, {0, 0});
  // Metafile records hold their parameters in reverse order of the GDI call, so height comes
  // before width here and in the stretch record below.
  w.Record(kSetWindowExt, {static_cast<WORD>(wh), static_cast<WORD>(ww)});
  DWORD rop = SRCCOPY;
  w.Record(kStretchDib,
           {static_cast<WORD>(rop), static_cast<WORD>(rop >> 16), static_cast<WORD>(DIB_RGB_COLORS),
            static_cast<WORD>(ih), static_cast<WORD>(iw), 0, 0, static_cast<WORD>(wh),
            static_cast<WORD>(ww), 0, 0},
           PackedDib(px, iw, ih));
  return w.Finish();
}

// The header and records tile the data, ending with the end-of-file record.
bool Valid(const uint8_t *d, size_t n) {
  if (!d || n < kHeaderBytes + 6) return false;
  WORD type, headerWords, version;
  DWORD words;
  std::memcpy(&type, d, 2);
  std::memcpy(&headerWords, d + 2, 2);
  std::memcpy(&version, d + 4, 2);
  std::memcpy(&words, d + 6, 4);
  if ((type != 1 && type != 2) || headerWords != 9 || (version != 0x0300 && version != 0x0100))
    return false;
  // Widened to 64 bits before doubling, since a large word count would wrap in 32 bits and could
  // match by accident.
  if (static_cast<uint64_t>(words) * 2 != n) return false;
  for (size_t off = kHeaderBytes; off + 6 <= n;) {
    DWORD size;
    WORD function;
    std::memcpy(&size, d + off, 4);
    std::memcpy(&function, d + off + 4, 2);
    // The lower bound also guarantees progress, as a size of zero would keep the loop at the same
    // offset. Comparing with the remaining bytes stops a record from reaching past the end.
    if (size < 3 || static_cast<uint64_t>(size) * 2 > n - off) return false;
    off += static_cast<size_t>(size) * 2;
    if (function == kEof) return off == n;
  }
  return false;
}

HMETAFILE NewWinMeta(std::vector<uint8_t> bytes) {
  auto *m = new WinMeta();
  m->bytes = std::move(bytes);
  Register(m);
  return reinterpret_cast<HMETAFILE>(Handle(m));
}

}  // namespace

// A null buffer or zero size asks for the size needed. The conversion runs in full either way, so
// asking first and fetching afterwards renders the picture twice.
UINT GetWinMetaFileBits(HENHMETAFILE emf, UINT size, LPBYTE data, INT mapMode, HDC ref) {
  if (mapMode != MM_ANISOTROPIC) return 0;
  std::vector<uint8_t> bytes = Convert(emf, ref);
  if (bytes.empty()) return 0;
  if (!data || !size) return static_cast<UINT>(bytes.size());
  if (size < bytes.size()) return 0;
  std::memcpy(data, bytes.data(), bytes.size());
  return static_cast<UINT>(bytes.size());
}

HMETAFILE SetMetaFileBitsEx(UINT size, const BYTE *data) {
  if (!Valid(data, size)) return nullptr;
  return NewWinMeta(std::vector<uint8_t>(data, data + size));
}

// Only a null buffer asks for the size here; a size of zero with a buffer fails like one that is
// too small.
UINT GetMetaFileBitsEx(HMETAFILE h, UINT size, LPVOID data) {
  auto m = GetWinMeta(h);
  if (!m) return 0;
  if (!data) return static_cast<UINT>(m->bytes.size());
  if (size < m->bytes.size()) return 0;
  std::memcpy(data, m->bytes.data(), m->bytes.size());
  return static_cast<UINT>(m->bytes.size());
}

BOOL DeleteMetaFile(HMETAFILE h) {
  auto m = GetWinMeta(h);
  if (!m) return FALSE;
  return Destroy(m) ? TRUE : FALSE;
}
