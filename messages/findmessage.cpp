/*
 * Builds, stores and describes find requests, and looks up the class objects of find kinds through
 * the class registry. A request holds the live Find object beside a text pair, FindType and
 * FindData: OnFindChanged derives the pair from the object, while the script constructor creates
 * the object from the pair. GetParameterText takes the kind and its settings from the pair, so
 * replacing Find calls for OnFindChanged afterwards. Loading has two phases: ReadOwn fills
 * m_pending, then CommitOwn copies it into the message and refreshes the pair.
 */
#include "messages/findmessage.h"

#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "messages/commandclasses.h"
#include "messages/messagebases.h"
#include "messages/values/valueio.h"
#include "platform/base/wcrt.h"
#include "platform/com/oleauto.h"
#include "trevodoccore/corequorvanedocument.h"
#include "utility/xzel.h"

namespace Trevo {

namespace {

constexpr DWORD kDataVersion = 3;
constexpr DWORD kCheck = 987654;

// Lowercases a copy in place, so the caller's string keeps its case. The call gets an explicit
// length, and an empty text skips it.
std::u16string Lowered(const ZEL::String &text) {
  std::u16string copy = text.ToStdWString();
  if (!copy.empty()) CharLowerBuffW(copy.data(), DWORD(copy.size()));
  return copy;
}

// Find settings in a document's settings: a find message whose find kind is set.
bool HoldsFindRequest(IUnknown *stored) {
  // Of answers null for a null object and for other messages, so Find is read only on a real find
  // message.
  const FindDlgMessage *message = FindDlgMessage::Of(stored);
  return message && message->Find;
}

// The core document asks this library which stored objects are find settings.
[[maybe_unused]] const bool kFindSettingsTestGiven =
    (TrevoDocCore::SetFindSettingsTest(&HoldsFindRequest), true);

}  // namespace

CComPtr<IFindClass> FindClassOf(ITrevoFind *find) {
  CComPtr<IFindClass> found;
  DWORD id = 0;
  IVEKClassRegistry *registry = VEK::GetClassRegistry();
  // A null find, no registry or a failed GetClassId all leave found empty; callers need to test
  // only the returned pointer.
  if (find && registry && SUCCEEDED(find->GetClassId(&id)))
    registry->GetClassObject(id, IID_IFindClass, reinterpret_cast<void **>(&found.p));
  return found;
}

CComPtr<IFindClass> FindClassByScriptName(const ZEL::String &name) {
  IVEKClassRegistry *registry = VEK::GetClassRegistry();
  CComPtr<IEnumUnknown> items;
  if (!registry || FAILED(registry->EnumCategory(kFindCategory, &items.p)) || !items)
    return nullptr;
  // Lowered once here, because it is compared with the name of one kind after another.
  const std::u16string wanted = Lowered(name);
  for (;;) {
    // Declared inside the loop so that each turn starts with a null pointer: Next writes straight
    // into item.p and would not release an earlier object.
    CComPtr<IUnknown> item;
    ULONG fetched = 0;
    if (items->Next(1, &item.p, &fetched) != S_OK || fetched != 1) break;
    CComPtr<IFindClass> kind;
    // An object in the category that does not offer IFindClass is passed over and does not end the
    // search.
    if (FAILED(item->QueryInterface(IID_IFindClass, reinterpret_cast<void **>(&kind.p))) || !kind)
      continue;
    ZEL::String script;
    kind->GetScriptName(script.Out());
    // The lengths are compared first, which spares lowercasing names that cannot match: "Peak"
    // against "Peaks" stops at 4 against 5.
    if (script.length() == wanted.length() && Lowered(script) == wanted) return kind;
  }
  return nullptr;
}

// ---- FindDialogData

void FindDialogData::WriteData(IBinOutStream *out) const {
  // The order of these writes is the stored form and must stay in step with ReadData. A new field
  // needs a higher kDataVersion and a matching version test there.
  msgio::WriteValue(out, kDataVersion);
  msgio::WriteValue(out, DWORD(SetAction));
  msgio::WriteValue(out, DWORD(SelectMode));
  msgio::WriteValue(out, DWORD(DataDisplayMode));
  msgio::WriteValue(out, DWORD(ChannelIndex));
  msgio::WriteValue(out, SelectTime);
  msgio::WriteValue(out, DWORD(Direction));
  msgio::WriteU16(out, SelectAll ? 1 : 0);
  msgio::WriteValue(out, DWORD(SelectTimeUnit));
  msgio::WriteValue(out, DWORD(SelectTimeError));
  // Stored macros hold the blanks of the time text as underscores.
  ZEL::String text = SelectTimeText;
  // The blanks are replaced in text, after MakeUnique, because the message's own SelectTimeText
  // must keep them: "1 s" is stored as "1_s".
  text.MakeUnique();
  text.ReplaceChar(u' ', u'_');
  if (msgio::Good(out)) out->WriteString(text.AsInterface());
  msgio::WriteValue(out, kCheck);
  if (msgio::Good(out)) out->WriteSharedObject(Find.p);
}

// Fields are assigned as the reading goes on, so a failure in a later part leaves this object
// partly changed. ReadOwn therefore reads into m_pending and not into the message itself.
HRESULT FindDialogData::ReadData(IBinInStream *in) {
  DWORD version = 0;
  if (!msgio::ReadValue(in, version)) return E_FAIL;
  if (version > kDataVersion) throw XZEL(ZEL_E_NEWERVERSION);
  DWORD setAction = 0, selectMode = 0, display = 0, channel = 0, direction = 0;
  double selectTime = 0;
  if (!msgio::ReadValue(in, setAction) || !msgio::ReadValue(in, selectMode) ||
      !msgio::ReadValue(in, display) || !msgio::ReadValue(in, channel) ||
      !msgio::ReadValue(in, selectTime) || !msgio::ReadValue(in, direction))
    return E_FAIL;
  // The values travel as unsigned words and regain their sign here: a ChannelIndex of -1 is stored
  // as 0xFFFFFFFF and comes back as -1.
  SetAction = LONG(setAction);
  SelectMode = LONG(selectMode);
  DataDisplayMode = LONG(display);
  ChannelIndex = LONG(channel);
  SelectTime = selectTime;
  Direction = LONG(direction);
  // Version 1 data hold no SelectAll, so it is cleared. The time unit, error and text, which come
  // with version 3, keep the values the object already had when older data are read.
  SelectAll = false;
  if (version >= 2) {
    WORD all = 0;
    if (!msgio::ReadU16(in, all)) return E_FAIL;
    SelectAll = all != 0;
  }
  if (version >= 3) {
    DWORD unit = 0, error = 0, check = 0;
    if (!msgio::ReadValue(in, unit) || !msgio::ReadValue(in, error)) return E_FAIL;
    ZEL::String text;
    if (FAILED(in->ReadString(text.Out())) || !msgio::Good(in)) return E_FAIL;
    // The check follows the variable-length text, so a reader that has lost its place is stopped
    // before it goes on to the shared object.
    if (!msgio::ReadValue(in, check) || check != kCheck) return E_FAIL;
    text.MakeUnique();
    text.ReplaceChar(u'_', u' ');
    SelectTimeUnit = LONG(unit);
    SelectTimeError = LONG(error);
    SelectTimeText = text;
  }
  CComPtr<IPersistObject> object;
  HRESULT hr = in->ReadSharedObjectAs(IID_IPersistObject, reinterpret_cast<void **>(&object.p));
  if (FAILED(hr)) return hr;
  if (!msgio::Good(in)) return E_FAIL;
  // Released first because QueryInterface writes straight into Find.p. A stored null object, or
  // one without ITrevoFind, leaves Find null and the read still succeeds.
  Find.Release();
  if (object) object->QueryInterface(IID_ITrevoFind, reinterpret_cast<void **>(&Find.p));
  return S_OK;
}

// ---- FindDlgMessage

FindDlgMessage::FindDlgMessage() : VEKIdMessage(VEKIds::Find, kFindMessageFlags) {}

FindDlgMessage::FindDlgMessage(LONG channelIndex, LONG setAction, LONG selectMode,
                               double selectTime, LONG selectTimeUnit, LONG selectTimeError,
                               const ZEL::String &selectTimeText, LONG dataDisplayMode,
                               ITrevoFind *find, bool selectAll, LONG direction)
    : VEKIdMessage(VEKIds::Find, kFindMessageFlags) {
  ChannelIndex = channelIndex;
  SetAction = setAction;
  SelectMode = selectMode;
  SelectTime = selectTime;
  SelectTimeUnit = selectTimeUnit;
  SelectTimeError = selectTimeError;
  SelectTimeText = selectTimeText;
  DataDisplayMode = dataDisplayMode;
  Find = find;
  SelectAll = selectAll;
  Direction = direction;
  // Must come after Find is set, since it reads FindType and FindData from it. Called from a
  // constructor, it runs this class's own version.
  OnFindChanged();
}

// Keeps findType and findData as given, even when no kind has that name; Find is then null. The
// time unit, error and text stay at their defaults, as this form has no arguments for them.
FindDlgMessage::FindDlgMessage(LONG channelIndex, LONG setAction, LONG selectMode,
                               double selectTime, LONG dataDisplayMode, bool selectAll,
                               LONG direction, const ZEL::String &findType,
                               const ZEL::String &findData)
    : VEKIdMessage(VEKIds::Find, kFindMessageFlags), FindType(findType), FindData(findData) {
  ChannelIndex = channelIndex;
  SetAction = setAction;
  SelectMode = selectMode;
  SelectTime = selectTime;
  DataDisplayMode = dataDisplayMode;
  SelectAll = selectAll;
  Direction = direction;
  if (CComPtr<IFindClass> kind = FindClassByScriptName(findType))
    kind->CreateInstance(nullptr, IID_ITrevoFind, reinterpret_cast<void **>(&Find.p));
  if (Find) Find->SetFindData(FindData.c_str());
}

// m_pending is not named here, so a copy starts with an empty one and takes over no half-finished
// load.
FindDlgMessage::FindDlgMessage(const FindDlgMessage &other)
    : VEKIdMessage(other),
      FindDialogData(other),
      FindType(other.FindType),
      FindData(other.FindData) {}

IMessage *FindDlgMessage::NewCopy() const { return (new FindDlgMessage(*this))->AsMessage(); }

DWORD FindDlgMessage::ClassId() const { return TrevoMsgTypeId<15>::Id(); }

void FindDlgMessage::OnFindChanged() {
  // Without a Find the texts stay as they are, so a script's names for an unknown kind are not
  // wiped.
  if (!Find) return;
  BSTR text = nullptr;
  Find->GetFindData(&text);
  // GetFindData answers a null BSTR for an empty text, which becomes an empty string here;
  // SysFreeString accepts null.
  FindData = text ? ZEL::String(text) : ZEL::String();
  SysFreeString(text);
  ZEL::String script;
  if (CComPtr<IFindClass> kind = FindClassOf(Find)) kind->GetScriptName(script.Out());
  FindType = script;
}

ZEL::String FindDlgMessage::GetParameterText() const {
  ZEL::FindParamValues v;
  v.channelIndex = ChannelIndex;
  v.setAction = SetAction;
  v.selectMode = SelectMode;
  v.selectTime = SelectTime;
  v.dataDisplayMode = DataDisplayMode;
  // Channel -2 always goes out with selectAll set, whatever SelectAll holds; the message's own
  // field is not changed.
  v.selectAll = SelectAll || ChannelIndex == -2;
  v.direction = Direction;
  v.findType = FindType;
  v.findData = FindData;
  return ZEL::FindParamsOf(v, true);
}

FindDlgMessage *FindDlgMessage::Of(IUnknown *message) {
  CComPtr<IMessage> face;
  if (!message ||
      FAILED(message->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&face.p))) || !face)
    return nullptr;
  // The pointer returned carries no reference of its own, since face gives its reference back on
  // return. The caller must keep the message alive while using it.
  return dynamic_cast<FindDlgMessage *>(face.p);
}

HRESULT FindDlgMessage::SaveOwn(IBinOutStream *out) {
  WriteData(out);
  // The single writes are not checked one by one; the stream's state at the end decides for them
  // all.
  return msgio::Good(out) ? S_OK : E_FAIL;
}

HRESULT FindDlgMessage::ReadOwn(IBinInStream *in) {
  // Starting from the current settings gives the fields that older data lack the message's own
  // values and not leftovers of an earlier load.
  m_pending = static_cast<const FindDialogData &>(*this);
  return m_pending.ReadData(in);
}

void FindDlgMessage::CommitOwn() {
  // Only the FindDialogData part is assigned. m_pending then drops its extra reference to the
  // Find, and OnFindChanged rebuilds the two texts, which are not in the stream.
  static_cast<FindDialogData &>(*this) = m_pending;
  m_pending.Find.Release();
  OnFindChanged();
}

ZEL::String FindDlgMessageParamText(IMessage *message) {
  FindDlgMessage *find = FindDlgMessage::Of(message);
  return find ? find->GetParameterText() : ZEL::String();
}

namespace {
VEKPersistClass<FindDlgMessage> g_findMessageClass("FindDlgMessage");
}  // namespace

IPersistClassObject *FindDlgMessagePersistClass() { return &g_findMessageClass; }

}  // namespace Trevo
