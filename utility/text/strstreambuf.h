// A strstreambuf for wide characters: a stream buffer over a caller's array or over a
// dynamic block that grows by half (at least the minimum growth) until it is frozen.
#pragma once

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <streambuf>

namespace ZEL {

template <class CharT>
class basic_strstreambuf : public std::basic_streambuf<CharT> {
  using Base = std::basic_streambuf<CharT>;

 public:
  using int_type = typename Base::int_type;
  using pos_type = typename Base::pos_type;
  using off_type = typename Base::off_type;
  using traits_type = typename Base::traits_type;
  using AllocFunction = void *(*)(size_t);
  using FreeFunction = void (*)(void *);

  static constexpr unsigned kAllocated = 1;
  static constexpr unsigned kConstant = 2;
  static constexpr unsigned kDynamic = 4;
  static constexpr unsigned kFrozen = 8;

  // A dynamic buffer; its first growth is by at least minGrowth characters.
  explicit basic_strstreambuf(std::streamsize minGrowth = 0)
      : m_flags(kDynamic), m_minGrowth(minGrowth > 0 ? minGrowth : kDefaultGrowth) {}
  basic_strstreambuf(AllocFunction alloc, FreeFunction free)
      : m_flags(kDynamic), m_minGrowth(kDefaultGrowth), m_alloc(alloc), m_free(free) {}
  // Over a caller's array of n characters (n = 0 or negative: up to its NUL); the put area
  // starts at pbeg when given, and the get area ends there.
  basic_strstreambuf(CharT *gnext, std::streamsize n, CharT *pbeg = nullptr) : m_flags(0) {
    Init(gnext, n, pbeg);
  }
  basic_strstreambuf(const CharT *gnext, std::streamsize n) : m_flags(kConstant) {
    Init(const_cast<CharT *>(gnext), n, nullptr);
  }
  basic_strstreambuf(const basic_strstreambuf &) = delete;
  basic_strstreambuf &operator=(const basic_strstreambuf &) = delete;
  ~basic_strstreambuf() override {
    if ((m_flags & kAllocated) && !(m_flags & kFrozen))
      Free(this->eback() ? this->eback() : this->pbase());
  }

  void freeze(bool frozen = true) {
    if (!(m_flags & kDynamic)) return;
    if (frozen)
      m_flags |= kFrozen;
    else
      m_flags &= ~kFrozen;
  }
  // The characters, freezing a dynamic buffer (the caller then owns the block).
  CharT *str() {
    freeze(true);
    return this->eback() ? this->eback() : this->pbase();
  }
  std::streamsize pcount() const { return this->pptr() ? this->pptr() - this->pbase() : 0; }
  unsigned Flags() const { return m_flags; }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (this->pptr() && this->pptr() < this->epptr())
      return this->sputc(traits_type::to_char_type(c));
    if (!(m_flags & kDynamic) || (m_flags & (kFrozen | kConstant))) return traits_type::eof();
    CharT *old = this->eback() ? this->eback() : this->pbase();
    std::streamsize size = old ? this->epptr() - old : 0;
    std::streamsize used = old ? this->pptr() - old : 0;
    std::streamsize increment = std::max<std::streamsize>(size / 2, m_minGrowth);
    while (increment > 1 && size + increment > INT_MAX) increment /= 2;
    if (size + increment > INT_MAX || increment < 1) return traits_type::eof();
    std::streamsize newSize = size + increment;
    CharT *block = Allocate(static_cast<size_t>(newSize));
    if (!block) return traits_type::eof();
    if (used) std::memcpy(block, old, static_cast<size_t>(used) * sizeof(CharT));
    std::streamsize getOffset = this->eback() ? this->gptr() - this->eback() : 0;
    std::streamsize end = old ? std::max(used, m_end ? m_end - old : 0) : 0;
    if (m_flags & kAllocated) Free(old);
    m_flags |= kAllocated;
    m_minGrowth = kDefaultGrowth;
    this->setp(block, block + newSize);
    this->pbump(static_cast<int>(used));
    this->setg(block, block + getOffset, block + used);
    m_end = block + end;
    *this->pptr() = traits_type::to_char_type(c);
    this->pbump(1);
    return c;
  }

  int_type underflow() override {
    if (!this->gptr()) return traits_type::eof();
    if (this->gptr() < this->egptr()) return traits_type::to_int_type(*this->gptr());
    CharT *high = High();
    if (high > this->egptr()) {
      this->setg(this->eback(), this->gptr(), high);
      return traits_type::to_int_type(*this->gptr());
    }
    return traits_type::eof();
  }

  int_type pbackfail(int_type c) override {
    if (!this->gptr() || this->gptr() == this->eback()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) {
      this->gbump(-1);
      return traits_type::not_eof(c);
    }
    if (traits_type::to_char_type(c) == this->gptr()[-1] || !(m_flags & kConstant)) {
      this->gbump(-1);
      *this->gptr() = traits_type::to_char_type(c);
      return c;
    }
    return traits_type::eof();
  }

  pos_type seekoff(off_type off, std::ios_base::seekdir dir,
                   std::ios_base::openmode which) override {
    bool in = which & std::ios_base::in;
    bool out = which & std::ios_base::out;
    if ((!in && !out) || (in && out && dir == std::ios_base::cur)) return Fail();
    CharT *low = this->eback() ? this->eback() : this->pbase();
    if (!low) return Fail();
    CharT *high = High();
    off_type base;
    if (dir == std::ios_base::beg)
      base = 0;
    else if (dir == std::ios_base::end)
      base = high - low;
    else
      base = (in ? this->gptr() : this->pptr()) - low;
    off_type target = base + off;
    if (target < 0 || target > high - low) return Fail();
    if (out) {
      if (!this->pptr() || low + target < this->pbase()) return Fail();
      m_end = High();
      CharT *start = this->pbase();
      CharT *stop = this->epptr();
      this->setp(start, stop);
      this->pbump(static_cast<int>(low + target - start));
    }
    if (in) {
      if (!this->gptr()) return Fail();
      this->setg(this->eback(), low + target,
                 std::max(this->egptr(), std::min(high, low + target)));
    }
    return pos_type(target);
  }

  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
    return seekoff(off_type(pos), std::ios_base::beg, which);
  }

 private:
  static constexpr std::streamsize kDefaultGrowth = 32;

  static pos_type Fail() { return pos_type(off_type(-1)); }

  void Init(CharT *gnext, std::streamsize n, CharT *pbeg) {
    if (!gnext) return;
    std::streamsize size = n > 0 ? n : static_cast<std::streamsize>(traits_type::length(gnext));
    if (!pbeg) {
      this->setg(gnext, gnext, gnext + size);
    } else {
      pbeg = std::clamp(pbeg, gnext, gnext + size);
      this->setg(gnext, gnext, pbeg);
      this->setp(pbeg, gnext + size);
    }
  }
  // The end of the text written or given so far.
  CharT *High() const {
    CharT *high = this->egptr();
    if (this->pptr() && this->pptr() > high) high = this->pptr();
    if (m_end && m_end > high) high = m_end;
    return high;
  }
  CharT *Allocate(size_t n) {
    if (m_alloc) return static_cast<CharT *>(m_alloc(n * sizeof(CharT)));
    return new (std::nothrow) CharT[n];
  }
  void Free(CharT *p) {
    if (!p) return;
    if (m_free)
      m_free(p);
    else
      delete[] p;
  }

  CharT *m_end = nullptr;
  unsigned m_flags;
  std::streamsize m_minGrowth = kDefaultGrowth;
  AllocFunction m_alloc = nullptr;
  FreeFunction m_free = nullptr;
};

}  // namespace ZEL
