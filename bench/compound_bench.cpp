// The compound file against plain file I/O, and against itself at other sizes:
// - writing and reading a 256 MB stream through the compound file and as a plain file, in
//   the same chunks (BM_Compound* against BM_PlainFile*; BM_CompoundReadVsPlain times both
//   in one benchmark, in 1 MB and in 64 KB reads, target ratio 1.15 warm);
// - opening a file and reading the first 4 KB of a stream, a 4 GB file beside a 64 MB one
//   (BM_OpenAndRead4KB4GBVs64MB, target ratio 1.5): opening costs what it reads, not the
//   size of the file. Both files are made sparse (the stream's size is set, not written).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/paired.h"
#include "platform/kernel/file.h"
#include "storage/zelstg.h"

namespace {

constexpr size_t kTotal = 256u << 20;
constexpr size_t kChunk = 1u << 20;
constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kReadOnly = STGM_READ | STGM_SHARE_DENY_WRITE;
constexpr const OLECHAR *kStreamName = u"Blocks_0";

std::string TempPath(const char *name) {
  const char *tmp = getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name + std::to_string(getpid());
}

const std::vector<char> &Chunk() {
  static std::vector<char> c = [] {
    std::vector<char> v(kChunk);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<char>(i * 31);
    return v;
  }();
  return c;
}

// A file removed when the benchmark ends.
struct TempFile {
  explicit TempFile(const char *name) : path(ZEL::String::FromUtf8(TempPath(name))) {}
  ~TempFile() { DeleteFileW(path.c_str()); }
  ZEL::String path;
};

bool PlainWrite(const ZEL::String &path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  for (size_t done = 0; ok && done < kTotal; done += kChunk) {
    DWORD n = 0;
    ok = WriteFile(h, Chunk().data(), kChunk, &n, nullptr) && n == kChunk;
  }
  ok = FlushFileBuffers(h) && ok;
  CloseHandle(h);
  return ok;
}

bool CompoundWrite(const ZEL::String &path) {
  IStorage *stg = nullptr;
  if (FAILED(ZELStgCreateStorage(path, kRW | STGM_CREATE, ZEL::kStgNoDiskFullPrompt, &stg)))
    return false;
  IStream *s = nullptr;
  bool ok = SUCCEEDED(stg->CreateStream(kStreamName, kRW, 0, 0, &s));
  for (size_t done = 0; ok && done < kTotal; done += kChunk) {
    ULONG n = 0;
    ok = s->Write(Chunk().data(), kChunk, &n) == S_OK && n == kChunk;
  }
  if (s) s->Release();
  ok = stg->Commit(STGC_DEFAULT) == S_OK && ok;
  stg->Release();
  return ok;
}

// Reads the whole file in chunks of chunk bytes (a divisor of kChunk); true when every chunk
// came whole and right.
bool PlainRead(const ZEL::String &path, std::vector<char> &buf, size_t chunk = kChunk) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  for (size_t done = 0; ok && done < kTotal; done += chunk) {
    DWORD n = 0;
    ok = ReadFile(h, buf.data(), DWORD(chunk), &n, nullptr) && n == chunk &&
         std::memcmp(buf.data(), Chunk().data() + done % kChunk, 64) == 0;
  }
  CloseHandle(h);
  return ok;
}

bool CompoundRead(const ZEL::String &path, std::vector<char> &buf, size_t chunk = kChunk) {
  IStorage *stg = nullptr;
  if (FAILED(ZELStgOpenStorage(path, nullptr, kReadOnly, nullptr, 0, &stg))) return false;
  IStream *s = nullptr;
  bool ok =
      SUCCEEDED(stg->OpenStream(kStreamName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s));
  for (size_t done = 0; ok && done < kTotal; done += chunk) {
    ULONG n = 0;
    ok = s->Read(buf.data(), ULONG(chunk), &n) == S_OK && n == chunk &&
         std::memcmp(buf.data(), Chunk().data() + done % kChunk, 64) == 0;
  }
  if (s) s->Release();
  stg->Release();
  return ok;
}

void BM_PlainFileWrite256MB(benchmark::State &state) {
  TempFile f("qvbench_plain");
  for (auto _ : state)
    if (!PlainWrite(f.path)) state.SkipWithError("plain write failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kTotal);
}
BENCHMARK(BM_PlainFileWrite256MB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CompoundWrite256MB(benchmark::State &state) {
  TempFile f("qvbench_compound");
  for (auto _ : state)
    if (!CompoundWrite(f.path)) state.SkipWithError("compound write failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kTotal);
}
BENCHMARK(BM_CompoundWrite256MB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlainFileRead256MB(benchmark::State &state) {
  TempFile f("qvbench_plainr");
  if (!PlainWrite(f.path)) return state.SkipWithError("plain write failed");
  std::vector<char> buf(kChunk);
  for (auto _ : state)
    if (!PlainRead(f.path, buf)) state.SkipWithError("plain read failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kTotal);
}
BENCHMARK(BM_PlainFileRead256MB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CompoundRead256MB(benchmark::State &state) {
  TempFile f("qvbench_compoundr");
  if (!CompoundWrite(f.path)) return state.SkipWithError("compound write failed");
  std::vector<char> buf(kChunk);
  for (auto _ : state)
    if (!CompoundRead(f.path, buf)) state.SkipWithError("compound read failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kTotal);
}
BENCHMARK(BM_CompoundRead256MB)->Unit(benchmark::kMillisecond)->Iterations(3);

// 256 MB read through the compound file beside the same bytes read as a plain file, warm, in
// reads of the argument's bytes.
void BM_CompoundReadVsPlain256MB(benchmark::State &state) {
  const size_t chunk = size_t(state.range(0));
  TempFile plain("qvbench_pairp"), compound("qvbench_pairc");
  if (!PlainWrite(plain.path) || !CompoundWrite(compound.path))
    return state.SkipWithError("writing the files failed");
  std::vector<char> a(kChunk), b(kChunk);
  if (!PlainRead(plain.path, b) || !CompoundRead(compound.path, a))  // both warm
    return state.SkipWithError("reading the files failed");
  bool subjectOk = false, baselineOk = false;
  qvbench::Paired(
      state, [&] { subjectOk = CompoundRead(compound.path, a, chunk); },
      [&] { baselineOk = PlainRead(plain.path, b, chunk); },
      [&]() -> const char * {
        return subjectOk && baselineOk ? nullptr : "a read failed or gave wrong bytes";
      });
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kTotal);
}
BENCHMARK(BM_CompoundReadVsPlain256MB)
    ->Arg(kChunk)
    ->Arg(64 << 10)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);

// A compound file whose stream has the given size: its first 4 KB written, the rest set by
// SetSize, so that the clusters beyond are never written and the file is sparse.
bool SparseCompound(const ZEL::String &path, uint64_t size) {
  IStorage *stg = nullptr;
  if (FAILED(ZELStgCreateStorage(path, kRW | STGM_CREATE, ZEL::kStgNoDiskFullPrompt, &stg)))
    return false;
  IStream *s = nullptr;
  bool ok = SUCCEEDED(stg->CreateStream(kStreamName, kRW, 0, 0, &s));
  ULONG n = 0;
  ok = ok && s->Write(Chunk().data(), 4096, &n) == S_OK && n == 4096;
  ULARGE_INTEGER sz;
  sz.QuadPart = size;
  ok = ok && s->SetSize(sz) == S_OK;
  if (s) s->Release();
  ok = ok && stg->Commit(STGC_DEFAULT) == S_OK;
  stg->Release();
  return ok;
}

bool OpenAndRead4KB(const ZEL::String &path, uint64_t size, char *buf) {
  IStorage *stg = nullptr;
  if (FAILED(ZELStgOpenStorage(path, nullptr, kReadOnly, nullptr, 0, &stg))) return false;
  IStream *s = nullptr;
  bool ok =
      SUCCEEDED(stg->OpenStream(kStreamName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s));
  STATSTG st{};
  ok = ok && s->Stat(&st, STATFLAG_NONAME) == S_OK && st.cbSize.QuadPart == size;
  ULONG n = 0;
  ok = ok && s->Read(buf, 4096, &n) == S_OK && n == 4096 &&
       std::memcmp(buf, Chunk().data(), 4096) == 0;
  if (s) s->Release();
  stg->Release();
  return ok;
}

void BM_OpenAndRead4KB4GBVs64MB(benchmark::State &state) {
  constexpr uint64_t kLarge = 4ull << 30, kSmall = 64ull << 20;
  TempFile large("qvbench_open4g"), small("qvbench_open64m");
  if (!SparseCompound(large.path, kLarge) || !SparseCompound(small.path, kSmall))
    return state.SkipWithError("making the files failed");
  std::vector<char> a(4096), b(4096);
  bool subjectOk = false, baselineOk = false;
  qvbench::Paired(
      state, [&] { subjectOk = OpenAndRead4KB(large.path, kLarge, a.data()); },
      [&] { baselineOk = OpenAndRead4KB(small.path, kSmall, b.data()); },
      [&]() -> const char * {
        return subjectOk && baselineOk ? nullptr : "an open or read failed or gave wrong bytes";
      });
}
BENCHMARK(BM_OpenAndRead4KB4GBVs64MB)->Unit(benchmark::kMicrosecond)->UseManualTime();

}  // namespace
