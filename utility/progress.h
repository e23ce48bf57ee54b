// IProgress: the progress indicator that long operations report to. The component
// framework implements it; the utility library only calls it.
#pragma once

#include "platform/com/unknwn.h"
#include "utility/text/zelstring.h"

QV_DEFINE_IID(IProgress, "{2DB4F0C4-5E45-49BD-A4D5-EB571DBE3702}");
struct DECLSPEC_NOVTABLE IProgress : public IUnknown {
  STDMETHOD(Step)() PURE;
  // Percentage done.
  STDMETHOD(SetPosition)(LONG percent) PURE;
  STDMETHOD(SetMessage)(IZELString *text) PURE;
  // A fraction of one step.
  STDMETHOD(StepBy)(double fraction) PURE;
  STDMETHOD(SetButtonText)(IZELString *text) PURE;
};
