/*
 * Drives a Win32 edit control by messages and puts an optional validator between the user and the
 * text. Typed characters reach EvChar, which builds the text that would result, asks the
 * validator, and then lets the control act, refuses the key, or writes the validator's corrected
 * form. IsValid, which CanClose calls, checks the whole text again, since typing accepts text that
 * is still unfinished. A validator with voTransfer also replaces the plain text transfer with its
 * own data.
 */
#include "platform/owl/controls/edit.h"

#include <cstring>

#include "platform/owl/controls/ctlconst.h"
#include "platform/win/msgbox.h"

namespace owl {

TEdit::TEdit(TWindow *parent, int id, LPCWSTR text, int x, int y, int w, int h, uint textLimit,
             bool multiline, TModule *module)
    : TStatic(parent, id, text, x, y, w, h, textLimit, module) {
  Attr.Style |= WS_TABSTOP | WS_BORDER | ctl::EsAutoHScroll;
  // EsAutoHScroll stays set here too, so long lines scroll instead of wrapping.
  if (multiline) Attr.Style |= ctl::EsMultiline | ctl::EsAutoVScroll;
  EnableTransfer();
}

TEdit::TEdit(TWindow *parent, int resourceId, uint textLimit, TModule *module)
    : TStatic(parent, resourceId, textLimit, module) {
  EnableTransfer();
}

TEdit::TEdit(HWND hwnd, TModule *module) : TStatic(hwnd, module) {}

TEdit::~TEdit() = default;

void TEdit::SetupWindow() {
  TStatic::SetupWindow();
  // TextLimit counts the NUL and the control does not: 11 allows 10 characters.
  if (TextLimit) SendMessage(ctl::EmLimitText, TextLimit - 1);
}

// Deletes the validator held before, so a pointer taken earlier from GetValidator goes stale.
void TEdit::SetValidator(TValidator *validator) { Validator.reset(validator); }

bool TEdit::IsValid(bool reportErr) {
  if (!Validator) return true;
  tstring text = GetText();
  if (Validator->IsValid(text)) return true;
  if (reportErr) ValidatorError();
  return false;
}

void TEdit::ValidatorError() {
  if (!Validator) return;
  // The error comes first; then the focus returns with the whole text selected, ready to be
  // retyped.
  Validator->Error(this);
  if (Handle) {
    ::SetFocus(Handle);
    SetSelection(0, -1);
  }
}

// A disabled edit is not validated, as the user could not correct it. The base check runs first,
// so no validator error shows when it already refuses.
bool TEdit::CanClose() { return TStatic::CanClose() && (!IsWindowEnabled() || IsValid(true)); }

void TEdit::SetTextLimit(uint limit) {
  TextLimit = limit;
  if (Handle) SendMessage(ctl::EmLimitText, limit ? limit - 1 : 0);
}

void TEdit::GetSelection(int &start, int &end) const {
  // These receive full 32-bit positions; the packed result of the message has only 16 bits for
  // each.
  DWORD s = 0, e = 0;
  SendMessage(ctl::EmGetSel, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
  start = static_cast<int>(s);
  end = static_cast<int>(e);
}

void TEdit::SetSelection(int start, int end) { SendMessage(ctl::EmSetSel, start, end); }

void TEdit::Insert(LPCWSTR text) {
  SendMessage(ctl::EmReplaceSel, TRUE, reinterpret_cast<LPARAM>(text ? text : u""));
}

bool TEdit::IsModified() const { return SendMessage(ctl::EmGetModify) != 0; }
void TEdit::ClearModify() { SendMessage(ctl::EmSetModify, FALSE); }
bool TEdit::CanUndo() const { return SendMessage(ctl::EmCanUndo) != 0; }
void TEdit::Undo() { SendMessage(ctl::EmUndo); }
void TEdit::SetReadOnly(bool readOnly) { SendMessage(ctl::EmSetReadOnly, readOnly); }
int TEdit::GetNumLines() const { return static_cast<int>(SendMessage(ctl::EmGetLineCount)); }
bool TEdit::IsMultiLine() const { return (GetStyle() & ctl::EsMultiline) != 0; }

int TEdit::GetLineLength(int lineNumber) const {
  // EmLineLength wants a character index, not a line number, so the line's first character is
  // looked up; a negative reply means there is no such line.
  TResult index = SendMessage(ctl::EmLineIndex, static_cast<WPARAM>(lineNumber));
  if (index < 0) return 0;
  return static_cast<int>(SendMessage(ctl::EmLineLength, static_cast<WPARAM>(index)));
}

tstring TEdit::GetLine(int lineNumber) const {
  int n = GetLineLength(lineNumber);
  if (n <= 0) return tstring();
  // EM_GETLINE takes the buffer size in its first character.
  tstring buf(static_cast<size_t>(std::max(n, 1)) + 1, u'\0');
  buf[0] = static_cast<tchar>(n);
  TResult got = SendMessage(ctl::EmGetLine, static_cast<WPARAM>(lineNumber),
                            reinterpret_cast<LPARAM>(buf.data()));
  buf.resize(static_cast<size_t>(std::clamp<TResult>(got, 0, n)));
  return buf;
}

uint TEdit::Transfer(void *buffer, TTransferDirection direction) {
  if (Validator && Validator->HasOption(voTransfer)) {
    tstring text = direction == tdGetData ? GetText() : tstring();
    uint size = Validator->Transfer(text, direction == tdSizeData ? nullptr : buffer, direction);
    if (direction == tdSetData && buffer) SetText(text.c_str());
    // Size 0 means the validator moved no data, and the plain text transfer takes over.
    if (size) return size;
  }
  return TStatic::Transfer(buffer, direction);
}

uint TEdit::TransferAlignment() const {
  // A validator's value (a number) is aligned as its size is.
  if (Validator && Validator->HasOption(voTransfer)) {
    tstring none;
    uint size = Validator->Transfer(none, nullptr, tdSizeData);
    if (size >= 8) return 8;
    if (size >= 4) return 4;
    if (size >= 2) return 2;
  }
  return alignof(tchar);
}

void TEdit::EvChar(uint key, uint repeatCount, uint flags) {
  // Control characters, Backspace (8) and Enter (13) among them, go straight to the control.
  if (!Validator || key < 0x20 || key == 0x7F) {
    DefaultProcessing();
    return;
  }
  int start = 0, end = 0;
  GetSelection(start, end);
  tstring text = GetText();
  start = std::clamp(start, 0, static_cast<int>(text.size()));
  end = std::clamp(end, start, static_cast<int>(text.size()));
  bool atEnd = end == static_cast<int>(text.size());
  if (Validator->HasOption(voOnAppend) && !atEnd) {
    DefaultProcessing();
    return;
  }
  // The text as it would be after the key: in "1234" with 1 to 3 selected, typing 9 gives "194"
  // and a caret of 2.
  tstring next = text.substr(0, static_cast<size_t>(start));
  next.append(repeatCount ? repeatCount : 1, static_cast<tchar>(key));
  size_t caret = next.size();
  next += text.substr(static_cast<size_t>(end));
  tstring checked = next;
  if (!Validator->IsValidInput(checked, !atEnd)) {
    ::MessageBeep(0);
    return;
  }
  // Nothing was rewritten, so the control can insert the character itself.
  if (checked == next) {
    DefaultProcessing();
    return;
  }
  // The validator changed the text (case, filled literals): show its form.
  SetText(checked.c_str());
  // With a filling picture ##-##, typing 2 after "1" gives "12-" and the caret goes to 3, behind
  // the dash. In the middle of the text filling is suppressed, so the caret follows the typed
  // character.
  int pos = atEnd ? static_cast<int>(checked.size()) : static_cast<int>(caret);
  SetSelection(pos, pos);
  (void)flags;
}

}  // namespace owl
