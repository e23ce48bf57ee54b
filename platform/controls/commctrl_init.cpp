// The common-controls entry points: InitCommonControls(Ex) registers the common classes.
#include "platform/controls/internal.h"

namespace qv::controls {

// The initialiser of the static runs on the first call and later calls skip it, so repeated calls
// do not register the classes again.
void RegisterCommonClasses() {
  static bool done = [] {
    RegisterProgress();
    RegisterUpDown();
    RegisterTooltip();
    RegisterHeader();
    RegisterListView();
    RegisterRichEdit();
    RegisterTabs();
    RegisterToolbar();
    RegisterSysLink();
    RegisterDateTimePick();
    return true;
  }();
  (void)done;
}

}  // namespace qv::controls

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX *icc) {
  // A null pointer is accepted and still registers; a non-null one must carry the exact structure
  // size.
  if (icc && icc->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
  qv::controls::RegisterCommonClasses();
  return TRUE;
}

void InitCommonControls() { qv::controls::RegisterCommonClasses(); }
