#include "data/comments/commentstream.h"

#include <algorithm>
#include <memory>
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
  void Text(ZEL::String &text) { m_in->ReadString(text.Out()); }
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
  void Text(ZEL::String &text) { m_in.ReadString(text); }
  bool Good() { return m_in.Good(); }

 private:
  ZEL::BinIStream &m_in;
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
    in.Text(text);
    if (version >= 3) in.Text(second);
    return in.Good();
  }
};

namespace {
// A stored comment keeps its creation flags, marked stored; the marker kind makes it an
// event marker.
DWORD StoredFlags(DWORD flags, DWORD kind) {
  flags |= CommentFlags::kStored;
  const DWORD marker = VEKIds::SpaceEA881A0C_26();
  if (marker != 0 && kind == marker) flags &= ~CommentFlags::kOrdinary;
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
  auto *comment = new ZELTrevoComment(std::move(body.text), INT16(body.channel), position,
                                      body.kind, StoredFlags(flags, body.kind));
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
  StreamReader reader(in);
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
