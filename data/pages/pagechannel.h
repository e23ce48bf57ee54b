// One channel of one page: the record-channel face over the page's samples, computed on
// demand at the page's output rate from its accepted sub-pages (their running mean) into
// 16,000-sample double blocks, and the page-channel face that reaches the sub-pages' source.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "data/pages/pageblocks.h"
#include "data/pages/pageinfo.h"
#include "data/recording/datainterfaces.h"
#include "data/recording/recordchannel.h"

QV_DEFINE_IID(IZELPageChannel, "{31482C6F-44A1-4208-8A8E-B9E848FCCC95}");
struct DECLSPEC_NOVTABLE IZELPageChannel : public IUnknown {
  // Sub-pages, one more while the page is recorded (unless it has none yet outside block
  // mode).
  STDMETHOD(GetNumSubPages)(LONG *count) PURE;
  // -1 is sub-page 0; past the sub-pages the online record.
  STDMETHOD(GetSubPageRecord)(LONG index, LONG *record) PURE;
  // The source's poly-line enumerator of this channel in the sub-page's record, from tick
  // start.
  STDMETHOD(MakeSubPagePolyLineEnum)
  (LONG index, DWORD kind, const LONGLONG ticksPerPixel[2], LONG start, LONGLONG endPixel,
   const double *scaling, DWORD option, IUnknown **out) PURE;
  // The source's value enumerator of this channel at (sub-page record << 32 | sample).
  STDMETHOD(MakeSubPageValueEnum)
  (LONG index, DWORD kind, LONG sample, LONG endTick, const double *scaling,
   IEnumFloatEx **out) PURE;
};

namespace ZELData {

// The kind word page channels and pages ask the source with.
inline constexpr DWORD kPageKind = 0xc0000000u;
// The double block format.
// ReadSamples: a position equal to the count is an error rather than the last sample.
inline constexpr DWORD kExactEnd = 0x4000000u;
// Kinds that ask for values in converted units.
inline constexpr DWORD kConvertedUnits = 0x3000u;

// The heap a page channel's blocks come from for a source.
IHeap *PageHeapOf(IRecordData *source);

class PageChannel final : public qv::HeapObject<IZELPageChannel, IZELRecordChannelCpp> {
 public:
  // source is held counted; info and settings are the page's and outlive the channel.
  PageChannel(IRecordData *source, ULONGLONG channel, const PageTriggerSettings &settings,
              const PageInfo &info, bool makeStore);
  ~PageChannel() override;

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;

  // IZELPageChannel
  STDMETHODIMP GetNumSubPages(LONG *count) override;
  STDMETHODIMP GetSubPageRecord(LONG index, LONG *record) override;
  STDMETHODIMP MakeSubPagePolyLineEnum(LONG index, DWORD kind, const LONGLONG ticksPerPixel[2],
                                       LONG start, LONGLONG endPixel, const double *scaling,
                                       DWORD option, IUnknown **out) override;
  STDMETHODIMP MakeSubPageValueEnum(LONG index, DWORD kind, LONG sample, LONG endTick,
                                    const double *scaling, IEnumFloatEx **out) override;

  // IZELRecordChannel
  HRESULT Clone(IZELRecordChannelCpp **out) override;
  HRESULT SetOwner(DWORD, IUnknown *) override { return E_NOTIMPL; }
  HRESULT SetOwnerAndIndex(DWORD, IUnknown *, LONG) override { return E_NOTIMPL; }
  HRESULT SetRecordLength(LONG, DWORD) override { return E_NOTIMPL; }
  HRESULT SetSampleRate(DWORD, const LONGLONG[2]) override { return E_NOTIMPL; }
  // A negative kind gives the count in ticks, (count - offset) / samples per tick.
  HRESULT GetNumSamples(DWORD flags, LONG *count) const override;
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT GetUnitsText(DWORD, ZEL::String *) override { return E_NOTIMPL; }
  HRESULT GetUnitsConversion(DWORD, UnitConvHandle *) const override { return E_NOTIMPL; }
  HRESULT GetScaling(DWORD, double[2]) const override { return E_NOTIMPL; }
  HRESULT GetSampleRate(DWORD reserved, LONGLONG rate[2]) const override;
  // E_INVALIDARG for a null output.
  HRESULT GetSampleRateAndOffset(DWORD reserved, RateRecord *rate) const override;
  // Tick INT_MAX gives the sample count; sample INT_MAX uses it.
  HRESULT TickToSample(DWORD flags, double tick, double *sample) const override;
  HRESULT SampleToTick(DWORD flags, double sample, double *tick) const override;
  // out[0] the maximum, out[1] the minimum over [start, end]; S_FALSE from at or past the
  // count; a progress answer other than 0 stops the walk.
  HRESULT GetDataRange(DWORD flags, LONG start, LONG end, DWORD reserved, IProgress *progress,
                       double out[2]) override;
  // The value at a tick of the page. Without accepted sub-pages the gap marker and S_OK; at
  // or past the count the failed-read marker and E_FAIL.
  HRESULT GetValueAt(DWORD flags, LONG position, const double *scale, double *value) override;
  HRESULT GetValueAtFloat(DWORD flags, LONG position, const double *scale, float *value) override;
  HRESULT MakeTypedEnum(DWORD, DWORD, LONG, LONG, const double *, IUnknown **out) override;
  // Block 0's enumerator over [start, end] with this channel as its block chain; S_FALSE
  // and none without accepted sub-pages; E_INVALIDARG for end before start.
  HRESULT MakeFloatEnum(DWORD flags, LONG start, LONG end, const double *scale,
                        IEnumFloatEx **out) override;
  // The per-pixel forms over the page's samples: at one sample per pixel or less (or, for
  // poly-lines, in step, point or joined drawing) over all samples, else block 0's per-pixel
  // mean or (minimum, maximum, mean) walking the page's blocks. S_FALSE and none without
  // accepted sub-pages; E_INVALIDARG for a zero or missing ratio.
  HRESULT MakePixelEnum(DWORD flags, const LONGLONG ticksPerPixel[2], LONGLONG first,
                        LONGLONG second, const double *scale, DWORD mode,
                        IEnumFloatPixEx **out) override;
  HRESULT MakePixelRangeEnum(DWORD flags, const LONGLONG ticksPerPixel[2], LONGLONG first,
                             LONGLONG second, const double *scale, DWORD mode,
                             IEnumTripleFloatPixEx **out) override;
  HRESULT MakePolyLineEnum(DWORD flags, const LONGLONG ticksPerPixel[2], LONGLONG first,
                           LONGLONG second, const double *scale, WORD mode,
                           IUnknown **out) override;
  HRESULT TakeDataSource(DWORD, IZELRecordChannel *) override { return E_NOTIMPL; }
  HRESULT OnRecordStart(DWORD, IUnknown *, LONGLONG, DWORD, WORD,
                        IPersistBlockAllocCpp *) override {
    return E_NOTIMPL;
  }
  HRESULT OnRecordStop(DWORD, DWORD, DWORD) override { return E_NOTIMPL; }
  HRESULT StopSampling() override { return E_NOTIMPL; }
  HRESULT PullOnlineData(DWORD, LONGLONG, LONGLONG *) override { return E_NOTIMPL; }
  // The block holding *sample, filled and locked for the caller; *index the sample's place
  // in it. S_FALSE with a block; S_FALSE and none at or past the count.
  HRESULT FindBlock(DWORD flags, LONGLONG *sample, DWORD *index, IZELBlockDataCpp **block) override;
  HRESULT SetUnitsConversion(DWORD, IUnitsConversion *) override { return E_NOTIMPL; }
  // Lets go of the memory of every unlocked block; the blocks stay and fill again.
  HRESULT DiscardBlockMemory() override;
  HRESULT QueryChannelDataSource(DWORD, ZEL::String *) override { return E_NOTIMPL; }
  HRESULT AssignChannelDataSource(DWORD, const ZEL::String &) override { return E_NOTIMPL; }
  HRESULT GetDataFormat(DWORD reserved, DWORD *code) const override;
  bool IsCalculated() const override { return false; }
  HRESULT SetCalcSource(IUnknown *) override { return E_NOTIMPL; }
  HRESULT NeedsRecalculation(DWORD, LONG, LONG, LONG *, LONG *) override { return E_NOTIMPL; }
  HRESULT Recalculate(DWORD, LONG, LONG) override { return E_NOTIMPL; }
  HRESULT GetTypeCodes(DWORD, DWORD *, DWORD *) const override { return E_NOTIMPL; }
  HRESULT GetNumSamples64(DWORD flags, LONGLONG *count) const override;
  HRESULT GetValueAt64(DWORD, LONGLONG, const double *, double *) override { return E_NOTIMPL; }
  HRESULT GetValueAtFloat64(DWORD, LONGLONG, const double *, float *) override { return E_NOTIMPL; }
  HRESULT MakeVectorEnum(DWORD, DWORD, LONGLONG, LONGLONG, const double *, IUnknown **) override {
    return E_NOTIMPL;
  }
  HRESULT GetSettingValue(const ZEL::String &, DWORD, ZEL::String *) override { return E_NOTIMPL; }
  HRESULT SetSettingValue(DWORD, const ZEL::String &, const ZEL::String &) override {
    return E_NOTIMPL;
  }

  // IZELRecordChannelCpp: nothing of the stored forms.
  HRESULT SwitchToNewFile(const HBlkIStream &, LONG, DWORD) override { return E_NOTIMPL; }
  HRESULT AppendBlock(IZELBlockDataCpp *) override { return E_NOTIMPL; }
  HRESULT CloneCpp(IZELRecordChannelCpp **out) override { return Clone(out); }
  HRESULT CopyRange(DWORD, LONG, LONG, IUnknown *, LONGLONG, IHeap *, DWORD,
                    IZELRecordChannelCpp **) override {
    return E_NOTIMPL;
  }
  HRESULT WriteBlocksPart(BlockSink *, DWORD, DWORD, ULONGLONG *) override { return E_NOTIMPL; }
  HRESULT WriteBlockArray(DWORD, ZEL::BinOStream &) override { return E_NOTIMPL; }
  HRESULT ReadBlockArray(DWORD, ZEL::BinIStream &) override { return E_NOTIMPL; }
  HRESULT RecoverBlocks(DWORD, LONG *) override { return E_NOTIMPL; }
  HRESULT GetMaxStreamPosition(const HBlkIStream *, ULONGLONG *) const override {
    return E_NOTIMPL;
  }
  HRESULT CommitOnlineBlock(DWORD, DWORD) override { return E_NOTIMPL; }
  HRESULT WriteBlocksFrom(ZEL::BinOStream &, LONG) override { return E_NOTIMPL; }
  HRESULT ReadBlockUpdates(ZEL::BinIStream &) override { return E_NOTIMPL; }
  HRESULT PersistCurrentBlock() override { return E_NOTIMPL; }
  HRESULT WriteNoUpdate(ZEL::BinOStream &) override { return E_NOTIMPL; }
  HRESULT SkipUpdate(ZEL::BinIStream &) override { return E_NOTIMPL; }
  HRESULT WriteOnlineUpdate(DWORD, ZEL::BinOStream &) override { return E_NOTIMPL; }
  HRESULT ReadOnlineUpdate(ZEL::BinIStream &) override { return E_NOTIMPL; }
  HRESULT GetUnsavedTail(DWORD, LONG *, LONG *) const override { return E_NOTIMPL; }
  HRESULT SwitchBlocksToFile(const HBlkIStream &, DWORD, DWORD) override { return E_NOTIMPL; }
  HRESULT WriteBlocksRange(DWORD, BlockSink *, DWORD, DWORD, ULONGLONG *) override {
    return E_NOTIMPL;
  }

  // The block of index filled and locked (S_FALSE), or E_FAIL when none can be made.
  HRESULT GetFilledBlock(DWORD kind, LONG index, IZELBlockDataCpp **block);
  // The stored block with a reference, an empty one made when missing; never filled.
  HRESULT GetCachedBlock(LONG index, IZELBlockDataCpp **block);
  // (scale, offset) of the source's conversion for the kind in the first sub-page's record;
  // with base and a scale other than 0, composed with base.
  HRESULT GetScaling(DWORD kind, const double *base, double out[2]) const;
  // Takes the page's sub-pages again: rate, count and an empty store. While the page is
  // recorded with averaging the store stays: a rejected last sweep is taken back out of the
  // mean, and the mean is kept as the one the next sweep mixes with.
  void Refresh();

  // Recording while the page is sampled. A sweep starts in the page's online record: the
  // recording state is made (sample count 0) when there is none and pages average; on a
  // page already recorded only the read position moves (S_FALSE). Ticks arrive: the samples
  // they complete are appended (the source's values, or gaps), as the running mean of the
  // accepted sweeps from the second sweep on; *blockAdded tells whether a block was made.
  // S_FALSE when no sample is due; E_FAIL without a store; E_FAIL when a block gets no
  // memory (those samples are appended with the next ticks). The record ends: a page of one
  // block ends at its last sample. Recording stops: the state goes, the blocks stay.
  HRESULT RecordingStart();
  HRESULT AppendTicks(bool gap, LONG ticks, bool *blockAdded);
  HRESULT RecordingEnd();
  HRESULT RecordingStopped();
  bool IsRecorded() const { return m_online != kFalse; }

  LONG SampleCount() const { return m_samples; }
  const Rational &SamplesPerTick() const { return m_rate; }
  double SampleOffset() const { return m_offset; }
  DWORD ChannelIndex() const { return DWORD(m_channel); }
  ULONGLONG ChannelId() const { return m_channel; }
  IRecordData *Source() const { return m_source; }
  PageBlockStore *Store() const { return m_store.get(); }
  const PageInfo &Info() const { return m_info; }

 private:
  PageChannel(const PageChannel &other);
  void Measure(bool makeStore);
  bool SamplesPerPixel(const LONGLONG ticksPerPixel[2], Rational *spp) const;
  // Block 0's per-pixel form from pixel a to b, walking the page's blocks.
  using BlockPixels =
      std::function<HRESULT(IZELBlockDataCpp *head, const RateRecord &rate, LONG a, LONG b)>;
  // At one sample per pixel or less the stepped form (an EnumPix::StepForm) over all samples,
  // else block's.
  HRESULT PerPixel(DWORD flags, const LONGLONG ticksPerPixel[2], LONGLONG first, LONGLONG second,
                   const double *scale, int stepForm, void **out, const BlockPixels &block);
  // All the page's samples; null without accepted sub-pages.
  IEnumFloatEx *MakeFullValueEnum(DWORD flags, const double *scale);
  double Rate() const;
  LONG FirstSampleOfBlock(LONG index) const;

  struct OnlineState;
  // Values of the previous mean from sample first, n of them, into out (gaps past it).
  void PreviousMean(LONG first, LONG n, double *out) const;

  const PageInfo &m_info;
  IRecordData *m_source;
  const PageTriggerSettings &m_settings;
  ULONGLONG m_channel;
  SHORT m_online = kFalse;
  DWORD m_record = 0;
  // Read by other threads while sampling appends.
  std::atomic<LONG> m_samples{0};
  Rational m_rate{1, 1};
  double m_offset = 0.0;
  std::unique_ptr<PageBlockStore> m_store;
  std::unique_ptr<OnlineState> m_state;
};

// A page channel over the same page, source, settings and channel whose store holds copies
// of the source's blocks from block first / 16000 to block end / 16000. E_FAIL when the
// source has no store or the first block is past its blocks.
HRESULT CopyPageChannelRange(PageChannel *source, LONG first, LONG end, PageChannel **out);
// The same for a channel of another page (info) under other settings, both outliving it.
HRESULT CopyPageChannelRange(PageChannel *source, LONG first, LONG end,
                             const PageTriggerSettings &settings, const PageInfo &info,
                             PageChannel **out);

// The rational nearest to x (denominators up to 1,000,000), reduced; 1/1 for x not positive
// or not finite.
Rational NearestRational(double x);

}  // namespace ZELData
