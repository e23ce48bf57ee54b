/*
 * Lets the user pick a function and a channel for a data pad column, then applies the choice to
 * the pad. EvInitDialog fills the list box from m_classes and the combo box from the document, and
 * from then on row numbers link the controls to the data: a list row is an index into m_classes,
 * and a channel row is the channel plus one. CmOk turns the selected rows back into a class and a
 * channel and calls SetColumn or AddColumn, depending on m_column.
 */
#include "analysis/datapad/datapadcolumndialog.h"

#include <algorithm>

#include "analysis/datapad/datapad_res.h"
#include "platform/controls/stdctrl.h"
#include "utility/text/resstring.h"
#include "utility/text/zelstring.h"

namespace datapad {

namespace {

// Adopts the reference a getter handed out, so it is released with the string.
ZEL::String Take(IZELString *text) {
  ZEL::String owned;
  owned.Attach(text);
  return owned;
}

}  // namespace

// A column that the pad does not have becomes -1, which makes this a dialog that adds a column.
DataPadColumnDialog::DataPadColumnDialog(owl::TWindow *parent, DataPad *pad, LONG column)
    : owl::TDialog(parent, owl::TResId(u"DataPadColumnDlg")),
      m_pad(pad),
      m_column(column >= 0 && size_t(column) < pad->ColumnCount() ? column : -1) {}

std::vector<DataPadFuncClass *> DataPadColumnDialog::ListedClasses() {
  std::vector<DataPadFuncClass *> classes(ClassObjects().begin(), ClassObjects().end());
  auto key = [](DataPadFuncClass *c) {
    LONG category = 0, order = 0;
    c->GetCategoryOrder(0, &category);
    c->GetSortOrder(0, &order);
    return std::pair{category, order};
  };
  // Mean has the key (10, 10) and median (10, 15). Equal keys, such as (60, 80) for
  // g_blockStartDate and g_filename, keep the table order.
  std::stable_sort(classes.begin(), classes.end(),
                   [&](DataPadFuncClass *a, DataPadFuncClass *b) { return key(a) < key(b); });
  return classes;
}

bool DataPadColumnDialog::EvInitDialog(HWND focus) {
  const bool answer = owl::TDialog::EvInitDialog(focus);
  const ZEL::String format = ZEL::GetResString(nullptr, IDS_DATAPAD_COLUMN_SETUP, true);
  std::u16string caption(format.c_str());
  // Columns count from 1 in the caption: index 2 shows 3, and adding to a pad of four columns
  // shows 5.
  const std::u16string number =
      ZEL::String::FromUtf8(std::to_string(m_column >= 0 ? size_t(m_column) + 1
                                                         : m_pad->ColumnCount() + 1))
          .ToStdWString();
  if (size_t at = caption.find(u"%1"); at != std::u16string::npos) caption.replace(at, 2, number);
  ::SetWindowTextW(GetHandle(), caption.c_str());

  m_classes = ListedClasses();
  // The list box must keep the strings in the order added, or its rows would no longer match
  // m_classes.
  for (DataPadFuncClass *c : m_classes) {
    IZELString *name = nullptr;
    c->GetDisplayName(0, &name);
    const ZEL::String text = Take(name);
    SendDlgItemMsg(kFunctionList, LB_ADDSTRING, 0, reinterpret_cast<owl::TParam2>(text.c_str()));
  }
  const ZEL::String any = ZEL::GetResString(nullptr, IDS_DATAPAD_ANY_CHANNEL, true);
  SendDlgItemMsg(kChannel, CB_ADDSTRING, 0, reinterpret_cast<owl::TParam2>(any.c_str()));
  LONG channels = 0;
  if (IAutoTrevoDoc *host = m_pad->Host()) host->GetNumDataChannels(&channels);
  for (LONG i = 0; i < channels; ++i) {
    IZELString *title = nullptr;
    ZEL::String text;
    if (SUCCEEDED(m_pad->Host()->QueryChannelTitle(i, &title)) && title) text = Take(title);
    // A channel without a title still gets a row, so that the rows stay in step with the channel
    // numbers.
    if (text.IsEmpty()) text = ZEL::String::FromUtf8("Channel " + std::to_string(i + 1));
    SendDlgItemMsg(kChannel, CB_ADDSTRING, 0, reinterpret_cast<owl::TParam2>(text.c_str()));
  }
  LONG channel = -1;
  if (m_column >= 0) {
    const DataPadColumnSpec spec = m_pad->ColumnSpec(size_t(m_column));
    channel = spec.channel;
    for (size_t i = 0; i < m_classes.size(); ++i)
      if (m_classes[i]->FunctionId() == spec.functionId &&
          m_classes[i]->CategoryIndex() == spec.categoryIndex) {
        SendDlgItemMsg(kFunctionList, LB_SETCURSEL, i);
        // LB_SETCURSEL sends no LBN_SELCHANGE, so the description has to be filled in here.
        ShowDescription();
      }
  }
  // A channel the document does not have selects row 0, Any Channel.
  SendDlgItemMsg(kChannel, CB_SETCURSEL, channel >= 0 && channel < channels ? channel + 1 : 0);
  return answer;
}

void DataPadColumnDialog::ShowDescription() {
  const LRESULT at = SendDlgItemMsg(kFunctionList, LB_GETCURSEL);
  ZEL::String text;
  // With nothing selected LB_GETCURSEL gives -1, and the empty text clears the description.
  if (at >= 0 && size_t(at) < m_classes.size()) {
    IZELString *description = nullptr;
    m_classes[size_t(at)]->GetDescription(0, &description);
    text = Take(description);
  }
  SetDlgItemText(kDescription, text.c_str());
}

INT_PTR DataPadColumnDialog::DialogFunction(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) {
  if (msg == WM_COMMAND && LOWORD(p1) == kFunctionList && HIWORD(p1) == LBN_SELCHANGE) {
    ShowDescription();
    return TRUE;
  }
  return owl::TDialog::DialogFunction(msg, p1, p2);
}

void DataPadColumnDialog::CmOk() {
  const LRESULT at = SendDlgItemMsg(kFunctionList, LB_GETCURSEL);
  if (at < 0 || size_t(at) >= m_classes.size()) {  // no function chosen: nothing to add
    ::MessageBeep(MB_OK);
    ::SetFocus(GetItemHandle(kFunctionList));
    return;
  }
  const LRESULT picked = SendDlgItemMsg(kChannel, CB_GETCURSEL);
  // Row 3 is channel 2; row 0 and the -1 of an empty selection both mean any channel.
  const LONG channel = picked > 0 ? LONG(picked - 1) : -1;
  if (m_column >= 0) {
    if (SUCCEEDED(m_pad->SetColumn(size_t(m_column), m_classes[size_t(at)], channel)))
      m_added = m_column;
  } else if (SUCCEEDED(m_pad->AddColumn(m_classes[size_t(at)], channel, true))) {
    // The new column's index is the count less one: 4 for a fifth column. After a failure m_added
    // stays -1.
    m_added = LONG(m_pad->ColumnCount()) - 1;
  }
  owl::TDialog::CmOk();
}

}  // namespace datapad
