#include "data/recording/eventcomments.h"

#include "data/recording/allchan.h"
#include "data/recording/commentarray.h"
#include "data/recording/eventcommentenum.h"
#include "platform/com/com_error.h"
#include "utility/xzel.h"
#include "utility/text/zelstring.h"

namespace Trevo {

HRESULT EventComments::AddEventComments(DWORD count, ITrevoComment *const *comments) {
  const HRESULT hr = m_data.AddNewComments(count, comments);
  if (SUCCEEDED(hr)) OnEventCommentsAdded(count, comments);
  return hr;
}

HRESULT EventComments::DeleteEventComments(LONG count, ITrevoComment *const *comments) {
  m_data.DeleteComments(count > 0 ? DWORD(count) : 0, comments, false);
  OnEventCommentsChanged();
  return S_OK;
}

HRESULT EventComments::DeleteEventCommentsOfKind(LONG kind) {
  return DeleteChannelEventComments(kAnyChannel, kind);
}

HRESULT EventComments::DeleteChannelEventComments(LONG channel, LONG kind) {
  if (m_data.RecordCount() > 0)
    DeleteEventCommentsInRange(0, LONG(m_data.RecordCount()), channel, kind);
  return S_OK;
}

HRESULT EventComments::DeleteEventCommentsInRange(LONG first, LONG limit, LONG channel, LONG kind) {
  if (!m_data.BlockCount() || limit <= 0) return S_OK;
  const LONG last = std::min(LONG(m_data.RecordCount()), limit) - 1;
  if (last < first) return S_OK;
  std::vector<CComPtr<ITrevoComment>> doomed;
  m_data.LockData();
  for (DWORD b = 0; b < m_data.BlockCount(); ++b) {
    const LONG record = LONG(m_data.RecordOfBlock(b));
    if (record < first || record > last) continue;
    const CommentArray *list = m_data.BlockAt(b)->Comments();
    // Latest first: the removal takes elements last first and each the first equal comment of
    // its block, so equal comments go in stored order, each itself.
    for (DWORD i = list ? list->GetCount() : 0; i-- > 0;) {
      ITrevoComment *c = list->GetAt(i);
      DWORD flags = 0, commentKind = 0;
      INT32 commentChannel = 0;
      c->GetFlags(&flags);
      c->GetKind(&commentKind);
      c->QueryChannel(&commentChannel);
      if (flags & CommentFlags::kOrdinary) continue;
      if (LONG(commentKind) != kind) continue;
      if (channel != kAnyChannel && commentChannel != channel) continue;
      doomed.emplace_back(c);
    }
  }
  m_data.LeaveDataLock();
  if (doomed.empty()) return S_OK;
  std::vector<ITrevoComment *> raw(doomed.begin(), doomed.end());
  // Removal takes the data lock, logs each logged comment as deleted, recomputes the highest
  // number and tells the observers.
  m_data.DeleteComments(DWORD(raw.size()), raw.data(), false);
  OnEventCommentsChanged();
  return S_OK;
}

HRESULT EventComments::BeginEventComments(LONG value) {
  if (++m_nesting == 1) {
    m_held.reserve(kBatch);
    OnEventCommentBatch(1, value);
  }
  return S_OK;
}

HRESULT EventComments::AddHeld() {
  std::vector<ITrevoComment *> raw(m_held.begin(), m_held.end());
  const HRESULT hr = m_data.AddNewComments(DWORD(raw.size()), raw.data());
  if (SUCCEEDED(hr)) OnEventCommentsAdded(DWORD(raw.size()), raw.data());
  m_held.clear();
  return hr;
}

HRESULT EventComments::EndEventComments(LONG value) {
  if (--m_nesting == 0) {
    if (!m_held.empty()) AddHeld();
    OnEventCommentBatch(0, value);
    return S_OK;
  }
  if (m_nesting < 0) m_nesting = 0;
  return S_FALSE;
}

HRESULT EventComments::AddEventComment(LONG channel, ULONGLONG dataPosition, LONG kind, DWORD flags,
                                       LONG eventValue, IZELString *text) {
  ULONGLONG blockPosition = 0;
  m_data.ToBlockPosition(dataPosition, &blockPosition, true);
  CComPtr<ITrevoComment> comment =
      new EventCommentStd(ZEL::String::FromInterface(text), channel, blockPosition, DWORD(kind),
                          flags, COLORREF(eventValue));
  if (m_nesting != 0) {
    m_held.push_back(comment);
    if (m_held.size() >= kBatch) return AddHeld();
    return S_OK;
  }
  ITrevoComment *one = comment;
  return AddEventComments(1, &one);
}

}  // namespace Trevo

namespace ZELData {

namespace {

// The data object's own event comments: the hooks are the data object's.
class DataEventComments final : public Trevo::EventComments {
 public:
  explicit DataEventComments(TrevoMemData &data) : EventComments(data), m_owner(data) {}

 protected:
  void OnEventCommentsAdded(DWORD count, ITrevoComment *const *comments) override {
    m_owner.OnEventCommentsAdded(count, comments);
  }
  void OnEventCommentsChanged() override { m_owner.OnEventCommentsChanged(); }
  void OnEventCommentBatch(LONG begin, LONG value) override {
    m_owner.OnEventCommentBatch(begin, value);
  }

 private:
  TrevoMemData &m_owner;
};

}  // namespace

Trevo::EventComments &TrevoMemData::EventCommentStore() {
  if (!m_eventComments) m_eventComments = std::make_unique<DataEventComments>(*this);
  return *m_eventComments;
}

STDMETHODIMP TrevoMemData::AddEventComments(DWORD count, ITrevoComment *const *comments) {
  return EventCommentStore().AddEventComments(count, comments);
}

STDMETHODIMP TrevoMemData::DeleteEventComments(LONG count, ITrevoComment *const *comments) {
  // A failed deletion reaches the caller as its code, not as an exception through the face.
  try {
    return EventCommentStore().DeleteEventComments(count, comments);
  } catch (const XZEL &e) {
    return e.GetCode();
  }
}

STDMETHODIMP TrevoMemData::DeleteEventCommentsOfKind(LONG kind, DWORD, DWORD) {
  return EventCommentStore().DeleteEventCommentsOfKind(kind);
}

STDMETHODIMP TrevoMemData::DeleteChannelEventComments(LONG channel, LONG kind, DWORD) {
  return EventCommentStore().DeleteChannelEventComments(channel, kind);
}

STDMETHODIMP TrevoMemData::DeleteEventCommentsInRange(LONG first, LONG limit, LONG channel,
                                                      LONG kind) {
  return EventCommentStore().DeleteEventCommentsInRange(first, limit, channel, kind);
}

STDMETHODIMP TrevoMemData::MakeEventCommentEnum(DWORD, LONG channel, const ULONGLONG *start,
                                                LONG endTick, LONG value, IEnumEventComment **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!start) return E_INVALIDARG;
  return qv::ComBoundary([&]() -> HRESULT {
    *out = new ZELData::EnumEventComment(this, channel, *start, endTick, value);
    return S_OK;
  });
}

STDMETHODIMP TrevoMemData::BeginEventComments(LONG value) {
  return EventCommentStore().BeginEventComments(value);
}

STDMETHODIMP TrevoMemData::EndEventComments(LONG value) {
  return EventCommentStore().EndEventComments(value);
}

STDMETHODIMP TrevoMemData::AddEventComment(DWORD, LONG channel, ULONGLONG dataPosition, LONG kind,
                                           DWORD flags, LONG eventValue, IZELString *text) {
  return EventCommentStore().AddEventComment(channel, dataPosition, kind, flags, eventValue, text);
}

}  // namespace ZELData
