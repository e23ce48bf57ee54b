// The "Data Pad Column %1 Setup" dialog: adds a column to the data pad. The functions are
// listed by their category's order and their own sort order, the chosen one's description
// beside them; the channel is "Any Channel" or one of the document's channels by title. OK
// with no function chosen keeps the dialog open and adds nothing. GUI thread only.
#pragma once

#include <vector>

#include "analysis/datapad/datapad.h"
#include "analysis/datapad/datapadclasses.h"
#include "platform/owl/dialog.h"

namespace datapad {

class DataPadColumnDialog final : public owl::TDialog {
 public:
  static constexpr int kFunctionList = 1001;
  static constexpr int kDescription = 1002;
  static constexpr int kChannel = 1003;

  DataPadColumnDialog(owl::TWindow *parent, DataPad *pad);

  // The classes in the order listed.
  static std::vector<DataPadFuncClass *> ListedClasses();
  // The column added by OK, or -1.
  LONG AddedColumn() const { return m_added; }

 protected:
  bool EvInitDialog(HWND focus) override;
  void CmOk() override;
  INT_PTR DialogFunction(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override;

 private:
  void ShowDescription();

  CComPtr<DataPad> m_pad;
  std::vector<DataPadFuncClass *> m_classes;
  LONG m_added = -1;
};

}  // namespace datapad
