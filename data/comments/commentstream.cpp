#include "data/comments/commentstream.h"

#include <memory>

#include "platform/com/com_error.h"

namespace {

constexpr DWORD kObjectVersion = 2;
constexpr DWORD kFirstClassIdFormat = 10;

bool FitsIn16(INT32 v) { return v >= -32768 && v <= 32767; }

// Puts a stream of this library into its error state; other streams only see the failure.
void FailStream(IBinOutStream *out) {
  if (auto *stream = dynamic_cast<ZEL::BinStream *>(out)) stream->SetState(ZEL::BinStream::kBad);
}

}  // namespace

STDMETHODIMP ZELTrevoComment::Load(IBinInStream *in) {
  if (!in) return E_POINTER;
  return qv::ComBoundary([&] {
    DWORD format = 0;
    in->GetFormatVersion(&format);
    DWORD version = 0, kind = 0;
    if (format >= kFirstClassIdFormat) {
      in->ReadULong(&version);
      in->ReadClassId(&kind);
    }
    DWORD number = 0;
    if (version < 2) {
      WORD n = 0;
      in->ReadUShort(&n);
      number = n;
    } else {
      in->ReadULong(&number);
    }
    WORD channel = 0, tick = 0;
    in->ReadShort(&channel);
    in->ReadShort(&tick);
    ZEL::String text, second;
    in->ReadString(text.Out());
    if (version >= 3) in->ReadString(second.Out());
    HRESULT hr = in->GetStatus();
    if (FAILED(hr)) return hr;
    m_kind = kind;
    m_number = INT32(number);
    m_channel = INT16(channel);
    m_tick = INT16(tick);
    m_text = text;
    m_secondText = second;
    m_flags |= CommentFlags::kStored;
    const DWORD marker = VEKIds::SpaceEA881A0C_26();
    if (marker != 0 && kind == marker) m_flags &= ~CommentFlags::kOrdinary;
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
  DeleteBlockComments(slot);
  if (count == 0) return;
  slot = new CommentArray(count);
  for (DWORD i = 0; i < count && in.Good(); ++i) {
    ZELTrevoComment *comment = ZELTrevoComment::MakeEmpty(block, CommentFlags::kDataMade);
    comment->AddRef();
    HRESULT hr = comment->Load(&in);
    if (SUCCEEDED(hr) && in.Good()) {
      slot->InsertSorted(comment);
    } else {
      if (in.Good()) in.SetState(ZEL::BinStream::kBad);
      comment->SetBlock(nullptr);
    }
    comment->Release();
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
