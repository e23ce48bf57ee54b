// The message (id 0x800C005A) that asks the views to show a comment. It is never persisted
// and never recorded into macros (flags 1). It holds a reference on its comment, released
// with the message, so a handler that keeps the message keeps a live comment. Counted from
// 0; the last Release deletes. GUI thread only; the count is atomic.
#pragma once

#include <atomic>

#include "data/comments/comment.h"
#include "platform/com/atlbase.h"
#include "platform/com/refcount.h"
#include "platform/vek/vek.h"

QV_DEFINE_IID(IShowComment2Message, "{FB92FE2E-0523-4B26-9EAF-F18F3B304B40}");
struct IShowComment2Message : IUnknown {
  // The comment, with a reference added.
  STDMETHOD(GetComment)(ITrevoComment **comment) PURE;  // 3
  STDMETHOD(GetShowFlags)(DWORD *flags) PURE;           // 4
};

inline constexpr DWORD kShowComment2MsgId = 0x800C005A;
// The show flags the Add Comment dialog asks with.
inline constexpr DWORD kShowCommentNewFlags = 0x60000000;

class ShowComment2Msg final : public IMessage, public IShowComment2Message {
 public:
  ShowComment2Msg(ITrevoComment *comment, DWORD showFlags);

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return m_refs.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override;

  // IPersistObject and IMessage
  STDMETHODIMP Load(IBinInStream *) override { return E_NOTIMPL; }
  STDMETHODIMP Save(IBinOutStream *) override { return E_NOTIMPL; }
  STDMETHODIMP GetClassId(DWORD *classId) override;
  STDMETHODIMP GetId(DWORD *id) override;
  STDMETHODIMP GetFlags(DWORD *flags) override;
  STDMETHODIMP Clone(IMessage **copy) override;
  STDMETHODIMP GetData(const void **data) override;
  STDMETHODIMP SetSender(const void *sender) override;
  STDMETHODIMP IsSender(const void *sender, VARIANT_BOOL *isSender) override;
  STDMETHODIMP GetKey(IUnknown **key) override;

  // IShowComment2Message
  STDMETHODIMP GetComment(ITrevoComment **comment) override;
  STDMETHODIMP GetShowFlags(DWORD *flags) override;

 private:
  friend struct qv::DeleteAtZero<0>;
  ~ShowComment2Msg() = default;

  qv::ObjectCount<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<0>> m_refs;
  CComPtr<ITrevoComment> m_comment;
  DWORD m_showFlags;
  const void *m_sender = nullptr;
};
