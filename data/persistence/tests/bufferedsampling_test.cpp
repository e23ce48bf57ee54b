// Sampling into a disk buffer: the synthetic source fills a record through the data object's
// online input while the streamer writes blocks and log; the log is then replayed into a fresh
// data object as after a crash.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>

#include "data/blocks/blockstreamer.h"
#include "data/recording/trevomemdata.h"
#include "data/testing/synthsource.h"
#include "platform/com/unknown_impl.h"
#include "platform/kernel/clock.h"
#include "platform/testing/kernel_env.h"
#include "storage/blockstream.h"
#include "storage/persistheap.h"
#include "storage/streambuffer.h"
#include "storage/zelstg.h"

namespace {

using namespace ZELData;

constexpr DWORD kMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
// Used twice: by the source that feeds the record and by synth::Value in RecoverFromFile, which
// works out what each recovered sample should be.
const synth::Channel kSignal{kFormat16Bit, 1000, synth::Wave::Noise, 7};

// A stream whose writes, shared with its clones, answer "disk full" from the n-th one on.
class FullDiskStream final : public qv::UnknownImpl<IStream, ISequentialStream> {
 public:
  FullDiskStream(IStream *inner, std::shared_ptr<std::atomic<int>> left)
      : m_inner(inner), m_left(std::move(left)) {}
  STDMETHODIMP Read(void *pv, ULONG cb, ULONG *got) override { return m_inner->Read(pv, cb, got); }
  STDMETHODIMP Write(const void *pv, ULONG cb, ULONG *written) override {
    // fetch_sub gives the count before the step: with 2 left, two writes see 2 and 1 and pass, the
    // third sees 0 and fails. The count then stays below zero, so later writes fail too, on each
    // stream sharing it.
    if (m_left->fetch_sub(1) <= 0) {
      if (written) *written = 0;
      return HRESULT(0x80070070);
    }
    return m_inner->Write(pv, cb, written);
  }
  STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *now) override {
    return m_inner->Seek(move, origin, now);
  }
  STDMETHODIMP SetSize(ULARGE_INTEGER size) override { return m_inner->SetSize(size); }
  STDMETHODIMP CopyTo(IStream *to, ULARGE_INTEGER cb, ULARGE_INTEGER *r,
                      ULARGE_INTEGER *w) override {
    return m_inner->CopyTo(to, cb, r, w);
  }
  STDMETHODIMP Commit(DWORD flags) override { return m_inner->Commit(flags); }
  STDMETHODIMP Revert() override { return m_inner->Revert(); }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Stat(STATSTG *st, DWORD flag) override { return m_inner->Stat(st, flag); }
  // Clones are wrapped with the same counter, because SetDiskBuffer gives the streamer a clone; a
  // plain one would write past the limit.
  STDMETHODIMP Clone(IStream **out) override {
    CComPtr<IStream> inner;
    const HRESULT hr = m_inner->Clone(&inner.p);
    if (FAILED(hr)) return hr;
    *out = new FullDiskStream(inner, m_left);
    return S_OK;
  }

 private:
  CComPtr<IStream> m_inner;
  std::shared_ptr<std::atomic<int>> m_left;
};

// A storage whose "Blocks_0" and "IncMap" fill the disk after a number of writes between them.
class FullDiskStorage final : public qv::UnknownImpl<IStorage> {
 public:
  // One counter for the whole storage: it is made here and handed to each wrapped stream, so block
  // and log writes use up the same allowance.
  FullDiskStorage(IStorage *inner, int writes)
      : m_inner(inner), m_left(std::make_shared<std::atomic<int>>(writes)) {}
  STDMETHODIMP CreateStream(const OLECHAR *name, DWORD mode, DWORD a, DWORD b,
                            IStream **out) override {
    return Wrap(name, m_inner->CreateStream(name, mode, a, b, out), out);
  }
  STDMETHODIMP OpenStream(const OLECHAR *name, void *r, DWORD mode, DWORD b,
                          IStream **out) override {
    return Wrap(name, m_inner->OpenStream(name, r, mode, b, out), out);
  }
  STDMETHODIMP CreateStorage(const OLECHAR *n, DWORD m, DWORD a, DWORD b, IStorage **o) override {
    return m_inner->CreateStorage(n, m, a, b, o);
  }
  STDMETHODIMP OpenStorage(const OLECHAR *n, IStorage *p, DWORD m, SNB x, DWORD r,
                           IStorage **o) override {
    return m_inner->OpenStorage(n, p, m, x, r, o);
  }
  STDMETHODIMP CopyTo(DWORD c, const IID *i, SNB x, IStorage *d) override {
    return m_inner->CopyTo(c, i, x, d);
  }
  STDMETHODIMP MoveElementTo(const OLECHAR *n, IStorage *d, const OLECHAR *nn, DWORD f) override {
    return m_inner->MoveElementTo(n, d, nn, f);
  }
  STDMETHODIMP Commit(DWORD flags) override { return m_inner->Commit(flags); }
  STDMETHODIMP Revert() override { return m_inner->Revert(); }
  STDMETHODIMP EnumElements(DWORD a, void *b, DWORD c, IEnumSTATSTG **e) override {
    return m_inner->EnumElements(a, b, c, e);
  }
  STDMETHODIMP DestroyElement(const OLECHAR *n) override { return m_inner->DestroyElement(n); }
  STDMETHODIMP RenameElement(const OLECHAR *a, const OLECHAR *b) override {
    return m_inner->RenameElement(a, b);
  }
  STDMETHODIMP SetElementTimes(const OLECHAR *n, const FILETIME *a, const FILETIME *b,
                               const FILETIME *c) override {
    return m_inner->SetElementTimes(n, a, b, c);
  }
  STDMETHODIMP SetClass(REFCLSID c) override { return m_inner->SetClass(c); }
  STDMETHODIMP SetStateBits(DWORD a, DWORD b) override { return m_inner->SetStateBits(a, b); }
  STDMETHODIMP Stat(STATSTG *st, DWORD flag) override { return m_inner->Stat(st, flag); }

 private:
  // Compound file names ignore case, so the name is compared in lower case. Other streams, FullMap
  // among them, and failed calls pass through unwrapped and uncounted.
  HRESULT Wrap(const OLECHAR *name, HRESULT hr, IStream **out) {
    std::u16string lower(name);
    for (char16_t &c : lower) c = (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c;
    if (FAILED(hr) || !out || !*out || (lower != u"blocks_0" && lower != u"incmap")) return hr;
    IStream *inner = *out;
    *out = new FullDiskStream(inner, m_left);
    inner->Release();
    return hr;
  }
  CComPtr<IStorage> m_inner;
  std::shared_ptr<std::atomic<int>> m_left;
};

// A data object set up to sample one channel at 1000 ticks a second in blocks of 16000 samples.
// The clock and the sample heap are set through global functions, so they are put in place here
// and put back by the destructor; a second Sampler alive at the same time would replace both.
struct Sampler {
  Sampler() {
    qv::SetClock(&clock);
    ZELUtil::SetPersistHeapMessageSink([](const ZEL::String &, bool) {});
    EXPECT_TRUE(heap.Initialize(ZEL::String::FromUtf8(dir.path()), u"heap.dat", 0, 0, 3, 16777216,
                                false, false));
    previousHeap = SampleHeap();
    SetSampleHeap(&heap);
    const LONGLONG tickRate[2] = {1000, 1};
    RecordChannelBlockOwner *channel = nullptr;
    RecordChannelFactory::MakeSampledChannel(&channel, static_cast<ITrevoData2 *>(data), 0,
                                             LONG(kDefaultRecord), nullptr, nullptr, kSignal.format,
                                             RateRecord{1, 1, 0}, tickRate, 16000, 16000);
    data->DefaultRecord().PutSampledChannel(0, channel);
    data->DefaultRecord().tickInterval = Rational(1, 1000);
    channel->Release();
    EXPECT_EQ(ZELStgCreateStorage(ZEL::String::FromUtf8(dir.File("buffer.zeltvo")),
                                  kMode | STGM_CREATE, 0, &storage.p),
              S_OK);
  }
  ~Sampler() {
    // Detaching first flushes the log and lets the streamer drain while the data still exists; the
    // heap goes back only after the data object has been released.
    data->SetDiskBuffer(0, nullptr);
    data->Release();
    SetSampleHeap(previousHeap);
    qv::SetClock(nullptr);
  }
  // One record of ticks, 500 ms at a time.
  HRESULT Record(DWORD ticks) {
    // End runs even when Begin or Feed failed, so sampling is closed with that error, and the
    // error is still what the caller sees.
    HRESULT hr = Begin();
    if (SUCCEEDED(hr)) hr = Feed(ticks);
    End(hr);
    return hr;
  }
  HRESULT Begin() {
    source.Attach(new synth::Source({kSignal}));
    const double start[2] = {10.0, std::nan("")};
    data->OnSamplingStart(0);
    return data->OnRecordStart(0, static_cast<ITrevoDataSource *>(source.p), 1000.0, start, 0, 0,
                               0xFFFF);
  }
  HRESULT Feed(DWORD ticks) {
    HRESULT hr = S_OK;
    while (ticks > 0 && SUCCEEDED(hr)) {
      // Cut into steps of at most 500 ticks: 37000 ticks make 74 rounds. The clock moves on before
      // each OnNewData, and waiting for the streamer after it keeps the writing in step with the
      // sampling.
      const DWORD n = std::min<DWORD>(ticks, 500);
      clock.Advance(n);
      hr = data->OnNewData(n);
      // Time passes for the streamer too.
      if (data->Streamer()) data->Streamer()->WaitUntilIdle();
      ticks -= n;
    }
    return hr;
  }
  void End(HRESULT reason) {
    data->OnRecordEnd(reason, 0);
    data->OnSamplingStop(0);
    source.Release();
  }

  qv::FakeClock clock{1000};
  qv::testing::ScopedTempDir dir;
  ZELUtil::PersistentHeap heap;  // lives as long as the test: heaps are not counted away
  IHeap *previousHeap;
  TrevoMemData *data = new TrevoMemData();
  CComPtr<IStorage> storage;
  CComPtr<synth::Source> source;
};

// What a replay of the buffer file into a fresh data object gives.
struct Recovered {
  bool complete = false;
  // Stays -1 when the replay does not end with exactly one record; blocks and samples then stay 0.
  LONG length = -1;
  DWORD blocks = 0;
  uint64_t samples = 0;  // samples read back from the file
  DWORD corrupt = 0;     // blocks whose samples differ from the source's
};

// As after a crash: the sampling data and its hold on the file go; the file is opened again and
// its log replayed.
Recovered RecoverFromFile(Sampler &s) {
  Recovered r;
  // The order matters: detaching drains log and blocks into the file, then the data object and the
  // storage let go of it, as it was created for exclusive use. A new data object takes the old
  // one's place so that the Sampler's destructor has one to release.
  s.data->SetDiskBuffer(0, nullptr);
  s.data->Release();
  s.data = new TrevoMemData();
  s.storage.Release();
  CComPtr<IStorage> file;
  EXPECT_EQ(ZELStgOpenStorage(ZEL::String::FromUtf8(s.dir.File("buffer.zeltvo")), nullptr,
                              STGM_READ | STGM_SHARE_DENY_NONE, nullptr, 0, &file.p),
            S_OK);
  if (!file) return r;
  HBlkIStream blocks((new ZELBlkIStream(file, "Blocks_0"))->MakeUnique());
  StorageMapIStream replay(file, "IncMap", blocks.Get());
  // IncrementalRecover starts at the first record code, so the version word in front has to be
  // read off here.
  EXPECT_EQ(replay.GetLong(), 1u);
  TrevoMemData *fresh = new TrevoMemData();
  r.complete = fresh->IncrementalRecover(replay, nullptr);
  if (fresh->RecordCount() == 1) {
    r.length = fresh->RecordAt(0)->length;
    r.blocks = fresh->RecordAt(0)->BlockCount();
    auto *channel =
        dynamic_cast<RecordChannelBlockOwner *>(fresh->RecordAt(0)->GetChannel(kSampledKind, 0));
    for (DWORD b = 0; channel && b < channel->Blocks().GetCount(); ++b) {
      IZELBlockDataCpp *block = channel->Blocks().GetAt(b);
      IZELBlockDataCpp *locked = nullptr;
      // A block that cannot be loaded ends the count, so samples falls short of length and a test
      // that compares the two notices.
      if (!block || block->LoadFromBacking(0, &locked) != S_OK) break;
      DWORD n = 0;
      block->GetSampleCount(&n);
      bool same = true;
      for (DWORD j = 0; j < n && same; ++j) {
        double v = 0;
        block->GetSampleValue(0, j, nullptr, &v);
        // Counts from the start of the record and takes earlier blocks as full: sample 5 of block
        // 2 is 2 * 16000 + 5 = 32005.
        same = v == double(synth::Value(kSignal, uint64_t(b) * 16000 + j));
      }
      if (!same) ++r.corrupt;
      r.samples += n;
      block->Unlock();
    }
  }
  fresh->Release();
  return r;
}

TEST(BufferedSampling, TheLogOfARecordReplaysIntoAFreshDataObject) {
  Sampler s;
  ASSERT_EQ(s.data->SetDiskBuffer(0, s.storage), S_OK);
  // 37000 ticks at one sample each fill two blocks of 16000 and leave 5000 in a third, hence the 3
  // blocks below.
  ASSERT_EQ(s.Record(37000), S_OK);
  ASSERT_EQ(s.data->RecordCount(), 1u);
  s.data->Streamer()->WaitUntilIdle();

  const Recovered r = RecoverFromFile(s);
  EXPECT_TRUE(r.complete);
  EXPECT_EQ(r.length, 37000);
  EXPECT_EQ(r.blocks, 3u);
  EXPECT_EQ(r.samples, 37000u);
  EXPECT_EQ(r.corrupt, 0u);
}

TEST(BufferedSampling, AChainedBufferCarriesTheRecordOnInTheNewFile) {
  for (bool ended : {true, false}) {
    SCOPED_TRACE(ended);
    Sampler s;
    const ZEL::String folder = ZEL::String::FromUtf8(s.dir.path());
    // Makes the test folder count as the system's own: the replay follows a chained file only in
    // such a folder, and only files from there get into FilesToDelete.
    ZEL::AddOwnFileFolder(folder);
    ASSERT_EQ(s.data->SetDiskBuffer(0, s.storage), S_OK);
    ASSERT_EQ(s.Begin(), S_OK);
    ASSERT_EQ(s.Feed(20000), S_OK);

    const ZEL::String next = ZEL::String::FromUtf8(s.dir.File("next.zeltvo"));
    CComPtr<IStorage> chained;
    ASSERT_EQ(ZELStgCreateStorage(next, kMode | STGM_CREATE, 0, &chained.p), S_OK);
    // The older buffer is listed for deletion; a file elsewhere never is.
    qv::testing::ScopedTempDir elsewhere;
    std::vector<HBlkIStream> older;
    BlkIStream *current = s.data->CurrentBlockStream();
    current->AddRef();
    older.emplace_back(current);
    older.emplace_back(new FileBlkIStream(ZEL::String::FromUtf8(elsewhere.File("user.zeltvo"))));
    ULONGLONG end = 0;
    ASSERT_EQ(s.data->ChainDiskBuffer(chained, next, &end, &older), S_OK);
    older.clear();
    chained.Release();
    // Record 0 is in the upper half of the position, so the value is just the tick, 20000.
    EXPECT_EQ(end, 20000u);
    EXPECT_EQ(s.data->ChainedFileName(), next);
    ASSERT_EQ(s.Feed(17000), S_OK);
    // When the record is not ended, the code 8 written by ChainDiskBuffer still stands, and the
    // replay works the length out in RecoverLength.
    if (ended) s.End(S_OK);
    s.data->Streamer()->WaitUntilIdle();

    const Recovered r = RecoverFromFile(s);
    ZEL::RemoveOwnFileFolder(folder);
    EXPECT_TRUE(r.complete);
    // Without its end the record keeps at least the blocks written in the new file, and no
    // tick it cannot read back.
    if (ended)
      EXPECT_EQ(r.length, 37000);
    else
      EXPECT_GE(r.length, 32000);
    // One sample a tick, so a length that reached past the readable blocks would show up as a
    // difference.
    EXPECT_EQ(r.samples, uint64_t(r.length));
    EXPECT_EQ(r.corrupt, 0u);
    CComPtr<IStorage> first;
    ASSERT_EQ(ZELStgOpenStorage(ZEL::String::FromUtf8(s.dir.File("buffer.zeltvo")), nullptr,
                                STGM_READ | STGM_SHARE_DENY_NONE, nullptr, 0, &first.p),
              S_OK);
    StorageBinInStream files(first, u"FilesToDelete", STGM_READ | STGM_SHARE_EXCLUSIVE);
    ZEL::String a, b;
    files.ReadString(a);
    files.ReadString(b);
    EXPECT_NE(a.ToUtf8().find("buffer.zeltvo"), std::string::npos) << a.ToUtf8();
    // The user's file outside the folder was filtered out, so the second name is already the new
    // buffer.
    EXPECT_EQ(b, next);
  }
}

TEST(BufferedSampling, DiskFullStopsSamplingAndTheBufferRecovers) {
  // The fixed seed makes the limits the same on each run; they lie between 2 and 11 writes.
  std::mt19937 rng(52);
  for (int run = 0; run < 4; ++run) {
    SCOPED_TRACE(run);
    Sampler s;
    const int writes = 2 + int(rng() % 10);
    CComPtr<IStorage> failing;
    failing.Attach(new FullDiskStorage(s.storage, writes));
    ASSERT_EQ(s.data->SetDiskBuffer(0, failing), S_OK);
    // 400000 ticks are 25 blocks of 16000, more than the 11 writes allowed at most, so the disk
    // runs full before the end.
    EXPECT_EQ(s.Record(400000), HRESULT(0x80070070));
    HRESULT code = 0;
    ZEL::String message;
    s.data->GetLastError(&code, message.Out(), nullptr);
    EXPECT_EQ(code, HRESULT(0x80070070));
    EXPECT_NE(message.ToUtf8().find("disk buffer drive is full"), std::string::npos)
        << message.ToUtf8();
    // It holds s.storage inside, which has to be let go before the file is opened again.
    failing.Release();
    const Recovered r = RecoverFromFile(s);
    // complete is not checked, as the log may break off early. What does come back must match the
    // source, and there can be no more of it than was fed.
    EXPECT_EQ(r.corrupt, 0u);
    EXPECT_LE(r.samples, 400000u);
  }
}

}  // namespace
