// Writing and reading a 256 MB stream through the compound file against plain file I/O of
// the same bytes in the same chunks; compare BM_Compound* with BM_PlainFile* (target 1.3x).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/kernel/file.h"
#include "storage/zelstg.h"

namespace {

constexpr size_t kTotal = 256u << 20;
constexpr size_t kChunk = 1u << 20;
constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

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

void PlainWrite(const std::u16string &path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  for (size_t done = 0; done < kTotal; done += kChunk) {
    DWORD n = 0;
    WriteFile(h, Chunk().data(), kChunk, &n, nullptr);
  }
  FlushFileBuffers(h);
  CloseHandle(h);
}

void CompoundWrite(const ZEL::String &path) {
  IStorage *stg = nullptr;
  ZELStgCreateStorage(path, kRW | STGM_CREATE, ZEL::kStgNoDiskFullPrompt, &stg);
  IStream *s = nullptr;
  stg->CreateStream(u"Blocks_0", kRW, 0, 0, &s);
  for (size_t done = 0; done < kTotal; done += kChunk) s->Write(Chunk().data(), kChunk, nullptr);
  s->Release();
  stg->Commit(STGC_DEFAULT);
  stg->Release();
}

void BM_PlainFileWrite256MB(benchmark::State &state) {
  const std::string p = TempPath("qvbench_plain");
  const std::u16string w(p.begin(), p.end());
  for (auto _ : state) PlainWrite(w);
  DeleteFileW(w.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kTotal);
}
BENCHMARK(BM_PlainFileWrite256MB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CompoundWrite256MB(benchmark::State &state) {
  const std::string p = TempPath("qvbench_compound");
  const ZEL::String path = ZEL::String::FromUtf8(p);
  for (auto _ : state) CompoundWrite(path);
  DeleteFileW(path.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kTotal);
}
BENCHMARK(BM_CompoundWrite256MB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlainFileRead256MB(benchmark::State &state) {
  const std::string p = TempPath("qvbench_plainr");
  const std::u16string w(p.begin(), p.end());
  PlainWrite(w);
  std::vector<char> buf(kChunk);
  for (auto _ : state) {
    HANDLE h = CreateFileW(w.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    for (size_t done = 0; done < kTotal; done += kChunk) {
      DWORD n = 0;
      ReadFile(h, buf.data(), kChunk, &n, nullptr);
    }
    CloseHandle(h);
  }
  DeleteFileW(w.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kTotal);
}
BENCHMARK(BM_PlainFileRead256MB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CompoundRead256MB(benchmark::State &state) {
  const std::string p = TempPath("qvbench_compoundr");
  const ZEL::String path = ZEL::String::FromUtf8(p);
  CompoundWrite(path);
  std::vector<char> buf(kChunk);
  for (auto _ : state) {
    IStorage *stg = nullptr;
    ZELStgOpenStorage(path, nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, &stg);
    IStream *s = nullptr;
    stg->OpenStream(u"Blocks_0", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s);
    for (size_t done = 0; done < kTotal; done += kChunk) s->Read(buf.data(), kChunk, nullptr);
    s->Release();
    stg->Release();
  }
  DeleteFileW(path.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kTotal);
}
BENCHMARK(BM_CompoundRead256MB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
