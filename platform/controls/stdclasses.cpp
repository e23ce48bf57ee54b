// The standard window classes of the controls library.
#include "platform/controls/internal.h"

namespace qv::controls {

void RegisterStandardClasses() {
  RegisterScrollBar();
  RegisterButton();
  RegisterStatic();
  RegisterEdit();
  RegisterListBox();
  RegisterComboBox();
}

}  // namespace qv::controls
