// Helpers shared by the compound-file tests.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/utf16.h"
#include "platform/com/hglobal_stream.h"
#include "platform/com/stg_api.h"
#include "platform/testing/shell.h"

namespace cfbtest {

// A fresh folder under $TMPDIR, removed with the object.
class TempDir {
 public:
  TempDir() {
    const char *t = std::getenv("TMPDIR");
    std::string tmpl = std::string(t && *t ? t : "/tmp") + "/cfbtestXXXXXX";
    // mkdtemp rewrites the six X characters in place, so it needs the writable buffer of tmpl; on
    // success tmpl holds the real folder name and becomes path_.
    path_ = mkdtemp(tmpl.data()) ? tmpl : std::string();
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload reports file-system failures through ec; an exception leaving a
    // destructor would end the process.
    std::filesystem::remove_all(path_, ec);
  }
  std::string File(const std::string &name) const { return path_ + "/" + name; }
  std::u16string WFile(const std::string &name) const { return qv::Utf8ToUtf16(File(name)); }

 private:
  std::string path_;
};

// A file that can't be opened gives an empty vector, just as an empty file does.
inline std::vector<uint8_t> ReadAll(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}
inline void WriteAll(const std::string &path, const std::vector<uint8_t> &b) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Bytes with a recognisable pattern.
inline std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
  // Equal n and seed give equal bytes, so a test can rebuild its expected data. Unsigned
  // arithmetic wraps by definition. Seed 0 starts x at 1; the first step makes it 1103527590,
  // whose bits 16 to 23 give the first byte, 0xC6.
  std::vector<uint8_t> v(n);
  uint32_t x = seed * 2654435761u + 1;
  for (auto &b : v) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  return v;
}

inline HRESULT PutStream(IStorage *stg, const char16_t *name, const std::vector<uint8_t> &data) {
  IStream *s = nullptr;
  HRESULT hr =
      stg->CreateStream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s);
  if (FAILED(hr)) return hr;
  ULONG put = 0;
  // An empty vector may have a null data pointer, so Write is skipped and the new stream simply
  // stays empty.
  hr = data.empty() ? S_OK : s->Write(data.data(), static_cast<ULONG>(data.size()), &put);
  s->Release();
  return hr;
}

inline HRESULT GetStream(IStorage *stg, const char16_t *name, std::vector<uint8_t> *out) {
  IStream *s = nullptr;
  HRESULT hr = stg->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s);
  if (FAILED(hr)) return hr;
  // Cleared only once the stream is open: a failed open leaves the caller's old bytes in place.
  out->clear();
  uint8_t buf[4096];
  ULONG got = 0;
  // A short read doesn't end the loop, only a failure or zero bytes does. The last Read's code is
  // returned, and bytes gathered before a failure stay in out.
  while (SUCCEEDED(hr = s->Read(buf, sizeof buf, &got)) && got > 0)
    out->insert(out->end(), buf, buf + got);
  s->Release();
  return hr;
}

// Runs a shell command and returns its standard output; rc receives the exit status.
inline std::string Run(const std::string &cmd, int *rc = nullptr) {
  return qv::testing::RunShell(cmd, rc);
}

}  // namespace cfbtest
