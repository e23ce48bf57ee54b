/*
 * Forwards construction to the framework's combo box and check box, and appends an item's value
 * just before its text.
 */
#include "controls/edits/typedcombo.h"

TypedComboBoxBase::TypedComboBoxBase(owl::TWindow *parent, int resourceId, uint textLimit)
    : owl::TComboBox(parent, resourceId, textLimit) {}

int TypedComboBoxBase::AddItem(ULONG value, LPCWSTR text) {
  values.Add(value);
  return AddString(text);
}

TwoStateCheckBox::TwoStateCheckBox(owl::TWindow *parent, int resourceId)
    : owl::TCheckBox(parent, resourceId, nullptr, nullptr) {}
