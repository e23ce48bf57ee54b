/*
 * Serves one channel of an averaged page as a single run of samples, cut into blocks that are
 * filled on demand from the source's records. Measure fixes the sample rate, offset and length,
 * and the readers turn ticks into samples with sample = rate * tick + offset before asking the
 * block store. While a page is recorded with averaging, an online state joins in: RecordingStart
 * sets the read position, AppendTicks mixes new source samples into the blocks, and Refresh
 * settles the mean between sweeps. Refresh has to run after a sweep closes and before the next one
 * appends, since it renews the sweep count and the previous mean. RecordingStopped drops that
 * state, and later reads go on through the same store.
 */
#include "data/pages/pagechannel.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <vector>

#include "data/blocks/blockdata.h"
#include "data/enums/enumstep.h"
#include "data/enums/polyline.h"
#include "data/enums/rateenums.h"
#include "platform/win/input.h"
#include "storage/heap.h"

namespace ZELData {

namespace {

// Has the top bit clear, so TickKind is false for it; the positions passed along with it below are
// sample indexes.
constexpr DWORD kWholeRecordKind = 0x40000000u;

// The top bit of a kind says that positions count ticks instead of samples. Code that has already
// converted a position masks the bit off before passing the flags on.
bool TickKind(DWORD flags) { return (flags & 0x80000000u) != 0; }

// The wait cursor while a block fills; the previous one comes back, and the cursor is moved
// to where it is so that it redraws.
class WaitCursor {
 public:
  WaitCursor() : m_previous(SetCursor(LoadCursor(nullptr, IDC_WAIT))) {}
  ~WaitCursor() {
    SetCursor(m_previous);
    POINT p{};
    if (GetCursorPos(&p)) SetCursorPos(p.x, p.y);
  }
  // A copy would restore the cursor a second time from its own destructor.
  WaitCursor(const WaitCursor &) = delete;
  WaitCursor &operator=(const WaitCursor &) = delete;

 private:
  HCURSOR m_previous;
};

// What the fill reads of the source for one channel: the record's length, the channel's
// sample period and its values over the whole record.
class RecordFill final : public PageFillSource {
 public:
  // Borrows the source without taking a reference, so the channel that made it must outlive it; it
  // lives for one fill.
  RecordFill(IRecordData *source, DWORD channel) : m_source(source), m_channel(channel) {}
  // A record whose length can't be read counts as empty instead of failing the fill.
  LONG RecordLength(LONG record) override {
    LONG ticks = 0;
    if (FAILED(m_source->GetRecordLength(kPageKind, DWORD(record), &ticks))) return 0;
    return ticks;
  }
  double SamplePeriod(LONG record) override {
    double p = 0.0;
    m_source->GetSampleInterval(kPageKind, DWORD(record), m_channel, &p);
    return p;
  }
  // Starts at sample 0 of the record with no scaling, so the averaged values stay in the source's
  // raw units and GetScaling is applied on the way out.
  HRESULT MakeValueEnum(LONG record, IEnumFloatEx **out) override {
    return m_source->MakeFloatEnum(kWholeRecordKind, m_channel, PackPosition(record, 0), kEndTick32,
                                   nullptr, out);
  }

 private:
  IRecordData *m_source;
  DWORD m_channel;
};

// Ends the use of a block from GetFilledBlock, which comes both locked and referenced, on every
// way out of the scope. Blocks from GetCachedBlock get a plain Release here, with no Unlock, so
// they don't belong in a Held.
struct Held {
  IZELBlockDataCpp *block = nullptr;
  ~Held() {
    if (block) {
      block->Unlock();
      block->Release();
    }
  }
};

}  // namespace

// The argument is ignored: every page store draws on the one shared heap.
IHeap *PageHeapOf(IRecordData *) { return &StdHeap::Instance(); }

// Copies at block granularity: negative bounds become 0 and both are divided down to block
// indexes, so a bound inside a block stands for that whole block. The copy is measured anew from
// the given settings and info, and the caller owns the reference in out.
HRESULT CopyPageChannelRange(PageChannel *source, LONG first, LONG end,
                             const PageTriggerSettings &settings, const PageInfo &info,
                             PageChannel **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!source || !source->Store()) return E_FAIL;
  auto *copy = new PageChannel(source->Source(), source->ChannelId(), settings, info, true);
  const HRESULT hr =
      copy->Store() ? source->Store()->CopyBlocksTo(std::max(first, 0) / kBlockSamples,
                                                    std::max(end, 0) / kBlockSamples, copy->Store())
                    : E_FAIL;
  if (FAILED(hr)) {
    copy->Release();
    return hr;
  }
  *out = copy;
  return S_OK;
}

// Turns a measured ratio into a small exact fraction, so that later pixel arithmetic is free of
// rounding. For 2.5 the first convergent is 2/1, the remainder 0.5 makes v = 2, and the second is
// (2*2+1)/(2*1+0) = 5/2, where it stops.
Rational NearestRational(double x) {
  // Written as !(x > 0.0) so that NaN is caught along with zero and negative ratios; all of them
  // fall back to one sample per tick.
  if (!(x > 0.0) || !std::isfinite(x) || x > 1e12) return Rational(1, 1);
  // Continued fraction convergents until the error is below rounding or the denominator
  // limit is reached.
  constexpr int64_t kLimit = 1000000;
  int64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
  double v = x;
  for (int i = 0; i < 64; ++i) {
    const double a = std::floor(v);
    const int64_t ai = int64_t(a);
    const int64_t p2 = ai * p1 + p0, q2 = ai * q1 + q0;
    // Leaves p1/q1 at the last convergent within the limit, so a ratio with no short fraction gets
    // its best earlier approximation.
    if (q2 > kLimit) break;
    p0 = p1;
    q0 = q1;
    p1 = p2;
    q1 = q2;
    const double frac = v - a;
    if (frac < 1e-12 || std::fabs(double(p1) / double(q1) - x) <= x * 1e-15) break;
    v = 1.0 / frac;
  }
  // Reached by very small ratios: 1e-9 gives 0/1 first, the next denominator is past the limit,
  // and the numerator is still 0. A zero rate would break the divisions by Rate() elsewhere.
  if (p1 <= 0 || q1 <= 0) return Rational(1, 1);
  return Rational(p1, q1);
}

PageChannel::PageChannel(IRecordData *source, ULONGLONG channel,
                         const PageTriggerSettings &settings, const PageInfo &info, bool makeStore)
    : m_info(info), m_source(source), m_settings(settings), m_channel(channel) {
  // The channel holds its own reference to the source for its whole life; the destructor gives it
  // back.
  if (m_source) m_source->AddRef();
  m_online = info.IsRecording() ? kTrue : kFalse;
  m_record = DWORD(RecordOf(info.Position()));
  Measure(makeStore);
}

// Copies the measurements but not the samples: the new store has the same heap, rate, period and
// first block length and no blocks. The online state is left behind as well, so a clone made
// during recording takes no part in the averaging.
PageChannel::PageChannel(const PageChannel &other)
    : qv::HeapObject<IZELPageChannel, IZELRecordChannelCpp>(),
      m_info(other.m_info),
      m_source(other.m_source),
      m_settings(other.m_settings),
      m_channel(other.m_channel),
      m_online(other.m_online),
      m_record(other.m_record),
      m_samples(other.m_samples.load()),
      m_rate(other.m_rate),
      m_offset(other.m_offset) {
  if (m_source) m_source->AddRef();
  if (other.m_store) {
    const PageBlockStore &s = *other.m_store;
    m_store = std::make_unique<PageBlockStore>(s.Heap(), s.SamplesPerTick(), s.OutputPeriod());
    m_store->SetFirstBlockSamples(s.FirstBlockSamples());
  }
}

// What a page channel keeps while its page is recorded with averaging.
struct PageChannel::OnlineState {
  // The source sample the next data run starts at, in the online record.
  LONG readAt = 0;
  // Samples and ticks since the sweep started.
  LONG appended = 0;
  LONGLONG ticks = 0;
  // Samples appended to the page, the most any sweep reached.
  LONG total = 0;
  // The accepted sweeps in the mean the sweep recorded now mixes with, and that mean.
  LONG sweeps = 0;
  std::vector<double> previous;
  // Work buffer of AppendTicks, kept here so that its memory is reused from one call to the next.
  std::vector<double> scratch;
};

PageChannel::~PageChannel() {
  m_state.reset();
  m_store.reset();
  if (m_source) m_source->Release();
}

// Derives rate, offset and length from the page info, and builds an empty store when asked.
// Passing false keeps the present store and its blocks, which Refresh relies on during recording.
void PageChannel::Measure(bool makeStore) {
  m_rate = Rational(1, 1);
  m_offset = 0.0;
  const DWORD channel = DWORD(m_channel);
  const int n = m_info.NumSubPages();
  double samplePeriod = 0.0;
  // With no subpages yet, the online record's own exact rate and offset are taken over; if the
  // source can't give them, or gives a rate that isn't positive, 1/1 and 0 stay.
  if (n == 0) {
    LONGLONG rate[2] = {1, 1};
    double offset = 0.0;
    if (m_source &&
        SUCCEEDED(m_source->GetSampleRateAndOffset(kPageKind, DWORD(m_info.OnlineRecord()), channel,
                                                   rate, &offset)) &&
        rate[0] > 0 && rate[1] > 0) {
      m_rate = Rational(rate[0], rate[1]);
      m_offset = offset;
    }
  } else if (m_source) {
    double tick = 0.0, sample = 0.0;
    bool any = false;
    for (int i = 0; i < n; ++i) {
      const SubPageInfo &s = m_info.SubPage(i);
      // Rejected sweeps have no say in the rate. Among the others the shortest tick and the
      // shortest sample period win, so the page is as fine as its finest record.
      if (s.rejected) continue;
      double t = 0.0, p = 0.0;
      m_source->GetTickInterval(kPageKind, DWORD(s.record), &t);
      m_source->GetSampleInterval(kPageKind, DWORD(s.record), channel, &p);
      tick = any ? std::min(tick, t) : t;
      sample = any ? std::min(sample, p) : p;
      any = true;
    }
    // Tick 0.001 and sample 0.0004 give 2.5, stored as 5/2 samples per tick. The offset stays 0
    // for a page with subpages.
    if (any && sample > 0.0) m_rate = NearestRational(tick / sample);
  }
  if (makeStore) {
    bool any = false;
    // Unlike the rate above, the store's output period looks at all subpages, rejected ones too.
    for (int i = 0; i < n; ++i) {
      double p = 0.0;
      if (m_source)
        m_source->GetSampleInterval(kPageKind, DWORD(m_info.SubPage(i).record), channel, &p);
      samplePeriod = any ? std::min(samplePeriod, p) : p;
      any = true;
    }
    if (!any && m_source)
      m_source->GetSampleInterval(kPageKind, DWORD(m_info.OnlineRecord()), channel, &samplePeriod);
    m_store = std::make_unique<PageBlockStore>(PageHeapOf(m_source), Rate(), samplePeriod);
  }
  const LONG length = m_info.GetPageLengthTicks(false, false);
  // Adding 0.5 before the floor rounds to the nearest sample: 3 ticks at 5/2 are 7.5, so 8
  // samples. The next line gives a page of nonzero length at least one sample, however low the
  // rate.
  const double count = std::floor(Rate() * length + m_offset + 0.5);
  m_samples = std::max<LONG>(length > 0 ? 1 : 0, TicksOf(count));
}

// Brings the channel in line with changed page info. Without an online state everything is
// measured again and an existing store is replaced by an empty one, so blocks are refilled when
// next read. With one, the blocks hold the only running mean and must be kept, so they are
// corrected in place.
void PageChannel::Refresh() {
  if (!m_state || !m_store) {
    // Moving the store out tells Measure whether to build a new one; a channel that had none stays
    // without.
    std::unique_ptr<PageBlockStore> old = std::move(m_store);
    Measure(old != nullptr);
    return;
  }
  OnlineState &st = *m_state;
  const int n = m_info.NumSubPages();
  // A rejected sweep is taken back out of the mean: the blocks get the previous mean again.
  if (n >= 2 && m_info.SubPage(n - 1).closed && m_info.SubPage(n - 1).rejected) {
    // Covers whichever is longer, the samples appended or the old mean. Where the rejected sweep
    // ran past the old mean, gap values overwrite what it left.
    const LONG count = std::max<LONG>(st.total, LONG(st.previous.size()));
    std::vector<double> values(size_t(count), GapValue());
    std::copy(st.previous.begin(), st.previous.end(), values.begin());
    for (LONG at = 0; at < count; at += kBlockSamples)
      m_store->WriteSamples(at / kBlockSamples, 0, values.data() + at,
                            std::min<LONG>(kBlockSamples, count - at), nullptr);
  }
  Measure(false);
  LONG accepted = 0;
  for (int i = 0; i < n; ++i)
    if (m_info.SubPage(i).closed && !m_info.SubPage(i).rejected) ++accepted;
  // Counts closed, accepted sweeps, which is the weight AccumulateSubPage gets for the previous
  // mean. It must be set before the next sweep appends.
  st.sweeps = accepted;
  st.appended = 0;
  st.ticks = 0;
  st.previous.clear();
  // Reads the mean back from the blocks as the base for the next sweep. With no accepted sweep
  // there is nothing to mix with, and previous stays empty.
  if (accepted > 0)
    for (LONG b = 0; LONG(st.previous.size()) < st.total; ++b)
      m_store->CopySamples(b, std::min<LONG>(kBlockSamples, st.total - LONG(st.previous.size())),
                           &st.previous);
}

// Prepares for a new sweep: works out where in the online record to read from and restarts the
// sweep counters. The averaging state is made on the first call and reused by later ones; S_FALSE
// tells that a further sweep began on a windowed page already online.
HRESULT PageChannel::RecordingStart() {
  const int n = m_info.NumSubPages();
  const bool windowed = HasTriggerWindow(m_settings.triggerSource);
  // The first source sample of the sweep: its trigger less its time before the trigger, at
  // the page's output rate.
  LONG start = 0;
  if (windowed && n > 0) {
    const double g = m_store && m_store->OutputPeriod() > 0.0 ? m_store->OutputPeriod() : 0.0;
    const TriggerPosition t = m_info.GetTriggerPosition(n - 1);
    if (g > 0.0) {
      double before = 0.0, after = 0.0;
      m_info.GetSubPageExtent(n - 1, false, false, &before, &after);
      // The trigger time is rounded to the nearest output sample and the lead-in is rounded up, so
      // the window isn't cut short. With tick 100, period 0.5, g 0.25 and before 3.1 this is 200 -
      // ceil(12.4) = 187. A trigger too close to the record's start reads from 0.
      const double j = std::floor(t.tick * t.period / g + 0.5);
      start = TicksOf(std::max(0.0, j - std::ceil(before / g)));
    }
  }
  const bool already = m_online != kFalse;
  m_online = kTrue;
  if (m_state) {
    m_state->appended = 0;
    m_state->ticks = 0;
    m_state->readAt = start;
    return already && windowed ? S_FALSE : S_OK;
  }
  // Without averaging no state is made, so AppendTicks does nothing and the blocks are filled from
  // the source on demand.
  if (m_settings.averageSize <= 1 || !m_store) return S_OK;
  m_state = std::make_unique<OnlineState>();
  m_state->readAt = start;
  // The length now grows with the appended samples instead of following the page info.
  m_samples = 0;
  // Writes address whole blocks while recording.
  m_store->SetFirstBlockSamples(kBlockSamples);
  return S_OK;
}

// The sweep being recorded may run past the previous mean; positions beyond it read as gaps.
void PageChannel::PreviousMean(LONG first, LONG n, double *out) const {
  const std::vector<double> &prev = m_state->previous;
  for (LONG i = 0; i < n; ++i) {
    const size_t at = size_t(first) + size_t(i);
    out[i] = at < prev.size() ? prev[at] : GapValue();
  }
}

// Takes in the ticks just recorded, or a gap of that length, and writes the mixed samples to the
// blocks. S_FALSE means no new sample was due or the page isn't averaged online; blockAdded tells
// whether any of the writes made a new block.
HRESULT PageChannel::AppendTicks(bool gap, LONG ticks, bool *blockAdded) {
  if (blockAdded) *blockAdded = false;
  if (!m_store) return E_FAIL;
  if (!m_state) return S_FALSE;
  OnlineState &st = *m_state;
  st.ticks += ticks;
  // The target comes from the sweep's total ticks, so rounding errors don't add up. At 5/2 samples
  // per tick and offset 0, single ticks lead to targets 3, 5 and 8, that is 3, 2 and 3 new
  // samples.
  const LONG target = TicksOf(std::floor(Rate() * double(st.ticks) + m_offset + 0.5));
  const LONG n = target - st.appended;
  if (n <= 0) return S_FALSE;
  std::vector<double> &buffer = st.scratch;
  buffer.assign(size_t(n), 0.0);
  // The buffer goes in as the previous mean and comes out as the new one; a first sweep starts
  // from zeros with weight 0.
  if (st.sweeps > 0) PreviousMean(st.appended, n, buffer.data());
  IEnumFloatEx *values = nullptr;
  if (!gap && m_source) {
    const DWORD record = DWORD(std::max<LONG>(m_info.OnlineRecord(), 0));
    m_source->MakeFloatEnum(kWholeRecordKind, DWORD(m_channel), PackPosition(record, st.readAt),
                            kEndTick32, nullptr, &values);
  }
  LONG written = 0;
  AccumulateSubPage(st.sweeps, n, gap ? nullptr : values, buffer.data(), &written);
  if (values) values->Release();
  // A gap doesn't move the read position, as no source samples belong to it.
  if (!gap) st.readAt += n;
  // One chunk per block, each under the store's write lock.
  LONG done = 0;
  HRESULT result = S_OK;
  while (done < n) {
    const LONG at = st.appended + done;
    const LONG offset = at % kBlockSamples;
    // Ends each chunk at a block border: if blocks held 1000 samples, 300 new ones at position 900
    // would go out as 100 and then 200.
    const LONG chunk = std::min<LONG>(n - done, kBlockSamples - offset);
    bool added = false;
    if (FAILED(m_store->WriteSamples(at / kBlockSamples, offset, buffer.data() + done, chunk,
                                     &added))) {
      result = E_FAIL;
      break;
    }
    if (added && blockAdded) *blockAdded = true;
    done += chunk;
  }
  // Advances by what was really written, so after a failed write the counters still match the
  // blocks.
  st.appended += done;
  // A later sweep that is shorter must not shrink the page, so the total keeps the highest mark.
  st.total = std::max(st.total, st.appended);
  if (st.total > m_samples) m_samples = st.total;
  // Samples not written come again with the next ticks (the target follows the ticks).
  if (!gap) st.readAt -= n - done;
  return FAILED(result) ? result : S_OK;
}

// A recording that fits in one block gives up the full first block length set at the start and
// takes the samples it really has, at least 1. With more blocks the length stays, since the later
// blocks' start positions depend on it.
HRESULT PageChannel::RecordingEnd() {
  if (m_store && m_store->NumBlocks() == 1 && m_state)
    m_store->SetFirstBlockSamples(std::max<LONG>(m_state->total, 1));
  return S_OK;
}

HRESULT PageChannel::RecordingStopped() {
  // Comes first because it reads the total from the state dropped below.
  RecordingEnd();
  m_online = kFalse;
  m_state.reset();
  if (m_store) m_store->ReleaseWriterLocks();
  return S_OK;
}

double PageChannel::Rate() const { return boost::rational_cast<double>(m_rate); }

STDMETHODIMP PageChannel::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IZELPageChannel, IZELRecordChannel>(this, iid, out);
}

// While online, the sweep being recorded counts as one more: 3 subpages are reported as 4. With
// none yet, it counts just for kTriggerBlocks; other trigger sources report 0.
STDMETHODIMP PageChannel::GetNumSubPages(LONG *count) {
  if (!count) return E_POINTER;
  const LONG n = m_info.NumSubPages();
  const bool extra = m_online && !(n == 0 && m_settings.triggerSource != kTriggerBlocks);
  *count = n + (extra ? 1 : 0);
  return S_OK;
}

STDMETHODIMP PageChannel::GetSubPageRecord(LONG index, LONG *record) {
  if (!record) return E_POINTER;
  *record = m_info.GetSubPageRecord(index);
  return S_OK;
}

// Draws a single sweep straight from its source record, past the averaged blocks; the record and
// the start are packed into one position.
STDMETHODIMP PageChannel::MakeSubPagePolyLineEnum(LONG index, DWORD kind,
                                                  const LONGLONG ticksPerPixel[2], LONG start,
                                                  LONGLONG endPixel, const double *scaling,
                                                  DWORD option, IUnknown **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!m_source) return E_FAIL;
  return m_source->MakePolyLineEnum(kind, DWORD(m_channel), ticksPerPixel,
                                    PackPosition(m_info.GetSubPageRecord(index), start), endPixel,
                                    scaling, option, out);
}

STDMETHODIMP PageChannel::MakeSubPageValueEnum(LONG index, DWORD kind, LONG sample, LONG endTick,
                                               const double *scaling, IEnumFloatEx **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!m_source) return E_FAIL;
  return m_source->MakeFloatEnum(kind, DWORD(m_channel),
                                 PackPosition(m_info.GetSubPageRecord(index), sample), endTick,
                                 scaling, out);
}

HRESULT PageChannel::Clone(IZELRecordChannelCpp **out) {
  if (!out) return E_POINTER;
  *out = new PageChannel(*this);
  return S_OK;
}

// For a tick kind the sample formula is inverted: 10 samples at 5/2 and offset 0 are 4 ticks.
HRESULT PageChannel::GetNumSamples(DWORD flags, LONG *count) const {
  if (!count) return E_POINTER;
  if (TickKind(flags)) {
    *count = TicksOf((m_samples - m_offset) / Rate());
  } else {
    *count = m_samples;
  }
  return S_OK;
}

HRESULT PageChannel::GetNumSamples64(DWORD flags, LONGLONG *count) const {
  if (!count) return E_POINTER;
  LONG n = 0;
  const HRESULT hr = GetNumSamples(flags, &n);
  *count = n;
  return hr;
}

HRESULT PageChannel::GetSampleRate(DWORD, LONGLONG rate[2]) const {
  if (!rate) return E_INVALIDARG;
  rate[0] = m_rate.numerator();
  rate[1] = m_rate.denominator();
  return S_OK;
}

HRESULT PageChannel::GetSampleRateAndOffset(DWORD, RateRecord *rate) const {
  if (!rate) return E_INVALIDARG;
  *rate = RateRecord{m_rate.numerator(), m_rate.denominator(), m_offset};
  return S_OK;
}

// INT_MAX is no real tick but stands for the channel's end and gives the sample count. Otherwise 4
// ticks at 5/2 and offset 0 give 10. SampleToTick treats INT_MAX the same way.
HRESULT PageChannel::TickToSample(DWORD, double tick, double *sample) const {
  if (!sample) return E_POINTER;
  *sample = tick == double(INT_MAX) ? double(m_samples) : m_offset + tick * Rate();
  return S_OK;
}

HRESULT PageChannel::SampleToTick(DWORD, double sample, double *tick) const {
  if (!tick) return E_POINTER;
  if (sample == double(INT_MAX)) sample = m_samples;
  *tick = (sample - m_offset) / Rate();
  return S_OK;
}

HRESULT PageChannel::GetDataFormat(DWORD, DWORD *code) const {
  if (!code) return E_POINTER;
  *code = ZELData::kFormatDouble;
  return S_OK;
}

HRESULT PageChannel::DiscardBlockMemory() {
  if (m_store) m_store->DiscardBlocks();
  return S_OK;
}

// The first block may differ in length from the others, so a block's start can't be had by
// multiplying its index by kBlockSamples.
LONG PageChannel::FirstSampleOfBlock(LONG index) const {
  const LONG first = m_store ? m_store->FirstBlockSamples() : kBlockSamples;
  return LONG(BlockRange(index, first, kBlockSamples, LONGLONG(INT_MAX)).first);
}

// Hands out a locked and referenced block, running the filler if the store needs its samples.
// Success is S_OK while the page is recorded and S_FALSE otherwise, so callers have to test with
// FAILED, not against S_OK.
HRESULT PageChannel::GetFilledBlock(DWORD, LONG index, IZELBlockDataCpp **block) {
  if (!block) return E_POINTER;
  *block = nullptr;
  if (!m_store) return E_FAIL;
  const double g = m_store->OutputPeriod();
  const PageInfo &info = m_info;
  IRecordData *source = m_source;
  const DWORD channel = DWORD(m_channel);
  // Captures the page info by reference, so the filler must not be kept beyond this call.
  const PageBlockStore::Filler fill = [&info, source, channel, g](LONG f0, LONG n, double *out,
                                                                  LONG *count) -> HRESULT {
    if (!source) return E_FAIL;
    WaitCursor wait;
    RecordFill reads(source, channel);
    const HRESULT hr = FillPageSamples(info, &reads, g, f0, n, out, count);
    // Folds other success codes into S_OK, so the store sees plain success or an error.
    return FAILED(hr) ? hr : S_OK;
  };
  const HRESULT hr = m_store->GetFilledBlock(index, m_samples, fill, block);
  if (FAILED(hr)) return E_FAIL;
  return m_online ? S_OK : S_FALSE;
}

HRESULT PageChannel::GetCachedBlock(LONG index, IZELBlockDataCpp **block) {
  if (!block) return E_POINTER;
  *block = nullptr;
  if (!m_store) return E_FAIL;
  return m_store->GetCachedBlock(index, block);
}

// Gives the pair used as (value + pair[1]) * pair[0], taken from the first subpage's record. If
// the source fails, out still gets a usable pair built on 1 and 0, along with the error, so
// callers may go on without checking.
HRESULT PageChannel::GetScaling(DWORD kind, const double *base, double out[2]) const {
  if (!out) return E_POINTER;
  double pair[2] = {1.0, 0.0};
  HRESULT hr = E_FAIL;
  if (m_source)
    hr = m_source->GetScaling(kind, DWORD(m_info.GetSubPageRecord(0)), DWORD(m_channel), pair);
  if (FAILED(hr)) pair[0] = 1.0, pair[1] = 0.0;
  // Folds the caller's scaling into the source's. Source {2, 1} and base {10, 4} make {20, 3}: raw
  // 5 gives (5+3)*20 = 160, the same as (5+1)*2 = 12 and then (12+4)*10. A zero scale is skipped,
  // as it is divided by.
  if (base && pair[0] != 0.0) {
    const double scale = pair[0];
    pair[0] = scale * base[0];
    pair[1] = base[1] / scale + pair[1];
  }
  out[0] = pair[0];
  out[1] = pair[1];
  return FAILED(hr) ? hr : S_OK;
}

// Reads the value at a tick; the position is converted by the rate whatever the flags say. A page
// with no accepted sweep yields a gap value and S_OK, while a position outside the page yields the
// failed-read value and E_FAIL.
HRESULT PageChannel::GetValueAt(DWORD flags, LONG position, const double *scale, double *value) {
  if (!value) return E_POINTER;
  if (m_info.GetNumAcceptedSubPages() == 0) {
    *value = GapValue();
    return S_OK;
  }
  LONGLONG sample = position == INT_MAX ? LONGLONG(m_samples) - 1
                                        : LONGLONG(std::floor(Rate() * position + m_offset));
  // The tick just at the end belongs to the last sample. With 10 samples at 5/2 and offset 0, tick
  // 4 gives sample 10, which becomes 9, or fails if kExactEnd is set.
  if (sample == m_samples && !(flags & kExactEnd)) sample = LONGLONG(m_samples) - 1;
  if (sample < 0 || sample >= m_samples) {
    *value = FailedReadValue();
    return E_FAIL;
  }
  const LONG first = m_store ? m_store->FirstBlockSamples() : kBlockSamples;
  const LONG index = BlockForSample(sample, first, kBlockSamples);
  Held held;
  if (FAILED(GetFilledBlock(flags, index, &held.block)) || !held.block) {
    *value = FailedReadValue();
    return E_FAIL;
  }
  double v = 0.0;
  if (FAILED(
          held.block->GetSampleValue(0, DWORD(sample - FirstSampleOfBlock(index)), nullptr, &v))) {
    *value = FailedReadValue();
    return E_FAIL;
  }
  if (flags & kConvertedUnits) {
    double pair[2];
    GetScaling(flags, scale, pair);
    v = (v + pair[1]) * pair[0];
  }
  *value = v;
  return S_OK;
}

// The value is written on failure too, so it carries the failed-read marker narrowed to float.
HRESULT PageChannel::GetValueAtFloat(DWORD flags, LONG position, const double *scale,
                                     float *value) {
  if (!value) return E_POINTER;
  double v = 0.0;
  const HRESULT hr = GetValueAt(flags, position, scale, &v);
  *value = float(v);
  return hr;
}

// Finds the block holding a sample and the sample's index inside it. A sample past the end is set
// to the sample count and gives S_FALSE with no block; as a page not being recorded also returns
// S_FALSE with a block, a null block is what marks the end.
HRESULT PageChannel::FindBlock(DWORD flags, LONGLONG *sample, DWORD *index,
                               IZELBlockDataCpp **block) {
  if (!sample || !index || !block) return E_POINTER;
  *block = nullptr;
  *index = 0;
  if (*sample >= m_samples) {
    *sample = m_samples;
    return S_FALSE;
  }
  if (*sample < 0) *sample = 0;
  const LONG first = m_store ? m_store->FirstBlockSamples() : kBlockSamples;
  const LONG b = BlockForSample(*sample, first, kBlockSamples);
  const HRESULT hr = GetFilledBlock(flags, b, block);
  if (FAILED(hr)) return hr;
  // Found blocks are lent locked, without a reference: the store keeps its own.
  if (*block) (*block)->Release();
  *index = DWORD(*sample - FirstSampleOfBlock(b));
  return hr;
}

// Gives the largest value in out[0] and the smallest in out[1], with the end sample included.
// Inner blocks can answer from their cached range, so a long span needn't fill each block.
HRESULT PageChannel::GetDataRange(DWORD flags, LONG start, LONG end, DWORD, IProgress *progress,
                                  double out[2]) {
  if (!out) return E_POINTER;
  LONGLONG from = start, to = end;
  if (TickKind(flags) && m_rate != Rational(1, 1)) {
    double a = 0, b = 0;
    TickToSample(flags, start, &a);
    TickToSample(flags, end, &b);
    from = LONGLONG(a);
    to = LONGLONG(b);
  }
  if (from >= m_samples) return S_FALSE;
  if (from < 0) from = 0;
  if (!m_store) return E_FAIL;
  const LONG first = m_store->FirstBlockSamples();
  const LONG firstBlock = BlockForSample(from, first, kBlockSamples);
  const bool endInside = to < m_samples;
  // Both ends are inclusive from here on, and an end past the page is cut to its last sample.
  const LONGLONG last = std::min<LONGLONG>(to, LONGLONG(m_samples) - 1);
  const LONG lastBlock = BlockForSample(last, first, kBlockSamples);
  const float unset = UnsetFloat();
  float lo = FLT_MAX, hi = -FLT_MAX;
  const LONG blocks = lastBlock - firstBlock + 1;
  // A block's pair: the cached whole-block range for inner blocks, else (and when that
  // fails) from the filled block, over the part inside [from, last] at the ends.
  const auto rangeOf = [&](LONG b, IBlockData::BlockRange *range) -> HRESULT {
    const LONG base = FirstSampleOfBlock(b);
    // The first block counts as an edge even when the range starts on its border; the last one
    // does when the range stops before the page's end.
    const bool edge = b == firstBlock || (b == lastBlock && endInside);
    if (!edge) {
      IZELBlockDataCpp *cached = nullptr;
      bool got = false;
      if (SUCCEEDED(m_store->GetCachedBlock(b, &cached)) && cached) {
        got = cached->GetRange(range) == S_OK;
        cached->Release();
      }
      if (got) return S_OK;
    }
    Held held;
    if (FAILED(GetFilledBlock(flags, b, &held.block)) || !held.block) return E_FAIL;
    if (!edge) return held.block->GetRange(range);
    const LONGLONG a = std::max<LONGLONG>(from, base) - base;
    // Turns the inclusive end into an exclusive index within the block: base 1000, from 1200 and
    // last 1250 give a = 200 and z = 251.
    const LONGLONG z = std::min<LONGLONG>(last, LONGLONG(base) + kBlockSamples - 1) - base + 1;
    return held.block->ComputeMinMax(DWORD(a), DWORD(z), range);
  };
  for (LONG b = firstBlock; b <= lastBlock; ++b) {
    // A nonzero answer ends the search early, and the range of the blocks read so far is returned
    // with S_OK.
    if (progress && progress->StepBy(1.0 / blocks) != 0) break;
    IBlockData::BlockRange range{unset, unset};
    if (FAILED(rangeOf(b, &range))) return E_FAIL;
    if (!std::isnan(range.minimum)) lo = std::min(lo, range.minimum);
    if (!std::isnan(range.maximum)) hi = std::max(hi, range.maximum);
  }
  double top = hi, bottom = lo;
  if (flags & kConvertedUnits) {
    double pair[2];
    GetScaling(flags, nullptr, pair);
    top = (top + pair[1]) * pair[0];
    bottom = (bottom + pair[1]) * pair[0];
    // A negative scale turns the order round: 5 and 3 with {-2, 1} become -12 and -8, so they
    // trade places to keep the maximum first.
    if (pair[0] < 0) std::swap(top, bottom);
  }
  out[0] = top;
  out[1] = bottom;
  return S_OK;
}

HRESULT PageChannel::MakeTypedEnum(DWORD, DWORD, LONG, LONG, const double *, IUnknown **out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}

// Lists values from start to end by way of the first block, which gets this channel as chain to
// reach the others. For ticks at a rate other than 1/1, the samples are read to their end and
// wrapped in an interpolator that steps 1/Rate() and keeps the start and end limits itself.
HRESULT PageChannel::MakeFloatEnum(DWORD flags, LONG start, LONG end, const double *scale,
                                   IEnumFloatEx **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (end < start) return E_INVALIDARG;
  if (m_info.GetNumAcceptedSubPages() == 0) return S_FALSE;
  IZELBlockDataCpp *head = nullptr;
  if (FAILED(GetCachedBlock(0, &head)) || !head) return E_FAIL;
  const bool ticks = TickKind(flags) && m_rate != Rational(1, 1);
  LONG from = start;
  if (ticks) {
    double s = 0;
    TickToSample(flags, start, &s);
    // Truncating starts at the sample at or before the tick, which interpolation needs on its
    // left: tick 3 at 5/2 is 7.5, so reading starts at 7.
    from = TicksOf(std::trunc(s));
  }
  IUnknown *chain = static_cast<IZELRecordChannel *>(this);
  HRESULT hr = head->MakeFloatEnum(flags & ~0x80000000u, chain, from, ticks ? kEndTick32 : end,
                                   scale, VARIANT_FALSE, out);
  head->Release();
  if (FAILED(hr) || !*out || !ticks) return hr;
  return RateEnums::MakeLinearInterpolator(out, start, end, 1.0 / Rate(), m_offset);
}

// Ticks per pixel times samples per tick: 4/1 * 5/2 = 10/1. Zero in either part is refused, as a
// zero denominator can't form a Rational.
bool PageChannel::SamplesPerPixel(const LONGLONG ticksPerPixel[2], Rational *spp) const {
  if (!ticksPerPixel || ticksPerPixel[0] == 0 || ticksPerPixel[1] == 0) return false;
  *spp = Rational(ticksPerPixel[0], ticksPerPixel[1]) * m_rate;
  return true;
}

// An empty page, for which MakeFloatEnum returns S_FALSE, comes out as null, like an error. The
// caller releases the result.
IEnumFloatEx *PageChannel::MakeFullValueEnum(DWORD flags, const double *scale) {
  IEnumFloatEx *all = nullptr;
  if (MakeFloatEnum(flags & ~0x80000000u, 0, kEndTick32, scale, &all) != S_OK) return nullptr;
  return all;
}

// Shared path of the two pixel enumerators. At one sample per pixel or fewer, the plain values are
// stretched over the pixels; above that, the block callback condenses many samples into each
// pixel. At 5/2 samples per tick, 1/5 tick per pixel gives 1/2 and takes the first way, 4 ticks
// give 10 and take the second.
HRESULT PageChannel::PerPixel(DWORD flags, const LONGLONG ticksPerPixel[2], LONGLONG first,
                              LONGLONG second, const double *scale, int stepForm, void **out,
                              const BlockPixels &block) {
  if (!out) return E_POINTER;
  *out = nullptr;
  Rational spp;
  if (!SamplesPerPixel(ticksPerPixel, &spp)) return E_INVALIDARG;
  const LONGLONG rate[2] = {m_rate.numerator(), m_rate.denominator()};
  HRESULT hr = S_FALSE;
  if (spp <= Rational(1, 1)) {
    IEnumFloatEx *all = MakeFullValueEnum(flags, scale);
    if (!all) return S_FALSE;
    hr = EnumPix::MakeStepEnum(EnumPix::StepForm(stepForm), all, ticksPerPixel, rate, m_offset,
                               first, second, out);
    all->Release();
  } else {
    if (m_info.GetNumAcceptedSubPages() == 0) return S_FALSE;
    IZELBlockDataCpp *head = nullptr;
    if (FAILED(GetCachedBlock(0, &head)) || !head) return E_FAIL;
    hr = block(head, RateRecord{rate[0], rate[1], m_offset}, TicksOf(double(first)),
               TicksOf(double(second)));
    head->Release();
  }
  if (FAILED(hr)) return hr;
  // The callback writes through the same pointer as out, so testing it here covers both ways.
  return *out ? S_OK : S_FALSE;
}

HRESULT PageChannel::MakePixelEnum(DWORD flags, const LONGLONG ticksPerPixel[2], LONGLONG first,
                                   LONGLONG second, const double *scale, DWORD mode,
                                   IEnumFloatPixEx **out) {
  IZELRecordChannel *chain = this;
  return PerPixel(flags, ticksPerPixel, first, second, scale, int(EnumPix::StepForm::Float),
                  reinterpret_cast<void **>(out),
                  [&](IZELBlockDataCpp *head, const RateRecord &rate, LONG a, LONG b) {
                    return head->MakeMeanPixEnum(flags, chain, ticksPerPixel, &rate, a, b, scale,
                                                 VARIANT_FALSE, mode, out);
                  });
}

HRESULT PageChannel::MakePixelRangeEnum(DWORD flags, const LONGLONG ticksPerPixel[2],
                                        LONGLONG first, LONGLONG second, const double *scale,
                                        DWORD mode, IEnumTripleFloatPixEx **out) {
  IZELRecordChannel *chain = this;
  // Bits 16 to 19 of the mode hold this choice, so 0x30000 selects the joined form.
  const bool joined = ((mode >> 16) & 0xF) == 3;
  return PerPixel(flags, ticksPerPixel, first, second, scale,
                  int(joined ? EnumPix::StepForm::TripleJoined : EnumPix::StepForm::Triple),
                  reinterpret_cast<void **>(out),
                  [&](IZELBlockDataCpp *head, const RateRecord &rate, LONG a, LONG b) {
                    return head->MakeMinMaxPixEnum(flags, chain, ticksPerPixel, &rate, a, b, scale,
                                                   VARIANT_FALSE, mode, out);
                  });
}

// Draws from single samples when zoomed in, and for any mode but 0 and 2 at every zoom. Otherwise
// each pixel gets its minimum and maximum, and modes 0 and 2 look alike.
HRESULT PageChannel::MakePolyLineEnum(DWORD flags, const LONGLONG ticksPerPixel[2], LONGLONG first,
                                      LONGLONG second, const double *scale, WORD mode,
                                      IUnknown **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  Rational spp;
  if (!SamplesPerPixel(ticksPerPixel, &spp)) return E_INVALIDARG;
  IPolyLineEnumEx *made = nullptr;
  if (spp <= Rational(1, 1) || (mode != 0 && mode != 2)) {
    // Values are fetched without scaling here and in the range branch, because the line enumerator
    // applies the scale itself; passing it twice would scale twice.
    IEnumFloatEx *all = MakeFullValueEnum(flags, nullptr);
    if (!all) return S_FALSE;
    const LONGLONG perPixel[2] = {spp.numerator(), spp.denominator()};
    const LONGLONG rate[2] = {m_rate.numerator(), m_rate.denominator()};
    const auto form = mode == 0   ? EnumPolyLineEx::SampleForm::Linear
                      : mode == 2 ? EnumPolyLineEx::SampleForm::Step
                                  : EnumPolyLineEx::SampleForm::Points;
    EnumPolyLineEx::MakeSampleEnum(form, all, perPixel, m_offset, rate, m_offset, first, scale,
                                   &made);
    all->Release();
  } else {
    IEnumTripleFloatPixEx *pixels = nullptr;
    MakePixelRangeEnum(flags, ticksPerPixel, first, second, nullptr, 3, &pixels);
    if (!pixels) return S_FALSE;
    EnumPolyLineEx::MakeRangeEnum(pixels, scale, &made);
    pixels->Release();
  }
  *out = made;
  return made ? S_OK : S_FALSE;
}

// Same block copy as above, but into a clone, so the copy keeps the measured rate, offset and
// length instead of measuring anew. The clone has a store because the source was just checked for
// one.
HRESULT CopyPageChannelRange(PageChannel *source, LONG first, LONG end, PageChannel **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!source || !source->Store()) return E_FAIL;
  IZELRecordChannelCpp *clone = nullptr;
  source->Clone(&clone);
  auto *copy = static_cast<PageChannel *>(clone);
  const HRESULT hr = source->Store()->CopyBlocksTo(std::max(first, 0) / kBlockSamples,
                                                   std::max(end, 0) / kBlockSamples, copy->Store());
  if (FAILED(hr)) {
    copy->Release();
    return hr;
  }
  *out = copy;
  return S_OK;
}

}  // namespace ZELData
