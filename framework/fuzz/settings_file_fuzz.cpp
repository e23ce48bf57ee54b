// libFuzzer target: any bytes as a settings file, through ReadFile, Load and the store. A file
// the store cannot read is kept aside byte for byte, one it reads is left as it was, and what
// the store then saves reads back.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "framework/settings/xmldocument.h"
#include "framework/settings/xmlsettings.h"

namespace {

std::string ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string &path) { return ::access(path.c_str(), F_OK) == 0; }

const std::string &Folder() {
  static const std::string folder = [] {
    std::string pattern = "/tmp/settings_file_fuzz.XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string bytes(reinterpret_cast<const char *>(data), size);
  const std::string path = Folder() + "/TrevoSettings.zelpset";
  const std::string damaged = path + ".damaged";
  std::remove(damaged.c_str());
  std::ofstream(path, std::ios::binary) << bytes;

  std::u16string text;
  bool readable = false;
  if (FXMLDocument::ReadFile(path, &text) == 0) {
    FXMLDocument document;
    std::unique_ptr<FXMLElement> root(document.Load(text));
    readable = root != nullptr;
    if (!readable && document.ErrorCode() == 0) std::abort();
  }
  {
    auto *store = new XMLSettings(path);  // one reference
    if (readable != !store->Changed()) std::abort();
    if (readable ? ReadAll(path) != bytes : Exists(path) || ReadAll(damaged) != bytes) std::abort();
    if (store->SetInt32(ZEL::String(u"fuzz\\mark").AsInterface(), 5) != S_OK) std::abort();
    if (store->Save() != S_OK) std::abort();
    store->Release();
  }
  auto *again = new XMLSettings(path);
  LONG mark = 0;
  if (again->Changed() ||
      again->GetInt32(ZEL::String(u"fuzz\\mark").AsInterface(), &mark) != S_OK || mark != 5)
    std::abort();
  again->Release();
  return 0;
}
