/*
 * Makes progress reporters through one static class object. Both create calls end in the same
 * helper, which turns the interface strings into local text and passes the request to the
 * installed maker or, with none installed, builds a reporter that just records what it is told.
 * The maker pointer is read anew for each request, so changing it affects later reporters only.
 */
#include "framework/uiservices/progressclass.h"

#include <atomic>

#include "framework/messaging/messages.h"

namespace {

std::atomic<VEK::ProgressMaker> g_maker{nullptr};

ZEL::String TextOf(IZELString *text) { return ZEL::String::FromInterface(text); }

class ProgressClass final : public VEKClassObjectBase<IProgressClass> {
 public:
  ProgressClass() : VEKClassObjectBase(nullptr, u"ProgressClass", &VEKIds::Framework_16) {}

  STDMETHODIMP CreateProgress(LONG steps, IZELString *caption, IZELString *message,
                              BOOL cancellable, IProgress **out) override {
    return Make(steps, caption, message, nullptr, cancellable, out);
  }
  STDMETHODIMP CreateProgressWithQuestion(LONG steps, IZELString *caption, IZELString *message,
                                          IZELString *question, BOOL cancellable,
                                          IProgress **out) override {
    return Make(steps, caption, message, question, cancellable, out);
  }

 private:
  static HRESULT Make(LONG steps, IZELString *caption, IZELString *message, IZELString *question,
                      BOOL cancellable, IProgress **out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    try {
      ZEL::String captionText = TextOf(caption), messageText = TextOf(message);
      // An empty question is no question: the reporter cancels without asking.
      ZEL::String questionText = TextOf(question);
      // Points into questionText, so it is good only until this call returns; a maker that needs
      // the question later must copy it, as HeadlessProgress does.
      const WCHAR *ask = questionText.IsEmpty() ? nullptr : questionText.c_str();
      // Loaded once, so the pointer tested is the pointer called even if SetProgressMaker runs in
      // between. The maker's result is returned as it is: a failure does not fall back to the
      // headless reporter.
      if (VEK::ProgressMaker maker = g_maker.load())
        return maker(steps, captionText, messageText, cancellable != FALSE, ask, out);
      *out = new VEK::HeadlessProgress(steps, captionText, messageText, cancellable != FALSE, ask);
      return S_OK;
    } catch (const std::bad_alloc &) {
      return E_OUTOFMEMORY;
    }
  }
};

ProgressClass g_progressClass;

}  // namespace

void VEK::SetProgressMaker(ProgressMaker maker) { g_maker.store(maker); }

IProgressClass *VEK::GetProgressClass() { return &g_progressClass; }

VEK::HeadlessProgress::HeadlessProgress(long steps, const WCHAR *caption, const WCHAR *message,
                                        bool cancellable, const WCHAR *cancelQuestion)
    : steps(steps),
      caption(caption),
      cancellable(cancellable),
      cancelQuestion(cancelQuestion),
      message(message) {}

STDMETHODIMP VEK::HeadlessProgress::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IProgress>(this, iid, out);
}

// Counts one whole step: two calls and a StepBy(0.5) leave stepsDone at 2.5. Neither the total in
// steps nor position is consulted or changed.
STDMETHODIMP VEK::HeadlessProgress::Step() {
  stepsDone += 1;
  return S_OK;
}

// Stored as given, without clamping to a percentage range.
STDMETHODIMP VEK::HeadlessProgress::SetPosition(LONG percent) {
  position = percent;
  return S_OK;
}

STDMETHODIMP VEK::HeadlessProgress::SetMessage(IZELString *text) {
  message = TextOf(text);
  return S_OK;
}

STDMETHODIMP VEK::HeadlessProgress::StepBy(double fraction) {
  stepsDone += fraction;
  return S_OK;
}

STDMETHODIMP VEK::HeadlessProgress::SetButtonText(IZELString *text) {
  buttonText = TextOf(text);
  return S_OK;
}
