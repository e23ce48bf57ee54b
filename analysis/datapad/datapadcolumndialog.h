// The "Data Pad Column %1 Setup" dialog: adds a column to the data pad, or sets up an existing
// column anew (its function and channel chosen at the start; OK computes its cells again). The functions are
// listed by their category's order and their own sort order, the chosen one's description
// beside them; the channel is "Any Channel" or one of the document's channels by title. A
// column added gets its values for the rows already there. OK with no function chosen keeps
// the dialog open and changes nothing. GUI thread only.
#pragma once

#include <vector>

#include "analysis/datapad/datapad.h"
#include "analysis/datapad/datapadclasses.h"
#include "platform/owl/dialogs/dialog.h"

namespace datapad {

class DataPadColumnDialog final : public owl::TDialog {
 public:
  static constexpr int kFunctionList = 1001;
  static constexpr int kDescription = 1002;
  static constexpr int kChannel = 1003;

  // column: the column to set up, or -1 to add one.
  DataPadColumnDialog(owl::TWindow *parent, DataPad *pad, LONG column = -1);

  // The classes in the order listed.
  static std::vector<DataPadFuncClass *> ListedClasses();
  // The column added or set up by OK, or -1.
  LONG AddedColumn() const { return m_added; }

 protected:
  bool EvInitDialog(HWND focus) override;
  void CmOk() override;
  INT_PTR DialogFunction(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override;

 private:
  void ShowDescription();

  CComPtr<DataPad> m_pad;
  std::vector<DataPadFuncClass *> m_classes;
  LONG m_column;
  LONG m_added = -1;
};

}  // namespace datapad
