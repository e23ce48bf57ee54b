#include "platform/controls/internal.h"

namespace qv::controls {
void RegisterScrollBar();
void RegisterButton();
void RegisterStatic();
void RegisterEdit();
void RegisterListBox();
void RegisterComboBox();

void RegisterStandardClasses() {
  RegisterScrollBar();
  RegisterButton();
  RegisterStatic();
  RegisterEdit();
  RegisterListBox();
  RegisterComboBox();
}
}  // namespace qv::controls
