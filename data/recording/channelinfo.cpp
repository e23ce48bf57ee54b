// IZELChannelInfo and the trigger settings of the recording data object.
#include "data/recording/trevomemdata.h"
#include "data/channels/eventchannel.h"
#include "data/recording/recordchannel.h"

namespace ZELData {

namespace {

// Low half of a channel id that names no channel.
constexpr DWORD kNoIndex = 0x80000000;
constexpr DWORD kKindByte = 0xFF;
// Bit 30 of the kind half, so bit 62 of the whole id: the kind is still to be settled by
// ResolveKind.
constexpr DWORD kAutomatic = 0x40000000;
constexpr DWORD kNameSearch = 0xFF000000;
// The same bits as kNoIndex, but set in info flags and not compared with an index.
constexpr DWORD kValues = 0x80000000;

}  // namespace

// Virtual channels are tried first, then the channel names if the flags allow it. The id is
// written only once a channel is found.
STDMETHODIMP TrevoMemData::FindChannelInfo(DWORD searchFlags, IZELString *name,
                                           ULONGLONG *channelId, DWORD *infoFlags, DWORD *second,
                                           ULONGLONG reference) {
  if (!channelId || !infoFlags) return E_POINTER;
  *infoFlags = 0;
  if (second) *second = 0;
  if (!name) return E_INVALIDARG;
  ULONGLONG id = kNoChannelId;
  HRESULT hr = FindVirtualChannel(name, &id);
  // The name search needs all eight top bits: 0xFF000001 passes, 0xFE000001 does not.
  if ((FAILED(hr) || DWORD(id) == kNoIndex) && searchFlags >= kNameSearch) {
    hr = E_INVALIDARG;
    const ZEL::String wanted = ZEL::LowerCased(ZEL::String::FromInterface(name));
    for (DWORD i = 0; i < channelNames.GetCount(); ++i) {
      ZEL::String own;
      QueryChannelName(i, &own);
      // The first match wins, so of two channels with the same name the lower index is found.
      if (ZEL::LowerCased(own) == wanted) {
        // Index 3 gives 0x4000000000000003; QueryChannelInfo settles the kind.
        id = (ULONGLONG(kAutomatic) << 32) | i;
        hr = S_OK;
        break;
      }
    }
  }
  if (FAILED(hr) || DWORD(id) == kNoIndex) return E_INVALIDARG;
  *channelId = id;
  return QueryChannelInfo(0, id, infoFlags, second, reference);
}

STDMETHODIMP TrevoMemData::QueryChannelInfo(DWORD, ULONGLONG channelId, DWORD *infoFlags,
                                            DWORD *second, ULONGLONG reference) {
  if (!infoFlags) return E_POINTER;
  *infoFlags = 0;
  if (second) *second = 0;
  const DWORD index = DWORD(channelId);
  if (index == kNoIndex) return E_INVALIDARG;
  DWORD kind = DWORD(channelId >> 32);
  if (kind & kAutomatic) kind = ResolveKind(kind, index);
  const DWORD refIndex = DWORD(reference), refKind = DWORD(reference >> 32) & kKindByte;
  // A channel that is its own reference skips the calculation and is described by its record
  // channel. Virtual channels are excepted, and a reference with kNoIndex matches nothing.
  const bool sameAsReference = refIndex != kNoIndex && refIndex == index &&
                               refKind == (kind & kKindByte) && refKind != kVirtualKind;
  if ((kind & kKindByte) != kSampledKind && !sameAsReference) {
    CComPtr<IOffLineData> calculation;
    QueryChannelCalculation((ULONGLONG(kind) << 32) | index, &calculation);
    if (calculation) {
      // The record-channel class of the calculation's results gives the kind of its values.
      CComPtr<ICalculationSettings> settings;
      DWORD classCode = 0;
      // A calculation that cannot tell its result class fails the call instead of falling through
      // to the record channel.
      if (FAILED(calculation->QueryInterface(IID_ICalculationSettings,
                                             reinterpret_cast<void **>(&settings))) ||
          !settings || FAILED(settings->GetResultClass(0, &classCode)))
        return E_FAIL;
      switch (classCode) {
        case 256:
          *infoFlags = 0x01000000;
          break;
        case ZELData::kChannelClassCode:
        case kCalcChannelClassCode:
          *infoFlags = 0x80000000;
          break;
        case ZELData::kEventChannelClassCode:
          *infoFlags = 0xC0000000;
          break;
        case ZELData::kChannelClassCode3:
          *infoFlags = 0x20000000;
          break;
        default:
          *infoFlags = 0;
      }
      return S_OK;
    }
  }
  if ((kind & kKindByte) != kVirtualKind) *infoFlags = kValues;
  // With three records this is record 2; with none the default record is used, as 0 - 1 would
  // wrap.
  const DWORD record = RecordCount() ? RecordCount() - 1 : kDefaultRecord;
  if (RecordChannelBase *channel = GetRecordChannel(kind, record, index)) {
    DWORD element = 0;
    channel->GetTypeCodes(2, nullptr, &element);
    *infoFlags |= element;
  }
  return S_OK;
}

STDMETHODIMP TrevoMemData::OnTriggerSettings(IUnknown *, const TriggerSettings *settings) {
  if (!settings) return E_POINTER;
  // Stored before any sink is told, so the sinks get the address of the kept copy and not the
  // caller's.
  m_triggerSettings = *settings;
  // A sink may remove itself while it is told.
  const std::vector<CComPtr<IVimbeTriggerSettingsSink>> sinks = m_triggerSinks;
  for (const auto &sink : sinks) sink->OnTriggerSettings(nullptr, &m_triggerSettings);
  return S_OK;
}

}  // namespace ZELData
