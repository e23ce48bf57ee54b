#include "messages/actionschannel.h"

#include "messages/actions_res.h"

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
  if (std::u16string_view(m_oldName.c_str()) == std::u16string_view(m_name.c_str())) return E_FAIL;
  DescriptionImpl().GetInterface(text);
  return S_OK;
}

bool SetChannelName::DoImpl(bool &modified) {
  if (!m_face) return false;
  CComPtr<IZELString> old;
  if (FAILED(m_face->SetChannelName(m_channel, m_name.AsInterface(), &old.p))) return false;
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
