#include "data/comments/commentstream.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <streambuf>

#include "data/recording/allchan.h"
#include "platform/com/com_error.h"

namespace {

constexpr DWORD kObjectVersion = 2;
constexpr DWORD kFirstClassIdFormat = 10;

bool FitsIn16(INT32 v) { return v >= -32768 && v <= 32767; }

// The stream's failure, or E_FAIL for a body it refused without failing.
HRESULT FailureOf(HRESULT status) { return FAILED(status) ? status : E_FAIL; }

// Puts a stream of this library into its error state; other streams only see the failure.
void FailStream(IBinOutStream *out) {
  if (auto *stream = dynamic_cast<ZEL::BinStream *>(out)) stream->SetState(ZEL::BinStream::kBad);
}

// Reading through any input face ...
class FaceReader {
 public:
  explicit FaceReader(IBinInStream *in) : m_in(in) {}
  DWORD Format() {
    DWORD v = 0;
    m_in->GetFormatVersion(&v);
    return v;
  }
  DWORD Long() {
    DWORD v = 0;
    m_in->ReadULong(&v);
    return v;
  }
  WORD Short() {
    WORD v = 0;
    m_in->ReadUShort(&v);
    return v;
  }
  HRESULT ClassId(DWORD *id) { return m_in->ReadClassId(id); }
  void Text(ZEL::String &text, void **) { m_in->ReadString(text.Out()); }
  bool Good() { return SUCCEEDED(m_in->GetStatus()); }

 private:
  IBinInStream *m_in;
};

// ... and straight through a stream of this library.
class StreamReader {
 public:
  explicit StreamReader(ZEL::BinIStream &in) : m_in(in) {}
  DWORD Format() { return m_in.FormatVersion(); }
  DWORD Long() { return m_in.GetLong(); }
  WORD Short() { return m_in.GetShort(); }
  HRESULT ClassId(DWORD *id) { return m_in.ReadClassId(id); }
  void Text(ZEL::String &text, void **) { m_in.ReadString(text); }
  bool Good() { return m_in.Good(); }

 protected:
  ZEL::BinIStream &m_in;
};

// --- One allocation for a read comment and its text
//
// A list's comments are made with their first text in one block: a count of holders, room
// for the comment, then the text's representation. The representation is made as the text
// is read; the comment, once the body is whole, takes the room (or the room stays unused).
// The comment and the representation each hold the block; the last to go frees it. A
// comment that ends holding the only reference to its own text ends with it: the text goes
// in the comment's destructor, in the same thread, and the block's count is not touched.

struct JointHeader {
  std::atomic<LONG> holders{1};
  bool together = false;  // the comment's destructor ends the text
};

// The comment class of such a block: the block's holder until it is deleted.
class JointComment final : public ZELTrevoComment {
 public:
  using ZELTrevoComment::ZELTrevoComment;
  ~JointComment() override;

  static void *operator new(size_t, void *room) noexcept { return room; }
  static void operator delete(void *room, void *) noexcept { Drop(room); }
  static void operator delete(void *room) noexcept {
    if (HeaderOf(room)->together)
      Free(room);
    else
      Drop(room);
  }

  static constexpr size_t kHeaderSize = 16;
  static JointHeader *HeaderOf(void *room) {
    return reinterpret_cast<JointHeader *>(static_cast<char *>(room) - kHeaderSize);
  }
  // One holder gone; the block freed with the last.
  static void Drop(void *room) {
    JointHeader *header = HeaderOf(room);
    if (header->holders.load(std::memory_order_acquire) == 1 ||
        header->holders.fetch_sub(1, std::memory_order_acq_rel) == 1)
      Free(room);
  }
  static void Free(void *room) {
    JointHeader *header = HeaderOf(room);
    header->~JointHeader();
    ::operator delete(header);
  }
};
static_assert(sizeof(JointHeader) <= JointComment::kHeaderSize);
static_assert(alignof(JointComment) <= 16);

constexpr size_t kRoomSize = (sizeof(JointComment) + 15) / 16 * 16;

JointComment::~JointComment() {
  const auto *own = reinterpret_cast<const ZELString::StringRepBase *>(
      reinterpret_cast<const char *>(this) + kRoomSize);
  // Nothing else holds the text (the comment's own count is gone): its last release is
  // the member's, below.
  if (ZELString::StringRepBase::FromChars(m_text.c_str()) == own &&
      own->m_refs.load(std::memory_order_acquire) == 1)
    HeaderOf(this)->together = true;
}

class JointTextRep final : public ZELString::StringRepBase {
 public:
  // A block with the text of length code units (not 0) from little-endian chars, with one
  // reference on the representation; throws std::bad_alloc.
  static JointTextRep *Make(const char *chars, ULONG length) {
    void *block = ::operator new(JointComment::kHeaderSize + kRoomSize + kHeaderSize +
                                 2 * (size_t(length) + 1));
    new (block) JointHeader;
    auto *rep = new (static_cast<char *>(block) + JointComment::kHeaderSize + kRoomSize)
        JointTextRep(length + 1);
    WCHAR *out = rep->Chars();
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(out, chars, 2 * size_t(length));
    } else {
      for (ULONG i = 0; i < length; ++i) out[i] = ZEL::detail::LoadLittle<WORD>(chars + 2 * i);
    }
    out[length] = 0;
    rep->m_length = length + 1;
    return rep;
  }
  // The room for the comment.
  void *Room() { return reinterpret_cast<char *>(this) - kRoomSize; }

  STDMETHOD_(void, Destroy)() override {
    void *room = Room();
    this->~JointTextRep();
    if (!JointComment::HeaderOf(room)->together) JointComment::Drop(room);
  }

 protected:
  StringRepBase *Allocate(ULONG capacity) override {
    try {
      return ZELString::StringRep::Create(capacity);
    } catch (...) {
      return nullptr;
    }
  }

 private:
  explicit JointTextRep(ULONG capacity) : StringRepBase(capacity) {}
};
static_assert(sizeof(JointTextRep) == ZELString::StringRepBase::kHeaderSize);

// The reader of a block's list: a wide first text that the stream's read window holds whole
// goes into a joint block; any other text is read as the stream reads it.
class ListReader : public StreamReader {
 public:
  using StreamReader::StreamReader;
  void Text(ZEL::String &text, void **room) {
    if (room) *room = nullptr;
    if (!room || Format() < kFirstClassIdFormat || !FromWindow(text, room)) m_in.ReadString(text);
  }

 private:
  static constexpr size_t kCountSize = 12;  // marker, count, check
  bool FromWindow(ZEL::String &text, void **room) {
    std::streambuf *buffer = m_in.Buffer();
    if (!m_in.Good() || !buffer) return false;
    const char *p = ZEL::detail::ReadWindow::Next(*buffer);
    const size_t held = size_t(ZEL::detail::ReadWindow::End(*buffer) - p);
    if (!p || held < kCountSize) return false;
    const DWORD marker = ZEL::detail::LoadLittle<DWORD>(p);
    const DWORD n = ZEL::detail::LoadLittle<DWORD>(p + 4);
    const DWORD check = ZEL::detail::LoadLittle<DWORD>(p + 8);
    // What the stream's own reader treats otherwise: 8-bit or empty texts, a bad check,
    // counts beyond a string or the window.
    if (!(marker & 0x80000000u) || n == 0 || DWORD(n + check) != 0 ||
        n > ZELString::StringRepBase::kMaxCapacity - 1 || (held - kCountSize) / 2 < n)
      return false;
    const char *chars = m_in.TakeFromWindow(kCountSize + 2 * size_t(n)) + kCountSize;
    // The stored text normally carries its NUL; one that does not gets it appended.
    const ULONG length =
        ZEL::detail::LoadLittle<WORD>(chars + 2 * (size_t(n) - 1)) == 0 ? n - 1 : n;
    if (length == 0) {
      text = ZEL::String();
      return true;
    }
    JointTextRep *rep = JointTextRep::Make(chars, length);
    text.Attach(rep);
    *room = rep->Room();
    return true;
  }
};

// The bytes the stream is known to hold after its position (0 when it cannot tell).
ULONGLONG KnownBytesLeft(ZEL::BinIStream &in) {
  std::streambuf *b = in.Buffer();
  if (!b || !in.Good()) return 0;
  const std::streamsize n = b->in_avail();
  return n > 0 ? ULONGLONG(n) : 0;
}

// The fewest bytes a stored body takes: version, class id, number, channel, tick and an
// empty counted string (marker, count, check); below class-id formats a u16 number, channel,
// tick and a bare count.
ULONGLONG MinBodySize(ZEL::BinIStream &in) {
  return in.FormatVersion() >= kFirstClassIdFormat ? 4 + 4 + 4 + 2 + 2 + 12 : 2 + 2 + 2 + 4;
}

}  // namespace

// One stored body as read, before it goes into the comment.
struct StoredCommentBody {
  DWORD kind = 0;
  DWORD number = 0;
  WORD channel = 0;
  WORD tick = 0;
  ZEL::String text, second;
  void *room = nullptr;  // where the comment goes when text came in a joint block

  // False when the stream did not give it whole; a stream that cannot decode class ids
  // (a plain stream of a newer format) cannot give it.
  template <class Reader>
  bool Read(Reader &in) {
    DWORD version = 0;
    if (in.Format() >= kFirstClassIdFormat) {
      version = in.Long();
      if (FAILED(in.ClassId(&kind))) return false;
    }
    number = version < 2 ? in.Short() : in.Long();
    channel = in.Short();
    tick = in.Short();
    in.Text(text, &room);
    if (version >= 3) in.Text(second, nullptr);
    return in.Good();
  }
};

namespace {
// A stored comment keeps its creation flags, marked stored; the marker kind makes it an
// event marker.
DWORD StoredFlags(DWORD flags, DWORD kind) {
  flags |= CommentFlags::kStored;
  // Kind 0 is never the marker kind: no lookup for it.
  if (kind != 0 && kind == VEKIds::SpaceEA881A0C_26()) flags &= ~CommentFlags::kOrdinary;
  return flags;
}
}  // namespace

void ZELTrevoComment::Take(StoredCommentBody &body) {
  m_kind = body.kind;
  m_number = INT32(body.number);
  m_channel = INT16(body.channel);
  m_tick = INT16(body.tick);
  m_text = std::move(body.text);
  m_secondText = std::move(body.second);
  m_flags = StoredFlags(m_flags, body.kind);
}

ZELTrevoComment *ZELTrevoComment::FromBody(StoredCommentBody &body, IAllChan *block, DWORD flags) {
  INT32 index = 0;
  if (block) block->GetBlockIndex(&index);
  const ULONGLONG position = (ULONGLONG(DWORD(INT32(INT16(body.tick)))) << 32) | DWORD(index);
  const DWORD stored = StoredFlags(flags, body.kind);
  ZELTrevoComment *comment;
  if (body.room) {
    // The text's block takes the comment too.
    // Nothing else knows the block yet.
    JointComment::HeaderOf(body.room)->holders.store(2, std::memory_order_relaxed);
    comment = new (std::exchange(body.room, nullptr))
        JointComment(std::move(body.text), INT16(body.channel), position, body.kind, stored);
  } else {
    comment =
        new ZELTrevoComment(std::move(body.text), INT16(body.channel), position, body.kind, stored);
  }
  comment->m_number = INT32(body.number);
  if (!body.second.IsEmpty()) comment->m_secondText = std::move(body.second);
  comment->m_owner = block;
  return comment;
}

STDMETHODIMP ZELTrevoComment::Load(IBinInStream *in) {
  if (!in) return E_POINTER;
  if (auto *stream = dynamic_cast<ZEL::BinIStream *>(in)) return LoadFrom(*stream);
  return qv::ComBoundary([&] {
    StoredCommentBody body;
    FaceReader reader(in);
    if (!body.Read(reader)) return FailureOf(in->GetStatus());
    Take(body);
    return S_OK;
  });
}

HRESULT ZELTrevoComment::LoadFrom(ZEL::BinIStream &in) {
  return qv::ComBoundary([&] {
    StoredCommentBody body;
    StreamReader reader(in);
    if (!body.Read(reader)) return FailureOf(in.Status());
    Take(body);
    return S_OK;
  });
}

STDMETHODIMP ZELTrevoComment::Save(IBinOutStream *out) {
  if (!out) return E_POINTER;
  return qv::ComBoundary([&] {
    // The stored form holds both in 16 bits: a position it cannot hold is not written.
    if (!FitsIn16(m_tick) || !FitsIn16(m_channel)) {
      FailStream(out);
      return E_FAIL;
    }
    out->WriteLong(kObjectVersion);
    HRESULT hr = out->WriteClassId(m_kind);
    if (FAILED(hr)) {
      FailStream(out);
      return hr;
    }
    out->WriteLong(DWORD(m_number));
    out->WriteShort(WORD(m_channel));
    out->WriteShort(WORD(m_tick));
    out->WriteString(m_text.AsInterface());
    return out->GetStatus();
  });
}

void DeleteBlockComments(CommentArray *&slot) {
  if (!slot) return;
  for (ULONG i = 0; i < slot->GetCount(); ++i) slot->GetAt(i)->SetBlock(nullptr);
  delete slot;
  slot = nullptr;
}

void ReadBlockComments(ZEL::BinIStream &in, IAllChan *block, CommentArray *&slot) {
  DWORD count = 0;
  if (in.Good()) {
    BYTE raw[2];
    if (in.GetBytes(raw, 2)) count = DWORD(raw[0]) | DWORD(raw[1]) << 8;
  }
  if (count == 0) {
    DeleteBlockComments(slot);
    return;
  }
  // Room for the count, but never for more bodies than the bytes known to follow can hold;
  // past that the array grows as comments arrive.
  const ULONG room = ULONG(std::min<ULONGLONG>(count, KnownBytesLeft(in) / MinBodySize(in)));
  // Made before the old comments go, so that their memory is what the new ones take.
  auto *made = new CommentArray(room);
  DeleteBlockComments(slot);
  slot = made;
  ListReader reader(in);
  for (DWORD i = 0; i < count && in.Good(); ++i) {
    StoredCommentBody body;
    bool whole = false;
    HRESULT hr = qv::ComBoundary([&] {
      whole = body.Read(reader);
      return S_OK;
    });
    if (FAILED(hr) || !whole) {
      // A body the stream refused without failing (a damaged string or class index).
      if (in.Good()) in.SetState(ZEL::BinStream::kBad);
      break;
    }
    // The array holds the comment's one reference.
    slot->InsertSorted(ZELTrevoComment::FromBody(body, block, CommentFlags::kDataMade));
  }
}

HRESULT NewBlockComment(ITrevoComment **comment, IAllChan *block) {
  if (!comment) return E_POINTER;
  *comment = nullptr;
  return qv::ComBoundary([&] {
    ZELTrevoComment *made = ZELTrevoComment::MakeEmpty(block, CommentFlags::kDataMade);
    made->AddRef();
    *comment = made;
    return S_OK;
  });
}

HRESULT WriteBlockComments(ZEL::BinOStream &out, const CommentArray *comments) {
  const ULONG n = comments ? comments->GetCount() : 0;
  auto stored = [&](ULONG i) {
    DWORD flags = 0;
    return SUCCEEDED(comments->GetAt(i)->GetFlags(&flags)) && (flags & CommentFlags::kStored);
  };
  DWORD count = 0;
  for (ULONG i = 0; i < n; ++i) count += stored(i) ? 1 : 0;
  // The count is 16 bits: a list it cannot hold is not written.
  if (count > 0xFFFF) {
    out.SetState(ZEL::BinStream::kBad);
    return E_FAIL;
  }
  out.PutShort(WORD(count));
  for (ULONG i = 0; i < n && out.Good(); ++i) {
    if (!stored(i)) continue;
    if (FAILED(comments->GetAt(i)->Save(&out)) && out.Good()) out.SetState(ZEL::BinStream::kBad);
  }
  return out.Status();
}
