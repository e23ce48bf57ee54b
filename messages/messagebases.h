// The base message classes of the lighter family (AbstractMessageBase, framework/messaging/messages.h):
// messages addressed to the active document, to one view and to the active view, their
// class ids, and the builders of the document's event records.
//
// Class ids: numbers 1 (ActiveDocSpecificMessage), 2 (ViewSpecificMessage) and 3
// (ActiveViewSpecificMessage) of the space {34A74B90-0DBC-11D3-B870-008048C36FE8}
// (IdMessage is number 0).
//
// Threads: GUI thread, as every message; class ids may be asked from any thread.
#pragma once

#include "framework/messaging/messages.h"

// The type-id class of a message template: number N of a space, computed once.
template <WORD N>
struct MsgTypeId {
  static constexpr WORD kNumber = N;
  static DWORD Id() { return VEKDynamicId<GUID_VEKMessageClassSpace, N>(); }
};
// Number N of the document's own message space {4B0E4BC0-0DBD-11D3-B870-008048C36FE8}.
template <WORD N>
struct TrevoMsgTypeId {
  static constexpr WORD kNumber = N;
  static DWORD Id() { return VEKDynamicId<GUID_VEKChannelSpace, N>(); }
};

// A message addressed to the active document. ParamText: empty by default.
class ActiveDocSpecificMessageBase : public IdMessageBase {
 public:
  using IdMessageBase::IdMessageBase;
  virtual ZEL::String ParamText() const { return ZEL::String(); }
};

class ActiveDocSpecificMessage : public ActiveDocSpecificMessageBase {
 public:
  using ActiveDocSpecificMessageBase::ActiveDocSpecificMessageBase;
  static ActiveDocSpecificMessage *NewForReading(DWORD id) {
    return new ActiveDocSpecificMessage(id);
  }
  // A copy has the id and starts with flags 0.
  IMessage *NewCopy() const override;
  DWORD ClassId() const override { return MsgTypeId<1>::Id(); }
};

// A message addressed to one view: its view address (view type id, then view id: number in
// the low, instance id in the high 16 bits) follows the base header, the type id in class-id
// form and the view id as a u32. Its primary face is IViewSpecificMessage (answered before
// the message faces); GetViewId gives the type id in the low and the view id in the high 32
// bits.
class ViewSpecificMessageBase : public IViewSpecificMessage, public ActiveDocSpecificMessageBase {
 public:
  explicit ViewSpecificMessageBase(DWORD id = 0, DWORD flags = 0, DWORD viewTypeId = 0,
                                   DWORD viewId = 0)
      : ActiveDocSpecificMessageBase(id, flags), m_viewTypeId(viewTypeId), m_viewId(viewId) {}

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ActiveDocSpecificMessageBase::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return ActiveDocSpecificMessageBase::Release(); }
  STDMETHODIMP GetViewId(ULONGLONG *viewId) override;
  // A failed load leaves the address as it was too.
  STDMETHODIMP Load(IBinInStream *in) override;

  void WriteBase(IBinOutStream *out) override;
  void ReadBase(IBinInStream *in) override;

  DWORD ViewTypeId() const { return m_viewTypeId; }
  DWORD ViewId() const { return m_viewId; }
  WORD ViewNumber() const { return WORD(m_viewId); }
  WORD ViewInstanceId() const { return WORD(m_viewId >> 16); }

 protected:
  // The flags a copy starts with: the view flag 0x40 alone, kept while the message has a
  // view type id, so that a replayed copy still reaches only its view.
  DWORD CopyFlags() const;
  // Gives the copy this message's address and copy flags.
  template <class M>
  M *Addressed(M *copy) const {
    copy->m_viewTypeId = m_viewTypeId;
    copy->m_viewId = m_viewId;
    copy->m_flags = CopyFlags();
    return copy;
  }

  DWORD m_viewTypeId;
  DWORD m_viewId;
};

class ViewSpecificMessage : public ViewSpecificMessageBase {
 public:
  using ViewSpecificMessageBase::ViewSpecificMessageBase;
  IMessage *NewCopy() const override;
  DWORD ClassId() const override { return MsgTypeId<2>::Id(); }
};

// A message addressed to the active view: its id constructor adds flag 0x100. No ParamText.
class ActiveViewSpecificMessage : public IdMessageBase {
 public:
  ActiveViewSpecificMessage() = default;
  explicit ActiveViewSpecificMessage(DWORD id, DWORD flags = 0)
      : IdMessageBase(id, flags | kActiveViewFlag) {}
  static ActiveViewSpecificMessage *NewForReading(DWORD id) {
    return new ActiveViewSpecificMessage(id);
  }
  IMessage *NewCopy() const override;
  DWORD ClassId() const override { return MsgTypeId<3>::Id(); }

  static constexpr DWORD kActiveViewFlag = 0x100;
};

// The base of active-view messages that carry parameters. No ParamText.
class ActiveViewSpecificMessageBase : public IdMessageBase {
 public:
  using IdMessageBase::IdMessageBase;
};

// ---------------------------------------------------------------------------------------
// Event records of the document (ids of {3A7D80F0-59D6-11D3-80AE-005004AD3C53}), packed
// on 4-byte boundaries. A position packs the record index in the high and the tick in the
// low 32 bits.

#pragma pack(push, 4)
struct DocRangeRecord {
  DWORD id;
  ULONGLONG start;  // byte 4
  ULONGLONG end;    // byte 12
};
struct DocStructRecord11 {
  DWORD id;
  DWORD value1;
  void *pointer;  // byte 8
  DWORD value2;   // byte 16
};
struct DocStructRecord9 {
  DWORD id;
  void *pointer1;  // byte 4
  void *pointer2;  // byte 12
  DWORD value;     // byte 20
};
#pragma pack(pop)
static_assert(offsetof(DocRangeRecord, start) == 4 && offsetof(DocRangeRecord, end) == 12);
static_assert(sizeof(DocRangeRecord) == 20);
static_assert(offsetof(DocStructRecord11, pointer) == 8 &&
              offsetof(DocStructRecord11, value2) == 16);
static_assert(offsetof(DocStructRecord9, pointer1) == 4 &&
              offsetof(DocStructRecord9, pointer2) == 12 &&
              offsetof(DocStructRecord9, value) == 20);

// Before a range is removed (13), after it was (14), before removed data is put back (15),
// after it was (16).
DocRangeRecord MakeDocStructMessage13(ULONGLONG start, ULONGLONG end);
DocRangeRecord MakeDocStructMessage14(ULONGLONG start, ULONGLONG end);
DocRangeRecord MakeDocStructMessage15(ULONGLONG start, ULONGLONG end);
DocRangeRecord MakeDocStructMessage16(ULONGLONG start, ULONGLONG end);
// Comment events.
DocStructRecord11 MakeDocStructMessage11(DWORD value1, void *pointer, DWORD value2);
DocStructRecord9 MakeDocStructMessage9(void *pointer1, void *pointer2, DWORD value);

DWORD GetDocMessageId10();
DWORD GetDocMessageId35();
