#include "utility/arrays/bitset.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace ZEL {

static_assert(sizeof(BitsetRep) == BitsetRep::kHeaderSize, "words follow the 24-byte header");

// ---- BitsetRep

BitsetRep *BitsetRep::Create(ULONG n) {
  if (n > kMaxWords) throw std::bad_alloc();
  return CreateAt(::operator new(kHeaderSize + sizeof(ULONG) * static_cast<size_t>(n)), n);
}

BitsetRep *BitsetRep::CreateAt(void *block, ULONG n) {
  BitsetRep *rep = ::new (block) BitsetRep();
  rep->m_count = n;
  std::memset(rep->Words(), 0, sizeof(ULONG) * static_cast<size_t>(n));
  return rep;
}

void BitsetRep::operator delete(void *p) { ::operator delete(p); }

BitsetRep *BitsetRep::CloneWords(ULONG minWords) const {
  ULONG n = std::max({ULONG{2}, minWords, m_count});
  BitsetRep *copy = Create(n);
  copy->m_fill = m_fill;
  std::memcpy(copy->Words(), Words(), sizeof(ULONG) * static_cast<size_t>(m_count));
  std::fill(copy->Words() + m_count, copy->Words() + n, FillWord());
  return copy;
}

STDMETHODIMP BitsetRep::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IZELBitset>(this, iid, out);
}

STDMETHODIMP BitsetRep::Destroy() {
  if (RefCount() != 0) return E_FAIL;
  delete this;
  return S_OK;
}

STDMETHODIMP BitsetRep::GetWordCount(ULONG *count) {
  if (!count) return E_POINTER;
  *count = m_count;
  return S_OK;
}

STDMETHODIMP BitsetRep::GetWords(ULONG maxWords, ULONG *words, ULONG *fill) {
  ULONG n = std::min(maxWords, m_count);
  if (n && !words) return E_POINTER;
  if (n) std::memcpy(words, Words(), sizeof(ULONG) * static_cast<size_t>(n));
  if (fill) *fill = m_fill;
  return n == m_count ? S_OK : S_FALSE;
}

STDMETHODIMP BitsetRep::Clone(IZELBitset **copy) {
  if (!copy) return E_POINTER;
  BitsetRep *c = CloneWords(0);
  c->AddRef();
  *copy = c;
  return S_OK;
}

// ---- Bitset

namespace {
BitsetRep *Held(BitsetRep *rep) {
  rep->AddRef();
  return rep;
}

// rep when it is laid out as a BitsetRep (this module's or another's), else null.
const BitsetRep *OwnLayout(IZELBitset *rep) {
  if (!rep) return nullptr;
  if (auto *own = dynamic_cast<BitsetRep *>(rep)) return own;
  if (rep->GetKind() == BitsetRep::kKind) {
    // Another module's representation of this layout: read it in place.
    return reinterpret_cast<const BitsetRep *>(static_cast<const void *>(rep));
  }
  return nullptr;
}
}  // namespace

Bitset::Bitset() : m_rep(Held(BitsetRep::CreateAt(m_inline, BitsetRep::kInlineWords))) {}

Bitset::Bitset(IZELBitset *rep) : m_rep(nullptr) {
  if (!rep) {
    m_rep = Held(BitsetRep::CreateAt(m_inline, BitsetRep::kInlineWords));
  } else if (const BitsetRep *own = OwnLayout(rep)) {
    CopyFrom(*own);
  } else {
    m_rep = Held(CopyRep(rep));
  }
}

Bitset::Bitset(const Bitset &other) : m_rep(nullptr) { CopyFrom(*other.m_rep); }

Bitset::~Bitset() { Drop(); }

void Bitset::Drop() {
  if (!m_rep) return;
  // The set's own reference to an inline representation goes with it, never to a delete.
  if (IsInline())
    m_rep->~BitsetRep();
  else
    m_rep->Release();
  m_rep = nullptr;
}

void Bitset::CopyFrom(const BitsetRep &source) {
  const ULONG n = std::max(ULONG{2}, source.m_count);
  if (n > BitsetRep::kInlineWords) {
    BitsetRep *copy = Held(source.CloneWords(0));
    Drop();
    m_rep = copy;
    return;
  }
  Drop();
  BitsetRep *rep = BitsetRep::CreateAt(m_inline, n);
  rep->m_fill = source.m_fill;
  std::memcpy(rep->Words(), source.Words(), sizeof(ULONG) * static_cast<size_t>(source.m_count));
  std::fill(rep->Words() + source.m_count, rep->Words() + n, source.FillWord());
  m_rep = Held(rep);
}

BitsetRep *Bitset::CopyRep(IZELBitset *rep) {
  if (!rep) return BitsetRep::Create(2);
  if (const BitsetRep *own = OwnLayout(rep)) return own->CloneWords(0);
  ULONG count = 0;
  if (FAILED(rep->GetWordCount(&count))) count = 0;
  if (count > BitsetRep::kMaxWords) count = BitsetRep::kMaxWords;
  BitsetRep *copy = BitsetRep::Create(std::max(ULONG{2}, count));
  ULONG fill = 0;
  if (FAILED(rep->GetWords(count, copy->Words(), &fill))) fill = 0;
  copy->m_fill = fill;
  return copy;
}

void Bitset::MakeUnique() {
  BitsetRep *copy = Held(CopyRep(m_rep));
  Drop();
  m_rep = copy;
}

void Bitset::Assign(const Bitset &other) {
  if (&other != this) CopyFrom(*other.m_rep);
}

void Bitset::Grow(ULONG n) {
  BitsetRep *bigger = Held(m_rep->CloneWords(n));
  Drop();
  m_rep = bigger;
}

void Bitset::ThrowCode(DWORD code) { throw XZEL(static_cast<HRESULT>(code)); }

ULONG &Bitset::Reserve(ULONG w) {
  if (w >= BitsetRep::kMaxWords) throw std::bad_alloc();
  if (w >= m_rep->m_count) Grow(w + 1);
  return m_rep->Words()[w];
}

bool Bitset::GetBit(ULONG i) const { return (Word(i / 32) >> (i % 32)) & 1u; }

void Bitset::SetBit(ULONG i, bool value) {
  ULONG w = i / 32;
  if (w >= m_rep->m_count && value == (m_rep->m_fill != 0)) return;
  ULONG &word = Reserve(w);
  ULONG mask = 1u << (i % 32);
  if (value)
    word |= mask;
  else
    word &= ~mask;
}

void Bitset::SetRange(ULONG from, ULONG to) {
  if (to <= from) return;
  ULONG c = from / 32, d = (to - 1) / 32;
  ULONG lastMask = 0xFFFFFFFFu >> ((32 - to % 32) % 32);
  ULONG firstMask = 0xFFFFFFFFu << (from % 32);
  Reserve(d);
  ULONG *words = m_rep->Words();
  if (c == d) {
    words[d] |= firstMask & lastMask;
    return;
  }
  words[d] |= lastMask;
  for (ULONG w = c + 1; w < d; ++w) words[w] = 0xFFFFFFFFu;
  words[c] |= firstMask;
}

bool Bitset::Equals(const Bitset &other) const {
  const BitsetRep *a = m_rep, *b = other.m_rep;
  if (a->m_count > b->m_count) std::swap(a, b);
  // b is the longer (or equal): its further words must equal a's fill.
  for (ULONG w = a->m_count; w < b->m_count; ++w)
    if (b->Words()[w] != a->FillWord()) return false;
  if (std::memcmp(a->Words(), b->Words(), sizeof(ULONG) * static_cast<size_t>(a->m_count)) != 0)
    return false;
  return (a->m_fill != 0) == (b->m_fill != 0);
}

void Bitset::IntersectWith(const Bitset &other) {
  const BitsetRep *o = other.m_rep;
  const bool bothFilled = m_rep->m_fill != 0 && o->m_fill != 0;
  if (m_rep->m_count > o->m_count) {
    if (o->m_fill == 0) std::fill(m_rep->Words() + o->m_count, m_rep->Words() + m_rep->m_count, 0u);
  } else if (m_rep->m_count < o->m_count && m_rep->m_fill != 0) {
    // This set's fill covers the other's further words: those that differ from what the
    // new fill will give must become words of this set.
    ULONG need = m_rep->m_count;
    for (ULONG w = m_rep->m_count; w < o->m_count; ++w)
      if (o->Words()[w] != 0xFFFFFFFFu || !bothFilled) need = w + 1;
    if (need > m_rep->m_count) {
      ULONG from = m_rep->m_count;
      Grow(need);  // the new words take the fill: all ones
      for (ULONG w = from; w < need; ++w) m_rep->Words()[w] &= o->Words()[w];
    }
  }
  ULONG common = std::min(m_rep->m_count, o->m_count);
  for (ULONG w = 0; w < common; ++w) m_rep->Words()[w] &= o->Words()[w];
  m_rep->m_fill = bothFilled ? 0xFFFFFFFFu : 0u;
}

ULONG Bitset::FindFirst() const {
  const ULONG *words = m_rep->Words();
  for (ULONG w = 0; w < m_rep->m_count; ++w)
    if (words[w]) return w * 32 + static_cast<ULONG>(__builtin_ctz(words[w]));
  return m_rep->m_fill ? m_rep->m_count * 32 : kNone;
}

ULONG Bitset::FindLast() const {
  if (m_rep->m_fill) return kNone;
  const ULONG *words = m_rep->Words();
  for (ULONG w = m_rep->m_count; w > 0; --w)
    if (words[w - 1]) return (w - 1) * 32 + 32 - static_cast<ULONG>(__builtin_clz(words[w - 1]));
  return 0;
}

}  // namespace ZEL
