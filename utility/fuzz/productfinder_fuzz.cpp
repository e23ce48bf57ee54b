// Installed-products entries of any name, type and data walked by the finders under each
// filter: no crash, entries that do not qualify skipped (and logged where they should be).
//
// Input: entries of [flags] [name length] [data length, 2 bytes LE] [name, UTF-16] [data];
// flags' low two bits pick the type (text, text, number, bytes), bit 7 adds 256 to the
// name's length.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/kernel/atomicwrite.h"
#include "platform/kernel/registry.h"
#include "utility/system/productfinder.h"

namespace {

constexpr char16_t kKey[] = u"SOFTWARE\\Wow6432Node\\Morvelanthics\\Installed";

// The hive's writes without their syncs: a run writes it thousands of times.
class UnsyncedWrites final : public qv::AtomicWriteOps {
 public:
  int CreateTemporary(std::string &pathTemplate) override { return mkstemp(pathTemplate.data()); }
  bool Write(int fd, const char *data, size_t size) override {
    return ::write(fd, data, size) == ssize_t(size);
  }
  void KeepMode(int, const std::string &) override {}
  bool Sync(int) override { return true; }
  bool Close(int fd) override { return ::close(fd) == 0; }
  bool Rename(const std::string &from, const std::string &to) override {
    return ::rename(from.c_str(), to.c_str()) == 0;
  }
  void Remove(const std::string &path) override { ::unlink(path.c_str()); }
  void SyncFolder(const std::string &) override {}
};

void PrivateFolders() {
  static bool done = [] {
    char root[] = "/tmp/qv_productfinder_fuzz_XXXXXX";
    if (!mkdtemp(root)) std::abort();
    static const std::string folder = root;
    std::atexit([] { std::filesystem::remove_all(folder); });
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME",
                             "QUORVANE_MACHINE_DIR"})
      setenv(name, (std::string(root) + "/" + name).c_str(), 1);
    static UnsyncedWrites writes;
    qv::SetAtomicWriteOps(&writes);
    qv::ResetRegistryCache();
    return true;
  }();
  (void)done;
}

void Walk(uint32_t filter) {
  Util::GenericZELProductFinder finder(filter);
  bool skip = false;
  std::u16string full, brief, folder, data;
  for (int n = 0; n < 64 && finder.NextEntry(skip, &full, &brief, &folder, &data); ++n)
    if (!skip && full.empty()) std::abort();  // a kept entry always has a full name
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
  PrivateFolders();
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, kKey);
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return 0;
  size_t at = 0;
  for (int entries = 0; entries < 12 && at + 4 <= size; ++entries) {
    const uint8_t flags = bytes[at];
    const size_t nameLength = bytes[at + 1] + ((flags & 0x80) ? 256 : 0);
    size_t dataLength = bytes[at + 2] | (size_t(bytes[at + 3]) << 8);
    at += 4;
    std::u16string name;
    for (size_t i = 0; i < nameLength && at + 1 < size; ++i, at += 2) {
      const char16_t c = char16_t(bytes[at] | (bytes[at + 1] << 8));
      name += c ? c : u' ';
    }
    if (dataLength > size - at) dataLength = size - at;
    static const DWORD types[] = {REG_SZ, REG_SZ, REG_DWORD, REG_BINARY};
    RegSetValueExW(key, name.c_str(), 0, types[flags & 3], bytes + at, DWORD(dataLength));
    at += dataLength;
  }
  RegCloseKey(key);

  Walk(Util::kFindEverything);
  Walk(Util::kFindProducts);
  Walk(Util::kFindExtensions | Util::kFindModules);
  try {
    Util::QuorvaneProductFinder finder;
    Util::ProductInfo info;
    for (int n = 0; n < 64 && finder.NextProduct(info); ++n)
      if (info.majorVersion <= 6) std::abort();
  } catch (const std::out_of_range &) {
    // A full name holding neither product word ends the search.
  }
  return 0;
}
