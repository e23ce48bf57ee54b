// A data object over the records of another record data: its own records are empty skeletons
// that mirror the source's (count, lengths, time bases, start times, time-zero ticks), so that
// virtual channels (kind 4) can be attached, computed and stored here, while every request
// for another kind of channel data goes to the source unchanged.
//
// Rule A: kind byte 4 is answered by this object's own records, any other kind by the source.
// Rule B: always the source. Operations the shim cannot answer give E_NOTIMPL.
// Mirroring happens once, when the shim is made.
#pragma once

#include "data/recording/trevomemdata.h"

namespace TrevoData {

class TrevoMemDataShim final : public ZELData::TrevoMemData {
 public:
  // A shim over source (with one reference) as its IRecordData; E_POINTER for a null source.
  static HRESULT Make(IRecordData *source, IRecordData **out);
  ~TrevoMemDataShim() override;

  using TrevoMemData::FindChannelMapping;
  using TrevoMemData::GetNumChannels;
  using TrevoMemData::GetRecordChannel;
  using TrevoMemData::GetSampleRateAndOffset;
  using TrevoMemData::GetUnitsConversion;
  using TrevoMemData::GetValueAt;
  using TrevoMemData::GetValueAtFloat;
  using TrevoMemData::MakeFloatEnum;

  // Rule A
  STDMETHODIMP GetSamplingNumSamples(DWORD kind, DWORD channel, LONG *count) override;
  STDMETHODIMP GetNumSamples(DWORD kind, DWORD record, DWORD channel, LONG *count) override;
  STDMETHODIMP GetDataRange(DWORD kind, DWORD channel, ULONGLONG start, ULONGLONG end, DWORD option,
                            IZELString *title, IZELString *message, double range[2]) override;
  STDMETHODIMP HasChannelData(DWORD kind, DWORD record, DWORD channel, SHORT *has) override;
  HRESULT RecordUnitsText(DWORD kind, DWORD record, DWORD channel, ZEL::String *text) override;
  STDMETHODIMP GetUnitName(DWORD kind, DWORD record, DWORD channel, IUnitName **unit) override;
  HRESULT RecordSampleInterval(DWORD kind, DWORD record, DWORD channel, double *seconds) override;
  STDMETHODIMP GetSampleRateAndOffset(DWORD kind, DWORD record, DWORD channel, LONGLONG rate[2],
                                      double *offset) override;
  STDMETHODIMP PositionToSamplePosition(DWORD kind, DWORD channel, ULONGLONG position,
                                        ULONGLONG *samplePosition) override;
  STDMETHODIMP GetValueAt(DWORD kind, ULONGLONG position, DWORD channel, const double *scaling,
                          double *value) override;
  STDMETHODIMP GetValueAtFloat(DWORD kind, ULONGLONG position, DWORD channel, const double *scaling,
                               float *value) override;
  STDMETHODIMP MakeTypedEnum(DWORD kind, DWORD channel, DWORD elementType, ULONGLONG start,
                             LONG endTick, const double *scaling, IUnknown **out) override;
  STDMETHODIMP MakeFloatEnum(DWORD kind, DWORD channel, ULONGLONG start, LONG endTick,
                             const double *scaling, IEnumFloatEx **out) override;
  STDMETHODIMP MakePolyLineEnum(DWORD kind, DWORD channel, const LONGLONG ticksPerPixel[2],
                                ULONGLONG start, LONGLONG endPixel, const double *scaling,
                                DWORD option, IUnknown **out) override;
  STDMETHODIMP MakePixelRangeEnum(DWORD kind, DWORD channel, const LONGLONG ticksPerPixel[2],
                                  ULONGLONG start, LONGLONG endPixel, const double *scaling,
                                  DWORD option, IEnumTripleFloatPixEx **out) override;
  STDMETHODIMP GetRecordChannel(DWORD kind, DWORD record, DWORD channel,
                                IZELRecordChannel **out) override;
  // ITrevoData2's channel test and sampling count: rule A over the source's IRecordData.
  STDMETHODIMP HasChannelInBlock(DWORD kind, DWORD block, DWORD channel, SHORT *has) override;
  STDMETHODIMP GetOpenRecordSampleCount(DWORD kind, DWORD channel, LONG *count) override;

  // Rule B
  STDMETHODIMP GetRecordChannelSet(DWORD kind, DWORD record, ZEL::Bitset *set) override;
  STDMETHODIMP GetUnitsConversion(DWORD kind, DWORD record, DWORD channel,
                                  UnitConvRep **conversion) override;
  HRESULT RecordScaling(DWORD kind, DWORD record, DWORD channel, double scaling[2]) override;
  STDMETHODIMP GetRecordTimeInfo(DWORD kind, DWORD record, DWORD reserved,
                                 RecordTimeInfo *info) override;

  // Not implemented (QueryChannelTitle for both faces).
  STDMETHODIMP QueryChannelTitle(DWORD, DWORD, DWORD, ZEL::String *) override { return E_NOTIMPL; }
  STDMETHODIMP GetNumChannels(DWORD, LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP GetTotalLength(DWORD, DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP GetSampleRate(DWORD, DWORD, DWORD, LONGLONG[2]) override { return E_NOTIMPL; }
  HRESULT RecordSampleToTick(DWORD, DWORD, DWORD, double, double *) override { return E_NOTIMPL; }
  HRESULT RecordTickToSample(DWORD, DWORD, DWORD, double, double *) override { return E_NOTIMPL; }
  STDMETHODIMP SamplePositionToPosition(DWORD, DWORD, ULONGLONG, ULONGLONG *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP Reserved1(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Reserved2(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP MakePixelEnum(DWORD, DWORD, const LONGLONG[2], ULONGLONG, LONGLONG, const double *,
                             DWORD, IEnumFloatPixEx **) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP MakeBlockingEnum(DWORD, DWORD, DWORD, DWORD, DWORD, IEnumShortEx **) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetNumChannelsOfKind(DWORD, LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP PositionToBlockPosition(ULONGLONG, ULONGLONG *) override { return E_NOTIMPL; }
  STDMETHODIMP BlockPositionToPosition(const ULONGLONG *, ULONGLONG *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP FindChannelMapping(DWORD, DWORD, DWORD, BYTE[16], DWORD *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetCompleteDataEnd(DWORD, ULONGLONG *) override { return E_NOTIMPL; }
  STDMETHODIMP GetTotalLength64(DWORD, LONGLONG *) override { return E_NOTIMPL; }
  STDMETHODIMP BlockPositionToDataPosition(ULONGLONG, ULONGLONG *) override { return E_NOTIMPL; }
  STDMETHODIMP GetTotalTicks64(DWORD, ULONGLONG *) override { return E_NOTIMPL; }
  // ISetVirtualChans
  STDMETHODIMP FindChannelMapping(LONG, LONG, VChanMapping *, LONG *) override { return E_NOTIMPL; }

  // IZELChannelInfo: the second operation by rule A on the identifier's kind byte; E_NOTIMPL
  // for another kind when the source has no channel information.
  STDMETHODIMP QueryChannelInfo(DWORD value, ULONGLONG channelId, DWORD *infoFlags, DWORD *second,
                                ULONGLONG reference) override;

  // IZELCalcVariablesAccess: the collection and the lookup are the source's (E_NOTIMPL when it
  // has none); adding is not implemented.
  STDMETHODIMP AddVariablesFrom(DWORD, DWORD, IZELCalcVariables *) override { return E_NOTIMPL; }
  STDMETHODIMP GetCalcVariables(DWORD a, DWORD b, IZELCalcVariables **variables) override;
  STDMETHODIMP AddVariable(DWORD, DWORD, IZELCalcVariable *) override { return E_NOTIMPL; }
  STDMETHODIMP FindVariable(DWORD value, IZELString *name, IZELCalcVariable **variable) override;

  // IRecordDataServices: the source's CreateData (kind 0); E_FAIL when the source has no
  // services or made nothing.
  STDMETHODIMP CreateData(DWORD kind, IRecordData **out) override;

  // ITrevoDataSink: the online input cannot feed a shim; the channel setup and the last
  // error remain. The same calls of IZELDataSink answer alike.
  STDMETHODIMP CanSample(ULONGLONG *, SHORT *) override { return E_NOTIMPL; }
  STDMETHODIMP OnSamplingStart(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP OnRecordStart(LONG, IUnknown *, double, const double *, ULONGLONG, DWORD,
                             WORD) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP OnRecordStart(LONG, IUnknown *, const double *, ULONGLONG, DWORD, WORD) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP OnNewData(ULONGLONG) override { return E_NOTIMPL; }
  STDMETHODIMP OnRecordEnd(HRESULT, LONG_PTR) override { return E_NOTIMPL; }
  STDMETHODIMP OnSamplingStop(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP OnEvent(HRESULT, ULONGLONG, ULONGLONG) override { return E_NOTIMPL; }

  IRecordData *Source() const { return m_source; }

 private:
  TrevoMemDataShim(IRecordData *source, TrevoMemData *memSource);
  void Mirror();

  CComPtr<IRecordData> m_source;
  CComPtr<IZELCalcVariablesAccess> m_sourceVariables;
  CComPtr<IZELChannelInfo> m_sourceInfo;
};

}  // namespace TrevoData
