// Classic dialog templates turned into the extended layout the dialog manager reads.
#include <cstring>

#include "platform/resources/resources.h"
#include "platform/resources/template_reader.h"

namespace qv::res {
namespace {

constexpr DWORD kSetFont = 0x40;  // DS_SETFONT

// Copies a classic template's fields into the extended layout.
class Reader : public TemplateReader {
 public:
  using TemplateReader::TemplateReader;
  // Copies a NUL-terminated text (with its NUL) to out.
  void Text(std::vector<BYTE> &out) {
    for (;;) {
      WORD c = U16();
      Put16(out, c);
      if (!ok() || c == 0) return;
    }
  }
  // A name-or-ordinal field: 0xFFFF then an ordinal, or a text.
  void NameOrOrdinal(std::vector<BYTE> &out) {
    if (!Need(2)) return;
    if (AtOrdinal()) {
      Put16(out, U16());
      Put16(out, U16());
    } else {
      Text(out);
    }
  }
  void Bytes(size_t n, std::vector<BYTE> &out) {
    std::span<const BYTE> s = TemplateReader::Bytes(n);
    out.insert(out.end(), s.begin(), s.end());
  }
  static void Put16(std::vector<BYTE> &o, WORD v) {
    o.push_back(static_cast<BYTE>(v));
    o.push_back(static_cast<BYTE>(v >> 8));
  }
  static void Put32(std::vector<BYTE> &o, DWORD v) {
    Put16(o, static_cast<WORD>(v));
    Put16(o, static_cast<WORD>(v >> 16));
  }
  static void Pad4(std::vector<BYTE> &o) {
    while (o.size() % 4) o.push_back(0);
  }
};

}  // namespace

std::optional<std::vector<BYTE>> ToDialogTemplateEx(std::span<const BYTE> bytes) {
  if (bytes.size() < 4) return std::nullopt;
  if (bytes[0] == 1 && bytes[1] == 0 && bytes[2] == 0xFF && bytes[3] == 0xFF)
    return std::vector<BYTE>(bytes.begin(), bytes.end());
  Reader r(bytes);
  std::vector<BYTE> o;
  DWORD style = r.U32(), exStyle = r.U32();
  WORD count = r.U16();
  Reader::Put16(o, 1);
  Reader::Put16(o, 0xFFFF);
  Reader::Put32(o, 0);  // help id
  Reader::Put32(o, exStyle);
  Reader::Put32(o, style);
  Reader::Put16(o, count);
  for (int i = 0; i < 4; ++i) Reader::Put16(o, r.U16());
  r.NameOrOrdinal(o);  // menu
  r.NameOrOrdinal(o);  // class
  r.Text(o);           // title
  if (style & kSetFont) {
    Reader::Put16(o, r.U16());  // point size
    Reader::Put16(o, 0);        // weight: don't care
    o.push_back(0);             // not italic
    o.push_back(1);             // DEFAULT_CHARSET
    r.Text(o);
  }
  for (WORD i = 0; i < count && r.ok(); ++i) {
    r.Align4();
    Reader::Pad4(o);
    DWORD istyle = r.U32(), iex = r.U32();
    Reader::Put32(o, 0);  // help id
    Reader::Put32(o, iex);
    Reader::Put32(o, istyle);
    for (int k = 0; k < 4; ++k) Reader::Put16(o, r.U16());
    Reader::Put32(o, r.U16());  // id widens to 32 bits
    r.NameOrOrdinal(o);         // class
    r.NameOrOrdinal(o);         // title
    // Classic creation data counts its own size word.
    WORD extra = r.U16();
    WORD data = extra >= 2 ? static_cast<WORD>(extra - 2) : 0;
    Reader::Put16(o, data);
    r.Bytes(data, o);
  }
  if (!r.ok()) return std::nullopt;
  return o;
}

std::optional<std::vector<BYTE>> DialogTemplateEx(HMODULE module, LPCWSTR name) {
  std::span<const BYTE> b = DialogTemplate(module, name);
  if (b.empty()) return std::nullopt;
  return ToDialogTemplateEx(b);
}

}  // namespace qv::res
