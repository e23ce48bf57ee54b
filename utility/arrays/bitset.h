// ZEL::Bitset: a set of small non-negative integers (channel masks, flag sets). Its storage
// is a ZEL::BitsetRep, a COM-style object with the face IZELBitset, so that sets cross
// component boundaries as interface pointers. A set is a run of 32-bit words plus a fill
// value that every bit beyond the words takes.
#pragma once

#include <atomic>
#include <cstddef>

#include "platform/com/refcount.h"
#include "utility/xzel.h"

QV_DEFINE_IID(IZELBitset, "{0ED42EEC-5E8E-4D50-83DA-BCD139B6BB40}");
struct DECLSPEC_NOVTABLE IZELBitset : public IUnknown {
  // 1 marks an object laid out as ZEL::BitsetRep.
  STDMETHOD_(ULONG, GetKind)() PURE;
  // Deletes the object once its count is 0; E_FAIL before.
  STDMETHOD(Destroy)() PURE;
  STDMETHOD(GetWordCount)(ULONG *count) PURE;
  // Copies min(maxWords, word count) words and the fill; S_FALSE when not all fitted.
  STDMETHOD(GetWords)(ULONG maxWords, ULONG *words, ULONG *fill) PURE;
  // A copy with one reference.
  STDMETHOD(Clone)(IZELBitset **copy) PURE;
  virtual ~IZELBitset() = default;
};

namespace ZEL {

// One block: interface table, count, reserved word, word count, fill, then the words. A
// new representation has count 0 (its first holder adds the first reference). Made on the
// heap by Create, or inside a Bitset for sets of up to kInlineWords words.
class BitsetRep final
    : public qv::RefCounted<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<0>, IZELBitset> {
 public:
  static constexpr ULONG kKind = 1;
  // Enough words for every 32-bit bit index.
  static constexpr ULONG kMaxWords = 0x08000000;
  // The words a Bitset holds in place, without a heap block.
  static constexpr ULONG kInlineWords = 2;

  // A representation of n words (at most kMaxWords), fill 0, words zero.
  static BitsetRep *Create(ULONG n);
  // max(2, minWords, own count) words with the same fill; the further words take the fill.
  BitsetRep *CloneWords(ULONG minWords) const;

  STDMETHOD(QueryInterface)(REFIID iid, void **out) override;
  STDMETHOD_(ULONG, GetKind)() override { return kKind; }
  STDMETHOD(Destroy)() override;
  STDMETHOD(GetWordCount)(ULONG *count) override;
  STDMETHOD(GetWords)(ULONG maxWords, ULONG *words, ULONG *fill) override;
  STDMETHOD(Clone)(IZELBitset **copy) override;

  static void operator delete(void *p);

  ULONG *Words() { return reinterpret_cast<ULONG *>(reinterpret_cast<char *>(this) + kHeaderSize); }
  const ULONG *Words() const {
    return reinterpret_cast<const ULONG *>(reinterpret_cast<const char *>(this) + kHeaderSize);
  }
  // The word every bit past the words reads from: all clear or all set.
  ULONG FillWord() const { return m_fill ? 0xFFFFFFFFu : 0u; }

  static constexpr size_t kHeaderSize = 24;

  ULONG m_reserved = 0;
  ULONG m_count = 0;
  ULONG m_fill = 0;

 private:
  friend class Bitset;
  BitsetRep() = default;
  ~BitsetRep() override = default;
  // A representation of n words (at most kInlineWords), fill 0, words zero, built in block.
  static BitsetRep *CreateAt(void *block, ULONG n);
};

class Bitset {
 public:
  static constexpr ULONG kNone = 0xFFFFFFFF;

  // An empty set of two words.
  Bitset();
  // A private copy of any representation (null gives an empty set).
  explicit Bitset(IZELBitset *rep);
  Bitset(const Bitset &other);
  Bitset &operator=(const Bitset &other) {
    if (this != &other) Assign(other);
    return *this;
  }
  ~Bitset();

  // A private copy of any representation, with count 0: null gives an empty 2-word one,
  // one of this layout is cloned, any other is read through GetWordCount and GetWords.
  static BitsetRep *CopyRep(IZELBitset *rep);
  // Replaces the representation by a private copy.
  void MakeUnique();
  // Takes a private copy of the other set's representation.
  void Assign(const Bitset &other);

  // Makes sure word w exists (new words take the fill) and returns it.
  ULONG &Reserve(ULONG w);
  bool GetBit(ULONG i) const;
  bool operator[](ULONG i) const { return GetBit(i); }
  void SetBit(ULONG i, bool value);
  // Sets the bits [from, to); nothing when to <= from.
  void SetRange(ULONG from, ULONG to);
  bool Equals(const Bitset &other) const;
  bool operator==(const Bitset &other) const { return Equals(other); }
  void IntersectWith(const Bitset &other);
  // The lowest set bit among the words; word count * 32 when none is but the fill is set,
  // else kNone.
  ULONG FindFirst() const;
  // One more than the highest set bit (0 when empty); kNone when the fill is set.
  ULONG FindLast() const;

  ULONG WordCount() const { return m_rep->m_count; }
  ULONG Fill() const { return m_rep->m_fill; }
  void SetFill(ULONG fill) { m_rep->m_fill = fill; }
  ULONG Word(ULONG w) const { return w < m_rep->m_count ? m_rep->Words()[w] : m_rep->FillWord(); }
  // The representation, for an in-parameter (no added reference). A set of up to
  // kInlineWords words holds it in place: it lives only as long as the set and its words.
  IZELBitset *AsInterface() const { return m_rep; }

  // The stream form: version 1, fill, word count n, -n, then the n words, each a 32-bit
  // word. Works on any binary stream with WriteLong(ULONG) / ReadLong(ULONG *) and
  // GetStatus(), such as IBinOutStream and IBinInStream. E_FAIL when the stream failed.
  template <class Out>
  HRESULT Write(Out &out) const;
  template <class Out>
  HRESULT Write(Out *out) const {
    return out ? Write(*out) : E_POINTER;
  }
  // Throws XZEL 0xA0048205 for a newer version and 0xA0048203 for a count whose check
  // does not match (or that no bit index can reach).
  template <class In>
  HRESULT Read(In &in);
  template <class In>
  HRESULT Read(In *in) {
    return in ? Read(*in) : E_POINTER;
  }

 private:
  // Lets go of a heap representation; an inline one is ended in place.
  void Drop();
  // Replaces the representation by a clone of at least n words.
  void Grow(ULONG n);
  // Makes the representation a copy of source's words and fill, in place when they fit.
  void CopyFrom(const BitsetRep &source);
  bool IsInline() const { return m_rep == InlineBlock(); }
  BitsetRep *InlineBlock() const {
    return reinterpret_cast<BitsetRep *>(const_cast<unsigned char *>(m_inline));
  }
  [[noreturn]] static void ThrowCode(DWORD code);

  BitsetRep *m_rep;
  alignas(BitsetRep) unsigned char m_inline[BitsetRep::kHeaderSize +
                                            sizeof(ULONG) * BitsetRep::kInlineWords];
};

template <class Out>
HRESULT Bitset::Write(Out &out) const {
  const ULONG n = m_rep->m_count;
  out.WriteLong(ULONG{1});
  out.WriteLong(m_rep->m_fill);
  out.WriteLong(n);
  out.WriteLong(ULONG{0} - n);
  const ULONG *words = m_rep->Words();
  for (ULONG i = 0; i < n; ++i) out.WriteLong(words[i]);
  return FAILED(out.GetStatus()) ? E_FAIL : S_OK;
}

template <class In>
HRESULT Bitset::Read(In &in) {
  auto next = [&in]() {
    ULONG v = 0;
    if (FAILED(in.ReadLong(&v))) v = 0;
    return v;
  };
  ULONG version = next();
  if (version > 1) ThrowCode(0xA0048205);
  ULONG fill = next();
  m_rep->m_fill = fill;
  ULONG n = next();
  ULONG check = next();
  if (n + check != 0 || n > BitsetRep::kMaxWords) ThrowCode(0xA0048203);
  // Words are stored as they arrive, so a damaged count cannot allocate more than the
  // stream holds.
  for (ULONG i = 0; i < n; ++i) {
    ULONG v = 0;
    if (FAILED(in.ReadLong(&v))) break;
    if (i >= m_rep->m_count) {
      ULONG twice = m_rep->m_count * 2;
      Grow(twice > i + 1 ? (twice < n ? twice : n) : i + 1);
    }
    m_rep->Words()[i] = v;
  }
  return FAILED(in.GetStatus()) ? E_FAIL : S_OK;
}

}  // namespace ZEL
