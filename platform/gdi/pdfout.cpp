// Image-page PDF files.
#include "platform/gdi/pdfout.h"

#include <QtCore/QByteArray>

#include <array>
#include <cinttypes>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace qv::gdi {

namespace {

std::string Num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

// The bit of each pixel of a row (most significant first, 1 white) into out; false when a
// pixel is neither black nor white.
bool PackRow(const uint32_t *row, int w, unsigned char *out) {
  int c = 0;
#ifdef __SSE2__
  // Eight pixels a step: two compares give their whiteness as mask bits (first pixel in bit
  // 0), reversed into the byte.
  static const auto reverse = [] {
    std::array<unsigned char, 256> t{};
    for (int i = 0; i < 256; ++i) {
      unsigned v = 0;
      for (int b = 0; b < 8; ++b)
        if (i & (1 << b)) v |= 0x80u >> b;
      t[static_cast<size_t>(i)] = static_cast<unsigned char>(v);
    }
    return t;
  }();
  const __m128i rgb = _mm_set1_epi32(0xFFFFFF);
  const __m128i zero = _mm_setzero_si128();
  __m128i bw = _mm_set1_epi32(-1);
  for (; c + 8 <= w; c += 8) {
    __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(row + c)), rgb);
    __m128i b = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(row + c + 4)), rgb);
    __m128i wa = _mm_cmpeq_epi32(a, rgb), wb = _mm_cmpeq_epi32(b, rgb);
    bw = _mm_and_si128(bw, _mm_or_si128(wa, _mm_cmpeq_epi32(a, zero)));
    bw = _mm_and_si128(bw, _mm_or_si128(wb, _mm_cmpeq_epi32(b, zero)));
    int mask = _mm_movemask_ps(_mm_castsi128_ps(wa)) | (_mm_movemask_ps(_mm_castsi128_ps(wb)) << 4);
    out[c >> 3] = reverse[static_cast<size_t>(mask)];
  }
  if (_mm_movemask_epi8(bw) != 0xFFFF) return false;
#endif
  for (; c < w; c += 8) {
    unsigned bits = 0;
    for (int k = 0; k < 8; ++k) {
      uint32_t p = c + k < w ? row[c + k] & 0xFFFFFFu : 0;
      if (p != 0 && p != 0xFFFFFFu) return false;
      bits = (bits << 1) | (p == 0xFFFFFFu);
    }
    out[c >> 3] = static_cast<unsigned char>(bits);
  }
  return true;
}

// PDF run-length coding: runs of 2 to 128 equal bytes as 257 - n and the byte, other bytes
// in literal groups of up to 128 led by n - 1; 128 ends the data.
void RunLength(const std::vector<unsigned char> &in, std::vector<unsigned char> &out) {
  out.clear();
  out.reserve(in.size() / 4 + 16);
  size_t i = 0, n = in.size();
  while (i < n) {
    size_t run = 1;
    while (i + run < n && run < 128 && in[i + run] == in[i]) ++run;
    if (run >= 2) {
      out.push_back(static_cast<unsigned char>(257 - run));
      out.push_back(in[i]);
      i += run;
      continue;
    }
    size_t start = i, len = 0;
    while (i < n && len < 128 && !(i + 1 < n && in[i + 1] == in[i])) {
      ++i;
      ++len;
    }
    out.push_back(static_cast<unsigned char>(len - 1));
    out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(start),
               in.begin() + static_cast<std::ptrdiff_t>(start + len));
  }
  out.push_back(128);
}

// Catalog, page tree and information dictionary come first, so their numbers are known.
constexpr int kCatalog = 1, kPages = 2, kInfo = 3;

}  // namespace

PdfOut::~PdfOut() { Abandon(); }

void PdfOut::Abandon() {
  if (File) std::fclose(File);
  File = nullptr;
}

void PdfOut::PutBytes(const void *data, size_t n) {
  if (!File || Failed) return;
  if (std::fwrite(data, 1, n, File) != n) Failed = true;
  Written += static_cast<long>(n);
}

void PdfOut::Put(const std::string &s) { PutBytes(s.data(), s.size()); }

int PdfOut::NewObject() {
  Offsets.push_back(Written);
  int n = static_cast<int>(Offsets.size());
  Put(std::to_string(n) + " 0 obj\n");
  return n;
}

bool PdfOut::Begin(const std::string &path, const std::u16string &title) {
  Abandon();
  File = std::fopen(path.c_str(), "wb");
  if (!File) return false;
  Failed = false;
  Written = 0;
  Offsets.assign(3, 0);  // filled at the end
  PageObjects.clear();
  Title = title;
  Put("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  return !Failed;
}

bool PdfOut::Page(double paperW, double paperH, const uint32_t *px, int w, int h, double x,
                  double y, int dpi) {
  if (!File || w <= 0 || h <= 0 || dpi <= 0) return false;
  // One bit a pixel (1 white) while the page holds only black and white.
  size_t rowBytes = (static_cast<size_t>(w) + 7) / 8;
  Packed.resize(rowBytes * h);
  bool twoTone = true;
  for (int r = 0; r < h && twoTone; ++r)
    twoTone = PackRow(px + static_cast<size_t>(r) * w, w, Packed.data() + rowBytes * r);
  if (!twoTone) {
    Packed.resize(static_cast<size_t>(w) * h * 3);
    unsigned char *out = Packed.data();
    for (size_t i = 0, n = static_cast<size_t>(w) * h; i < n; ++i) {
      *out++ = static_cast<unsigned char>(px[i] >> 16);
      *out++ = static_cast<unsigned char>(px[i] >> 8);
      *out++ = static_cast<unsigned char>(px[i]);
    }
  }
  // Bilevel pages are run-length coded (fast, and most of a page is white runs); colour ones
  // deflated. qCompress puts the length before the zlib stream; FlateDecode takes the stream.
  QByteArray z;
  const char *stream;
  size_t streamLen;
  if (twoTone) {
    RunLength(Packed, Coded);
    stream = reinterpret_cast<const char *>(Coded.data());
    streamLen = Coded.size();
  } else {
    z = qCompress(Packed.data(), static_cast<qsizetype>(Packed.size()), 1);
    if (z.size() < 4) return false;
    stream = z.constData() + 4;
    streamLen = static_cast<size_t>(z.size() - 4);
  }
  int image = NewObject();
  Put("<< /Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " +
      std::to_string(h) +
      (twoTone ? " /ColorSpace /DeviceGray /BitsPerComponent 1"
               : " /ColorSpace /DeviceRGB /BitsPerComponent 8") +
      (twoTone ? " /Filter /RunLengthDecode" : " /Filter /FlateDecode") + " /Length " +
      std::to_string(streamLen) + " >>\nstream\n");
  PutBytes(stream, streamLen);
  Put("\nendstream\nendobj\n");

  double iw = w * 72.0 / dpi, ih = h * 72.0 / dpi;
  std::string content = "q " + Num(iw) + " 0 0 " + Num(ih) + " " + Num(x) + " " +
                        Num(paperH - y - ih) + " cm /Im0 Do Q\n";
  int contents = NewObject();
  Put("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
      "endstream\nendobj\n");
  int page = NewObject();
  Put("<< /Type /Page /Parent " + std::to_string(kPages) + " 0 R /MediaBox [0 0 " +
      std::to_string(static_cast<long>(paperW + 0.5)) + " " +
      std::to_string(static_cast<long>(paperH + 0.5)) + "] /Resources << /XObject << /Im0 " +
      std::to_string(image) + " 0 R >> >> /Contents " + std::to_string(contents) +
      " 0 R >>\nendobj\n");
  PageObjects.push_back(page);
  return !Failed;
}

bool PdfOut::End() {
  if (!File) return false;
  auto fixed = [&](int n) {
    Offsets[static_cast<size_t>(n - 1)] = Written;
    Put(std::to_string(n) + " 0 obj\n");
  };
  fixed(kCatalog);
  Put("<< /Type /Catalog /Pages " + std::to_string(kPages) + " 0 R >>\nendobj\n");
  fixed(kPages);
  std::string kids;
  for (int p : PageObjects) kids += std::to_string(p) + " 0 R ";
  Put("<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(PageObjects.size()) +
      " >>\nendobj\n");
  fixed(kInfo);
  // Text strings as UTF-16BE with its byte-order mark, in hex.
  std::string title = "<FEFF";
  char hex[8];
  for (char16_t c : Title) {
    std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(c));
    title += hex;
  }
  title += ">";
  Put("<< /Title " + title + " /Creator (Quorvane) /Producer (Quorvane) >>\nendobj\n");
  long xref = Written;
  Put("xref\n0 " + std::to_string(Offsets.size() + 1) + "\n0000000000 65535 f \n");
  char line[32];
  for (long off : Offsets) {
    std::snprintf(line, sizeof line, "%010ld 00000 n \n", off);
    Put(line);
  }
  Put("trailer\n<< /Size " + std::to_string(Offsets.size() + 1) + " /Root " +
      std::to_string(kCatalog) + " 0 R /Info " + std::to_string(kInfo) + " 0 R >>\nstartxref\n" +
      std::to_string(xref) + "\n%%EOF\n");
  bool ok = !Failed && std::fflush(File) == 0;
  ok = std::fclose(File) == 0 && ok;
  File = nullptr;
  return ok;
}

}  // namespace qv::gdi
