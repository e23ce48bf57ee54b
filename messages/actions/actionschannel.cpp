/*
 * Carries out the undoable changes to channels: units, title, number shown and calculation. Each
 * action keeps the old state beside the new one, so Undo is the same call with the old value. For
 * a calculation that value is a message: Do looks up the stored one, then Do and Undo both go
 * through Apply, which changes the channel's calculation first and afterwards the registrar and
 * the observers. m_current and m_replaced carry the outcome from the change to the event. Stored
 * units are put on a calculation before its settings are.
 */
#include "messages/actions/actionschannel.h"

#include "data/units/unitsconv.h"
#include "framework/classobject.h"
#include "framework/messagerecord.h"
#include "framework/vekcore.h"
#include "messages/actions_res.h"
#include "messages/docmessages.h"
#include "utility/text/numtext.h"

using namespace Actions;

// ---------------------------------------------------------------------------------------
// SetUserUnitsInData

SetUserUnitsInData::SetUserUnitsInData(IAutoTrevoDoc *document, const UnitConvHandle *units,
                                       ULONGLONG channelId, DWORD first, DWORD last)
    : m_doc(document), m_channelId(channelId), m_first(first), m_last(last) {
  UnitsRun run;
  if (units) run.units = *units;
  run.value = first;
  m_newRuns.Add(run);
  // A range that runs to kDefaultRecord gets a second run with the same units for that entry:
  // first 3 gives runs at 3 and kDefaultRecord, while a range from 3 to 9 gives the one run at 3.
  if (last == ZELData::kDefaultRecord) {
    run.value = ZELData::kDefaultRecord;
    m_newRuns.Add(run);
  }
}

STDMETHODIMP SetUserUnitsInData::GetTypeId(LONG *id) { return GiveTypeId(id, TypeId<6>()); }

ZEL::String SetUserUnitsInData::NameImpl() { return ActionText(IDS_ACT_SET_UNITS); }

ZEL::String SetUserUnitsInData::DescriptionImpl() {
  Formatter f(ActionText(IDS_ACT_SET_UNITS_SUMMARY));
  f << LONG(DWORD(m_channelId) + 1);
  return f.str();
}

bool SetUserUnitsInData::DoImpl(bool &modified) {
  ZELData::TrevoMemData *data = m_doc.Data();
  if (!data) return false;
  m_previousRuns.RemoveAll();
  data->SetUnitsRuns(m_newRuns, m_channelId, m_first, m_last, &m_previousRuns);
  modified = true;
  return true;
}

bool SetUserUnitsInData::UndoImpl(bool &modified) {
  ZELData::TrevoMemData *data = m_doc.Data();
  if (!data) return false;
  // Nothing is saved here: a redo applies m_newRuns, which stay as the constructor built them.
  data->SetUnitsRuns(m_previousRuns, m_channelId, m_first, m_last, nullptr);
  modified = true;
  return true;
}

// ---------------------------------------------------------------------------------------
// SetChannelName

SetChannelName::SetChannelName(IAutoTrevoDoc *document, const ZEL::String &name,
                               const ZEL::String &oldName, LONG channel)
    : m_doc(document),
      m_face(UncountedFace<IDocChannelActions>(document, IID_IDocChannelActions)),
      m_name(name),
      m_oldName(oldName),
      m_channel(channel) {}

STDMETHODIMP SetChannelName::GetTypeId(LONG *id) { return GiveTypeId(id, TypeId<11>()); }

ZEL::String SetChannelName::NameImpl() { return ActionText(IDS_ACT_SET_CHANNEL_TITLE); }

ZEL::String SetChannelName::DescriptionImpl() {
  Formatter f(ActionText(IDS_ACT_SET_CHANNEL_TITLE_SUMMARY));
  f << LONG(m_channel + 1) << m_oldName << m_name;
  return f.str();
}

STDMETHODIMP SetChannelName::GetDescription(IZELString **text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  // Equal names give no description. After a Do m_oldName is the name the document gave back, so
  // the answer can differ from the one before it.
  if (std::u16string_view(m_oldName.c_str()) == std::u16string_view(m_name.c_str())) return E_FAIL;
  DescriptionImpl().GetInterface(text);
  return S_OK;
}

bool SetChannelName::DoImpl(bool &modified) {
  if (!m_face) return false;
  CComPtr<IZELString> old;
  if (FAILED(m_face->SetChannelName(m_channel, m_name.AsInterface(), &old.p))) return false;
  // The document's own answer replaces the name given at construction, so Undo restores what was
  // there at the Do; no answer counts as an empty name.
  m_oldName = old ? ZEL::String::FromInterface(old) : ZEL::String();
  modified = true;
  return true;
}

bool SetChannelName::UndoImpl(bool &modified) {
  if (!m_face || FAILED(m_face->SetChannelName(m_channel, m_oldName.AsInterface(), nullptr)))
    return false;
  modified = true;
  return true;
}

// ---------------------------------------------------------------------------------------
// SetNumDisplayChannels

SetNumDisplayChannels::SetNumDisplayChannels(IAutoTrevoDoc *document, LONG count)
    : m_doc(document),
      m_face(UncountedFace<IDocChannelActions>(document, IID_IDocChannelActions)),
      m_count(count) {
  // Read once, at construction; a change of the count between then and Do is not seen by Undo.
  if (document) document->GetNumDisplayChannels(&m_oldCount);
}

STDMETHODIMP SetNumDisplayChannels::GetTypeId(LONG *id) { return GiveTypeId(id, TypeId<12>()); }

ZEL::String SetNumDisplayChannels::NameImpl() { return ActionText(IDS_ACT_SET_NUM_CHANNELS); }

ZEL::String SetNumDisplayChannels::DescriptionImpl() {
  Formatter f(ActionText(IDS_ACT_SET_NUM_CHANNELS_SUMMARY));
  f << m_oldCount << m_count;
  return f.str();
}

bool SetNumDisplayChannels::Apply(LONG count) {
  return m_face && SUCCEEDED(m_face->SetNumChannels(count, VARIANT_TRUE));
}

// Neither run reports a change of the data.
bool SetNumDisplayChannels::DoImpl(bool &modified) {
  modified = false;
  return Apply(m_count);
}

bool SetNumDisplayChannels::UndoImpl(bool &modified) {
  modified = false;
  return Apply(m_oldCount);
}

// ---------------------------------------------------------------------------------------
// ChannelCalcAction

namespace {

constexpr DWORD kCalculatedKind = 2;
constexpr DWORD kVectorKind = 4;
constexpr GUID kCalcTableSpace = qv::MakeGuid("{4EA63160-DE73-11D3-80EC-00A0C9E26433}");

// An id carries its space in the high word, so 0x00050001 is a type, while 7, like 0, counts as
// none.
bool HasType(DWORD type) { return (type >> 16) != 0; }

// Document+27 and Document+6.
#pragma pack(push, 4)
struct ChannelIdEventRecord {
  DWORD id;
  ULONGLONG channel;
};
// The packing puts channel at offset 4, calculation at 12 and flags at 20; natural alignment would
// move channel to 8.
struct CalcChangedEventRecord {
  DWORD id;
  ULONGLONG channel;
  ULONGLONG calculation;
  DWORD flags;
};
#pragma pack(pop)

ZEL::String Text(IZELString *text) {
  return text ? ZEL::String::FromInterface(text) : ZEL::String();
}

ZEL::String PrefixText(INT32 index) {
  const WCHAR c = ZEL::SIPrefixIndexChar(index);
  return c ? ZEL::String(&c, 1) : ZEL::String();
}

template <class T>
CComPtr<T> FaceOf(IUnknown *object, REFIID iid) {
  CComPtr<T> face;
  if (object) object->QueryInterface(iid, reinterpret_cast<void **>(&face.p));
  return face;
}

}  // namespace

ChannelCalcAction::ChannelCalcAction(IAutoTrevoDoc *document, IMessage *message)
    : m_doc(document), m_new(message) {
  if (IRecordData *data = m_doc.RecordData())
    m_calcData = UncountedFace<ITrevoSetCalcData>(data, IID_ITrevoSetCalcData);
  LONG channel = -1;
  if (CComPtr<ISetChanCalcMsg> set = FaceOf<ISetChanCalcMsg>(message, IID_ISetChanCalcMsg)) {
    DWORD index = 0;
    if (SUCCEEDED(set->GetCalculation(nullptr, &index, nullptr))) channel = LONG(index);
  }
  // Kind in the high half, channel in the low: channel 5 gives 0x0000000200000005. The cast to
  // DWORD keeps the -1 of an unreadable message from spreading its sign bits over the kind.
  m_channelId = ULONGLONG(kCalculatedKind) << 32 | DWORD(channel);
}

STDMETHODIMP ChannelCalcAction::GetTypeId(LONG *id) { return GiveTypeId(id, TypeId<14>()); }

ZEL::String ChannelCalcAction::NameImpl() { return ActionText(IDS_ACT_SET_CHANNEL_CALC); }

ZEL::String ChannelCalcAction::DescriptionImpl() {
  ZEL::String text;
  if (m_calcData) {
    DWORD depth = 0;
    LONG stoppedAt = -1;
    // Describes the calculation the channel has when asked, not the one in m_new, so the text can
    // change after Do or Undo.
    m_calcData->DescribeCalculation(m_channelId, -1, &depth, &text, &stoppedAt);
  }
  Formatter f(WideText("Channel %1\n%2"));
  f << LONG(Channel() + 1) << text;
  return f.str();
}

CComPtr<ISettingsRegistrar> ChannelCalcAction::Registrar() const {
  CComPtr<IUnknown> sink;
  if (IAutoTrevoDoc *document = m_doc.Document()) document->GetSettingsMessageSink(&sink.p);
  return FaceOf<ISettingsRegistrar>(sink, IID_ISettingsRegistrar);
}

CComPtr<ISettingsRegistrarKey> ChannelCalcAction::MessageKey() const {
  // One key for looking up, setting and removing: the registrar tells keys apart by their
  // whole text, the type GUID included, and the stored calculations are found by that GUID.
  CComPtr<ISettingsRegistrarKey> key;
  if (IKeyFactory *keys = VEK::GetKeyFactory())
    keys->CreateKeyWithParams(VEKIds::Channel_11(), Channel(), &kChannelCalcMessageSpace, &key.p);
  return key;
}

CComPtr<ISettingsRegistrarKey> ChannelCalcAction::ChannelUnitsKey() const {
  CComPtr<ISettingsRegistrarKey> key;
  if (IKeyFactory *keys = VEK::GetKeyFactory())
    keys->CreateKeyWith2Int(VEKIds::SetCalcUserUnits, Channel(), Kind(), 0, &key.p);
  return key;
}

// The fallback of UpdateUnits: units kept for one type on this channel, used when the channel's
// own key holds none.
CComPtr<ISettingsRegistrarKey> ChannelCalcAction::TypeUnitsKey(DWORD type) const {
  CComPtr<ISettingsRegistrarKey> key;
  if (IKeyFactory *keys = VEK::GetKeyFactory())
    keys->CreateKeyWith3(VEKIds::SetCalcUserUnits, type, Channel(), Kind(), nullptr, &key.p);
  return key;
}

// A null key, no registrar, an empty entry and an object that is not a message each give null, so
// callers pass keys unchecked.
CComPtr<IMessage> ChannelCalcAction::Lookup(ISettingsRegistrarKey *key) const {
  CComPtr<ISettingsRegistrar> registrar = Registrar();
  CComPtr<IUnknown> found;
  if (registrar && key) registrar->Lookup(key, &found.p);
  return FaceOf<IMessage>(found, IID_IMessage);
}

void ChannelCalcAction::PreStep() {
  ChannelIdEventRecord before{DocEvent<27>(), m_channelId};
  m_doc.Fire(before);
  m_doc.SendPreEditMessage();
}

bool ChannelCalcAction::DoImpl(bool &modified) {
  PreStep();
  modified = true;
  if (Kind() != kVectorKind && Registrar()) {
    // Read before Apply stores m_new under the same key; afterwards the old message could not be
    // looked up there. A redo reads it again.
    m_old.Release();
    m_old = Lookup(MessageKey());
  }
  // S_FALSE passes as success here, unlike in UndoImpl.
  return Apply(m_new, true) >= 0;
}

// With no stored message m_old is null: Apply reads it as type 0 without settings, and
// SetCalculation takes the calculation off the channel.
bool ChannelCalcAction::UndoImpl(bool &modified) {
  PreStep();
  modified = true;
  // S_FALSE makes the undo fail quietly.
  return Apply(m_old, true) == S_OK;
}

HRESULT ChannelCalcAction::Apply(IMessage *message, bool record) {
  DWORD type = 0;
  CComPtr<IPersistObject> settings;
  CComPtr<ISettingsRegistrar> registrar = Registrar();
  if (CComPtr<ISetChanCalcMsg> set = FaceOf<ISetChanCalcMsg>(message, IID_ISetChanCalcMsg)) {
    DWORD channel = 0;
    set->GetCalculation(&type, &channel, &settings.p);
    m_channelId = ULONGLONG(kCalculatedKind) << 32 | channel;
    // A type without settings just drops the stored message. The calculation on the channel is
    // left alone and no event follows.
    if (!settings && type != 0) {
      if (registrar)
        if (CComPtr<ISettingsRegistrarKey> key = MessageKey()) registrar->Remove(key);
      return S_FALSE;
    }
  }
  const HRESULT r = SetCalculation(type, settings);
  // Anything but S_OK ends here, so the registrar and the observers hear only of a change that
  // SetCalculation reported as done.
  if (r != S_OK || !record) return r;
  if (registrar) {
    if (CComPtr<ISettingsRegistrarKey> key = MessageKey()) registrar->Store(key, message);
    if (settings) {
      CComPtr<ISettingsRegistrarKey> key;
      VEK::CreateKeyWithParams(&key.p, type, Channel(), nullptr);
      if (key) registrar->Store(key, settings);
    }
    if (Kind() != kVectorKind && m_calcData) {
      LONG size = 0;
      m_calcData->GetCalculationCount(LONG(0xC0000000), &size);
      CComPtr<ISettingsRegistrarKey> key;
      VEK::CreateKey(&key.p, DWORD(VEK::IdSpaceOf(kCalcTableSpace)) << 16);
      if (key) registrar->SetInt32(key, DWORD(size));
    }
  }
  // The calculation travels as a bare address without a reference, 0 after a removal. The flag
  // 0x80000000 marks a new or removed calculation; new settings on the same one send 0.
  CalcChangedEventRecord changed{DocEvent<6>(), m_channelId,
                                 ULONGLONG(reinterpret_cast<uintptr_t>(m_current)),
                                 m_replaced ? 0x80000000u : 0u};
  m_doc.Fire(changed);
  return r;
}

// The same type gets new settings in place, another type detaches the old calculation and makes a
// new one, and no type just detaches. No type on an empty channel changes nothing and gives
// S_FALSE. When new settings or a new calculation fail, the old settings are applied again.
HRESULT ChannelCalcAction::SetCalculation(DWORD type, IPersistObject *settings) {
  m_current = nullptr;
  m_replaced = 0;
  CComPtr<IOffLineData> held;
  if (m_calcData) m_calcData->FindCalculation(m_channelId, &held.p);
  CComPtr<ICalculation> existing = FaceOf<ICalculation>(held, IID_ICalculation);
  if (!existing && !HasType(type)) return S_FALSE;
  CComPtr<IPersistObject> oldSettings;
  if (existing) {
    // If GetChannel writes nothing, this start value fails the check below: its kind byte is 0,
    // not kCalculatedKind.
    ULONGLONG channel = 0xC000000080000000ull;
    existing->GetChannel(&channel);
    if (DWORD(channel) != Channel() || BYTE(channel >> 32) != BYTE(Kind())) return S_FALSE;
    existing->GetSettings(&oldSettings.p);
    CComPtr<ICalculationSettings> host =
        FaceOf<ICalculationSettings>(existing, IID_ICalculationSettings);
    DWORD oldType = 0;
    existing->GetClassId(&oldType);
    UpdateUnits(oldType, type, host);
    if (oldType == type) {
      m_current = existing;
      HRESULT r = existing->SetSettings(settings, 0, 0);
      // Any answer but S_OK, S_FALSE included, brings the old settings back before it is returned.
      if (r != S_OK) existing->SetSettings(oldSettings, 0, 0);
      SendUnitsMessage(host);
      return r;
    }
    // existing and held still hold references, which keeps the detached calculation alive for
    // putting it back.
    existing->Detach();
  }
  if (!HasType(type)) {
    m_replaced = 1;
    return S_OK;
  }
  const HRESULT r = CreateCalculation(type, settings);
  if (r != S_OK && existing) {
    // The detached calculation goes back on its channel, as it was.
    CComPtr<IOffLineData> now;
    if (m_calcData) m_calcData->FindCalculation(m_channelId, &now.p);
    // Attached only when the channel is empty, so a calculation that CreateCalculation left there
    // is not displaced.
    if (m_calcData && !now) m_calcData->AttachCalculation(m_channelId, 0, held);
    existing->SetSettings(oldSettings, 0xFFFF, 0);
  }
  return r;
}

HRESULT ChannelCalcAction::CreateCalculation(DWORD type, IPersistObject *settings) {
  IVEKClassRegistry *registry = VEK::GetClassRegistry();
  if (!registry) return E_FAIL;
  CComPtr<ICalculationClass> calcClass;
  HRESULT r = registry->GetClassObject(type, IID_ICalculationClass,
                                       reinterpret_cast<void **>(&calcClass.p));
  if (FAILED(r) || !calcClass) return FAILED(r) ? r : E_FAIL;
  CComPtr<ITrevoSetCalcData> owner;
  CComPtr<ITrevoData2> data;
  if (IAutoTrevoDoc *document = m_doc.Document())
    if (SUCCEEDED(document->GetTrevoData(&data.p)))
      owner = FaceOf<ITrevoSetCalcData>(data, IID_ITrevoSetCalcData);
  CComPtr<ICalculation> made;
  r = calcClass->CreateCalculation(m_channelId, owner, &made.p);
  // Success without an object is turned into E_FAIL, or SetCalculation would take it for done and
  // not put the old calculation back.
  if (r != S_OK || !made) return r == S_OK ? E_FAIL : r;
  CComPtr<ICalculationSettings> host = FaceOf<ICalculationSettings>(made, IID_ICalculationSettings);
  // Old type 0 keeps UpdateUnits from removing the channel's units record. On a change of type the
  // earlier call has already done so, and the units come from the type's record.
  UpdateUnits(0, type, host);
  m_replaced = 1;
  // The data holds the new calculation.
  m_current = made;
  r = made->SetSettings(settings, 0xFFFF, 0);
  SendUnitsMessage(host);
  return r;
}

void ChannelCalcAction::UpdateUnits(DWORD oldType, DWORD newType, ICalculationSettings *host) {
  CComPtr<ISettingsRegistrarKey> channelKey = ChannelUnitsKey();
  CComPtr<IMessage> channelMessage = Lookup(channelKey);
  CComPtr<IMessage> typeMessage = Lookup(TypeUnitsKey(newType));
  if (!channelMessage && !typeMessage) return;
  // The channel's units record belongs to the old type. From 0x00050001 to 0x00050002 it is
  // removed, and the units then come from the new type's record if there is one; with equal types
  // it is kept and goes first.
  if (oldType != newType && HasType(oldType)) {
    if (CComPtr<ISettingsRegistrar> registrar = Registrar())
      if (channelKey) registrar->Remove(channelKey);
    channelMessage.Release();
  }
  IMessage *left = channelMessage ? channelMessage.p : typeMessage.p;
  if (!HasType(newType) || !host || !left) return;
  // Only a record of this form is read.
  LONG channel = 0, decimals = 0;
  bool enabled = false;
  ZEL::String text, basePrefix, userPrefix;
  if (!Trevo::ReadMessageRecord(left, channel, enabled, text, basePrefix, userPrefix, decimals))
    return;
  CComPtr<IUnitsConversion> conversion;
  ZEL::String message, caption;
  int failure = 0;
  UnitConvText::Parse(enabled ? 1 : 0, text, basePrefix, userPrefix, int(decimals),
                      &conversion.p, &message, &caption, &failure);
  if (conversion) host->SetUnitsConversion(0, conversion);
}

void ChannelCalcAction::SendUnitsMessage(ICalculationSettings *host) {
  if (!host) return;
  CComPtr<ISettingsRegistrarKey> key = ChannelUnitsKey();
  CComPtr<ISettingsRegistrar> registrar = Registrar();
  // Refreshes a record that is already stored; a channel without one gets no entry here.
  if (!key || !registrar || !Lookup(key)) return;
  CComPtr<IUnitsConversion> conversion;
  host->GetUnitsConversion(&conversion.p);
  if (!conversion)
    if (IUnitsConversionClass *units = UnitConvert::GetClassObject())
      units->GetDefault(&conversion.p);
  if (!conversion) return;
  INT16 enabled = 0;
  conversion->IsUserEnabled(&enabled);
  UnitScaleInfo base{};
  UserScaleInfo user{};
  CComPtr<IZELString> baseUnit, userUnit;
  conversion->GetDefinition(&base, &baseUnit.p, &user, &userUnit.p);
  CComPtr<IZELString> raw1, user1, raw2, user2;
  INT16 deltaMode = 0;
  conversion->GetCalibrationTexts(&raw1.p, &user1.p, &raw2.p, &user2.p, &deltaMode);
  const ZEL::String text =
      UnitConvText::Format(Text(raw1), Text(user1), Text(raw2), Text(user2), Text(userUnit));
  const ZEL::String basePrefix = PrefixText(base.prefixIndex);
  const ZEL::String userPrefix = PrefixText(user.prefixIndex);
  Trevo::RecordWriter record;
  // The fields must keep the order in which ReadMessageRecord gives them back to UpdateUnits:
  // channel, enabled, text, base prefix, user prefix, decimals. The decimals are the user's when
  // user units are on, else the base's.
  record.I32(LONG(Channel()))
      .U32(enabled ? 1u : 0u)
      .Text(text)
      .Text(basePrefix)
      .Text(userPrefix)
      .I32(LONG(enabled ? user.decimals : base.decimals));
  IVEKMessageMaker *maker = VEKMessageMaker::Get();
  CComPtr<IMessage> made;
  if (maker) maker->MakeMessage(VEKIds::SetCalcUserUnits, 0, 0, key, record.Data(), &made.p);
  if (made) registrar->Store(key, made);
}
