// Fake channel calculations for the tests.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "data/blocks/enuminterfaces.h"
#include "data/recording/datainterfaces.h"
#include "data/recording/eventinterfaces.h"
#include "data/units/unitsconv.h"
#include "platform/com/atlbase.h"
#include "platform/com/refcount.h"

namespace calctest {

// Sampled channel 0, and calculated channel index (kinds 1 and 2 in the high half).
inline constexpr ULONGLONG kSource = 1ull << 32;
constexpr ULONGLONG Calc(DWORD index) { return 2ull << 32 | index; }

// The last message the data showed, through RecordMessage as its message sink.
struct Shown {
  std::u16string text, caption;
  UINT style = 0;
  DWORD id = 0;
  int count = 0;
};
inline Shown g_shown;
inline int RecordMessage(const WCHAR *text, const WCHAR *caption, UINT style, DWORD id) {
  g_shown.text = text;
  g_shown.caption = caption ? caption : u"";
  g_shown.style = style;
  g_shown.id = id;
  ++g_shown.count;
  return 1;
}

// The settings face answered plainly: float results, no sources, no flags, the units
// conversion kept. Fakes add Detach and override what they need.
struct SettingsFace : ICalculationSettings {
  STDMETHODIMP GetResultClass(LONG, DWORD *code) override {
    *code = kCalcChannelClassCode;
    return S_OK;
  }
  STDMETHODIMP GetSourceCount(LONG *count) override {
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetPrimarySource(ULONGLONG *id) override {
    *id = 0;
    return S_OK;
  }
  STDMETHODIMP GetFlags(DWORD *flags) override {
    *flags = 0;
    return S_OK;
  }
  STDMETHODIMP SetOutputUnits(IUnitsConversion *) override { return S_OK; }
  STDMETHODIMP GetUnitsObject(IUnknown **object) override {
    *object = nullptr;
    return S_FALSE;
  }
  STDMETHODIMP SettingsReserved10() override { return E_NOTIMPL; }
  STDMETHODIMP SettingsReserved11() override { return E_NOTIMPL; }
  STDMETHODIMP SettingsReserved12() override { return E_NOTIMPL; }
  STDMETHODIMP SettingsReserved13() override { return E_NOTIMPL; }
  STDMETHODIMP SettingsReserved14() override { return E_NOTIMPL; }
  STDMETHODIMP SetUnitsConversion(DWORD, IUnitsConversion *conversion) override {
    units = conversion;
    return S_OK;
  }
  STDMETHODIMP GetUnitsConversion(IUnitsConversion **conversion) override {
    if (!conversion) return E_FAIL;
    *conversion = units;
    if (units) units->AddRef();
    return S_OK;
  }
  CComPtr<IUnitsConversion> units;
};

// A calculation that makes no record channels, uses no channel and ignores notifications;
// tests override what they need. More are further interfaces of the object.
template <class... More>
class OffLineDataBase : public qv::HeapObject<IOffLineData, More...> {
 public:
  STDMETHODIMP CanMakeRecordChannel(DWORD, ULONGLONG, LONG *can) override {
    *can = 0;
    return S_OK;
  }
  STDMETHODIMP MakeRecordChannel(DWORD, ULONGLONG, IZELRecordChannel **out) override {
    *out = nullptr;
    return S_FALSE;
  }
  STDMETHODIMP GetUnitsConversion(DWORD, ULONGLONG, IUnitsConversion **conversion) override {
    *conversion = nullptr;
    return S_FALSE;
  }
  STDMETHODIMP DependsOn(ULONGLONG, LONG, LONG, LONG *uses) override {
    *uses = 0;
    return S_OK;
  }
  STDMETHODIMP GetRecalcFlags(DWORD *flags) override {
    *flags = 0;
    return S_OK;
  }
  STDMETHODIMP OnDataChanged(DWORD, ULONGLONG, ULONGLONG, DWORD, DWORD) override { return S_OK; }
  STDMETHODIMP OnRecordsChanged(IUnknown *, DWORD, DWORD) override { return S_OK; }
};

// y = gain * x + offset of an inner enumerator, delivering at most limit values in all.
class AffineEnum final : public qv::HeapObject<IEnumFloatEx> {
 public:
  AffineEnum(IEnumFloatEx *inner, float gain, float offset, ULONG limit)
      : m_inner(inner), m_gain(gain), m_offset(offset), m_left(limit) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IEnumFloatEx>(this, iid, out);
  }
  STDMETHODIMP Clone(IEnumExBase **) override { return E_NOTIMPL; }
  STDMETHODIMP Skip(LONG count, LONG *skipped) override { return m_inner->Skip(count, skipped); }
  STDMETHODIMP GetPosition(LONG *position) override { return m_inner->GetPosition(position); }
  STDMETHODIMP HasData(VARIANT_BOOL *has) override { return m_inner->HasData(has); }
  STDMETHODIMP GetRate(EnumRate *rate) override { return m_inner->GetRate(rate); }
  STDMETHODIMP Next(ULONG count, float *values, ULONG *delivered) override {
    const ULONG ask = std::min(count, m_left);
    ULONG got = 0;
    HRESULT hr = ask ? m_inner->Next(ask, values, &got) : S_FALSE;
    for (ULONG i = 0; i < got; ++i) values[i] = m_gain * values[i] + m_offset;
    m_left -= got;
    *delivered = got;
    return got == count ? S_OK : S_FALSE;
  }

 private:
  CComPtr<IEnumFloatEx> m_inner;
  float m_gain, m_offset;
  ULONG m_left;
};

// y = 2x + 1 of one source channel of a data (not held), delivering at most limit values per
// block; it uses the channels listed in uses (identifiers compared by index and kind byte).
class LinearCalc final : public OffLineDataBase<ICalculationOutput, SettingsFace> {
 public:
  LinearCalc(IRecordData *data, ULONGLONG source, std::vector<ULONGLONG> uses = {},
             ULONG limit = 0xFFFFFFFF, DWORD flags = 0)
      : m_data(data), m_source(source), m_uses(std::move(uses)), m_limit(limit), m_flags(flags) {}

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IOffLineData, ICalculationOutput,
                                  qv::Member<&LinearCalc::SettingsIfFlagged, ICalculationSettings>>(
        this, iid, out);
  }
  // The settings face is answered only when flags were given.
  ICalculationSettings *SettingsIfFlagged() { return m_flags ? this : nullptr; }
  STDMETHODIMP DependsOn(ULONGLONG channel, LONG, LONG, LONG *uses) override {
    *uses = 0;
    for (ULONGLONG id : m_uses)
      if (DWORD(id) == DWORD(channel) && ((id >> 32) & 0xFF) == ((channel >> 32) & 0xFF))
        *uses = 0x40000000;
    return S_OK;
  }
  STDMETHODIMP OnDataChanged(DWORD flags, ULONGLONG, ULONGLONG, DWORD, DWORD) override {
    changes.push_back(flags);
    return S_OK;
  }

  // ICalculationOutput
  STDMETHODIMP GetScaling(double pair[2]) override {
    if (!scaling) return S_FALSE;
    pair[0] = (*scaling)[0];
    pair[1] = (*scaling)[1];
    return S_OK;
  }
  STDMETHODIMP MakeDataEnum(DWORD, ULONGLONG position, LONGLONG first, IUnknown *,
                            IUnknown **out) override {
    *out = nullptr;
    positions.push_back(position);
    firsts.push_back(first);
    CComPtr<IEnumFloatEx> inner;
    const HRESULT hr = m_data->MakeFloatEnum(DWORD(m_source >> 32), DWORD(m_source), position,
                                             0x7FFFFFFF, nullptr, &inner);
    if (!inner) return FAILED(hr) ? hr : E_FAIL;
    *out = static_cast<IEnumFloatEx *>(new AffineEnum(inner, 2.0f, 1.0f, m_limit));
    return S_OK;
  }

  // ICalculationSettings (answered only with flags)
  STDMETHODIMP Detach() override { return S_OK; }
  STDMETHODIMP GetResultClass(LONG, DWORD *classCode) override {
    *classCode = kCalcChannelClassCode;
    return S_OK;
  }
  STDMETHODIMP GetSourceCount(LONG *count) override {
    *count = 1;
    return S_OK;
  }
  STDMETHODIMP GetPrimarySource(ULONGLONG *channelId) override {
    *channelId = m_source;
    return S_OK;
  }
  STDMETHODIMP GetFlags(DWORD *flags) override {
    *flags = m_flags;
    return S_OK;
  }
  STDMETHODIMP SetOutputUnits(IUnitsConversion *) override { return S_OK; }
  STDMETHODIMP GetUnitsObject(IUnknown **object) override {
    *object = static_cast<IOffLineData *>(this);
    AddRef();
    return S_OK;
  }

  std::vector<DWORD> changes;
  std::vector<ULONGLONG> positions;
  std::vector<LONGLONG> firsts;
  const double (*scaling)[2] = nullptr;

 private:
  IRecordData *m_data;
  ULONGLONG m_source;
  std::vector<ULONGLONG> m_uses;
  ULONG m_limit;
  DWORD m_flags;
};

}  // namespace calctest
