// libFuzzer entry for what units conversions read from outside: handle streams with bodies
// of every version, the persisted unit entry and the settings text. The first byte picks
// the reader, the second the stream's format version. Every failure must be an XZEL code
// or the stream's error state.
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "data/units/unitsconv.h"
#include "platform/win/msgbox.h"
#include "utility/xzel.h"

namespace {

void ReadHandles(const uint8_t *data, size_t size, DWORD version) {
  ZEL::BinIStream in(new std::stringbuf(std::string(reinterpret_cast<const char *>(data), size),
                                        std::ios::in | std::ios::binary),
                     true);
  in.SetFormatVersion(version);
  UnitConvHandle handles[4];
  for (int i = 0; i < 16 && in.Good(); ++i) {
    UnitConvHandle &h = handles[i % 4];
    try {
      UnitConvHandle::Read(h, in);
    } catch (const XZEL &e) {
      if (!FAILED(e.GetCode())) std::abort();
      return;
    }
    if (!h.IsEmpty()) {
      // What was read must be usable.
      const UnitConvData &d = h.Data();
      if (!d.IsEqual(d)) std::abort();
      d.FormatValueWithUnit(0, 1.0);
      d.FormatDifferenceWithUnit(kUnitsConvPrefixed, 2.0, 1.0);
    }
  }
}

void LoadEntry(const uint8_t *data, size_t size, DWORD version) {
  ZEL::BinIStream in(new std::stringbuf(std::string(reinterpret_cast<const char *>(data), size),
                                        std::ios::in | std::ios::binary),
                     true);
  in.SetFormatVersion(version);
  auto *e = new ZEL::UnitEntry;
  e->AddRef();
  HRESULT hr = e->Load(&in);
  if (hr != S_OK && hr != E_FAIL && !FAILED(hr)) std::abort();
  if (e->prefixIndex < 0 || e->prefixIndex > 14) std::abort();
  e->Format(0x0F03, 0.005);
  e->Release();
}

void ParseText(const uint8_t *data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) text.push_back(char16_t(data[i] | (data[i + 1] << 8)));
  IUnitsConversion *c = nullptr;
  ZEL::String message, caption;
  int failure = 0;
  UnitConvText::Parse(1, ZEL::String::FromStdWString(text), ZEL::String(u"m"), ZEL::String(u"k"), 2,
                      &c, &message, &caption, &failure);
  if (c) c->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = [] {
    qv::win::SetMessageBoxService([](const qv::win::MessageBoxRequest &) { return 1; });
    return true;
  }();
  (void)ready;
  if (size < 2) return 0;
  DWORD version = DWORD(data[1] % 22);
  switch (data[0] % 3) {
    case 0:
      ReadHandles(data + 2, size - 2, version);
      break;
    case 1:
      LoadEntry(data + 2, size - 2, version);
      break;
    default:
      ParseText(data + 2, size - 2);
      break;
  }
  return 0;
}
