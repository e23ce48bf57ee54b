#include "utility/arrays/vararray.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/com/atlbase.h"

namespace ZEL::Automation {

double NotANumberElement() { return std::bit_cast<double>(uint64_t{0x7FF8600000000000}); }

SAFEARRAY *DoubleArrayFromVariants(SAFEARRAY *input) {
  LONG lower = 0, upper = -1;
  HRESULT hr = SafeArrayGetLBound(input, 1, &lower);
  if (FAILED(hr)) ATL::AtlThrow(hr);
  hr = SafeArrayGetUBound(input, 1, &upper);
  if (FAILED(hr)) ATL::AtlThrow(hr);
  int64_t span = static_cast<int64_t>(upper) - lower + 1;
  ULONG count = span > 0 ? static_cast<ULONG>(span) : 0;
  if (count > 0 && (input->cbElements != sizeof(VARIANT) || !input->pvData))
    ATL::AtlThrow(E_INVALIDARG);

  SAFEARRAY *result = SafeArrayCreateVector(VT_R8, 0, count);
  if (!result) ATL::AtlThrow(E_OUTOFMEMORY);
  hr = SafeArrayLock(result);
  if (FAILED(hr)) {
    SafeArrayDestroy(result);
    ATL::AtlThrow(hr);
  }
  const auto *in = static_cast<const VARIANT *>(input->pvData);
  auto *out = static_cast<double *>(result->pvData);
  for (ULONG i = 0; i < count; ++i) {
    switch (in[i].vt) {
      case VT_I4:
        out[i] = static_cast<double>(in[i].lVal);
        break;
      case VT_R4:
        out[i] = static_cast<double>(in[i].fltVal);
        break;
      case VT_R8:
        out[i] = in[i].dblVal;
        break;
      default: {
        const uint64_t bits = 0x7FF8600000000000;
        std::memcpy(&out[i], &bits, sizeof bits);
        break;
      }
    }
  }
  return result;
}

}  // namespace ZEL::Automation
