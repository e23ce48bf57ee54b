// The colour and font choosers and the modeless find and replace dialogs.
#pragma once

#include <vector>

#include "platform/commdlg/commdlg.h"
#include "platform/owl/gdi/color.h"
#include "platform/owl/gdi/printer.h"

namespace owl {

class TChooseColorDialog : public TCommonDialog {
 public:
  class TData {
   public:
    DWORD Flags = 0;
    DWORD Error = 0;
    TColor Color;
    TColor *CustColors = nullptr;  // 16 colours; the dialog's own when null
  };
  TChooseColorDialog(TWindow *parent, TData &data, LPCWSTR title = nullptr,
                     TModule *module = nullptr);
  TData &GetData() { return Data; }

 protected:
  int DoExecute() override;
  TData &Data;
  COLORREF OwnColors[16] = {};
};

class TChooseFontDialog : public TCommonDialog {
 public:
  class TData {
   public:
    DWORD Flags = CF_SCREENFONTS;
    DWORD Error = 0;
    HDC DC = nullptr;
    LOGFONTW LogFont{};
    int PointSize = 0;  // tenths of a point
    TColor Color;
    WORD FontType = 0;
    int SizeMin = 0, SizeMax = 0;
  };
  TChooseFontDialog(TWindow *parent, TData &data, LPCWSTR title = nullptr,
                    TModule *module = nullptr);
  TData &GetData() { return Data; }

 protected:
  int DoExecute() override;
  TData &Data;
};

// The find and replace forms run beside their parent, which hears FINDMSGSTRINGW; it hands
// the message's block to UpdateData to read what the user asked.
class TFindReplaceDialog : public TCommonDialog {
 public:
  class TData {
   public:
    explicit TData(DWORD flags = FR_DOWN, int buffSize = 81);
    DWORD Flags;
    DWORD Error = 0;
    tstring FindWhat;
    tstring ReplaceWith;
    int BuffSize;  // characters each text may hold, with its terminator
  };
  // Opens the form (false, with Error set, when it cannot be made).
  bool Create() override;
  // The block's flags and texts into the data; the form is gone after FR_DIALOGTERM.
  void UpdateData(TParam2 param = 0);
  HWND GetFormHandle() const { return Form; }
  TData &GetData() { return Data; }
  int DoExecute() override { return IDCANCEL; }  // modeless only

 protected:
  TFindReplaceDialog(TWindow *parent, TData &data, bool replace, LPCWSTR title, TModule *module);
  TData &Data;
  bool Replace;
  FINDREPLACEW Block{};
  std::vector<char16_t> What, With;
  HWND Form = nullptr;
};

class TFindDialog : public TFindReplaceDialog {
 public:
  TFindDialog(TWindow *parent, TData &data, LPCWSTR title = nullptr, TModule *module = nullptr)
      : TFindReplaceDialog(parent, data, false, title, module) {}
};

class TReplaceDialog : public TFindReplaceDialog {
 public:
  TReplaceDialog(TWindow *parent, TData &data, LPCWSTR title = nullptr, TModule *module = nullptr)
      : TFindReplaceDialog(parent, data, true, title, module) {}
};

}  // namespace owl
