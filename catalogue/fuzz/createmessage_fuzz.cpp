// libFuzzer target: every catalogue command's CreateMessage on random automation arguments.
// The first byte picks the command, the second the argument count (and a named argument);
// the rest makes the arguments: integers, booleans, doubles, floats, 64-bit values, texts
// (with NULs, or null), nested arrays and references to other arguments. None may crash;
// failures are HRESULTs, and every message and argument is let go.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/fuzz/byte_reader.h"
#include "framework/fuzz/core_setup.h"

namespace {

using catalogue_fuzz::Reader;

void Make(Reader &in, VARIANT *v, int depth) {
  VariantInit(v);
  switch (in.Byte() % 10) {
    case 0:
      v->vt = VT_I4;
      v->lVal = LONG(in.Word());
      break;
    case 1:
      v->vt = VT_UI4;
      v->ulVal = in.Word();
      break;
    case 2:
      v->vt = VT_BOOL;
      v->boolVal = in.Byte() & 1 ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    case 3: {
      v->vt = VT_R8;
      const uint64_t bits = uint64_t(in.Word()) << 32 | in.Word();
      std::memcpy(&v->dblVal, &bits, 8);
      break;
    }
    case 4: {
      v->vt = VT_R4;
      const uint32_t bits = in.Word();
      std::memcpy(&v->fltVal, &bits, 4);
      break;
    }
    case 5:
      v->vt = VT_I8;
      v->llVal = LONGLONG(uint64_t(in.Word()) << 32 | in.Word());
      break;
    case 6: {
      const size_t n = in.Byte() % 24;
      std::u16string text;
      for (size_t i = 0; i < n; ++i)
        text += char16_t(in.Byte() % 3 == 0 ? 0 : u'0' + in.Byte() % 75);
      v->vt = VT_BSTR;
      v->bstrVal = in.Byte() % 8 == 0 ? nullptr : SysAllocStringLen(text.data(), UINT(text.size()));
      break;
    }
    case 7:
    case 8: {
      if (depth > 2) break;
      const ULONG n = in.Byte() % 6;
      SAFEARRAY *array = SafeArrayCreateVector(VT_VARIANT, LONG(in.Byte() % 3), n);
      if (!array) break;
      for (ULONG i = 0; i < n; ++i) {
        VARIANT element;
        Make(in, &element, depth + 1);
        LONG index = array->rgsabound[0].lLbound + LONG(i);
        SafeArrayPutElement(array, &index, &element);
        VariantClear(&element);
      }
      v->vt = VT_ARRAY | VT_VARIANT;
      v->parray = array;
      break;
    }
    default:
      break;  // VT_EMPTY
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = fwfuzz::RegisterCoreBesideFuzzer();
  if (!ready) std::abort();
  static const std::vector<IMsgIdMessageClassObject *> &commands = [] {
    ZEL::BuildScriptCommands();
    return std::cref(ZEL::CatalogueClassObjects());
  }();
  Reader in{data, size};
  IMsgIdMessageClassObject *command = commands[in.Byte() % commands.size()];
  const uint8_t shape = in.Byte();
  const UINT count = shape % 11;
  std::vector<VARIANT> args(count);
  for (VARIANT &v : args) Make(in, &v, 0);
  // By reference: an argument that refers to the one after it.
  std::vector<VARIANT> targets(count);
  for (UINT i = 0; i < count; ++i) {
    VariantInit(&targets[i]);
    if (in.Byte() % 5 == 0) {
      targets[i] = args[i];
      VariantInit(&args[i]);
      args[i].vt = VT_BYREF | VT_VARIANT;
      args[i].pvarVal = &targets[i];
    }
  }
  DISPID named = 0;
  DISPPARAMS params{args.data(), shape & 0x80 ? &named : nullptr, count,
                    shape & 0x80 && count > 0 ? 1u : 0u};
  IMessage *message = nullptr;
  const HRESULT hr = command->CreateMessage(0, &params, &message);
  if (SUCCEEDED(hr) != (message != nullptr)) std::abort();
  if (message) message->Release();
  for (UINT i = 0; i < count; ++i) {
    if (args[i].vt != (VT_BYREF | VT_VARIANT)) VariantClear(&args[i]);
    VariantClear(&targets[i]);
  }
  return 0;
}
