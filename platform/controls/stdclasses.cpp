// The standard window classes of the controls library.
#include "platform/controls/htmlview.h"
#include "platform/controls/internal.h"

namespace qv::controls {

void RegisterStandardClasses() {
  RegisterScrollBar();
  RegisterButton();
  RegisterStatic();
  RegisterEdit();
  RegisterListBox();
  RegisterComboBox();
  RegisterHtmlView();
}

}  // namespace qv::controls
