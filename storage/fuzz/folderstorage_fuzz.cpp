// libFuzzer entry for the folder storage's element names: creates, opens, renames, destroys
// and enumerates streams and storages under names taken from the input. Whatever the names,
// nothing may appear outside the storage's folder.
#include <unistd.h>

#include <fuzzer/FuzzedDataProvider.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "storage/zelstg.h"

namespace fs = std::filesystem;

namespace {

constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// One input bool picks between a fixed list, with parent, absolute and separator names that raw
// bytes would seldom spell, and up to 80 raw bytes read as UTF-16. An odd last byte is dropped, so
// 7 bytes give 3 units. Callers pass c_str(), so a name ends at its first zero unit.
std::u16string Name(FuzzedDataProvider &in) {
  if (in.ConsumeBool()) {
    static const char16_t *const kNames[] = {u"A",   u"Sub", u"..",   u".",
                                             u"a/b", u"",    u"A\\B", u"/abs"};
    return in.PickValueInArray(kNames);
  }
  std::string b = in.ConsumeRandomLengthString(80);
  return std::u16string(reinterpret_cast<const char16_t *>(b.data()), b.size() / 2);
}

// Recursion stops at depth 4 and each level takes at most 256 elements, so the walk ends even when
// an enumeration does not.
void Walk(IStorage *stg, int depth) {
  IEnumSTATSTG *e = nullptr;
  if (FAILED(stg->EnumElements(0, nullptr, 0, &e)) || !e) return;
  STATSTG st;
  ULONG n = 0;
  for (int i = 0; i < 256 && e->Next(1, &st, &n) == S_OK && n == 1; ++i) {
    IStorage *sub = nullptr;
    if (st.type == STGTY_STORAGE && depth < 4 &&
        SUCCEEDED(stg->OpenStorage(st.pwcsName, nullptr, kRW, nullptr, 0, &sub))) {
      Walk(sub, depth + 1);
      sub->Release();
    }
    // Next hands over a name allocated for the caller. OpenStorage still needs it above, so it is
    // freed at the end of the round.
    CoTaskMemFree(st.pwcsName);
  }
  e->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Never destroyed: the exit handler that removes it runs after static destructors.
  static const fs::path &base = *new fs::path([] {
    // The process id keeps fuzzers that run side by side out of each other's folder.
    fs::path b = fs::path(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") /
                 ("qv_folder_fuzz_" + std::to_string(getpid()));
    fs::create_directories(b);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(base, ec);
    });
    return b;
  }());
  const fs::path root = base / "store";
  std::error_code ec;
  // Each input starts from an empty store, so its result does not depend on elements an earlier
  // input left.
  fs::remove_all(root, ec);
  std::u16string rootName = root.u16string();
  IStorage *stg = nullptr;
  if (FAILED(ZELStgOpenFolderStorage(ZEL::Path(rootName.c_str()), nullptr, kRW | STGM_CREATE, 0,
                                     &stg)))
    __builtin_trap();
  FuzzedDataProvider in(data, size);
  // Holds one reference for each opened storage, the root at index 0. Nothing leaves the list
  // before the end, so size() - 1 cannot wrap below zero.
  std::vector<IStorage *> open{stg};
  for (int step = 0; step < 24 && in.remaining_bytes() > 0; ++step) {
    IStorage *at = open[in.ConsumeIntegralInRange<size_t>(0, open.size() - 1)];
    std::u16string name = Name(in);
    IStream *s = nullptr;
    IStorage *sub = nullptr;
    switch (in.ConsumeIntegralInRange(0, 6)) {
      case 0:
        if (SUCCEEDED(at->CreateStream(name.c_str(), kRW | STGM_CREATE, 0, 0, &s))) {
          s->Write("data", 4, nullptr);
          s->Release();
        }
        break;
      case 1:
        if (SUCCEEDED(at->OpenStream(name.c_str(), nullptr, kRW, 0, &s))) {
          char buf[8];
          s->Read(buf, sizeof buf, nullptr);
          s->Release();
        }
        break;
      case 2:
        // The new storage stays open in the list, so later steps can work inside it, or rename or
        // destroy its name in the parent while it is held.
        if (SUCCEEDED(at->CreateStorage(name.c_str(), kRW | STGM_CREATE, 0, 0, &sub)))
          open.push_back(sub);
        break;
      case 3:
        if (SUCCEEDED(at->OpenStorage(name.c_str(), nullptr, kRW, nullptr, 0, &sub)))
          open.push_back(sub);
        break;
      case 4:
        at->DestroyElement(name.c_str());
        break;
      case 5: {
        std::u16string to = Name(in);
        at->RenameElement(name.c_str(), to.c_str());
        break;
      }
      default:
        Walk(at, 0);
        break;
    }
  }
  // Newest first: a substorage is released before the storage it came from, and the root goes
  // last.
  for (auto it = open.rbegin(); it != open.rend(); ++it) (*it)->Release();
  for (const auto &entry : fs::directory_iterator(base))
    if (entry.path() != root) __builtin_trap();  // a name reached outside the storage
  return 0;
}
