// libFuzzer entry for the data settings read from outside: lists and single elements in
// streams of any format version, and legacy settings texts. The first byte picks the reader,
// the second the format version. Every failure must be an XZEL code or the stream's error
// state.
#include <cstdlib>
#include <sstream>
#include <string>

#include "data/persistence/datasettings.h"
#include "utility/xzel.h"

namespace {

void ReadList(const uint8_t *data, size_t size, DWORD version, bool single) {
  ZEL::BinIStream in(new std::stringbuf(std::string(reinterpret_cast<const char *>(data), size),
                                        std::ios::in | std::ios::binary),
                     true);
  in.SetFormatVersion(version);
  DataSettings::SettingsList lists[2];
  for (int i = 0; i < 4 && in.Good(); ++i) {
    DataSettings::SettingsList &list = lists[i % 2];
    try {
      if (single)
        list.ReadSingle(in);
      else
        list.Read(in);
    } catch (const XZEL &e) {
      if (!FAILED(e.GetCode())) std::abort();
      return;
    }
    for (size_t k = 0; k < list.Count(); ++k)
      if (!list.At(k)) std::abort();
    ZEL::String value;
    list.Find(ZEL::String(u"ChannelDataSource"), &value);
    DataSettings::SettingsList converted;
    list.ConvertLegacy(&converted);
  }
}

void ConvertText(const uint8_t *data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) text.push_back(char16_t(data[i] | (data[i + 1] << 8)));
  DataSettings::SettingsList legacy, out;
  legacy.Set(ZEL::String(), ZEL::String::FromStdWString(text));
  if (!legacy.ConvertLegacy(&out)) std::abort();  // a "Root" document may give no settings
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  const DWORD version = DWORD(data[1] % 22);
  switch (data[0] % 3) {
    case 0:
      ReadList(data + 2, size - 2, version, false);
      break;
    case 1:
      ReadList(data + 2, size - 2, version, true);
      break;
    default:
      ConvertText(data + 2, size - 2);
      break;
  }
  return 0;
}
