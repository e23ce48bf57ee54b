// The file open and save dialogs.
#include "platform/owl/dialogs/opendlg.h"

#include <algorithm>

#include "platform/base/utf16.h"
#include "platform/owl/docview/doctpl.h"

namespace owl {

namespace {
// text into buffer as a NUL-terminated copy; answers the buffer's start (null for no text).
LPWSTR Keep(std::vector<WCHAR> &buffer, LPCWSTR text) {
  // The pointer answered stays good only until buffer is next changed, so callers store it again
  // after each call.
  if (!text) {
    buffer.clear();
    return nullptr;
  }
  buffer.assign(text, text + qv::StrLen(text));
  buffer.push_back(0);
  return buffer.data();
}
}  // namespace

TOpenSaveDialog::TData::TData(DWORD flags, LPCWSTR filter, LPWSTR customFilter, LPCWSTR initialDir,
                              LPCWSTR defExt, int maxPath, int filterIndex)
    : Flags(flags),
      CustomFilter(customFilter),
      FilterIndex(filterIndex),
      MaxPath(maxPath > 0 ? maxPath : 260) {
  // The size is settled by now: a maxPath of 0 or less has become 260. FileName points into this
  // buffer, so whatever reallocates it must set FileName again.
  NameBuffer.assign(static_cast<size_t>(MaxPath), 0);
  FileName = NameBuffer.data();
  SetFilter(filter);
  SetInitialDir(initialDir);
  SetDefExt(defExt);
}

void TOpenSaveDialog::TData::SetFilter(LPCWSTR filter) {
  if (!filter) {
    FilterBuffer.clear();
    Filter = nullptr;
    return;
  }
  // "Text|*.txt" becomes Text, NUL, *.txt and two NULs. With a closing bar there is one NUL more,
  // which does no harm because readers stop at the first empty entry.
  FilterBuffer.assign(filter, filter + qv::StrLen(filter));
  for (WCHAR &c : FilterBuffer)
    if (c == u'|') c = 0;
  // Two NULs end the list, whether or not the text ended with its "||".
  FilterBuffer.push_back(0);
  FilterBuffer.push_back(0);
  Filter = FilterBuffer.data();
}

void TOpenSaveDialog::TData::SetInitialDir(LPCWSTR dir) { InitialDir = Keep(DirBuffer, dir); }
void TOpenSaveDialog::TData::SetDefExt(LPCWSTR ext) { DefExt = Keep(ExtBuffer, ext); }

bool TOpenSaveDialog::TData::SetFileName(LPCWSTR name) {
  size_t n = name ? qv::StrLen(name) : 0;
  // A name as long as the buffer is refused to leave room for the NUL: with MaxPath 260, at most
  // 259 characters fit. A null name counts as empty and clears the buffer.
  if (n >= static_cast<size_t>(MaxPath)) return false;
  std::fill(NameBuffer.begin(), NameBuffer.end(), 0);
  std::copy(name, name + n, NameBuffer.begin());
  return true;
}

void TOpenSaveDialog::TData::Grow(int maxPath) {
  if (maxPath <= MaxPath) return;
  NameBuffer.resize(static_cast<size_t>(maxPath), 0);
  MaxPath = maxPath;
  // Resizing may have moved the characters, which would leave the old pointer dangling.
  FileName = NameBuffer.data();
}

TOpenSaveDialog::TOpenSaveDialog(TWindow *parent, TData &data, LPCWSTR title, TModule *module)
    : TCommonDialog(parent, title, module), Data(data) {}

int TOpenSaveDialog::DoExecute() {
  // Kept aside because the dialog writes its result, or the size it needs, over the name.
  std::u16string initialName(Data.FileName,
                             std::find(Data.FileName, Data.FileName + Data.MaxPath, 0));
  for (;;) {
    Ofn = OPENFILENAMEW{};
    Ofn.lStructSize = sizeof Ofn;
    Ofn.hwndOwner = Parent ? Parent->GetHandle() : nullptr;
    Ofn.lpstrFilter = Data.Filter;
    Ofn.lpstrCustomFilter = Data.CustomFilter;
    // A caller that passes a custom filter must therefore supply a buffer of at least 40
    // characters.
    Ofn.nMaxCustFilter = Data.CustomFilter ? 40 : 0;
    // Filters count from 1; 0 selects the custom filter, and negative values are treated as 0.
    Ofn.nFilterIndex = static_cast<DWORD>(std::max(Data.FilterIndex, 0));
    Ofn.lpstrFile = Data.FileName;
    Ofn.nMaxFile = static_cast<DWORD>(Data.MaxPath);
    Ofn.lpstrInitialDir = Data.InitialDir;
    Ofn.lpstrTitle = CDTitle;
    // The hook is called only with OFN_ENABLEHOOK, and OFN_EXPLORER makes its window a child of
    // the dialog, on which DialogOf relies.
    Ofn.Flags = Data.Flags | OFN_ENABLEHOOK | OFN_EXPLORER;
    Ofn.lpstrDefExt = Data.DefExt;
    Ofn.lpfnHook = reinterpret_cast<void *>(&TCommonDialog::Hook);
    BOOL ok = DoCommonDialog(Ofn);
    Data.Error = ok ? 0 : CommDlgExtendedError();
    if (ok) {
      // Takes over what the user changed, such as the read-only box, but gives the two bits forced
      // on above the caller's own setting.
      Data.Flags = (Ofn.Flags & ~(OFN_ENABLEHOOK | OFN_EXPLORER)) |
                   (Data.Flags & (OFN_ENABLEHOOK | OFN_EXPLORER));
      Data.FilterIndex = static_cast<int>(Ofn.nFilterIndex);
      Data.FileOffset = Ofn.nFileOffset;
      Data.FileExtension = Ofn.nFileExtension;
      return IDOK;
    }
    // A result too long for the buffer: the size it needs is in the buffer's first WORD.
    int needed = Data.Error == FNERR_BUFFERTOOSMALL ? Data.FileName[0] : 0;
    // Has to follow the reading of needed, since it overwrites that first WORD. It also gives a
    // cancelled dialog its initial name back.
    Data.SetFileName(initialName.c_str());
    // Cancelling leaves needed at 0 and ends here. With needed 1000 and MaxPath 260 the buffer
    // grows and the dialog is shown again; as each repeat requires a larger buffer, the loop
    // cannot run on unchanged.
    if (needed <= Data.MaxPath) return IDCANCEL;
    Data.Grow(needed);
  }
}

INT_PTR TOpenSaveDialog::DialogFunction(TMsgId msg, TParam1, TParam2) {
  return msg == WM_INITDIALOG ? TRUE : FALSE;
}

namespace {
// Handle is the hook's child window, while the CDM_ messages are answered by the dialog around it.
HWND DialogOf(HWND hook) { return hook ? ::GetParent(hook) : nullptr; }
}  // namespace

// size counts characters, including the NUL. The answer is the length the text needs, so one
// larger than size means the buffer was too small; a negative one means failure.
int TOpenSaveDialog::GetSpec(LPWSTR buffer, int size) {
  return static_cast<int>(::SendMessageW(DialogOf(Handle), CDM_GETSPEC, static_cast<WPARAM>(size),
                                         reinterpret_cast<LPARAM>(buffer)));
}
int TOpenSaveDialog::GetFilePath(LPWSTR buffer, int size) {
  return static_cast<int>(::SendMessageW(DialogOf(Handle), CDM_GETFILEPATH,
                                         static_cast<WPARAM>(size),
                                         reinterpret_cast<LPARAM>(buffer)));
}
int TOpenSaveDialog::GetFolderPath(LPWSTR buffer, int size) {
  return static_cast<int>(::SendMessageW(DialogOf(Handle), CDM_GETFOLDERPATH,
                                         static_cast<WPARAM>(size),
                                         reinterpret_cast<LPARAM>(buffer)));
}
void TOpenSaveDialog::SetControlText(int id, LPCWSTR text) {
  ::SendMessageW(DialogOf(Handle), CDM_SETCONTROLTEXT, static_cast<WPARAM>(id),
                 reinterpret_cast<LPARAM>(text));
}
void TOpenSaveDialog::HideControl(int id) {
  ::SendMessageW(DialogOf(Handle), CDM_HIDECONTROL, static_cast<WPARAM>(id), 0);
}
void TOpenSaveDialog::SetDefExt(LPCWSTR ext) {
  ::SendMessageW(DialogOf(Handle), CDM_SETDEFEXT, 0, reinterpret_cast<LPARAM>(ext));
}
void TOpenSaveDialog::SetMsgResult(LONG_PTR result) {
  // Set on the hook's own window, not its parent. The dialog manager reads it only if the dialog
  // procedure answers TRUE, so an override of DialogFunction must do that as well.
  if (Handle) ::SetWindowLongPtrW(Handle, DWLP_MSGRESULT, result);
}

namespace {
// "description|filter|" for each template, then "|".
tstring TemplatesFilter(TDocTemplate **list, int count) {
  tstring out;
  for (int i = 0; list && i < count; ++i) {
    // Skipped entries do not count in the filter index: for a list of null and A, filter 1 is A
    // although its array index is 1, not 0.
    if (!list[i]) continue;
    out += list[i]->GetDescription();
    out += u'|';
    out += list[i]->GetFileFilter() ? list[i]->GetFileFilter() : u"*.*";
    out += u'|';
  }
  // One template gives "Text|*.txt|"; SetFilter turns the bars into NULs and adds the end of the
  // list.
  return out;
}
}  // namespace

TDvOpenSaveData::TDvOpenSaveData(DWORD flags, LPWSTR filter, LPWSTR customFilter,
                                 LPCWSTR initialDir, LPCWSTR defExt, int filterIndex,
                                 TDocTemplate **tmplList, int tmplCount)
    : TData(flags, filter, customFilter, initialDir, defExt, 0, filterIndex),
      TmplList(tmplList),
      TmplCount(tmplCount) {
  // A filter given by the caller wins over the templates. Passing a temporary string is fine, as
  // SetFilter copies the text.
  if (!filter && tmplList && tmplCount > 0) SetFilter(TemplatesFilter(tmplList, tmplCount).c_str());
}

}  // namespace owl
