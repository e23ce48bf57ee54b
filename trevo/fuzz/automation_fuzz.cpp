// libFuzzer entry for the Document object's dispatch: dispids, flags and arguments (numbers,
// texts, booleans, missing ones, by-reference values and arrays) built from the bytes and
// invoked on an open document with a small recording. Every call must answer an HRESULT:
// no crash, no leak. Saving goes to a hook that writes nothing.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "data/testing/recording_builder.h"
#include "framework/vekcore.h"
#include "platform/win/msgbox.h"
#include "trevo/automation/automation.h"
#include "trevo/document/trevodocument.h"
#include "trevo/testing/host_fixtures.h"

namespace {

// Hands out the input byte by byte and gives zeros once it is used up, so even an empty input
// yields a complete call and no reader has to check for the end.
struct Reader {
  const uint8_t *p;
  size_t n;
  uint8_t Byte() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  // Big-endian: 00 00 01 02 gives 258, and a lone last byte 01 gives 0x01000000. Shifting as
  // unsigned keeps a set top bit from overflowing a signed value.
  int32_t Int() {
    int32_t v = 0;
    for (int i = 0; i < 4; ++i) v = int32_t(uint32_t(v) << 8 | Byte());
    return v;
  }
  // The eight bytes become the bit pattern itself, so NaNs, infinities and denormals occur too.
  double Real() {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = bits << 8 | Byte();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
};

DTrevoDocument *OpenDocument() {
  VEK::LoadFramework();
  if (IVEKFrameworkCore *core = VEK::GetFrameworkCore()) core->Start();
  ZEL::RegisterTypeLibrary();
  // Answers every message box at once with IDOK, so that no call waits for a user.
  qv::win::SetMessageBoxService([](const qv::win::MessageBoxRequest &) { return IDOK; });
  trevotest::RestoreHost();
  trevotest::DefaultHost().saveAs = [](DocDataInfo *, const ZEL::SaveAsRequest &) { return S_OK; };
  auto *doc = new DTrevoDocument();
  doc->InitDoc();
  DocDataInfo *data = doc->DataInfo();
  using namespace ZELData;
  CComPtr<Record> record = new Record(data->Identity());
  record->tickInterval = Rational(1, 1000);
  auto *block = new AllChan(0);
  // 64 samples in the block, the record and both channels must agree; channel 0 holds 0.0
  // throughout and channel 1 holds 1.0.
  block->length = 64;
  block->flags = 0;
  record->TakeBlock(block);
  block->Release();
  record->length = 64;
  for (DWORD c = 0; c < 2; ++c) {
    CComPtr<RecordChannelBlockOwner> channel;
    channel.Attach(datatesting::ChannelOf({std::vector<float>(64, float(c))}));
    record->PutSampledChannel(c, channel);
  }
  data->AppendRecord(record);
  data->RebuildBlockIndex(false);
  doc->AttachAutomationObject();
  return doc;
}

// One argument of the kind the byte picks; by-reference targets live in the holders.
VARIANT Argument(Reader &in, std::vector<VARIANT> &targets, std::vector<LONG> &longs) {
  VARIANT v;
  VariantInit(&v);
  switch (in.Byte() % 10) {
    case 0:
      v.vt = VT_I4;
      v.lVal = in.Int();
      break;
    case 1:
      v.vt = VT_R8;
      v.dblVal = in.Real();
      break;
    case 2: {
      // 0 to 23 arbitrary UTF-16 units. The explicit length keeps embedded zeros, and unpaired
      // surrogates are possible.
      const size_t len = in.Byte() % 24;
      std::u16string text;
      for (size_t i = 0; i < len; ++i) text += char16_t(in.Byte() | in.Byte() << 8);
      v.vt = VT_BSTR;
      v.bstrVal = SysAllocStringLen(text.data(), UINT(text.size()));
      break;
    }
    case 3:
      v.vt = VT_BOOL;
      v.boolVal = (in.Byte() & 1) ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    case 4:
      // Automation's form for an optional argument that was left out.
      v.vt = VT_ERROR;
      v.scode = DISP_E_PARAMNOTFOUND;
      break;
    case 5:
      longs.push_back(in.Int());
      v.vt = VT_BYREF | VT_I4;
      // The address stays valid only because the caller reserved one slot per argument and each
      // call adds at most one; a reallocation would leave earlier arguments dangling.
      v.plVal = &longs.back();
      break;
    case 6:
    case 7: {
      const ULONG n = in.Byte() % 6;
      SAFEARRAY *array = SafeArrayCreateVector(VT_VARIANT, 0, n);
      auto *items = static_cast<VARIANT *>(array->pvData);
      for (ULONG i = 0; i < n; ++i) {
        items[i].vt = (in.Byte() & 1) ? VT_R8 : VT_I4;
        if (items[i].vt == VT_R8)
          items[i].dblVal = in.Real();
        else
          items[i].lVal = in.Int();
      }
      VARIANT held;
      VariantInit(&held);
      held.vt = VT_ARRAY | VT_VARIANT;
      held.parray = array;
      // One array has one owner: either the argument itself or the entry in targets, to which the
      // argument then merely points.
      if (in.Byte() & 1) {
        v = held;  // by value: the argument owns it
      } else {
        targets.push_back(held);
        v.vt = VT_BYREF | VT_VARIANT;
        v.pvarVal = &targets.back();
      }
      break;
    }
    case 8: {
      SAFEARRAY *array = SafeArrayCreateVector(VT_R8, 0, in.Byte() % 8);
      v.vt = VT_ARRAY | VT_R8;
      v.parray = array;
      break;
    }
    default:
      v.vt = VT_DISPATCH;
      v.pdispVal = nullptr;
      break;
  }
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Built on the first input and kept for the whole process, so changes made by one call are still
  // there for the next.
  static DTrevoDocument *doc = OpenDocument();
  CComPtr<IDispatch> dispatch;
  doc->Automation()->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch.p));
  Reader in{data, size};
  // For example, 80 gives 1 + 80 % 76 = 5, while 83 gives 8, which is replaced by 18. From 200 up,
  // the next four bytes are the dispid.
  const uint8_t pick = in.Byte();
  // Mostly the members' dispids, sometimes any.
  DISPID id = pick < 200 ? DISPID(1 + pick % 0x4C) : DISPID(in.Int());
  // Members that close or save the document, start sampling or send commands to its views
  // are left out.
  if (id == 8 || id == 9 || id == 10 || id == 14 || id == 16 || id == 65) id = 18;
  // Any mix of the method, get, put and put-by-reference bits, including none.
  const WORD flags = WORD(in.Byte() % 16);
  const UINT count = in.Byte() % 10;
  std::vector<VARIANT> targets, args;
  std::vector<LONG> longs;
  targets.reserve(count);
  longs.reserve(count);
  for (UINT i = 0; i < count; ++i) args.push_back(Argument(in, targets, longs));
  // A property put passes its new value as an argument named DISPID_PROPERTYPUT, and named
  // arguments come first, so args[0] is that value. With no arguments the named count stays 0.
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS params{args.empty() ? nullptr : args.data(),
                    (flags & DISPATCH_PROPERTYPUT) ? &named : nullptr, count,
                    (flags & DISPATCH_PROPERTYPUT) && count ? 1u : 0u};
  VARIANT result;
  VariantInit(&result);
  EXCEPINFO error{};
  UINT bad = 0;
  dispatch->Invoke(id, IID_NULL, 0x409, flags, &params, &result, &error, &bad);
  // The result and the three error strings belong to the caller, whether or not the call
  // succeeded; freeing a null string does nothing.
  VariantClear(&result);
  SysFreeString(error.bstrSource);
  SysFreeString(error.bstrDescription);
  SysFreeString(error.bstrHelpFile);
  // By-reference arguments own nothing. What they point to is released through targets, after the
  // call can no longer use it, and the plain integers in longs need no release.
  for (VARIANT &v : args)
    if (!(v.vt & VT_BYREF)) VariantClear(&v);
  for (VARIANT &v : targets) VariantClear(&v);
  return 0;
}
