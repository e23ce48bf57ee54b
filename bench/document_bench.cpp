// Opening a recording document (Open with all of LoadData) of 10 GB and of 100 MB, whose
// "Blocks_0" is holes, timed beside reading the file's "Map", "Settings" and "Version" streams
// alone, both through the same counting lock bytes. The open must read headers and the index
// only: when it reads more bytes than the baseline by a sample block's size, or reads a run of
// zeros as long as a sample block (a hole), the benchmark fails. Counters: ratio (time),
// peak_ratio (peak resident memory above the start, open / baseline, each measured on its
// second run in a child process; peak_kb and baseline_peak_kb the two), data_load_ratio (the
// recording data's own load of the storage / baseline), bytes_read and baseline_bytes.
// 10GBVs10MB sets the open beside that of a small document, a baseline that does not grow.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>

#include "bench/paired.h"
#include "bench/recordingfile.h"
#include "storage/streambuffer.h"
#include "trevodoccore/corequorvanedocument.h"
#include "trevodoccore/baredocument.h"

namespace {

constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kSampleBlockBytes = datatesting::kRecBlockTicks * 2;

struct ReadCount {
  ULONGLONG bytes = 0;
  ULONGLONG zeroRuns = 0;  // reads of at least a sample block that gave only zeros
};

// File lock bytes that count what is read through them.
class CountingLockBytes final : public baredoc::ForwardingLockBytes {
 public:
  CountingLockBytes(ILockBytes *inner, ReadCount *count)
      : ForwardingLockBytes(inner), m_count(count) {}
  STDMETHODIMP ReadAt(ULARGE_INTEGER o, void *pv, ULONG cb, ULONG *n) override {
    ULONG got = 0;
    const HRESULT hr = m_inner->ReadAt(o, pv, cb, &got);
    if (n) *n = got;
    m_count->bytes += got;
    const auto *p = static_cast<const unsigned char *>(pv);
    if (got >= kSampleBlockBytes && std::all_of(p, p + got, [](unsigned char b) { return !b; }))
      ++m_count->zeroRuns;
    return hr;
  }

 private:
  ReadCount *m_count;
};

class CountingProvider final : public qv::UnknownImpl<ILockBytesProvider> {
 public:
  ReadCount count;
  STDMETHODIMP CreateLockBytes(const GUID *, const WCHAR *, DWORD, LONG, DWORD,
                               ILockBytes **out) override {
    *out = nullptr;
    return STG_E_ACCESSDENIED;
  }
  STDMETHODIMP OpenLockBytes(const GUID *, const WCHAR *name, DWORD mode, DWORD, DWORD,
                             ILockBytes **out) override {
    try {
      *out = new CountingLockBytes(ZEL::CreateFileLockBytes(ZEL::String(name), mode, false, 0),
                                   &count);
      return S_OK;
    } catch (const XZEL &e) {
      *out = nullptr;
      return e.GetCode();
    }
  }
  STDMETHODIMP Reserved5() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved6() override { return E_NOTIMPL; }
  STDMETHODIMP GetKindFlags(IUnknown *, LONG *) override { return E_NOTIMPL; }
};

// The bench's document holds one reference from the start.
class BareDoc final : public baredoc::BareDocument {
 public:
  BareDoc() { AddRef(); }
};

// Adds "Settings" and "Version" as a saved document has them.
bool AddSettingsAndVersion(IStorage *storage) {
  CComPtr<IStorage> settings;
  CComPtr<IStream> blob;
  if (FAILED(storage->CreateStorage(u"Settings", STGM_CREATE | kRW, 0, 0, &settings.p)) ||
      FAILED(settings->CreateStream(u"Blob", STGM_CREATE | kRW, 0, 0, &blob.p)))
    return false;
  {
    StorageBinOutStream out(blob, 0);
    out.WriteString(ZEL::String(u"display settings of the bench recording"));
    out.Close();
    if (!out.Good()) return false;
  }
  blob.Release();
  if (FAILED(settings->Commit(STGC_DEFAULT))) return false;
  BareDoc *doc = new BareDoc();
  const bool written = doc->WriteVersionStream(storage, false);
  doc->Release();
  return written;
}

// A recording document of the given size at path: its blocks' stream is holes, with
// "Settings" and "Version" as a saved document has them.
bool MakeDocument(const ZEL::String &path, ULONGLONG bytes) {
  datatesting::RecordingFileOptions options;
  options.holes = true;
  options.creationFlags = DWORD(TrevoDocCore::CoreQuorvaneDocument::ClusterSetting(
      bytes / datatesting::kRecRowBytes * datatesting::kRecBlockTicks, 0));
  options.extra = AddSettingsAndVersion;
  return datatesting::MakeRecordingFile(path, bytes, options);
}

// The resident memory now and at its peak since the last reset (kB); the reset makes the
// peak the present size.
long StatusKb(const char *field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(in, line))
    if (line.compare(0, key.size(), key) == 0) return std::stol(line.substr(key.size()));
  return -1;
}
bool ResetPeak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  out.flush();
  return bool(out);
}
// Peak resident memory above the start while run() runs (kB), in a child process so that
// what the parent's heap kept from earlier runs does not hide or add to it; -1 when it
// cannot be told. The child runs it once first, so that the code pages it touches the first
// time are not counted, and hands the heap's free pages back to the system: a forked child
// shares the parent's resident free heap, in which new allocations would not raise the
// resident size at all.
template <class Run>
long PeakAbove(Run &&run) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    long above = -1;
    run();
    malloc_trim(0);
    if (ResetPeak()) {
      const long start = StatusKb("VmRSS");
      run();
      const long peak = StatusKb("VmHWM");
      if (start >= 0 && peak >= 0) above = std::max(1L, peak - start);
    }
    (void)!write(fds[1], &above, sizeof above);
    _exit(0);
  }
  close(fds[1]);
  long above = -1;
  if (child < 0 || read(fds[0], &above, sizeof above) != sizeof above) above = -1;
  close(fds[0]);
  if (child > 0) waitpid(child, nullptr, 0);
  return above;
}

void OpenVsStreams(benchmark::State &state, const char *name, ULONGLONG bytes) {
  static baredoc::BlobClass documentClass;
  TrevoDocumentClass::SetInstance(&documentClass);
  qvbench::TempFile file(name);
  if (!MakeDocument(file.path, bytes)) return state.SkipWithError("making the recording failed");
  const LONG expectedLength = LONG(bytes / datatesting::kRecRowBytes * datatesting::kRecBlockTicks);

  CComPtr<CountingProvider> provider;
  provider.Attach(new CountingProvider());
  ReadCount subjectRead, baselineRead;
  bool subjectOk = false, baselineOk = false;
  LONG length = 0;
  std::string failure;

  auto subject = [&] {
    provider->count = {};
    BareDoc *doc = new BareDoc();
    doc->SetLockBytesProvider(provider);
    try {
      subjectOk = doc->Open(OwlOpenMode::ofRead, file.path.c_str()) &&
                  doc->data->RecordCount() == 1 && doc->data->BlockCount() > 0;
      length = subjectOk ? doc->data->RecordAt(0)->length : 0;
    } catch (const XZEL &e) {
      subjectOk = false;
      failure = e.GetDescription().ToUtf8();
    }
    doc->Release();
    subjectRead = provider->count;
  };
  auto baseline = [&] {
    provider->count = {};
    CComPtr<IStorage> storage;
    baselineOk = SUCCEEDED(
        ZEL::OpenCompoundFile(file.path, provider, STGM_READ | STGM_SHARE_DENY_WRITE, &storage.p));
    CComPtr<IStorage> settings;
    if (baselineOk)
      baselineOk = SUCCEEDED(storage->OpenStorage(
          u"Settings", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &settings.p));
    std::string all;
    auto read = [&](IStorage *in, const char16_t *stream) {
      CComPtr<IStream> s;
      if (FAILED(in->OpenStream(stream, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s.p)))
        return false;
      // Room for the whole stream at once: the least memory that holds what was read.
      STATSTG stat{};
      if (SUCCEEDED(s->Stat(&stat, STATFLAG_NONAME)))
        all.reserve(all.size() + size_t(stat.cbSize.QuadPart));
      char chunk[65536];
      ULONG got = 0;
      const size_t before = all.size();
      while (SUCCEEDED(s->Read(chunk, sizeof chunk, &got)) && got > 0) all.append(chunk, got);
      return all.size() > before;
    };
    baselineOk =
        baselineOk && read(storage, u"Map") && read(settings, u"Blob") && read(storage, u"Version");
    benchmark::DoNotOptimize(all.data());
    baselineRead = provider->count;
  };

  // Peak memory, untimed, once each.
  const long subjectPeak = PeakAbove(subject);
  const long baselinePeak = PeakAbove(baseline);

  qvbench::Paired(state, subject, baseline, [&]() -> const char * {
    if (!subjectOk) {
      state.SetLabel(failure);
      return "the document did not open";
    }
    if (!baselineOk) return "reading the streams failed";
    if (length != expectedLength) return "the record has the wrong length";
    if (subjectRead.zeroRuns) return "the open read a sample block";
    if (subjectRead.bytes >= baselineRead.bytes + kSampleBlockBytes)
      return "the open read a sample block's worth beyond the streams";
    return nullptr;
  });
  // Where the time goes: the recording data's own load of the same storage, timed apart.
  if (state.counters.count("baseline_us")) {
    using Clock = std::chrono::steady_clock;
    double seconds = 0;
    int loads = 0;
    for (; loads < 5; ++loads) {
      CComPtr<IStorage> storage;
      if (FAILED(ZEL::OpenCompoundFile(file.path, provider, STGM_READ | STGM_SHARE_DENY_WRITE,
                                       &storage.p)))
        break;
      auto *data = new ZELData::TrevoMemData();
      const auto t0 = Clock::now();
      const HRESULT hr = data->Load(storage);
      seconds += std::chrono::duration<double>(Clock::now() - t0).count();
      data->Release();
      if (hr != S_OK) break;
    }
    if (loads == 5)
      state.counters["data_load_ratio"] =
          benchmark::Counter(1e6 * seconds / loads / double(state.counters["baseline_us"]));
  }
  state.counters["bytes_read"] = benchmark::Counter(double(subjectRead.bytes));
  state.counters["baseline_bytes"] = benchmark::Counter(double(baselineRead.bytes));
  if (subjectPeak > 0 && baselinePeak > 0) {
    state.counters["peak_ratio"] = benchmark::Counter(double(subjectPeak) / double(baselinePeak));
    state.counters["peak_kb"] = benchmark::Counter(double(subjectPeak));
    state.counters["baseline_peak_kb"] = benchmark::Counter(double(baselinePeak));
  }
  TrevoDocumentClass::SetInstance(nullptr);
}

void BM_OpenDocument10GBVsStreams(benchmark::State &state) {
  OpenVsStreams(state, "qvbench_doc10g", 10ull << 30);
}
BENCHMARK(BM_OpenDocument10GBVsStreams)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

void BM_OpenDocument100MBVsStreams(benchmark::State &state) {
  OpenVsStreams(state, "qvbench_doc100m", 100ull << 20);
}
BENCHMARK(BM_OpenDocument100MBVsStreams)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(20);

// The open of a 10 GB document beside the same open of a 10 MB one, a baseline whose cost does
// not grow with the subject: an open that follows the document's size shows as a ratio near
// the sizes'. Counters: ratio (time, 10 GB / 10 MB), size_ratio (1024), growth (ratio /
// size_ratio).
void BM_OpenDocument10GBVs10MB(benchmark::State &state) {
  static baredoc::BlobClass documentClass;
  TrevoDocumentClass::SetInstance(&documentClass);
  constexpr ULONGLONG kLarge = 10ull << 30, kSmall = 10ull << 20;
  qvbench::TempFile large("qvbench_doc10g_fixed"), small("qvbench_doc10m");
  if (!MakeDocument(large.path, kLarge) || !MakeDocument(small.path, kSmall))
    return state.SkipWithError("making the recordings failed");
  auto open = [](const ZEL::String &path, ULONGLONG bytes) {
    BareDoc *doc = new BareDoc();
    bool ok = false;
    try {
      ok = doc->Open(OwlOpenMode::ofRead, path.c_str()) && doc->data->RecordCount() == 1 &&
           doc->data->RecordAt(0)->length ==
               LONG(bytes / datatesting::kRecRowBytes * datatesting::kRecBlockTicks);
    } catch (const XZEL &) {
      ok = false;
    }
    doc->Release();
    return ok;
  };
  bool largeOk = false, smallOk = false;
  qvbench::Paired(
      state, [&] { largeOk = open(large.path, kLarge); },
      [&] { smallOk = open(small.path, kSmall); },
      [&]() -> const char * { return largeOk && smallOk ? nullptr : "a document did not open"; });
  if (state.counters.count("ratio")) {
    const double sizes = double(kLarge) / double(kSmall);
    state.counters["size_ratio"] = benchmark::Counter(sizes);
    state.counters["growth"] = benchmark::Counter(double(state.counters["ratio"]) / sizes);
  }
  TrevoDocumentClass::SetInstance(nullptr);
}
BENCHMARK(BM_OpenDocument10GBVs10MB)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

}  // namespace
