// The document's message classes: forms, copies and parameter texts.
#include "messages/docmessages.h"

#include <cmath>
#include <limits>
#include <vector>

#include "framework/vekids.h"
#include "messages/channelmessages.h"
#include "messages/messagecontainer.h"
#include "messages/values/param.h"
#include "messages/values/valueio.h"
#include "storage/binstream.h"
#include "storage/zelstg.h"
#include "utility/xzel.h"

namespace {

// Stores, reloads and copies the document's messages in their binary forms, and builds a parameter
// text for some of them. Writers and readers come in pairs that must handle the same fields in the
// same order, and several readers also branch on older version numbers. Readers that parse fields
// here collect them in locals or in m_pending, so the message changes after the bytes are in.
// Classes on ActiveDocSpecificMessageBase work through WriteBase and ReadBase, those on a block or
// id form through SaveOwn, ReadOwn and CommitOwn, while AutoAddDataPadOptions and MarkerMessage2
// replace Load and Save outright. The static class objects at the end form the table that
// DocumentMessagePersistClasses hands out.
bool Good(IBinInStream *in) { return in->GetStatus() == S_OK; }

bool ReadU8(IBinInStream *in, BYTE &v) { return msgio::ReadRaw(in, &v, 1); }
using msgio::ReadU16;
using msgio::WriteU16;
// Sets v only after both the call's result and the stream's status are good, so on failure the
// caller's string keeps its old value.
bool ReadString(IBinInStream *in, ZEL::String &v) {
  if (!Good(in)) return false;
  ZEL::String s;
  HRESULT hr = in->ReadString(s.Out());
  if (FAILED(hr) || !Good(in)) return false;
  v = s;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------

AutoAddDataPadOptions::AutoAddDataPadOptions() : VEKIdMessage(VEKIds::Space87D10242_11(), 0x28) {}

STDMETHODIMP AutoAddDataPadOptions::Load(IBinInStream *in) {
  if (!in) return E_POINTER;
  return qv::ComBoundary([&]() -> HRESULT {
    // Both values are read into locals, so a stream that ends after the first byte leaves enabled
    // and interval as they were.
    BYTE on = 0;
    double value = 0;
    if (!ReadU8(in, on) || !msgio::ReadValue(in, value)) return E_FAIL;
    // Any nonzero byte counts as on; Save writes only 0 or 1.
    enabled = on != 0;
    interval = value;
    return S_OK;
  });
}

STDMETHODIMP AutoAddDataPadOptions::Save(IBinOutStream *out) {
  if (!out) return E_POINTER;
  return qv::ComBoundary([&]() -> HRESULT {
    BYTE on = enabled ? 1 : 0;
    msgio::WriteRaw(out, &on, 1);
    msgio::WriteValue(out, interval);
    return msgio::Good(out) ? S_OK : E_FAIL;
  });
}

// Id and flags come from the constructor, so the two fields are all there is to carry over.
IMessage *AutoAddDataPadOptions::NewCopy() const {
  auto *copy = new AutoAddDataPadOptions();
  copy->enabled = enabled;
  copy->interval = interval;
  return copy->AsMessage();
}

DWORD AutoAddDataPadOptions::ClassId() const { return VEKIds::Space87D10242_11(); }

// ---------------------------------------------------------------------------------------

STDMETHODIMP SetChanCalcMsg::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<ISetChanCalcMsg, qv::ThenBase<ActiveDocSpecificMessageBase>>(
      this, iid, out);
}

STDMETHODIMP SetChanCalcMsg::SetCalculation(DWORD type, DWORD index, IPersistObject *object) {
  calcType = type;
  channel = index;
  settings = object;
  return S_OK;
}

STDMETHODIMP SetChanCalcMsg::GetCalculation(DWORD *type, DWORD *index, IPersistObject **object) {
  // Each out-pointer is tested on its own, so a caller can ask for just one of the three values.
  if (type) *type = calcType;
  if (index) *index = channel;
  if (object) {
    *object = settings.p;
    // The raw pointer assignment adds no reference, so the caller's own is taken here. Without
    // settings the caller gets null.
    if (*object) (*object)->AddRef();
  }
  return S_OK;
}

IMessage *SetChanCalcMsg::NewCopy() const {
  auto *copy = new SetChanCalcMsg(m_id, 0);
  copy->settings = settings;
  copy->channel = channel;
  copy->calcType = calcType;
  return copy->AsMessage();
}

void SetChanCalcMsg::WriteBase(IBinOutStream *out) {
  ActiveDocSpecificMessageBase::WriteBase(out);
  msgio::WriteValue(out, channel);
  // These two calls go straight to the stream, so each is made only while the stream is still
  // good. ReadBase expects the same order: channel, type, object.
  if (msgio::Good(out)) out->WriteClassId(calcType);
  if (msgio::Good(out)) out->WriteObject(settings);
}

void SetChanCalcMsg::ReadBase(IBinInStream *in) {
  ActiveDocSpecificMessageBase::ReadBase(in);
  DWORD index = 0, type = 0;
  if (!msgio::ReadValue(in, index) || FAILED(in->ReadClassId(&type)) || !Good(in)) return;
  // Starts null and receives the reference from the stream. An early return releases it, and the
  // previous settings stay in place.
  CComPtr<IPersistObject> object;
  if (FAILED(in->ReadObjectAs(IID_IPersistObject, reinterpret_cast<void **>(&object.p))) ||
      !Good(in))
    return;
  channel = index;
  calcType = type;
  settings = object;  // none in the stream leaves the field null
}

ZEL::String SetChanCalcMsg::ParamText() const { return ParamDescription(true); }

// Each Param takes the rest of the list as its last argument, so the nesting gives the order in
// the text: type, channel, settings. With firstWordOnly the label "ChannelIndex - Channel to
// set..." counts as ChannelIndex alone.
ZEL::String SetChanCalcMsg::ParamDescription(bool firstWordOnly) const {
  using ZEL::Param;
  using ZEL::String;
  using Settings = Param<String, IPersistObject *>;
  using Channel = Param<String, LONG, Settings>;
  return Param<String, VEKId, Channel>(
             u"CalculationType", VEKId(calcType),
             Channel(u"ChannelIndex - Channel to set the calculation on (starting from 0)",
                     LONG(channel), Settings(u"Settings", settings.p)))
      .Describe(firstWordOnly);
}

// ---------------------------------------------------------------------------------------

MarkerMessage::MarkerMessage(DWORD id, DWORD flags) : VEKIdMessage(id, flags) {}

STDMETHODIMP MarkerMessage::Load(IBinInStream *in) {
  if (!in) return E_POINTER;
  DWORD version = 0;
  if (!msgio::ReadValue(in, version)) return E_FAIL;
  if (version > 2) return ZEL::kErrNewerVersion;
  // Must be set before the base Load, because ReadOwn chooses the record layout by it.
  m_ownVersion = version;
  return VEKIdMessage::Load(in);
}

STDMETHODIMP MarkerMessage::Save(IBinOutStream *out) {
  if (!out) return E_POINTER;
  // Four bytes ahead of the base form, matching the DWORD that Load takes off first. The marker
  // version in SaveOwn is a separate, two-byte number inside the form.
  msgio::WriteValue(out, DWORD(2));
  return VEKIdMessage::Save(out);
}

HRESULT MarkerMessage::SaveOwn(IBinOutStream *out) {
  WriteU16(out, 2);
  msgio::WriteValue(out, offset);
  msgio::WriteValue(out, block);
  // The stored channel has 16 bits, so 65535 is the highest number that reads back unchanged.
  WriteU16(out, WORD(channel));
  msgio::WriteValue(out, value);
  msgio::WriteRaw(out, &active, 1);
  return S_OK;
}

HRESULT MarkerMessage::ReadOwn(IBinInStream *in) {
  // Starts from the current record, so a field that the stream's version lacks keeps its present
  // value: block under own version 1, second under the later layout.
  MarkerInfo m = *this;
  // Under own version 1, streams of format 9 and up hold the record with alignment gaps. Offset (4
  // bytes) and channel (2) end at 6, two pad bytes put the float at 8, and the two flag bytes at
  // 12 and 13 are followed by two more, 16 bytes in all. Older formats hold the same fields in 12.
  const bool padded = msgio::FormatVersionOf(in) >= 9;
  WORD channel16 = 0;
  BYTE pad[2];
  if (m_ownVersion == 1) {
    if (!msgio::ReadValue(in, m.offset) || !ReadU16(in, channel16)) return E_FAIL;
    if (padded && !msgio::ReadRaw(in, pad, 2)) return E_FAIL;
    if (!msgio::ReadValue(in, m.value) || !ReadU8(in, m.active) || !ReadU8(in, m.second))
      return E_FAIL;
    if (padded && !msgio::ReadRaw(in, pad, 2)) return E_FAIL;
  } else {
    // This is the marker's own version, apart from m_ownVersion and the stream's format version.
    // All three affect the layout read below.
    WORD markerVersion = 0;
    if (!ReadU16(in, markerVersion)) return E_FAIL;
    if (markerVersion > 2) return ZEL::kErrNewerVersion;
    if (!msgio::ReadValue(in, m.offset)) return E_FAIL;
    if (msgio::FormatVersionOf(in) >= 18) {
      if (!msgio::ReadValue(in, m.block)) return E_FAIL;
    } else {
      // Formats below 18 hold the block in 16 bits without a sign, so 0xFFFF becomes block 65535,
      // not -1.
      WORD block16 = 0;
      if (!ReadU16(in, block16)) return E_FAIL;
      m.block = block16;
    }
    if (!ReadU16(in, channel16)) return E_FAIL;
    if (markerVersion == 1) {
      WORD raw = 0;
      if (!ReadU16(in, raw)) return E_FAIL;
      // Marker version 1 holds the value as a signed 16-bit integer. The cast to short keeps the
      // sign: 0xFFFE becomes -2.0, where a direct conversion would give 65534.
      m.value = float(static_cast<short>(raw));
    } else if (!msgio::ReadValue(in, m.value)) {
      return E_FAIL;
    }
    if (!ReadU8(in, m.active)) return E_FAIL;
  }
  m.channel = channel16;
  // Reached only when the whole record was read. CommitOwn later copies m_pending into the
  // message, so a failed read must not get this far.
  m_pending = m;
  return S_OK;
}

IMessage *MarkerMessage::NewCopy() const {
  auto *copy = new MarkerMessage(m_id, m_flags);
  // The cast limits the assignment to the marker record. Id and flags went through the
  // constructor, and the copy's m_pending and m_ownVersion stay at their defaults.
  static_cast<MarkerInfo &>(*copy) = *this;
  return copy->AsMessage();
}

// ---------------------------------------------------------------------------------------

namespace TrevoClient {

MarkerMessage2::MarkerMessage2(DWORD id, DWORD flags) : VEKIdMessage(id, flags) {}

STDMETHODIMP MarkerMessage2::Load(IBinInStream *in) {
  if (!in) return E_POINTER;
  // Holds a reference for the length of the load, so a release made during the stream calls cannot
  // destroy the message while the lambda still uses it.
  CComPtr<IMessage> hold(AsMessage());
  return qv::ComBoundary([&]() -> HRESULT {
    WORD version = 0;
    if (!ReadU16(in, version)) return E_FAIL;
    if (version > 4) return ZEL::kErrNewerVersion;
    // Works on a copy of the record that is assigned back in one step at the end; a return before
    // that leaves the message untouched.
    MarkerInfo2 m = *this;
    if (!msgio::ReadValue(in, m.blockIndex) || !msgio::ReadValue(in, m.blockOffset) ||
        !msgio::ReadValue(in, m.channel) || !msgio::ReadValue(in, m.value) || !ReadU8(in, m.active))
      return E_FAIL;
    // Versions 0 and 1 end after the active byte, 19 bytes with the version word. Reading on would
    // take bytes that belong to whatever follows, so the aspect is filled in here instead.
    if (version <= 1) {
      m.aspectType = VEKIds::DataSpaceRecords;
      m.aspectIndex = 0;
      m.further1 = 0;
    } else {
      DWORD aspect = 0;
      HRESULT hr = in->ReadClassId(&aspect);
      if (FAILED(hr)) return hr;
      if (!Good(in)) return E_FAIL;
      m.aspectType = aspect;
      if (!msgio::ReadValue(in, m.aspectIndex) || !msgio::ReadValue(in, m.further1)) return E_FAIL;
      // Version 2 ends after further1, so further2 gets the same value as its default in
      // MarkerInfo2. Versions 3 and 4 both store it and are read alike.
      if (version == 2) {
        m.further2 = 0x80000000;
      } else if (!msgio::ReadValue(in, m.further2)) {
        return E_FAIL;
      }
    }
    static_cast<MarkerInfo2 &>(*this) = m;
    return S_OK;
  });
}

STDMETHODIMP MarkerMessage2::Save(IBinOutStream *out) {
  if (!out) return E_POINTER;
  return qv::ComBoundary([&]() -> HRESULT {
    WriteU16(out, 4);
    // Block index goes before block offset, the reverse of the field order in MarkerInfo2. Load
    // relies on this order.
    msgio::WriteValue(out, blockIndex);
    msgio::WriteValue(out, blockOffset);
    msgio::WriteValue(out, channel);
    msgio::WriteValue(out, value);
    msgio::WriteRaw(out, &active, 1);
    if (msgio::Good(out)) out->WriteClassId(aspectType);
    msgio::WriteValue(out, aspectIndex);
    msgio::WriteValue(out, further1);
    msgio::WriteValue(out, further2);
    return msgio::Good(out) ? S_OK : E_FAIL;
  });
}

IMessage *MarkerMessage2::NewCopy() const {
  auto *copy = new MarkerMessage2(m_id, m_flags);
  static_cast<MarkerInfo2 &>(*copy) = *this;
  return copy->AsMessage();
}

ZEL::String MarkerMessage2::ParamText() const { return ParamDescription(true); }

// The text gives the value before the channel, while the stream form has the channel first, so the
// two orders must not be mixed up. The further words do not appear in the text.
ZEL::String MarkerMessage2::ParamDescription(bool firstWordOnly) const {
  using ZEL::Param;
  using ZEL::String;
  using Index = Param<String, LONG>;
  using Aspect = Param<String, VEKId, Index>;
  using Active = Param<String, bool, Aspect>;
  using Channel = Param<String, LONG, Active>;
  using Value = Param<String, float, Channel>;
  using Offset = Param<String, LONG, Value>;
  return Param<String, LONG, Offset>(
             u"blockIndex  - Number of the block (starting from 0) at which to place the marker",
             blockIndex,
             Offset(u"blockOffset - Sample-number offset into the block (starting from 0; and at "
                    u"the maximum sample speed)",
                    blockOffset,
                    Value(u"value       - Marker value", value,
                          Channel(u"channel     - Channel number (starting from 0) to place "
                                  u"marker in",
                                  channel,
                                  Active(u"active      - Set to \"True\" if marker is active. "
                                         u"Otherwise; the marker will be at it's customary "
                                         u"position at the bottom-right of the Trevo view.",
                                         active != 0,
                                         Aspect(u"AspectType  - [Optional] Can be either "
                                                u"kZELAspectTrevoMemData for regular Quorvane "
                                                u"data or kZELAspectPageData for Vimbe data.",
                                                VEKId(aspectType),
                                                Index(u"AspectIndex - [Optional] Not used.",
                                                      aspectIndex)))))))
      .Describe(firstWordOnly);
}

}  // namespace TrevoClient

// ---------------------------------------------------------------------------------------

IMessage *MessageBoxMsg::NewCopy() const {
  auto *copy = new MessageBoxMsg(m_id, m_flags);
  copy->text = text;
  copy->icon = icon;
  copy->boxFlags = boxFlags;
  return copy->AsMessage();
}

void MessageBoxMsg::WriteBase(IBinOutStream *out) {
  ActiveDocSpecificMessageBase::WriteBase(out);
  msgio::WriteValue(out, icon);
  msgio::WriteValue(out, boxFlags);
  if (msgio::Good(out)) out->WriteString(text.AsInterface());
}

void MessageBoxMsg::ReadBase(IBinInStream *in) {
  ActiveDocSpecificMessageBase::ReadBase(in);
  DWORD i = 0, f = 0;
  ZEL::String s;
  // The text is read last and all three values are locals, so a failure in the string also leaves
  // icon and boxFlags unchanged.
  if (!msgio::ReadValue(in, i) || !msgio::ReadValue(in, f) || !ReadString(in, s)) return;
  icon = i;
  boxFlags = f;
  text = s;
}

ZEL::String MessageBoxMsg::ParamText() const {
  using ZEL::Param;
  using ZEL::String;
  using Flags = Param<String, DWORD>;
  using Icon = Param<String, DWORD, Flags>;
  return Param<String, String, Icon>(u"message", text,
                                     Icon(u"icon", icon, Flags(u"flags", boxFlags)))
      .Describe(true);
}

// ---------------------------------------------------------------------------------------

namespace {
// NaN compares unequal even to itself, so a test for an unset run time needs std::isnan, not ==.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}

IMessage *MacroWaitMsg::NewCopy() const {
  auto *copy = new MacroWaitMsg(m_id, m_flags);
  copy->time = time;
  // A copy keeps the run-time value, which saving and reading back would turn into NaN.
  copy->runTime = runTime;
  copy->waitMode = waitMode;
  copy->showDialog = showDialog;
  return copy->AsMessage();
}

MacroWaitData MacroWaitMsg::Data() const {
  MacroWaitData data;
  data.time.seconds = time;
  data.mode = MacroWaitData::WaitMode(LONG(waitMode));
  data.showDialog = showDialog;
  return data;
}

// The inverse of Data for time, mode and flag. runTime is not part of the record and keeps its
// value.
void MacroWaitMsg::SetData(const MacroWaitData &data) {
  time = data.time.seconds;
  waitMode = DWORD(data.mode);
  showDialog = data.showDialog;
}

void MacroWaitMsg::WriteBase(IBinOutStream *out) {
  ActiveDocSpecificMessageBase::WriteBase(out);
  ZELTarnivox::WriteSamplingForm(out, time, waitMode, showDialog);
}

void MacroWaitMsg::ReadBase(IBinInStream *in) {
  ActiveDocSpecificMessageBase::ReadBase(in);
  ZELTarnivox::ReadSamplingForm(in, time, waitMode, showDialog);
  // Not reached when ReadSamplingForm throws.
  runTime = kNaN;
}

// ---------------------------------------------------------------------------------------

STDMETHODIMP ModifyUnitsLibraryMsg::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<ISetModifyUnitsLibraryMsg, qv::ThenBase<ActiveDocSpecificMessageBase>>(
      this, iid, out);
}

STDMETHODIMP ModifyUnitsLibraryMsg::SetUnit(IZELString *unitName, INT32 prefix, INT32 flag) {
  name = ZEL::String::FromInterface(unitName);
  // Signed arguments are kept as unsigned fields and cast back in GetUnit, so a flag of -1 is held
  // as 0xFFFFFFFF and comes out as -1 again.
  unitFlag = DWORD(flag);
  prefixIndex = DWORD(prefix);
  return S_OK;
}

STDMETHODIMP ModifyUnitsLibraryMsg::GetUnit(IZELString **unitName, INT32 *prefix, INT32 *flag) {
  if (unitName) name.GetInterface(unitName);
  if (prefix) *prefix = INT32(prefixIndex);
  if (flag) *flag = INT32(unitFlag);
  return S_OK;
}

IMessage *ModifyUnitsLibraryMsg::NewCopy() const {
  auto *copy = new ModifyUnitsLibraryMsg(m_id, m_flags);
  copy->unitFlag = unitFlag;
  copy->prefixIndex = prefixIndex;
  copy->name = name;
  return copy->AsMessage();
}

void ModifyUnitsLibraryMsg::WriteBase(IBinOutStream *out) {
  ActiveDocSpecificMessageBase::WriteBase(out);
  // The own version goes first, where ReadBase expects it from format 15 on. A change to the
  // fields below has to be matched there.
  msgio::WriteValue(out, DWORD(1));
  msgio::WriteValue(out, prefixIndex);
  if (msgio::Good(out)) out->WriteString(name.AsInterface());
  msgio::WriteValue(out, unitFlag);
}

void ModifyUnitsLibraryMsg::ReadBase(IBinInStream *in) {
  ActiveDocSpecificMessageBase::ReadBase(in);
  const DWORD format = msgio::FormatVersionOf(in);
  DWORD prefix = 1, flag = 0;
  ZEL::String text;
  if (format >= 14) {
    DWORD own = 0;
    // Format 14 starts directly with the prefix index. From 15 on the own version stands before it
    // and must be taken off, or it would be read as the prefix.
    if (format >= 15 && !msgio::ReadValue(in, own)) return;
    if (!msgio::ReadValue(in, prefix) || !ReadString(in, text) || !msgio::ReadValue(in, flag))
      return;
  } else {
    BYTE field[64];
    if (!msgio::Good(in)) return;
    in->ReadBytes(field, sizeof field);
    // The result of ReadBytes is not used, so this status check is what keeps a short read from
    // passing uninitialized bytes of field on as a name.
    if (!msgio::Good(in)) return;
    WCHAR units[32];
    // Joins two bytes, low one first, into a UTF-16 unit whatever the machine's byte order: 0x34,
    // 0x12 gives 0x1234.
    for (int i = 0; i < 32; ++i) units[i] = WCHAR(field[2 * i] | field[2 * i + 1] << 8);
    text = ZEL::String::FromWideN(units, 31);  // a field without a NUL is cut at 31 units
  }
  prefixIndex = prefix;
  name = text;
  unitFlag = flag;
}

// ---------------------------------------------------------------------------------------

namespace {

// The block's messages, to put back when a later step of the load fails.
std::vector<CComPtr<IMessage>> BlockMessages(IUnknown *inner) {
  std::vector<CComPtr<IMessage>> list;
  CComPtr<IMessageContainer> c;
  CComPtr<IUnknown> e;
  CComPtr<IEnumUnknown> items;
  if (!inner ||
      FAILED(inner->QueryInterface(IID_IMessageContainer, reinterpret_cast<void **>(&c.p))) ||
      FAILED(c->EnumMessages(&e.p)) || !e ||
      FAILED(e->QueryInterface(IID_IEnumUnknown, reinterpret_cast<void **>(&items.p))))
    return list;
  IUnknown *next = nullptr;
  // Asks for one item at a time, which is why the fetched count may be null. The loop ends at the
  // first result other than S_OK, including the S_FALSE at the end of the list.
  while (items->Next(1, &next, nullptr) == S_OK) {
    CComPtr<IUnknown> hold;
    // Next hands over a reference. Attach takes it without adding another, so it is released on
    // each pass, even for an item that has no IMessage face and is left out.
    hold.Attach(next);
    CComPtr<IMessage> m;
    if (SUCCEEDED(next->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&m.p))))
      list.push_back(m);
  }
  return list;
}

void PutBack(IUnknown *inner, const std::vector<CComPtr<IMessage>> &list) {
  CComPtr<IMessageContainer> c;
  if (!inner ||
      FAILED(inner->QueryInterface(IID_IMessageContainer, reinterpret_cast<void **>(&c.p))))
    return;
  // Clears whatever the failed load left in the container before adding the old messages in their
  // old order. They outlive RemoveAll because the list holds its own references.
  c->RemoveAll();
  for (auto &m : list) c->Add(m);
}

}  // namespace

IMessage *RepeatSelectIntervalMsg::NewCopy() const {
  return (new RepeatSelectIntervalMsg(*this))->AsMessage();
}

HRESULT RepeatSelectIntervalMsg::SaveOwn(IBinOutStream *out) {
  HRESULT hr = BlockMessageBase::SaveOwn(out);
  if (FAILED(hr)) return hr;
  // The qualified name picks the record's Save rather than the message's. The record must follow
  // the block, since ReadOwn reads them in that order.
  RepeatSelectData::Save(out);
  return S_OK;
}

HRESULT RepeatSelectIntervalMsg::ReadOwn(IBinInStream *in) {
  // Taken before the base read because that read works on the container itself, not on a pending
  // copy. The record needs no such snapshot, as it waits in m_pending for CommitOwn.
  const std::vector<CComPtr<IMessage>> before = BlockMessages(Inner());
  HRESULT hr = BlockMessageBase::ReadOwn(in);
  if (SUCCEEDED(hr)) {
    m_pending = *this;
    // A throw from the record's Load would skip the PutBack at the end, leaving the new block
    // beside the old record. The block is restored here and the exception goes on to the caller.
    try {
      hr = m_pending.Load(in);
    } catch (...) {
      PutBack(Inner(), before);
      throw;
    }
    // Turns a stream error that Load did not report into a failure, so that the block is put back
    // in that case too.
    if (SUCCEEDED(hr) && !Good(in)) hr = E_FAIL;
  }
  // Covers both a block that failed partway and a record that failed after a complete block.
  if (FAILED(hr)) PutBack(Inner(), before);
  return hr;
}

IMessage *MultiAddSettingsMsg::NewCopy() const {
  return (new MultiAddSettingsMsg(*this))->AsMessage();
}

HRESULT MultiAddSettingsMsg::SaveOwn(IBinOutStream *out) {
  RepeatSelectData::Save(out);
  return S_OK;
}

// Only m_pending changes here, so a failure needs no undoing, unlike in RepeatSelectIntervalMsg
// with its container.
HRESULT MultiAddSettingsMsg::ReadOwn(IBinInStream *in) {
  m_pending = *this;
  return m_pending.Load(in);
}

// ---------------------------------------------------------------------------------------

namespace {

VEKPersistClass<AutoAddDataPadOptions> g_autoAdd("AutoAddDataPadOptions");
VEKPersistClass<MarkerMessage> g_marker("MarkerMessage");
VEKPersistClass<TrevoClient::MarkerMessage2> g_marker2("TrevoClient::MarkerMessage2");
VEKPersistClass<MessageBoxMsg> g_messageBox("MessageBoxMsg");
VEKPersistClass<MacroWaitMsg> g_macroWait("MacroWaitMsg");
VEKPersistClass<ModifyUnitsLibraryMsg> g_modifyUnits("ModifyUnitsLibraryMsg");
VEKPersistClass<SetChanCalcMsg> g_setChanCalc("SetChanCalcMsg");
VEKPersistClass<RepeatSelectIntervalMsg> g_repeatSelect("RepeatSelectIntervalMsg");
VEKPersistClass<MultiAddSettingsMsg> g_multiAdd("MultiAddSettingsMsg");

// A new message class needs both its class object above and an entry here; otherwise
// DocumentMessagePersistClasses does not list it.
IPersistClassObject *const kDocumentClasses[] = {&g_autoAdd,     &g_marker,       &g_marker2,
                                                 &g_messageBox,  &g_macroWait,    &g_modifyUnits,
                                                 &g_setChanCalc, &g_repeatSelect, &g_multiAdd};

}  // namespace

IPersistClassObject *const *DocumentMessagePersistClasses(size_t *count) {
  (void)MessageContainerClass();  // links the block messages' container with this table
  // The count follows the table's size, nine entries now, and may be left out by passing null. The
  // returned table is static, so the caller must not free it.
  if (count) *count = std::size(kDocumentClasses);
  return kDocumentClasses;
}
