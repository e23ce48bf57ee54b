// Framework messages: the faces a message adds to IMessage (platform/vek/vek.h), message ids
// and their getters, the framework's own message records, and the two common
// implementations every message class builds on: VEKIdMessage (with BlockMessageBase and
// MacroRepeatMessage) and AbstractMessageBase (with IdMessage).
//
// Threads: reference counts are atomic; a message is otherwise used by one thread at a time
// (the GUI thread). Id getters may be called from any thread. Interface operations never
// throw; loading from a damaged stream answers a failure and leaves the message as it was.
#pragma once

#include <atomic>
#include <streambuf>

#include "framework/refcount.h"
#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "platform/com/atlbase.h"
#include "platform/vek/binstreams.h"
#include "utility/text/widestream.h"
#include "utility/text/zelstring.h"

// ---------------------------------------------------------------------------------------
// Faces

QV_DEFINE_IID(IMessageDescription, "{0CF2A672-D3ED-11D1-B2ED-00600894D72A}");
struct IMessageDescription : IUnknown {
  STDMETHOD(GetDescription)(IZELString **text) PURE;  // 3
};

// The key face of a message that is its own settings key.
QV_DEFINE_IID(ISettingsRegistrarKey_PersistID, "{35490443-EB1B-11D1-B36B-008048E6CE18}");
struct ISettingsRegistrarKey_PersistID : ISettingsRegistrarKey {};

// The ordered message container of macros and block messages (class 0x80000003).
QV_DEFINE_IID(IMessageContainer, "{DD900E50-FD62-11D0-8CB9-00C0D1570D74}");
struct IMessageContainer : IUnknown {
  STDMETHOD(Add)(IMessage *message) PURE;                   // 3
  STDMETHOD(EnumMessages)(IUnknown **items) PURE;           // 4
  STDMETHOD(GetCount)(DWORD *count) PURE;                   // 5
  STDMETHOD(RemoveAll)() PURE;                              // 6
  STDMETHOD(Clone)(IUnknown *outer, IUnknown **copy) PURE;  // 7: aggregated under outer
};

// Message flags (framework/messaging/messages.h is where each is read).
inline constexpr DWORD VEKMSG_NOT_RECORDED = 0x1;
inline constexpr DWORD VEKMSG_NOT_TO_SENDER = 0x8;  // not for the handler whose sender sends it

// ---------------------------------------------------------------------------------------
// Records of the framework's messages (0x8001xxxx)

// The type signature of a message's data record: one VEKArgType digit per value, lowest
// first (platform/vek/vek.h).
struct FrameworkMessageRecord {
  DWORD id;
  DWORD flags;      // default flags
  DWORD signature;  // 0: no values
  const char16_t *name;
};

// The framework messages declared with a class object, in id order.
const FrameworkMessageRecord *FrameworkMessages(size_t *count);
// The record of an id, or null.
const FrameworkMessageRecord *FindFrameworkMessage(DWORD id);

// ---------------------------------------------------------------------------------------
// VEKIdMessage

// A message of an id, flags, an optional key object and (with flag 0x40) a view. Its
// binary form: u16 version 1 (a later version is refused with 0xA0048205), the id in
// class-id form, u32 flags (0x200000 cleared in the message first when saving; replacing
// the flags when loading), with flag 0x40 the view class id in class-id form and the u32
// view id, then the key object (possibly null), read back as an ISettingsRegistrarKey.
// Counted from 0; the last Release destroys it (once, even if destruction takes and drops
// references).
class VEKIdMessage : public IMessageDescription,
                     public IModifyMessageEx,
                     public ISettingsMessage,
                     public ISettingsRegistrarKey_PersistID,
                     public IViewSpecificMessage {
 public:
  explicit VEKIdMessage(DWORD id = 0, DWORD flags = 0, DWORD viewClassId = 0, DWORD viewId = 0,
                        IUnknown *key = nullptr);
  VEKIdMessage(const VEKIdMessage &other);
  VEKIdMessage &operator=(const VEKIdMessage &) = delete;

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // IMessageDescription
  STDMETHODIMP GetDescription(IZELString **text) override;
  virtual ~VEKIdMessage();
  // "Id: 0x" + the id in lower-case hexadecimal + " "; subclasses extend it.
  virtual void Describe(ZEL::WOStream &out);
  virtual IMessage *NewCopy() const;  // no reference
  virtual DWORD ClassId() const;

  // IPersistObject, IMessage
  STDMETHODIMP Load(IBinInStream *in) override;
  STDMETHODIMP Save(IBinOutStream *out) override;
  STDMETHODIMP GetClassId(DWORD *classId) override;
  STDMETHODIMP GetId(DWORD *id) override;  // also the key face's
  STDMETHODIMP GetFlags(DWORD *flags) override;
  STDMETHODIMP Clone(IMessage **copy) override;
  STDMETHODIMP GetData(const void **data) override;  // E_NOTIMPL, null
  STDMETHODIMP SetSender(const void *sender) override;
  STDMETHODIMP IsSender(const void *sender, VARIANT_BOOL *isSender) override;
  STDMETHODIMP GetKey(IUnknown **key) override;

  // IModifyMessageEx
  STDMETHODIMP SetId(DWORD id) override;
  STDMETHODIMP AddFlags(DWORD mask) override;
  STDMETHODIMP RemoveFlags(DWORD mask) override;

  // The key face: keys are equal when their texts are; the text is "VEKId: <id decimal>"
  // with flag 0x20, E_FAIL without.
  STDMETHODIMP IsEqualKey(ISettingsRegistrarKey *other) override;
  STDMETHODIMP GetKeyText(IZELString **text) override;
  STDMETHODIMP GetKeyGuid(GUID *guid) override;

  // IViewSpecificMessage
  STDMETHODIMP GetViewId(ULONGLONG *viewId) override;

  DWORD Id() const { return m_id; }
  DWORD Flags() const { return m_flags; }
  IUnknown *KeyObject() const { return m_key; }
  IMessage *AsMessage() { return static_cast<ISettingsMessage *>(this); }

 protected:
  // What a subclass persists after the VEKIdMessage form. ReadOwn reads into staging and
  // answers a failure to leave the message as it was; CommitOwn then takes the staging.
  virtual HRESULT SaveOwn(IBinOutStream *) { return S_OK; }
  virtual HRESULT ReadOwn(IBinInStream *) { return S_OK; }
  virtual void CommitOwn() {}

  DWORD m_id;
  DWORD m_flags;
  VEKObjectCount m_refs;
  const void *m_sender = nullptr;
  CComPtr<IUnknown> m_key;
  DWORD m_viewClassId;
  DWORD m_viewId;
};

// A message that is also a macro block: its inner container (class 0x80000003, made
// through the class registry's IGenericClassObject and aggregated with the message as its
// outer object) holds the block's messages. QueryInterface answers IMessage and
// IPersistObject itself, offers every other IID to the inner object first, then follows the
// VEKIdMessage rules. Its form is the VEKIdMessage form, then the inner object's.
class BlockMessageBase : public VEKIdMessage {
 public:
  explicit BlockMessageBase(DWORD id = 0, DWORD flags = 0);
  // A copy clones the source's inner object under the new message.
  BlockMessageBase(const BlockMessageBase &other);
  ~BlockMessageBase() override;

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  IMessage *NewCopy() const override;

  // Null when class 0x80000003 could not make one.
  IUnknown *Inner() const { return m_inner; }

 protected:
  HRESULT SaveOwn(IBinOutStream *out) override;
  HRESULT ReadOwn(IBinInStream *in) override;

 private:
  CComPtr<IUnknown> m_inner;  // the inner object's non-delegating IUnknown
};

// The repeat block of macros: id 0x80040002, class id 0x80000006, then the u32 repeat count.
class MacroRepeatMessage : public BlockMessageBase {
 public:
  explicit MacroRepeatMessage(DWORD repeatCount = 0, DWORD flags = 0);
  MacroRepeatMessage(const MacroRepeatMessage &other) = default;

  IMessage *NewCopy() const override;
  DWORD ClassId() const override { return VEKIds::MacroRepeatMessageClass; }
  DWORD RepeatCount() const { return m_repeatCount; }

 protected:
  HRESULT SaveOwn(IBinOutStream *out) override;
  HRESULT ReadOwn(IBinInStream *in) override;
  void CommitOwn() override { m_repeatCount = m_pendingCount; }

 private:
  DWORD m_repeatCount;
  DWORD m_pendingCount = 0;
};

// ---------------------------------------------------------------------------------------
// AbstractMessageBase

// The lighter message family. Its binary form: u32 format version (FormatVersion when
// writing; remembered when reading), the id in class-id form, the u32 flags as four raw
// bytes (or-ed into the message's flags when reading), then each subclass's fields
// (WriteBase and ReadBase, extended by each subclass). Load and Save answer E_FAIL when the
// stream failed anywhere in the message; a failed Load leaves id, flags and version as they
// were. Counted from 0.
class AbstractMessageBase : public ISettingsMessage, public IModifyMessageEx {
 public:
  explicit AbstractMessageBase(DWORD id = 0, DWORD flags = 0) : m_id(id), m_flags(flags) {}
  AbstractMessageBase(const AbstractMessageBase &) = delete;
  AbstractMessageBase &operator=(const AbstractMessageBase &) = delete;
  virtual ~AbstractMessageBase() = default;

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP Load(IBinInStream *in) override;
  STDMETHODIMP Save(IBinOutStream *out) override;
  STDMETHODIMP GetClassId(DWORD *classId) override;
  STDMETHODIMP GetId(DWORD *id) override;
  STDMETHODIMP GetFlags(DWORD *flags) override;
  STDMETHODIMP Clone(IMessage **copy) override;
  STDMETHODIMP GetData(const void **data) override;  // E_NOTIMPL, null
  STDMETHODIMP SetSender(const void *sender) override;
  STDMETHODIMP IsSender(const void *sender, VARIANT_BOOL *isSender) override;
  STDMETHODIMP GetKey(IUnknown **key) override;  // the key object, or null

  STDMETHODIMP SetId(DWORD id) override;
  STDMETHODIMP AddFlags(DWORD mask) override;
  STDMETHODIMP RemoveFlags(DWORD mask) override;

  virtual DWORD FormatVersion() const { return 0; }
  virtual IMessage *NewCopy() const = 0;  // no reference
  virtual void WriteBase(IBinOutStream *out);
  virtual void ReadBase(IBinInStream *in);
  virtual DWORD ClassId() const = 0;

  DWORD Id() const { return m_id; }
  DWORD Flags() const { return m_flags; }
  DWORD ReadVersion() const { return m_readVersion; }
  IMessage *AsMessage() { return static_cast<ISettingsMessage *>(this); }

 protected:
  DWORD m_id;
  DWORD m_flags;
  const void *m_sender = nullptr;
  DWORD m_readVersion = 0;
  CComPtr<IUnknown> m_key;

 private:
  VEKObjectCount m_refs;
};

class IdMessageBase : public AbstractMessageBase {
 public:
  using AbstractMessageBase::AbstractMessageBase;
};

// A message of an id alone; class id: space {34A74B90-...} n = 0.
class IdMessage : public IdMessageBase {
 public:
  using IdMessageBase::IdMessageBase;
  // A copy has the id and starts with flags 0.
  IMessage *NewCopy() const override;
  DWORD ClassId() const override;
  virtual ZEL::String ParamText() const { return ZEL::String(); }
};
