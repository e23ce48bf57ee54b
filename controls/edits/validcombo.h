// A combo box that carries a valid flag beside its window.
#pragma once

#include "platform/owl/controls/listbox.h"

class ValidControl {
 public:
  explicit ValidControl(owl::TWindow *control) : window(control) {}
  virtual ~ValidControl() = default;
  owl::TWindow *window;
  bool valid = true;
};

class ValidComboBox : public owl::TComboBox, public ValidControl {
 public:
  // Bound to the dialog's combo box resourceId, with no text limit.
  ValidComboBox(owl::TWindow *parent, int resourceId)
      : owl::TComboBox(parent, resourceId, 0), ValidControl(this) {}
};
