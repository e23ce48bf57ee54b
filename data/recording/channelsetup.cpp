// The acquisition side's channel setup of the default record, and IZELDataSink's plain-text
// forms of the sampling calls.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "data/blocks/blockdata.h"
#include "data/recording/blockposition.h"
#include "data/recording/trevomemdata.h"
#include "platform/com/com_error.h"
#include "utility/text/numtext.h"

namespace ZELData {

namespace {

// Marks an id whose kind is left open; ConfigureChannel strips it before the id is used.
constexpr ULONGLONG kAutomaticKindBit = 1ull << 62;
constexpr DWORD kChannelBlockLength = 16000;

DWORD IndexOf(ULONGLONG id) { return DWORD(id); }
DWORD KindByte(ULONGLONG id) { return DWORD(id >> 32) & 0xFF; }
// The index fills the low 32 bits and the kind starts at bit 32, so kind 2 with index 5 is
// 0x200000005.
ULONGLONG IdOf(DWORD kind, DWORD index) { return ULONGLONG(kind) << 32 | index; }

// Serves both as a check and as a test for "given": the {0, 0} that callers start from counts as
// no ratio.
bool Positive(const LONGLONG *ratio) {
  return ratio && ratio[0] > 0 && ratio[1] > 0;
}

double Seconds(const Rational &interval) {
  return double(interval.numerator()) / double(interval.denominator());
}

// a/b * c/d reduced; false when it does not fit.
bool MultiplyRatios(const LONGLONG a[2], const LONGLONG c[2], LONGLONG out[2]) {
  LONGLONG n1 = a[0], d1 = a[1], n2 = c[0], d2 = c[1];
  // Cancelling crosswise before multiplying keeps the terms small: 1000/1 * 1/2000 becomes 1/1 *
  // 1/2. The result is fully reduced only if both inputs were.
  const LONGLONG g1 = std::gcd(n1, d2), g2 = std::gcd(n2, d1);
  // gcd(0, 0) is 0, so the test prevents a division by zero.
  if (g1) n1 /= g1, d2 /= g1;
  if (g2) n2 /= g2, d1 /= g2;
  // The output may be half written when this is false, so it must not be used then.
  return !__builtin_mul_overflow(n1, n2, &out[0]) && !__builtin_mul_overflow(d1, d2, &out[1]) &&
         out[1] != 0;
}

// Null both for a null source and for one without the interface, so callers test only the pointer.
CComPtr<IDataSourceConfig> ConfigOf(IUnknown *source) {
  CComPtr<IDataSourceConfig> config;
  if (source)
    source->QueryInterface(IID_IDataSourceConfig, reinterpret_cast<void **>(&config));
  return config;
}

}  // namespace

// Only the index half of the id is used. A null name is assigned as the empty string, and the old
// name goes out if asked for.
STDMETHODIMP TrevoMemData::NameChannel(ULONGLONG channel, IZELString *name, IZELString **previous) {
  if (previous) *previous = nullptr;
  return qv::ComBoundary([&]() -> HRESULT {
    ZEL::String old;
    AssignChannelName(IndexOf(channel), name ? ZEL::String::FromInterface(name) : ZEL::String(),
                      &old);
    if (previous) old.GetInterface(previous);
    return S_OK;
  });
}

STDMETHODIMP TrevoMemData::NameChannel(ULONGLONG channel, const WCHAR *name,
                                       IZELString **previous) {
  if (previous) *previous = nullptr;
  // Unlike the overload above, this one refuses virtual channels.
  if (KindByte(channel) == kVirtualKind) return E_NOTIMPL;
  return qv::ComBoundary([&]() -> HRESULT {
    ZEL::String old;
    AssignChannelName(IndexOf(channel), ZEL::String(name ? name : u""), &old);
    if (previous) old.GetInterface(previous);
    return S_OK;
  });
}

// Enabling builds a new channel and puts it in the default record in place of any old one;
// disabling takes it out. The tick interval must already be set, because the samples per tick are
// worked out from it. A kind byte that is neither virtual nor calculated is treated as sampled.
HRESULT TrevoMemData::SetDefaultChannel(ULONGLONG channelId, bool enable, DWORD formatCode,
                                        IUnitsConversion *units, const LONGLONG channelRate[2],
                                        IChannelNameProvider *provider) {
  const DWORD kind = KindByte(channelId) == kVirtualKind     ? kVirtualKind
                     : KindByte(channelId) == kCalculatedKind ? kCalculatedKind
                                                              : kSampledKind;
  const DWORD index = IndexOf(channelId);
  // Virtual channels are exempt because they never enter m_enabledChannels.
  if (kind != kVirtualKind && index > 63) return E_INVALIDARG;
  if (!enable) {
    if (kind != kVirtualKind) m_enabledChannels.SetBit(index, false);
    // Disabling a channel that is not there succeeds without touching the record.
    return m_defaultRecord.GetChannel(kind, index) ? m_defaultRecord.PutChannel(kind, index, nullptr)
                                                   : S_OK;
  }
  // Samples per tick: the channel's samples per second times the seconds per tick.
  const Rational &interval = m_defaultRecord.tickInterval;
  const LONGLONG seconds[2] = {interval.numerator(), interval.denominator()};
  if (!Positive(seconds)) return E_INVALIDARG;
  LONGLONG perTick[2] = {1, 1};
  // 1000 samples per second with a tick of 1/2000 s gives 1/2 sample per tick. Without a rate the
  // channel takes one sample per tick.
  if (channelRate && !MultiplyRatios(channelRate, seconds, perTick)) return E_INVALIDARG;
  if (!Positive(perTick)) return E_INVALIDARG;
  UnitConvHandle handle;
  if (units)
    UnitConvHandle::BindConversion(handle, units);
  else
    UnitConvHandle::InitDefault(handle);
  // The interval turned over, in ticks per second: 1/2000 becomes 2000/1.
  const LONGLONG tickRate[2] = {seconds[1], seconds[0]};
  RecordChannelBlockOwner *made = nullptr;
  HRESULT hr = RecordChannelFactory::MakeSampledChannel(
      &made, static_cast<ITrevoData2 *>(this), IdOf(kind, index), LONG(RecordCount()), &handle,
      nullptr, formatCode, RateRecord{perTick[0], perTick[1], 0}, tickRate, kChannelBlockLength,
      kChannelBlockLength);
  if (FAILED(hr) || !made) return FAILED(hr) ? hr : E_FAIL;
  CComPtr<RecordChannelBlockOwner> channel;
  channel.Attach(made);
  hr = m_defaultRecord.PutChannel(kind, index, channel);
  if (FAILED(hr)) return hr;
  // Done only after the record has taken the channel, so a failure above leaves the enabled set
  // and the channel count as they were.
  if (kind != kVirtualKind) {
    m_enabledChannels.SetBit(index, true);
    GrowChannelCount(LONG(index) + 1);
  }
  ZEL::String name;
  // The name is assigned only if the provider answers S_OK and it differs from the present one.
  // The count is tested first so that an index past the end is not read.
  if (provider && provider->GetChannelName(LONG(index), name.Out()) == S_OK && kind != kVirtualKind &&
      (index >= channelNames.GetCount() || channelNames[index] != name))
    AssignChannelName(index, name, nullptr);
  return S_OK;
}

// The list is complete before the first renewal, so renewing cannot disturb the search. The sinks
// are marked for rebuilding even if nothing depends on the channel.
void TrevoMemData::InvalidateDependants(ULONGLONG channelId) {
  m_sampling.rebuildSinks = true;
  DependenceList list;
  FindDependentChannels(channelId, channelId, 0x40000000, list);
  for (const ChanDependence &entry : list) RenewDefaultChannel(entry.channelId);
}

STDMETHODIMP TrevoMemData::ConfigureChannel(ULONGLONG channel, SHORT enable,
                                            IUnitsConversion *units, const LONGLONG *channelRate,
                                            const LONGLONG *tickInterval, DWORD,
                                            IUnknown *source) {
  // 0x4000000000000003 becomes sampled channel 3, while an id that also carries a kind byte keeps
  // that kind.
  if (channel & kAutomaticKindBit) {
    channel &= ~kAutomaticKindBit;
    if (KindByte(channel) == 0) channel |= IdOf(kSampledKind, 0);
  }
  // A null ratio means "not given" and falls back on the source; one that is given must be
  // positive in both terms.
  if ((tickInterval && !Positive(tickInterval)) || (channelRate && !Positive(channelRate)))
    return E_INVALIDARG;
  return qv::ComBoundary([&]() -> HRESULT {
    CComPtr<IDataSourceConfig> config = ConfigOf(source);
    LONGLONG interval[2] = {0, 0};
    if (tickInterval) {
      interval[0] = tickInterval[0];
      interval[1] = tickInterval[1];
    } else if (config) {
      config->GetTickInterval(interval);
    }
    // With no interval from the argument or the source, the record keeps the one it has.
    if (Positive(interval)) {
      // Must come before SetDefaultChannel, which divides the channel's rate into ticks of this
      // interval. The block state then copies the record's value so that the two agree.
      HRESULT hr = m_defaultRecord.SetSampleRate(interval);
      if (FAILED(hr)) return hr;
      m_blockState.rate = m_defaultRecord.tickInterval;
    }
    DWORD format = kFormat16Bit;
    LONGLONG rate[2] = {0, 0};
    CComPtr<IChannelNameProvider> provider;
    CComPtr<IUnitsConversion> configured;
    if (config) {
      SHORT enabled = 0;
      // The source's enabled flag is read but not used here: the enable argument decides.
      if (config->GetChannel(LONG(IndexOf(channel)), &enabled, &format, &configured, rate) != S_OK)
        format = kFormat16Bit;
      config->GetNameProvider(&provider);
    }
    // The caller's rate wins over the source's.
    if (channelRate) {
      rate[0] = channelRate[0];
      rate[1] = channelRate[1];
    }
    const HRESULT hr = SetDefaultChannel(channel, enable != 0, format, units,
                                         Positive(rate) ? rate : nullptr, provider);
    if (FAILED(hr)) return hr;
    const DWORD kind = KindByte(channel);
    // Other kinds are turned into the sampled id, matching the kind under which SetDefaultChannel
    // stored the channel.
    InvalidateDependants(kind == kCalculatedKind || kind == kVirtualKind
                             ? channel
                             : IdOf(kSampledKind, IndexOf(channel)));
    return S_OK;
  });
}

STDMETHODIMP TrevoMemData::ConfigureChannel(ULONGLONG channel, SHORT enable, double rate,
                                            const UnitScaleInfo *base, const WCHAR *baseUnit,
                                            const UserScaleInfo *user, const WCHAR *userUnit,
                                            DWORD reserved, IUnknown *source) {
  // Refuses NaN, infinities and rates of 0 or less; when disabling, the rate is not looked at.
  if (enable && !(std::isfinite(rate) && rate > 0)) return E_INVALIDARG;
  return qv::ComBoundary([&]() -> HRESULT {
    UnitConvHandle units;
    if (base)
      UnitConvHandle::Bind(units, *base, ZEL::String(baseUnit ? baseUnit : u""), user,
                           ZEL::String(userUnit ? userUnit : u""));
    if (!enable)
      return ConfigureChannel(channel, 0, units.Get(), nullptr, nullptr, reserved, source);
    LONG n = 0, d = 1;
    ZEL::ApproximateFraction(rate, &n, &d);
    // A rate too small for the fraction can come out as 0, which is refused here.
    if (n <= 0 || d <= 0) return E_INVALIDARG;
    const LONGLONG channelRate[2] = {n, d};
    // One tick per sample of the fastest channel.
    double fastest = rate;
    const DWORD index = IndexOf(channel);
    // The channel being set is left out, as its old rate is about to be replaced.
    for (DWORD i = 0; i < m_defaultRecord.ChannelCount(kSampledKind); ++i) {
      double seconds = 0;
      if (i != index && m_defaultRecord.GetChannel(kSampledKind, i) &&
          RecordSampleInterval(kSampledKind, kDefaultRecord, i, &seconds) == S_OK && seconds > 0)
        fastest = std::max(fastest, 1.0 / seconds);
    }
    const Rational &current = m_defaultRecord.tickInterval;
    const double now = current.numerator() > 0 ? 1.0 / Seconds(current) : 0;
    // Keeps the present interval when it already fits to within 1e-5, so it is not replaced by a
    // newly approximated fraction. At 1000 ticks per second, a fastest rate of 1000.005 is close
    // enough, since 0.005 is below 0.01.
    if (now > 0 && std::fabs(fastest - now) <= 1e-5 * now)
      return ConfigureChannel(channel, enable, units.Get(), channelRate, nullptr, reserved, source);
    LONG tn = 0, td = 1;
    // Setting 2000 Hz beside a 1000 Hz channel makes the fastest rate 2000 and the tick 1/2000 s;
    // the slower channel's stored rate is not changed here.
    ZEL::ApproximateFraction(1.0 / fastest, &tn, &td);
    if (tn <= 0 || td <= 0) return E_INVALIDARG;
    const LONGLONG interval[2] = {tn, td};
    return ConfigureChannel(channel, enable, units.Get(), channelRate, interval, reserved, source);
  });
}

// Takes the interval, storage and sampled channels from the source in one go. The interval is set
// before the channels because each of them is built from it.
STDMETHODIMP TrevoMemData::SetupChannels(IUnknown *source) {
  CComPtr<IDataSourceConfig> config = ConfigOf(source);
  if (!config) return E_NOINTERFACE;
  return qv::ComBoundary([&]() -> HRESULT {
    CComPtr<IChannelNameProvider> provider;
    config->GetNameProvider(&provider);
    m_sourceStorage.Release();
    config->GetStorage(&m_sourceStorage);
    LONGLONG interval[2] = {0, 0};
    config->GetTickInterval(interval);
    if (!Positive(interval)) return E_INVALIDARG;
    HRESULT hr = m_defaultRecord.SetSampleRate(interval);
    if (FAILED(hr)) return hr;
    m_blockState.rate = m_defaultRecord.tickInterval;
    // Starts empty; SetDefaultChannel sets the bit again for each channel it enables.
    m_enabledChannels = ZEL::Bitset();
    LONG count = 0;
    config->GetChannelCount(&count);
    // Covers the record's channels as well as the source's: with 4 in the source and 8 in the
    // record, 4 to 7 are visited and disabled. A negative count is taken as 0.
    const DWORD n = std::max<DWORD>(DWORD(std::max<LONG>(count, 0)),
                                    m_defaultRecord.ChannelCount(kSampledKind));
    // Stops at 63, the highest index SetDefaultChannel takes; going further would fail the whole
    // call.
    for (DWORD i = 0; i < n && i <= 63; ++i) {
      SHORT enabled = 0;
      DWORD format = kFormat16Bit;
      CComPtr<IUnitsConversion> units;
      LONGLONG rate[2] = {0, 0};
      if (LONG(i) >= count || config->GetChannel(LONG(i), &enabled, &format, &units, rate) != S_OK)
        enabled = 0;
      hr = SetDefaultChannel(IdOf(kSampledKind, i), enabled != 0, format, units,
                             Positive(rate) ? rate : nullptr, provider);
      if (FAILED(hr)) return hr;
    }
    m_sampling.rebuildSinks = true;
    // Walks a copy, so a renewal that changes m_levels cannot upset the loop.
    const std::vector<ChanLevel> levels = m_levels;
    for (const ChanLevel &level : levels) RenewDefaultChannel(level.channelId);
    return S_OK;
  });
}

STDMETHODIMP TrevoMemData::OnRecordStart(LONG id, IUnknown *source, const double start[2],
                                         ULONGLONG offset, DWORD zeroTick, WORD newRecord) {
  const Rational &interval = m_defaultRecord.tickInterval;
  // Ticks per second, or 0 while the record has no positive interval, which also avoids dividing
  // by zero.
  const double rate = interval.numerator() > 0 ? 1.0 / Seconds(interval) : 0;
  return OnRecordStart(id, source, rate, start, offset, zeroTick, newRecord);
}

// Position 0 stands for the live end of the data; other positions are first converted to a block
// position.
STDMETHODIMP TrevoMemData::AddComment(ULONGLONG channel, const WCHAR *text, ULONGLONG position,
                                      LONG flags, IUnknown **comment) {
  if (KindByte(channel) == kVirtualKind || !comment) return E_INVALIDARG;
  *comment = nullptr;
  ULONGLONG at = kLivePosition;
  // A position the data cannot place yet (in the record being sampled) is the end marker.
  if (position) {
    const HRESULT hr = DataPositionToBlockPosition(position, &at);
    if (FAILED(hr)) return hr;
    if (hr != S_OK) at = kLivePosition;
  }
  return qv::ComBoundary([&]() -> HRESULT {
    const size_t pending = m_pendingComments.size();
    CComPtr<ITrevoComment> made = NewComment(ZEL::String(text ? text : u""), LONG(IndexOf(channel)),
                                             &at, DWORD(flags), CommentFlags::kDataMade);
    // No comment object has two meanings. If the pending list grew, the comment is waiting there
    // and the caller gets S_FALSE with a null pointer; otherwise it was refused.
    if (!made) return m_pendingComments.size() > pending ? S_FALSE : E_INVALIDARG;
    // Gives the caller a reference of its own, as the local one is released on return.
    return made->QueryInterface(IID_IZELComment, reinterpret_cast<void **>(comment));
  });
}

// The object is accepted only if it answers for ITrevoComment. The reference held here keeps it
// alive until the deletion has finished.
STDMETHODIMP TrevoMemData::DeleteComment(IUnknown *comment) {
  CComPtr<ITrevoComment> c;
  if (!comment ||
      FAILED(comment->QueryInterface(IID_ITrevoComment, reinterpret_cast<void **>(&c))) || !c)
    return E_INVALIDARG;
  return qv::ComBoundary([&]() -> HRESULT {
    ITrevoComment *one = c;
    DeleteComments(1, &one, true);
    return S_OK;
  });
}

}  // namespace ZELData
