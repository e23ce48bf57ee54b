// The class objects through which extension views make the drawing faces: a view position
// (Framework+12), a channel trace (Framework+13) and a time scale (Framework+14). Each is a
// static object on the framework's registration list, registered once at start-up; its class
// id is worked out on first request.
//
// Threads: the faces they make are GUI-thread objects.
#pragma once

#include "framework/classobject.h"
#include "views/drawing/faces.h"

QV_DEFINE_IID(IViewPosInformationClass, "{37454167-B4BE-4E38-B977-8FDFBC5C3658}");
struct DECLSPEC_NOVTABLE IViewPosInformationClass : public IVEKClassObject {
  // A view position over the data, measured on dc (the screen when null), range (0, 0).
  STDMETHOD(CreateInstance)(ITrevoData2 *data, HDC dc, IViewPosInformation **out) PURE;  // 7
};

QV_DEFINE_IID(IChannelDataDrawingClass, "{2FFA26B1-F16B-433D-AAB6-5708210B6A37}");
struct DECLSPEC_NOVTABLE IChannelDataDrawingClass : public IVEKClassObject {
  // A trace of channel 0.
  STDMETHOD(CreateInstance)(IViewPosInformation *viewPos, IChannelData **out) PURE;  // 7
  STDMETHOD(CreateInstanceForChannel)
  (IViewPosInformation *viewPos, IChannelData **out, int channel) PURE;  // 8
};

QV_DEFINE_IID(ITrevoTimeScaleClass, "{D8485A76-83E7-4DCE-BA88-32566A2B1C2A}");
struct DECLSPEC_NOVTABLE ITrevoTimeScaleClass : public IVEKClassObject {
  STDMETHOD(CreateInstance)(IViewPosInformation *viewPos, ITrevoTimeScale **out) PURE;  // 7
  // As TrevoDraw::GetTimeScaleMetrics.
  STDMETHOD(GetMetrics)(HDC dc, TrevoDraw::TimeScaleMetrics *metrics) PURE;  // 8
};

namespace TrevoDraw {

// The three class objects (static; they live for the process).
IViewPosInformationClass *ViewPosClass();
IChannelDataDrawingClass *ChannelDataClass();
ITrevoTimeScaleClass *TimeScaleClass();

}  // namespace TrevoDraw
