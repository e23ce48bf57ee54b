// The progress class: the class object through which any component makes a progress
// reporter (IProgress, utility/progress.h). The reporter on screen belongs to the controls
// library, which comes later in the build order and installs a maker for it at start-up;
// until then (and in tests) reporters are headless: they record what they are told and
// never cancel. GUI thread only.
#pragma once

#include "framework/classobject.h"
#include "utility/progress.h"

QV_DEFINE_IID(IProgressClass, "{D9CF6C34-C00C-4792-A17D-9D8311972BF2}");
struct IProgressClass : IVEKClassObject {
  // A new reporter with one reference in *out. A negative step count asks for an
  // indeterminate gauge; texts may be null (empty). Without cancellable, Cancel does
  // nothing.
  STDMETHOD(CreateProgress)
  (LONG steps, IZELString *caption, IZELString *message, BOOL cancellable,
   IProgress **out) PURE;  // 7
  // As CreateProgress; a question that is not empty is asked (Yes/No, captioned with the
  // progress caption) before Cancel cancels.
  STDMETHOD(CreateProgressWithQuestion)
  (LONG steps, IZELString *caption, IZELString *message, IZELString *question, BOOL cancellable,
   IProgress **out) PURE;  // 8
};

namespace VEK {
// Makes the reporter behind ProgressClass; installed at start-up by the controls library.
using ProgressMaker = HRESULT (*)(long steps, const WCHAR *caption, const WCHAR *message,
                                  bool cancellable, const WCHAR *cancelQuestion, IProgress **out);
void SetProgressMaker(ProgressMaker maker);  // nullptr restores the headless reporter

// The progress class object (class id VEKIds::Framework_16, name "ProgressClass"), a static
// object on the registration list.
IProgressClass *GetProgressClass();

// The reporter made while no maker is installed. Steps and StepBy fractions add up;
// every operation answers S_OK.
class HeadlessProgress : public qv::HeapObject<IProgress> {
 public:
  HeadlessProgress(long steps, const WCHAR *caption, const WCHAR *message, bool cancellable,
                   const WCHAR *cancelQuestion);

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP Step() override;
  STDMETHODIMP SetPosition(LONG percent) override;
  STDMETHODIMP SetMessage(IZELString *text) override;
  STDMETHODIMP StepBy(double fraction) override;
  STDMETHODIMP SetButtonText(IZELString *text) override;

  // Always false: nobody can press Cancel.
  bool Cancelled() const { return false; }

  const long steps;
  const ZEL::String caption;
  const bool cancellable;
  const ZEL::String cancelQuestion;
  ZEL::String message;
  ZEL::String buttonText;
  LONG position = 0;
  double stepsDone = 0;
};

}  // namespace VEK
