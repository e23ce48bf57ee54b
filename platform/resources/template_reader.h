// Reads the little-endian fields of menu and dialog templates, bounded by the template's
// bytes: a read past the end yields 0 and leaves ok() false from then on.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "platform/base/wintypes.h"

namespace qv::res {

class TemplateReader {
 public:
  explicit TemplateReader(std::span<const BYTE> b) : b_(b) {}
  bool ok() const { return ok_; }
  size_t pos() const { return pos_; }
  const BYTE *here() const { return b_.data() + pos_; }
  void Seek(size_t p) {
    if (p > b_.size()) ok_ = false;
    pos_ = p;
  }
  BYTE U8() {
    if (!Need(1)) return 0;
    return b_[pos_++];
  }
  WORD U16() {
    if (!Need(2)) return 0;
    WORD v = static_cast<WORD>(b_[pos_] | (b_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
  }
  DWORD U32() {
    DWORD lo = U16();
    return lo | (static_cast<DWORD>(U16()) << 16);
  }
  // A NUL-terminated UTF-16 text, without its NUL.
  std::u16string Text() {
    std::u16string s;
    for (;;) {
      WORD c = U16();
      if (!ok_ || c == 0) return s;
      s.push_back(static_cast<char16_t>(c));
    }
  }
  // A name or an ordinal (0xFFFF then the number).
  void NameOrOrdinal(std::u16string *text, WORD *ordinal) {
    *ordinal = 0;
    text->clear();
    if (!Need(2)) return;
    if (AtOrdinal()) {
      U16();
      *ordinal = U16();
    } else {
      *text = Text();
    }
  }
  void Skip(size_t n) {
    if (Need(n)) pos_ += n;
  }
  void Align4() { pos_ = (pos_ + 3) & ~size_t{3}; }

 protected:
  bool Need(size_t n) {
    if (!ok_ || pos_ > b_.size() || b_.size() - pos_ < n) ok_ = false;
    return ok_;
  }
  // After Need(2): whether the next field is an ordinal.
  bool AtOrdinal() const { return b_[pos_] == 0xFF && b_[pos_ + 1] == 0xFF; }
  std::span<const BYTE> Bytes(size_t n) {
    if (!Need(n)) return {};
    std::span<const BYTE> s = b_.subspan(pos_, n);
    pos_ += n;
    return s;
  }

 private:
  std::span<const BYTE> b_;
  size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace qv::res
