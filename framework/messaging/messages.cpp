/*
 * Gives messages their identity, reference counting, cloning and binary form, and maps GUID id
 * spaces to small numbers. Load and Save in each of the two families fix the order of the stream,
 * and virtual hooks let subclasses add their own part: SaveOwn, ReadOwn and CommitOwn in one,
 * WriteBase and ReadBase in the other. Clone goes through the virtual NewCopy, which hands back an
 * object with no reference, and adds the caller's. Block messages aggregate an inner container, so
 * their count is guarded while that container is made, copied and released. The record table is
 * constant; the id space cache is shared by all callers and guarded by a mutex.
 */
#include "framework/messaging/messages.h"

#include <map>
#include <mutex>
#include <sstream>
#include <string>

#include "framework/views/placement.h"
#include "framework/vekids.h"
#include "platform/com/com_error.h"
#include "storage/zelstg.h"

namespace {

// Save clears this bit in the message itself, so it never reaches a VEKIdMessage stream.
constexpr DWORD kTransientFlag = VEKMSG_TRANSIENT;

// The lowest field of a GUID compares first, as the spaces' map needs no particular order.
struct GuidLess {
  // Comparing raw bytes is enough: a GUID is 16 bytes without padding, so two of them tie exactly
  // when they are equal. The order need not match that of their printed form.
  bool operator()(const GUID &a, const GUID &b) const { return std::memcmp(&a, &b, sizeof a) < 0; }
};

// The lowest digit comes off first, so each one is put at the front: 0x1A yields "a", then "1a".
// The do-while makes 0 come out as "0" rather than as an empty string.
std::u16string Hex(DWORD v) {
  static const char16_t digits[] = u"0123456789abcdef";
  std::u16string s;
  do {
    s.insert(s.begin(), digits[v & 0xF]);
    v >>= 4;
  } while (v);
  return s;
}

HRESULT PutText(const std::u16string &text, IZELString **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return qv::ComBoundary([&] {
    ZEL::String::FromStdWString(text).GetInterface(out);
    return S_OK;
  });
}

// The pointer is stored as void *, so the caller must already have cast it to the very interface
// that was asked for. With several bases each face can have its own address, and a plain this
// would give the wrong table.
template <class Face>
HRESULT Hand(Face *face, void **out) {
  face->AddRef();
  *out = face;
  return S_OK;
}

// The framework's own messages (ids 0x8001xxxx). Signature digits, lowest first: 4 id,
// 1 unsigned 32-bit or bool, 2 signed 32-bit, 7 string, 8 rectangle.
constexpr FrameworkMessageRecord kFrameworkMessages[] = {
    {VEKIds::OpenView, 0, 0x4, u"OpenView"},
    {VEKIds::CloseView, 0, 0x14, u"CloseView"},
    {0x80010002, 0, 0x14, u"MaximizeView"},
    {0x80010003, 0, 0x14, u"MinimizeView"},
    {0x80010004, 0, 0x14, u"RestoreView"},
    {VEKPlacement::PositionWindow, 0, 0x814, u"PositionWindow"},
    {0x80010006, 0, 0x714, u"ActivateView"},
    {VEKIds::CutMsg, 0x40, 0, u"Cut"},
    {VEKIds::CopyMsg, 0x40, 0, u"Copy"},
    {VEKIds::PasteMsg, 0x40, 0, u"Paste"},
    {0x8001000A, 0x40, 0, u"Clear"},
    {VEKIds::PrintMsg, 0x40, 0, u"Print"},
    {VEKIds::PrintPreviewMsg, 0x40, 0, u"PrintPreview"},
    {VEKIds::PageSetupMsg, 0x40, 0, u"PageSetup"},
    {VEKIds::SelectAllMsg, 0x40, 0, u"SelectAll"},
    {VEKIds::PlayMacroOld, 0, 0x7, u"PlayMacroOld"},
    {VEKPlacement::SetViewState, 0, 0x114, u"SetViewState"},
    {VEKIds::OpenCloseWindow, 0, 0x114, u"OpenCloseWindow"},
    {VEKIds::SetMenuItemLockStateOld, 0, 0x14, u"SetMenuItemLockStateOld"},
    {VEKIds::SetMenuItemDisplayStateOld, 0, 0x14, u"SetMenuItemDisplayStateOld"},
    {VEKIds::SetMenuItemAccelOld, 0, 0x14, u"SetMenuItemAccelOld"},
    {VEKIds::SetMenuItemToolBarStateOld, 0, 0x14, u"SetMenuItemToolBarStateOld"},
    {VEKIds::CreateViewInstance, 0, 0x24, u"CreateViewInstance"},
    {VEKIds::SetMenuItemLockState, 0, 0x7714, u"SetMenuItemLockState"},
    {VEKIds::SetMenuItemDisplayState, 0, 0x7714, u"SetMenuItemDisplayState"},
    {VEKIds::SetMenuItemAccel, 0, 0x7714, u"SetMenuItemAccel"},
    {VEKIds::SetMenuItemToolBarState, 0, 0x7714, u"SetMenuItemToolBarState"},
    {VEKIds::OpenCloseSidebar, 0, 0x14, u"OpenCloseSidebar"},
    {VEKIds::OpenViewEx, 0, 0x14, u"OpenViewEx"},
    {VEKIds::OpenCloseWindowEx, 0, 0x1114, u"OpenCloseWindowEx"},
    {VEKIds::ClearEx, 0x40, 0x2, u"ClearEx"},
    {0x80010025, 0x40, 0x1, u"CopyEx"},
    {VEKPlacement::PositionWindowEx, 0x80020, 0x1814, u"PositionWindowEx"},
    {VEKIds::DockAll, 0, 0, u"DockAll"},
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Ids

WORD VEK::IdSpaceOf(const GUID &space) {
  static std::mutex mutex;
  // Made once and never deleted, so lookups made while static objects are being destroyed still
  // find a live map.
  static auto *spaces = new std::map<GUID, WORD, GuidLess>;
  {
    std::lock_guard lock(mutex);
    auto found = spaces->find(space);
    if (found != spaces->end()) return found->second;
  }
  // The factory is had outside the lock: finding it may load the core library.
  IMessageFactory *factory = COMClassObjectAccessor<IMessageFactory>::Get();
  // Held across the question, so that first calls at once ask once per GUID.
  std::lock_guard lock(mutex);
  // Another thread may have added the GUID between the two locks, so the map is searched again
  // before the factory is asked.
  auto found = spaces->find(space);
  if (found != spaces->end()) return found->second;
  WORD index = 0;
  // GetIdSpace runs with the mutex held, so it must not come back into this function on the same
  // thread. A failure or an index of 0 is answered as 0 and not stored, which lets a later call
  // ask again.
  if (!factory || FAILED(factory->GetIdSpace(space, &index)) || index == 0) return 0;
  return spaces->emplace(space, index).first->second;
}

const FrameworkMessageRecord *FrameworkMessages(size_t *count) {
  if (count) *count = std::size(kFrameworkMessages);
  return kFrameworkMessages;
}

const FrameworkMessageRecord *FindFrameworkMessage(DWORD id) {
  // A linear search, so lookup does not depend on the table staying sorted. The pointer returned
  // is into constant static storage and is not the caller's to free.
  for (const auto &r : kFrameworkMessages)
    if (r.id == id) return &r;
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// VEKIdMessage

VEKIdMessage::VEKIdMessage(DWORD id, DWORD flags, DWORD viewClassId, DWORD viewId, IUnknown *key)
    : m_id(id), m_flags(flags), m_key(key), m_viewClassId(viewClassId), m_viewId(viewId) {
  // The flag follows from the class id alone: a view id given with class id 0 does not make the
  // message view-specific, unless the caller passes the flag too.
  if (viewClassId != 0) m_flags |= VEKMSG_VIEWSPECIFIC;
  // GetKeyText refuses to answer without this flag.
  if (key) m_flags |= VEKMSG_SETTING;
}

// m_refs is left out on purpose: the copy must start its own count and not inherit the source's
// holders. The key object is shared with the source, not cloned.
VEKIdMessage::VEKIdMessage(const VEKIdMessage &other)
    : IMessageDescription(),
      IModifyMessageEx(),
      ISettingsMessage(),
      ISettingsRegistrarKey_PersistID(),
      IViewSpecificMessage(),
      m_id(other.m_id),
      m_flags(other.m_flags),
      m_sender(other.m_sender),
      m_key(other.m_key),
      m_viewClassId(other.m_viewClassId),
      m_viewId(other.m_viewId) {}

VEKIdMessage::~VEKIdMessage() = default;

// Not a list: two faces are answered only in some states (the persist-id key while the message
// has no key of its own, the view face for view-specific flags).
STDMETHODIMP VEKIdMessage::QueryInterface(REFIID iid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // COM identity needs the same pointer for every IUnknown query. As several bases derive from
  // IUnknown, the ISettingsMessage one is picked here and in AsMessage.
  if (iid == IID_IMessage || iid == IID_IUnknown || iid == IID_ISettingsMessage ||
      iid == IID_IPersistObject)
    return Hand(static_cast<ISettingsMessage *>(this), out);
  if (iid == IID_IMessageDescription) return Hand(static_cast<IMessageDescription *>(this), out);
  if (iid == IID_IModifyMessage || iid == IID_IModifyMessageEx)
    return Hand(static_cast<IModifyMessageEx *>(this), out);
  if (iid == IID_ISettingsRegistrarKey)
    return Hand(static_cast<ISettingsRegistrarKey_PersistID *>(this), out);
  if (iid == IID_ISettingsRegistrarKey_PersistID && !m_key)
    return Hand(static_cast<ISettingsRegistrarKey_PersistID *>(this), out);
  // AddFlags, RemoveFlags and Load can change this answer during the message's life.
  if (iid == IID_IViewSpecificMessage && (m_flags & VEKMSG_VIEWSPECIFIC))
    return Hand(static_cast<IViewSpecificMessage *>(this), out);
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) VEKIdMessage::AddRef() { return m_refs.AddRef(); }

STDMETHODIMP_(ULONG) VEKIdMessage::Release() { return m_refs.Release(this); }

STDMETHODIMP VEKIdMessage::GetDescription(IZELString **text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  return qv::ComBoundary([&] {
    std::basic_stringbuf<char16_t> buf;
    ZEL::WOStream out(&buf);
    // A virtual call, so the text of a subclass lands in the same buffer.
    Describe(out);
    return PutText(buf.str(), text);
  });
}

void VEKIdMessage::Describe(ZEL::WOStream &out) {
  // Id 0x8001000A gives "Id: 0x8001000a "; the space at the end separates whatever a subclass
  // appends.
  std::u16string s = u"Id: 0x" + Hex(m_id) + u" ";
  out.write(s.data(), std::streamsize(s.size()));
}

IMessage *VEKIdMessage::NewCopy() const { return (new VEKIdMessage(*this))->AsMessage(); }

DWORD VEKIdMessage::ClassId() const { return 0; }

STDMETHODIMP VEKIdMessage::Save(IBinOutStream *out) {
  if (!out) return E_POINTER;
  return qv::ComBoundary([&]() -> HRESULT {
    // This changes the live message, not just the written value, and the bit stays cleared even if
    // the save then fails.
    m_flags &= ~kTransientFlag;
    out->WriteShort(1);
    out->WriteClassId(m_id);
    out->WriteLong(m_flags);
    // The flags go out before the view fields because Load decides from the flags it has just read
    // whether those fields follow.
    if (m_flags & VEKMSG_VIEWSPECIFIC) {
      out->WriteClassId(m_viewClassId);
      out->WriteLong(m_viewId);
    }
    out->WriteObjectUnknown(m_key);
    HRESULT hr = SaveOwn(out);
    if (FAILED(hr)) return hr;
    // Results of the single writes above are not looked at; the stream's status at the end
    // decides.
    return out->GetStatus() == S_OK ? S_OK : E_FAIL;
  });
}

STDMETHODIMP VEKIdMessage::Load(IBinInStream *in) {
  if (!in) return E_POINTER;
  // Reading may take and drop references to this message, and a count that falls back to 0 would
  // destroy it halfway. The caller must hold a reference as well, or the release of this one on
  // return would destroy the message.
  CComPtr<IMessage> hold(AsMessage());
  return qv::ComBoundary([&]() -> HRESULT {
    auto good = [&] { return in->GetStatus() == S_OK; };
    WORD version = 0;
    if (FAILED(in->ReadShort(&version)) || !good()) return E_FAIL;
    // Versions 0 and 1 are read with the same layout; 2 and above are refused before anything else
    // is read.
    if (version > 1) return ZEL::kErrNewerVersion;
    // The view ids start from the present values, so a stream without the view flag leaves them
    // unchanged.
    DWORD id = 0, flags = 0, viewClassId = m_viewClassId, viewId = m_viewId;
    // A class id the stream cannot place answers the stream's own code.
    HRESULT hr = in->ReadClassId(&id);
    if (FAILED(hr)) return hr;
    if (FAILED(in->ReadLong(&flags)) || !good()) return E_FAIL;
    if (flags & VEKMSG_VIEWSPECIFIC) {
      hr = in->ReadClassId(&viewClassId);
      if (FAILED(hr)) return hr;
      if (FAILED(in->ReadLong(&viewId)) || !good()) return E_FAIL;
    }
    CComPtr<ISettingsRegistrarKey> key;
    hr = in->ReadObjectAs(IID_ISettingsRegistrarKey, reinterpret_cast<void **>(&key.p));
    if (FAILED(hr)) return hr;
    if (!good()) return E_FAIL;
    hr = ReadOwn(in);
    if (FAILED(hr)) return hr;
    if (!good()) return E_FAIL;
    // The fields of this class are assigned only after every read has succeeded. CommitOwn comes
    // last and has no way to report a failure, so a subclass must do whatever can fail in ReadOwn.
    m_id = id;
    m_flags = flags;
    m_viewClassId = viewClassId;
    m_viewId = viewId;
    m_key = key.p;
    CommitOwn();
    return S_OK;
  });
}

STDMETHODIMP VEKIdMessage::GetClassId(DWORD *classId) {
  if (!classId) return E_POINTER;
  *classId = ClassId();
  return S_OK;
}

STDMETHODIMP VEKIdMessage::GetId(DWORD *id) {
  if (!id) return E_POINTER;
  *id = m_id;
  return S_OK;
}

STDMETHODIMP VEKIdMessage::GetFlags(DWORD *flags) {
  if (!flags) return E_POINTER;
  *flags = m_flags;
  return S_OK;
}

STDMETHODIMP VEKIdMessage::Clone(IMessage **copy) {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  return qv::ComBoundary([&] {
    IMessage *m = NewCopy();
    // NewCopy returns an object counted at 0; this is the reference the caller receives and must
    // release.
    m->AddRef();
    *copy = m;
    return S_OK;
  });
}

STDMETHODIMP VEKIdMessage::GetData(const void **data) {
  if (data) *data = nullptr;
  return E_NOTIMPL;
}

// The sender is kept as a bare address and only compared, so it is neither counted nor kept alive.
// While none has been set, IsSender answers true for null.
STDMETHODIMP VEKIdMessage::SetSender(const void *sender) {
  m_sender = sender;
  return S_OK;
}

STDMETHODIMP VEKIdMessage::IsSender(const void *sender, VARIANT_BOOL *isSender) {
  if (!isSender) return E_POINTER;
  *isSender = sender == m_sender ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP VEKIdMessage::GetKey(IUnknown **key) {
  if (!key) return E_POINTER;
  // Without a key object the message serves as its own key. Both branches add a reference that the
  // caller must release.
  if (m_key) {
    *key = m_key;
    m_key->AddRef();
    return S_OK;
  }
  *key = static_cast<ISettingsRegistrarKey_PersistID *>(this);
  AddRef();
  return S_OK;
}

// When the message is its own key this changes the key too, since the key text is built from the
// id.
STDMETHODIMP VEKIdMessage::SetId(DWORD id) {
  m_id = id;
  return S_OK;
}

STDMETHODIMP VEKIdMessage::AddFlags(DWORD mask) {
  m_flags |= mask;
  return S_OK;
}

STDMETHODIMP VEKIdMessage::RemoveFlags(DWORD mask) {
  m_flags &= ~mask;
  return S_OK;
}

STDMETHODIMP VEKIdMessage::IsEqualKey(ISettingsRegistrarKey *other) {
  if (!other) return S_FALSE;
  return qv::ComBoundary([&]() -> HRESULT {
    IZELString *a = nullptr, *b = nullptr;
    // A message without the setting flag has no key text, so it equals no key, not even itself.
    if (FAILED(GetKeyText(&a))) return S_FALSE;
    ZEL::String mine;
    // Attach takes over the reference GetKeyText handed out, so the string is released on every
    // way out.
    mine.Attach(a);
    if (FAILED(other->GetKeyText(&b)) || !b) return S_FALSE;
    ZEL::String theirs;
    theirs.Attach(b);
    // Only the texts count: two messages with the same id are equal keys even when their views
    // differ. S_FALSE is also a success code, so callers must compare with S_OK and not use
    // SUCCEEDED.
    return mine == theirs ? S_OK : S_FALSE;
  });
}

STDMETHODIMP VEKIdMessage::GetKeyText(IZELString **text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  if (!(m_flags & VEKMSG_SETTING)) return E_FAIL;
  std::string digits = std::to_string(m_id);
  // Id 0x80040002 gives "VEKId: 2147745794". Widening char by char works because the digits are
  // plain ASCII.
  return PutText(u"VEKId: " + std::u16string(digits.begin(), digits.end()), text);
}

STDMETHODIMP VEKIdMessage::GetKeyGuid(GUID *guid) {
  if (!guid) return E_POINTER;
  *guid = GUID_NULL;
  return S_FALSE;
}

// The view id fills the high half and the class id the low half: view 2 of class 5 gives
// 0x0000000200000005. The cast must come before the shift, since shifting a 32-bit value by 32 is
// undefined.
STDMETHODIMP VEKIdMessage::GetViewId(ULONGLONG *viewId) {
  if (!viewId) return E_POINTER;
  *viewId = (ULONGLONG(m_viewId) << 32) | m_viewClassId;
  return S_OK;
}

// ---------------------------------------------------------------------------------------
// Block messages

BlockMessageBase::BlockMessageBase(DWORD id, DWORD flags) : VEKIdMessage(id, flags) {
  // The inner object may count on its outer object while it is made.
  m_refs.Set(1);
  IVEKClassRegistry *registry = VEK::GetClassRegistry();
  CComPtr<IGenericClassObject> container;
  // If any step fails, m_inner stays null and the message is still built; SaveOwn and ReadOwn then
  // answer E_FAIL.
  if (registry &&
      SUCCEEDED(registry->GetClassObject(VEKClassIds::BlockContainer, IID_IGenericClassObject,
                                         reinterpret_cast<void **>(&container.p))) &&
      container) {
    // COM lets an aggregated object be created only with IID_IUnknown, which yields the inner
    // object's own, non-delegating IUnknown.
    container->CreateInstance(AsMessage(), IID_IUnknown, reinterpret_cast<void **>(&m_inner.p));
  }
  // Back to 0, so that the first holder's AddRef makes the count 1. Had the count been 0 during
  // creation, one AddRef and Release pair from the inner object would have destroyed the
  // half-built message.
  m_refs.Set(0);
}

BlockMessageBase::BlockMessageBase(const BlockMessageBase &other) : VEKIdMessage(other) {
  if (!other.m_inner) return;
  m_refs.Set(1);
  CComPtr<IMessageContainer> source;
  if (SUCCEEDED(other.m_inner->QueryInterface(IID_IMessageContainer,
                                              reinterpret_cast<void **>(&source.p))) &&
      source) {
    // The clone is aggregated under the new message; sharing the source's container would tie it
    // to the wrong outer object.
    source->Clone(AsMessage(), &m_inner.p);
  }
  m_refs.Set(0);
}

BlockMessageBase::~BlockMessageBase() {
  // The inner object calls back into its outer object while it goes; keep this alive.
  m_refs.MarkDestroying();
  m_inner.Release();
}

// Not a list: the inner container is asked before the message's own remaining faces, and a
// refusal there falls back to them.
STDMETHODIMP BlockMessageBase::QueryInterface(REFIID iid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // IPersistObject must not go to the container, or a caller would save the container alone,
  // without the id, flags and key.
  if (iid == IID_IUnknown || iid == IID_IMessage || iid == IID_IPersistObject)
    return VEKIdMessage::QueryInterface(iid, out);
  if (m_inner && SUCCEEDED(m_inner->QueryInterface(iid, out)) && *out) return S_OK;
  return VEKIdMessage::QueryInterface(iid, out);
}

IMessage *BlockMessageBase::NewCopy() const { return (new BlockMessageBase(*this))->AsMessage(); }

HRESULT BlockMessageBase::SaveOwn(IBinOutStream *out) {
  if (!m_inner) return E_FAIL;
  CComPtr<IPersistObject> persist;
  // The inner object is asked directly. Asking through the message would return the message's own
  // IPersistObject, and Save would call itself without end.
  HRESULT hr = m_inner->QueryInterface(IID_IPersistObject, reinterpret_cast<void **>(&persist.p));
  if (FAILED(hr) || !persist) return E_FAIL;
  CComPtr<IMessage> hold(AsMessage());
  return persist->Save(out);
}

HRESULT BlockMessageBase::ReadOwn(IBinInStream *in) {
  if (!m_inner) return E_FAIL;
  CComPtr<IPersistObject> persist;
  HRESULT hr = m_inner->QueryInterface(IID_IPersistObject, reinterpret_cast<void **>(&persist.p));
  if (FAILED(hr) || !persist) return E_FAIL;
  CComPtr<IMessage> hold(AsMessage());
  return persist->Load(in);
}

MacroRepeatMessage::MacroRepeatMessage(DWORD repeatCount, DWORD flags)
    : BlockMessageBase(VEKIds::MacroRepeatBlock, flags), m_repeatCount(repeatCount) {}

IMessage *MacroRepeatMessage::NewCopy() const {
  // The defaulted copy constructor runs that of BlockMessageBase, so the container is cloned along
  // with the count.
  return (new MacroRepeatMessage(*this))->AsMessage();
}

HRESULT MacroRepeatMessage::SaveOwn(IBinOutStream *out) {
  HRESULT hr = BlockMessageBase::SaveOwn(out);
  if (FAILED(hr)) return hr;
  // The count follows the container's data, and ReadOwn must read the two in this same order.
  return out->WriteLong(m_repeatCount);
}

HRESULT MacroRepeatMessage::ReadOwn(IBinInStream *in) {
  HRESULT hr = BlockMessageBase::ReadOwn(in);
  if (FAILED(hr)) return hr;
  DWORD n = 0;
  if (FAILED(in->ReadLong(&n)) || in->GetStatus() != S_OK) return E_FAIL;
  // Only staged here; Load calls CommitOwn to move it into m_repeatCount once the whole message
  // has been read.
  m_pendingCount = n;
  return S_OK;
}

// ---------------------------------------------------------------------------------------
// AbstractMessageBase

STDMETHODIMP AbstractMessageBase::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<ISettingsMessage, qv::Via<IMessage, ISettingsMessage>,
                                qv::Via<IPersistObject, ISettingsMessage>,
                                qv::Via<IModifyMessage, IModifyMessageEx>, IModifyMessageEx>(
      this, iid, out);
}

STDMETHODIMP_(ULONG) AbstractMessageBase::AddRef() { return m_refs.AddRef(); }

STDMETHODIMP_(ULONG) AbstractMessageBase::Release() { return m_refs.Release(this); }

void AbstractMessageBase::WriteBase(IBinOutStream *out) {
  out->WriteLong(FormatVersion());
  out->WriteClassId(m_id);
  // Lowest byte first whatever the machine's byte order: flags 0x00080020 are written as 20 00 08
  // 00.
  BYTE raw[4] = {BYTE(m_flags), BYTE(m_flags >> 8), BYTE(m_flags >> 16), BYTE(m_flags >> 24)};
  out->WriteBytes(raw, 4);
}

void AbstractMessageBase::ReadBase(IBinInStream *in) {
  DWORD version = 0, id = 0;
  BYTE raw[4] = {};
  in->ReadLong(&version);
  in->ReadClassId(&id);
  in->ReadBytes(raw, 4);
  // Nothing is assigned from a failed read. An override learns of the failure only from the
  // stream's status, as this method returns nothing.
  if (in->GetStatus() != S_OK) return;
  m_readVersion = version;
  m_id = id;
  // Flags already set survive: 0x1 in the message and 0x8 in the stream give 0x9.
  m_flags |= DWORD(raw[0]) | DWORD(raw[1]) << 8 | DWORD(raw[2]) << 16 | DWORD(raw[3]) << 24;
}

STDMETHODIMP AbstractMessageBase::Load(IBinInStream *in) {
  if (!in) return E_POINTER;
  CComPtr<IMessage> hold(AsMessage());
  // ReadBase is virtual, and an override can fail after the base part has already stored its
  // values, so the old ones are kept for putting back.
  DWORD id = m_id, flags = m_flags, version = m_readVersion;
  HRESULT hr = qv::ComBoundary([&]() -> HRESULT {
    ReadBase(in);
    return in->GetStatus() == S_OK ? S_OK : E_FAIL;
  });
  // Covers a failed stream as well as an exception that ComBoundary turned into a failure. Only
  // these three fields are restored; those of a subclass are up to its ReadBase.
  if (FAILED(hr)) {
    m_id = id;
    m_flags = flags;
    m_readVersion = version;
  }
  return hr;
}

STDMETHODIMP AbstractMessageBase::Save(IBinOutStream *out) {
  if (!out) return E_POINTER;
  return qv::ComBoundary([&] {
    // The virtual call writes the subclass's fields too. Unlike VEKIdMessage::Save, this leaves
    // the flags untouched.
    WriteBase(out);
    return out->GetStatus() == S_OK ? S_OK : E_FAIL;
  });
}

STDMETHODIMP AbstractMessageBase::GetClassId(DWORD *classId) {
  if (!classId) return E_POINTER;
  *classId = ClassId();
  return S_OK;
}

STDMETHODIMP AbstractMessageBase::GetId(DWORD *id) {
  if (!id) return E_POINTER;
  *id = m_id;
  return S_OK;
}

STDMETHODIMP AbstractMessageBase::GetFlags(DWORD *flags) {
  if (!flags) return E_POINTER;
  *flags = m_flags;
  return S_OK;
}

STDMETHODIMP AbstractMessageBase::Clone(IMessage **copy) {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  return qv::ComBoundary([&] {
    IMessage *m = NewCopy();
    m->AddRef();
    *copy = m;
    return S_OK;
  });
}

STDMETHODIMP AbstractMessageBase::GetData(const void **data) {
  if (data) *data = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP AbstractMessageBase::SetSender(const void *sender) {
  m_sender = sender;
  return S_OK;
}

STDMETHODIMP AbstractMessageBase::IsSender(const void *sender, VARIANT_BOOL *isSender) {
  if (!isSender) return E_POINTER;
  *isSender = sender == m_sender ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP AbstractMessageBase::GetKey(IUnknown **key) {
  // A null argument counts as success here, unlike in the other getters. A message without a key
  // also answers S_OK, with a null pointer, so callers must test the pointer and not the result.
  if (!key) return S_OK;
  *key = m_key;
  if (m_key) m_key->AddRef();
  return S_OK;
}

STDMETHODIMP AbstractMessageBase::SetId(DWORD id) {
  m_id = id;
  return S_OK;
}

STDMETHODIMP AbstractMessageBase::AddFlags(DWORD mask) {
  m_flags |= mask;
  return S_OK;
}

STDMETHODIMP AbstractMessageBase::RemoveFlags(DWORD mask) {
  m_flags &= ~mask;
  return S_OK;
}

// The base class forbids copying, so the new message is built from the id; sender and key are not
// carried over. A subclass with more state must override this, or its clones become plain
// IdMessage objects.
IMessage *IdMessage::NewCopy() const { return (new IdMessage(m_id))->AsMessage(); }

DWORD IdMessage::ClassId() const { return VEKDynamicId<GUID_VEKMessageClassSpace, 0>(); }
