// TEdit: the edit control with a text limit, transfer of its text, and an optional
// validator that checks characters as they are typed and the text when it is checked.
#pragma once

#include <memory>

#include "platform/owl/controls/control.h"
#include "platform/owl/controls/validate.h"

namespace owl {

class TEdit : public TStatic {
 public:
  // textLimit counts the terminating NUL, as the transfer buffer holds it (0: no limit).
  TEdit(TWindow *parent, int id, LPCWSTR text, int x, int y, int w, int h, uint textLimit = 0,
        bool multiline = false, TModule *module = nullptr);
  TEdit(TWindow *parent, int resourceId, uint textLimit = 0, TModule *module = nullptr);
  explicit TEdit(HWND hwnd, TModule *module = nullptr);
  ~TEdit() override;

  // Takes ownership of the validator (nullptr removes it).
  void SetValidator(TValidator *validator);
  TValidator *GetValidator() const { return Validator.get(); }
  // Whether the text passes the validator; reportErr shows the validator's error.
  bool IsValid(bool reportErr = false);
  void ValidatorError();
  bool CanClose() override;

  void SetTextLimit(uint limit);
  void LimitText(uint limit) { SetTextLimit(limit + 1); }
  tstring GetText() const { return GetWindowText(); }
  void SetText(LPCWSTR text) { SetCaption(text); }
  void GetSelection(int &start, int &end) const;
  void SetSelection(int start, int end);
  void Insert(LPCWSTR text);
  void DeleteSelection() { Insert(u""); }
  void Clear() { SetText(u""); }
  bool IsModified() const;
  void ClearModify();
  bool CanUndo() const;
  void Undo();
  void SetReadOnly(bool readOnly);
  int GetNumLines() const;
  int GetLineLength(int lineNumber) const;
  tstring GetLine(int lineNumber) const;
  bool IsMultiLine() const;

  // Text of TextLimit characters, or the validator's data when it has voTransfer.
  uint Transfer(void *buffer, TTransferDirection direction) override;
  uint TransferAlignment() const override;

  void EvChar(uint key, uint repeatCount, uint flags) override;

 protected:
  LPCWSTR GetClassName() override { return u"Edit"; }
  void SetupWindow() override;
  std::unique_ptr<TValidator> Validator;
};

}  // namespace owl
