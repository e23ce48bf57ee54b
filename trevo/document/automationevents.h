// The events the document's automation object fires to its sinks, as the document and its
// data object raise them.
#pragma once

#include "platform/com/oleauto.h"
#include "platform/com/unknwn.h"

namespace ZEL {

QV_DEFINE_IID(IZELQuorvaneDocFireEvents, "{11FF2BAF-DC55-4094-A06C-CA4A224CFECE}");
// The numbers are vtable slots, counted after IUnknown's 0 to 2. Callers reach the methods by
// position, so inserting, removing or reordering one breaks sinks built against this layout.
struct IZELQuorvaneDocFireEvents : IUnknown {
  STDMETHOD(FireOnStartSampling)() PURE;            // 3
  STDMETHOD(FireOnStartSamplingBlock)() PURE;       // 4
  STDMETHOD(FireOnNewSamples)(LONG newTicks) PURE;  // 5
  STDMETHOD(FireOnFinishSamplingBlock)() PURE;      // 6
  STDMETHOD(FireOnFinishSampling)() PURE;           // 7
  STDMETHOD(FireOnSelectionChange)() PURE;          // 8
  // This is slot 9. The text is a BSTR, which by COM convention stays the caller's when passed in.
  STDMETHOD(FireOnCommentAdded)(BSTR text, LONG channel, LONG record, LONG position) PURE;
  STDMETHOD(FireOnDigitalInputChanged)(LONG oldState, LONG newState, LONG tick) PURE;  // 10
  STDMETHOD(FireOnGuidelineCrossed)
  (LONG channel, LONG guideline, LONG rising, LONG position, double guidelineValue,
   double signalValue) PURE;                                                      // 11
  // The 13 in the name is not the slot, which is 12.
  STDMETHOD(FireEvent13)() PURE;                                                  // 12
  STDMETHOD(FireOnKeysPressed)(BSTR key, LONG controlDown, LONG shiftDown) PURE;  // 13
  STDMETHOD(FireOnDataPadSelectionChanged)
  (LONG sheet, LONG column, LONG row, LONG width, LONG height) PURE;  // 14
  // This is slot 15, the last one.
  STDMETHOD(FireOnEventDataArrived)(ULONGLONG channelId, double value, LONG position) PURE;
};

}  // namespace ZEL
