// Guide lines: the value key and channel mask of their settings, their calculation variables.
#pragma once

#include "messages/values/guidelinevalue.h"
#include "trevo/commands/handlershared.h"

namespace Trevo {

using ::kGuidelineValueKey;
inline constexpr ULONGLONG kGuidelineChannelMask = 0xC000000080000000ull;
// "Ch" + (channel + 1) + "Guideline" + number.
ZEL::String GuidelineVariableName(DWORD channel, DWORD number);

// The value face of a calculation variable that holds a number.
QV_DEFINE_IID(IZELCalcValueVariable, "{6F873B57-E22F-47A2-93F1-97580F15BFF7}");
struct IZELCalcValueVariable : IUnknown {
  STDMETHOD(SetValue)(double value) PURE;   // 3
  STDMETHOD(GetValue)(double *value) PURE;  // 4
};

}  // namespace Trevo
