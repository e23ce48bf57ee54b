// The list box class shared by "LISTBOX" and the drop-down list of "COMBOBOX".
#pragma once

#include "platform/controls/internal.h"

namespace qv::controls {

// Private messages between a combo box and its list.
inline constexpr UINT kComboListPick = WM_USER + 0x7F01;    // wParam: index chosen with the mouse
inline constexpr UINT kComboListCancel = WM_USER + 0x7F02;  // a click outside the list
inline constexpr UINT kListSetCombo = WM_USER + 0x7F03;     // wParam: the combo box
inline constexpr const char16_t *kComboListClass = u"ComboLBox";

}  // namespace qv::controls
