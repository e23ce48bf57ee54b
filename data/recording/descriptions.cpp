// The texts that describe channels, records and calculations for tooltips and status lines.
#include <algorithm>
#include <cmath>

#include "data/recording/recording_res.h"
#include "data/recording/timeorigin.h"
#include "data/recording/trevomemdata.h"
#include "platform/com/com_error.h"
#include "utility/text/formatstream.h"
#include "utility/locale/localesetup.h"
#include "utility/text/numtext.h"
#include "utility/text/resstring.h"
#include "utility/text/stringstream.h"

namespace ZELData {

namespace {

constexpr ULONGLONG kAutomaticKindBit = 1ull << 62;

DWORD IndexOf(ULONGLONG id) { return DWORD(id); }
DWORD KindByte(ULONGLONG id) { return DWORD(id >> 32) & 0xFF; }
ULONGLONG IdOf(DWORD kind, DWORD index) { return ULONGLONG(kind) << 32 | index; }

ZEL::String Res(UINT id) { return ZEL::GetResString(nullptr, id, false); }

// format with its placeholders filled by the arguments, in order.
template <class... A>
ZEL::String Fill(const ZEL::String &format, const A &...args) {
  ZEL::OStringStream out;
  ZEL::ImbueWide(out);
  {
    ZEL::OFormatStream f(out, format);
    (f << ... << args);
    f.Complete();
  }
  return out.str();
}

ZEL::String Indent(DWORD level) {
  ZEL::String text;
  for (DWORD i = 0; i < level; ++i) text += ZEL::String(u"  ");
  return text;
}

bool EndsInNewLine(const ZEL::String &text) {
  return !text.IsEmpty() && text.c_str()[text.length() - 1] == u'\n';
}

ZEL::String UnitText(IUnitsConversion *units, DWORD flags) {
  ZEL::String text;
  if (units) units->GetUnitText(flags, text.Out());
  return text;
}

// The settings formatter of node texts lies outside this system; without it no node text is
// shown, so the descriptions fall back to their rate and range lines.
ZEL::String SettingsNodeText(const ZEL::String &, const ZEL::String &) { return ZEL::String(); }

}  // namespace

STDMETHODIMP TrevoMemData::DescribeCalculation(ULONGLONG channelId, LONG record, DWORD *depth,
                                               ZEL::String *text, LONG *stoppedAt) {
  if (!depth || !text || !stoppedAt) return E_POINTER;
  return qv::ComBoundary([&]() -> HRESULT {
    *stoppedAt = -1;
    ULONGLONG id = channelId;
    if (id & kAutomaticKindBit) {
      const DWORD kind = DWORD(id >> 32);
      id = IdOf((kind & 0xFF) ? (kind & 0xBFFFFFFF) : kCalculatedKind, IndexOf(id));
    }
    // The chain of primary sources is followed at most once round the calculations.
    const size_t most = m_calculations[0].size() + m_calculations[1].size() + 1;
    for (size_t step = 0; step < most; ++step) {
      const bool virtualKind = KindByte(id) == kVirtualKind;
      const auto &list = m_calculations[virtualKind ? 1 : 0];
      CComPtr<IOffLineData> calculation =
          IndexOf(id) < list.size() ? list[IndexOf(id)] : CComPtr<IOffLineData>();
      CComPtr<ICalculation> access;
      if (!calculation ||
          FAILED(
              calculation->QueryInterface(IID_ICalculation, reinterpret_cast<void **>(&access))) ||
          !access)
        return S_FALSE;

      ZEL::String name;
      bool named = false;
      CComPtr<ICalcImplementation> provider;
      if (SUCCEEDED(calculation->QueryInterface(IID_ICalcImplementation,
                                                reinterpret_cast<void **>(&provider))) &&
          provider)
        named = SUCCEEDED(provider->GetName(&name));
      // Else the name of its class.
      CComPtr<ICalculationClass> calcClass;
      CComPtr<IZELString> className;
      if (!named && SUCCEEDED(access->GetClass(&calcClass.p)) && calcClass &&
          SUCCEEDED(calcClass->GetName(&className.p)) && className) {
        name = ZEL::String::FromInterface(className);
        named = true;
      }

      LONG sources = 0;
      ULONGLONG primary = 0;
      CComPtr<ICalculationSettings> settings;
      if (SUCCEEDED(calculation->QueryInterface(IID_ICalculationSettings,
                                                reinterpret_cast<void **>(&settings))) &&
          settings) {
        settings->GetSourceCount(&sources);
        settings->GetPrimarySource(&primary);
      }
      ZEL::String line = named ? name : ZEL::String();
      if (named && sources >= 1 && !virtualKind) {
        ZEL::String title;
        static_cast<ITrevoData2 *>(this)->QueryChannelTitle(DWORD(primary >> 32), IndexOf(primary),
                                                            0, &title);
        line = Fill(Res(sources == 1 ? IDS_CALC_OF_SOURCE : IDS_CALC_PRIMARY_SOURCE), name, title);
      }
      const ZEL::String indent = Indent(*depth);
      if (!virtualKind) {
        if (!text->IsEmpty() && !EndsInNewLine(*text)) *text += ZEL::String(u"\n");
        double interval = 0;
        if (record != -1 &&
            static_cast<IRecordData *>(this)->GetSampleInterval(kCalculatedKind, DWORD(record),
                                                                IndexOf(id), &interval) == S_OK &&
            interval > 0) {
          *text += indent;
          *text += Fill(Res(IDS_RATE_LINE), ZEL::SampleIntervalText(interval));
          *text += ZEL::String(u"\n");
        }
      }
      *text += indent;
      *text += line;
      *text += ZEL::String(u"\n");

      CComPtr<IUnitsConversion> units;
      calculation->GetUnitsConversion(record == -1 ? kDefaultRecord : DWORD(record), id, &units);
      if (units && units.p != static_cast<IUnitsConversion *>(UnitConvRep::GetDefaultPtr())) {
        double p[4] = {};
        INT16 alternative = 0;
        units->GetCalibrationValues(8192, &p[0], &p[1], &p[2], &p[3], &alternative);
        const ZEL::String raw = UnitText(units, 0x6000);
        const ZEL::String separator(ZEL::GetLocaleInfo()->listSep);
        *text += indent;
        *text += ZEL::String(u"  ");
        *text += Fill(Res(alternative ? IDS_CONVERSION_LINE_ALT : IDS_CONVERSION_LINE), p[0], raw,
                      p[1], separator, p[2], raw, p[3], UnitText(units, 8192));
        *text += ZEL::String(u"\n");
      }

      if (sources != 1) return S_OK;
      const DWORD sourceKind = KindByte(primary);
      if (sourceKind == kVirtualKind) return S_OK;
      bool calculated = sourceKind != kSampledKind && sourceKind != 0;
      if (primary & kAutomaticKindBit) {
        const auto &kind2 = m_calculations[0];
        calculated = IndexOf(primary) < kind2.size() && kind2[IndexOf(primary)];
      }
      if (!calculated) {
        *stoppedAt = LONG(IndexOf(primary));
        return S_OK;
      }
      if (!virtualKind) ++*depth;
      id = primary & kAutomaticKindBit ? IdOf(kCalculatedKind, IndexOf(primary)) : primary;
    }
    return S_OK;
  });
}

ZEL::String TrevoMemData::RecordedChannelLines(DWORD record, DWORD channel, DWORD level) {
  IRecordData *data = static_cast<IRecordData *>(this);
  ZEL::String settings;
  GetSettingText(kSampledKind, record, LONG(channel), nullptr, &settings);
  const ZEL::String indent = Indent(level);
  const ZEL::String nodes = SettingsNodeText(settings, ZEL::String(u"  "));
  if (!nodes.IsEmpty()) return nodes;
  ZEL::String text;
  double interval = 0;
  data->GetSampleInterval(kSampledKind, record, channel, &interval);
  text += indent;
  text += Fill(Res(IDS_RATE_LINE), ZEL::SampleIntervalText(interval));
  text += ZEL::String(u"\n");
  double scale[2] = {1, 0};
  CComPtr<IUnitsConversion> units;
  if (RecordChannelBase *c = GetRecordChannel(kSampledKind, record, channel)) {
    UnitConvHandle handle;
    c->GetUnitsConversion(0, &handle);
    if (!handle.IsEmpty()) {
      units = handle.Get();
      units->GetScaleAndOffset(0x6000, scale);
    }
  }
  text += indent;
  text += Fill(Res(IDS_RANGE_LINE), (scale[1] + 32000.0) * scale[0], UnitText(units, 0x6000));
  text += ZEL::String(u"\n");
  return text;
}

bool TrevoMemData::QueryGlobalDataFlag() {
  ISharedDataComponent *component = GetSharedDataComponent();
  SharedDataState state;
  return component && SUCCEEDED(component->GetState(&state)) && state.globalData != 0;
}

STDMETHODIMP TrevoMemData::DescribeChannelData(DWORD, DWORD kind, DWORD record, DWORD channel,
                                               DWORD, ZEL::String *text) {
  if (!text) return E_POINTER;
  return qv::ComBoundary([&]() -> HRESULT {
    *text = ZEL::String();
    const bool defaultRecord = record == kDefaultRecord;
    const bool virtualKind = (kind & 0xFF) == kVirtualKind;
    const auto &list = m_calculations[virtualKind ? 1 : 0];
    IOffLineData *calculation = channel < list.size() ? list[channel].p : nullptr;
    bool hidden = false;
    if (!virtualKind && calculation) {
      LONG shown = 0;
      calculation->DependsOn(IdOf(kSampledKind, channel), 1, 0x40000000, &shown);
      hidden = shown == 0;
    }
    LockRecords();
    CComPtr<Record> r = RecordAt(record);
    const bool hasCalculated =
        r && r->GetChannel(virtualKind ? kVirtualKind : kCalculatedKind, channel);
    const bool hasSampled = r && !virtualKind && r->GetChannel(kSampledKind, channel);
    UnlockRecords();
    if (!r) return S_OK;

    // The default record may have no channel of the calculation yet: while the global data flag
    // is set, a calculation that can describe itself stands for it.
    bool describe = hasCalculated;
    if (!describe && defaultRecord && !virtualKind && calculation && QueryGlobalDataFlag()) {
      CComPtr<ICalculation> access;
      describe = SUCCEEDED(calculation->QueryInterface(IID_ICalculation,
                                                       reinterpret_cast<void **>(&access))) &&
                 access;
    }
    if (describe) {
      *text = Res(defaultRecord ? IDS_DATA_TO_CALCULATE : IDS_CALCULATED_DATA);
      DWORD depth = 1;
      LONG source = -1;
      DescribeCalculation(IdOf(virtualKind ? kVirtualKind : kCalculatedKind, channel),
                          defaultRecord ? -1 : LONG(record), &depth, text, &source);
      if (source >= 0 && hidden) *text += RecordedChannelLines(record, DWORD(source), 2);
    }
    if (hasSampled) {
      if (!text->IsEmpty() && !EndsInNewLine(*text)) *text += ZEL::String(u"\n");
      UINT title = defaultRecord ? IDS_DATA_TO_RECORD : IDS_RECORDED_DATA;
      if (hidden) title = defaultRecord ? IDS_HIDDEN_DATA_TO_RECORD : IDS_HIDDEN_RECORDED_DATA;
      *text += Res(title);
      *text += ZEL::String(u"\n");
      *text += RecordedChannelLines(record, channel, 1);
    }
    return S_OK;
  });
}

STDMETHODIMP TrevoMemData::DescribeRecordChannel(DWORD kind, DWORD record, DWORD channel,
                                                 DWORD options, ZEL::String *text) {
  if (!text) return E_POINTER;
  return qv::ComBoundary([&]() -> HRESULT {
    DescribeChannelData(0, kind, record, channel, options, text);
    // A record without the channel is described as off, without its block line.
    if (!text->IsEmpty() && record != kDefaultRecord && record < RecordCount()) {
      if (!EndsInNewLine(*text)) *text += ZEL::String(u"\n");
      const Record &r = *m_records[record];
      ZEL::String start;
      if (r.BlockCount() > 0) {
        const bool day24 = ZEL::GetLocaleInfo()->is24Hour || (kind & 0x40000000);
        static_cast<ITrevoData2 *>(this)->FormatTime(
            ULONGLONG(DWORD(r.firstBlock)), day24 ? 0xA00000 : 0x4A00000, LONG(options | 3),
            &start);
      }
      const double interval = double(r.tickInterval.numerator()) /
                              double(r.tickInterval.denominator());
      const double seconds = double(r.length) * interval;
      ZEL::TimeHMS f;
      const ULONG word = (seconds < 60 ? 0x30000000u : 0x20000000u) | ZEL::TimeHMS::kModeRecord;
      SetRecordTimeFormat(f, &word, seconds, RecordTimeBase(), RecordTimeBase());
      ZEL::OStringStream duration;
      ZEL::ImbueWide(duration);
      f.Write(duration, f.flags);
      LONG samples = 0;
      IRecordData *data = static_cast<IRecordData *>(this);
      if (r.GetChannel(kCalculatedKind, channel))
        data->GetNumSamples(kCalculatedKind, record, channel, &samples);
      else
        data->GetNumSamples(kSampledKind, record, channel, &samples);
      ZEL::OStringStream count;
      count.imbue(ZEL::GetUserLocale());
      count << samples;
      *text += Fill(Res(IDS_BLOCK_DESCRIPTION), LONG(record + 1), start, duration.str(),
                    count.str());
    }
    if (EndsInNewLine(*text)) *text = ZEL::String(text->c_str(), int(text->length() - 1));
    if (text->IsEmpty()) *text = ZEL::String(u"Off");
    return S_OK;
  });
}

}  // namespace ZELData
