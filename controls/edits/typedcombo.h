// Controls that bind dialog controls to values: a combo box keeping the value of each item,
// and a check box class of its own.
#pragma once

#include "platform/owl/controls/control.h"
#include "platform/owl/controls/listbox.h"
#include "utility/arrays/arrays.h"

// A combo box whose i-th added item stands for the i-th value. The list must keep the order
// of addition (no sorted style), so that an index reads its value.
class TypedComboBoxBase : public owl::TComboBox {
 public:
  using Values = CArrayCtor<ULONG, 0, 8>;

  TypedComboBoxBase(owl::TWindow *parent, int resourceId, uint textLimit);

  // Appends the value and adds the text; the list index of the new item (AddString's result).
  int AddItem(ULONG value, LPCWSTR text);
  const Values &GetValues() const { return values; }

 private:
  Values values;
};

// The same for values of one enumeration.
template <class E>
class TypedComboBox : public TypedComboBoxBase {
 public:
  using TypedComboBoxBase::TypedComboBoxBase;
  int AddItem(E value, LPCWSTR text) {
    return TypedComboBoxBase::AddItem(static_cast<ULONG>(value), text);
  }
  E GetValue(ULONG index) const { return static_cast<E>(GetValues()[index]); }
};

// A check box with the behaviour of the framework's.
class TwoStateCheckBox : public owl::TCheckBox {
 public:
  TwoStateCheckBox(owl::TWindow *parent, int resourceId);
};
