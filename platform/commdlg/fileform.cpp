// The file dialog's own window-system form: the standard controls by their ids and the
// caller's child template, placed at its stc32 control or below the standard controls.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/rect.h"
#include "platform/commdlg/internal.h"
#include "platform/controls/stdctrl.h"
#include "platform/kernel/memory.h"
#include "platform/win/dialog.h"
#include "platform/win/geometry.h"
#include "platform/win/message.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"

namespace qv::commdlg::detail {
namespace {

// The dialog carries its FormRun under this property from WM_INITDIALOG until WM_DESTROY. Messages
// that come before it is set, or after it is removed, find null there and get the default
// handling.
const char16_t kFormProp[] = u"QvFileForm";

// One run of the form: the session behind it and the child template's window.
struct FormRun {
  // Both pointers are borrowed: RunFileTemplate points them at its local session and at the
  // caller's structure, which outlive the modal loop.
  FileSession *session = nullptr;
  OPENFILENAMEW *ofn = nullptr;
  HWND child = nullptr;
  bool failed = false;  // the child template could not be made
};

// A standard control: its place in dialog units inside the standard area.
struct Control {
  int id;
  const char16_t *cls;
  DWORD style;
  RECT box;  // left, top, width, height
};

// The frame template and Layout share this size in dialog units. The list ends at 7 + 266 = 273,
// which leaves a margin of 7; the read-only box ends at 139 + 10 = 149.
constexpr int kAreaWidth = 280, kAreaHeight = 154;

// The list's first entry where the folder has a parent: a double-click goes up.
constexpr char16_t kParentEntry[] = u"../";

// A control that does not exist reads as empty text, the same as an empty one.
std::u16string ItemText(HWND dlg, int id) {
  HWND h = GetDlgItem(dlg, id);
  int n = h ? GetWindowTextLengthW(h) : 0;
  std::u16string s(static_cast<size_t>(std::max(n, 0)) + 1, 0);
  // The buffer has n + 1 units because GetWindowTextW writes a terminator; resizing to the count
  // it returns drops that terminator again.
  if (h)
    s.resize(static_cast<size_t>(std::max(GetWindowTextW(h, s.data(), n + 1), 0)));
  else
    s.clear();
  return s;
}

// Turns a box of left, top, width and height into edges before scaling, since MapDialogRect works
// on edges: {60, 107, 150, 12} becomes 60, 107, 210, 119 and is then mapped to pixels.
RECT Pixels(HWND dlg, RECT dlu) {
  RECT r{dlu.left, dlu.top, dlu.left + dlu.right, dlu.top + dlu.bottom};
  MapDialogRect(dlg, &r);
  return r;
}

// The offset is in pixels and is added after the conversion from dialog units. The controls are
// made in array order, which Tab and the labels' access keys follow, so a label must stay ahead of
// the field it names.
void MakeControls(HWND dlg, const FormRun &run, POINT offset) {
  bool save = run.session->Save();
  const Control controls[] = {
      {stc4, WC_STATICW, SS_LEFT, {7, 7, 50, 8}},
      {stc1, WC_STATICW, SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS, {60, 7, 213, 8}},
      {lst1, WC_LISTBOXW, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, {7, 21, 266, 80}},
      {stc3, WC_STATICW, SS_LEFT, {7, 109, 50, 8}},
      {edt1, WC_EDITW, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, {60, 107, 150, 12}},
      {stc2, WC_STATICW, SS_LEFT, {7, 125, 50, 8}},
      {cmb1, WC_COMBOBOXW, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, {60, 123, 150, 100}},
      {chx1, WC_BUTTONW, BS_AUTOCHECKBOX | WS_TABSTOP, {60, 139, 100, 10}},
      {IDOK, WC_BUTTONW, BS_DEFPUSHBUTTON | WS_TABSTOP, {217, 106, 56, 14}},
      {IDCANCEL, WC_BUTTONW, BS_PUSHBUTTON | WS_TABSTOP, {217, 123, 56, 14}},
  };
  // The folder line, list, name box and type box get empty text here; FillList, ShowName and
  // FillTypes fill them once they exist.
  auto label = [&](int id) -> const char16_t * {
    switch (id) {
      case stc4:
        return save ? u"Save &in:" : u"Look &in:";
      case stc3:
        return u"File &name:";
      case stc2:
        return save ? u"Save as &type:" : u"Files of &type:";
      case chx1:
        return u"Open as &read-only";
      case IDOK:
        return save ? u"&Save" : u"&Open";
      case IDCANCEL:
        return u"Cancel";
      default:
        return u"";
    }
  };
  // Controls made one by one do not inherit the dialog's font as template items do, so it is
  // handed to them here.
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(dlg, WM_GETFONT, 0, 0));
  for (const Control &c : controls) {
    RECT r = Pixels(dlg, c.box);
    // The read-only box is created even when hidden, so lookups by its id still find a control.
    bool hidden = c.id == chx1 && (save || (run.ofn->Flags & OFN_HIDEREADONLY));
    HWND h =
        CreateWindowExW(0, c.cls, label(c.id), WS_CHILD | (hidden ? 0 : WS_VISIBLE) | c.style,
                        r.left + offset.x, r.top + offset.y, r.right - r.left, r.bottom - r.top,
                        dlg, reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id)), nullptr, nullptr);
    if (h && font) SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
}

void FillTypes(HWND dlg, const FileSession &session) {
  SendDlgItemMessageW(dlg, cmb1, CB_RESETCONTENT, 0, 0);
  for (const auto &type : session.Types()) {
    const std::u16string &shown = type.first.empty() ? type.second : type.first;
    SendDlgItemMessageW(dlg, cmb1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
  }
  // The session counts types from 1 and the combo box from 0, so type 1 selects entry 0; a type
  // index of 0 leaves nothing selected.
  if (session.TypeIndex() >= 1)
    SendDlgItemMessageW(dlg, cmb1, CB_SETCURSEL, session.TypeIndex() - 1, 0);
}

// The folder's line and its list: the parent first (but at the root), then the session's.
void FillList(HWND dlg, const FileSession &session) {
  // The list box has no LBS_SORT style, so entries stay in the order they are added and the parent
  // entry remains first.
  const std::u16string &folder = session.Folder();
  SetDlgItemTextW(dlg, stc1, folder.c_str());
  SendDlgItemMessageW(dlg, lst1, LB_RESETCONTENT, 0, 0);
  if (!folder.empty() && folder != u"/")
    SendDlgItemMessageW(dlg, lst1, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kParentEntry));
  for (const std::u16string &entry : session.List())
    SendDlgItemMessageW(dlg, lst1, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
}

// The name box is the text the session checks and the hook reads.
void TakeName(HWND dlg, FileSession &session) {
  // Without the check a missing name box would read as empty and wipe the name the session holds.
  if (GetDlgItem(dlg, edt1)) session.TypeName(ItemText(dlg, edt1));
}

void ShowName(HWND dlg, const FileSession &session) {
  // Setting the text raises EN_CHANGE, which comes back through Command to TakeName, and it also
  // moves the caret; equal text is therefore left alone.
  if (ItemText(dlg, edt1) != session.NameText())
    SetDlgItemTextW(dlg, edt1, session.NameText().c_str());
}

std::u16string ListEntry(HWND dlg) {
  LRESULT sel = SendDlgItemMessageW(dlg, lst1, LB_GETCURSEL, 0, 0);
  // LB_GETCURSEL answers a negative value when nothing is selected; Command treats the empty
  // string as nothing to do.
  if (sel < 0) return u"";
  LRESULT n = SendDlgItemMessageW(dlg, lst1, LB_GETTEXTLEN, static_cast<WPARAM>(sel), 0);
  if (n < 0) return u"";
  std::u16string s(static_cast<size_t>(n) + 1, 0);
  SendDlgItemMessageW(dlg, lst1, LB_GETTEXT, static_cast<WPARAM>(sel),
                      reinterpret_cast<LPARAM>(s.data()));
  s.resize(static_cast<size_t>(n));
  return s;
}

// The caller's child template (or, for a hook alone, an empty one) as a child dialog whose
// procedure is the hook; null when the template cannot be found.
HWND MakeChild(HWND dlg, OPENFILENAMEW &ofn) {
  auto param = reinterpret_cast<LPARAM>(&ofn);
  // This flag is tested first, so it wins when both template flags are set. With it, hInstance
  // holds a global memory block with the template, not a module.
  if (ofn.Flags & OFN_ENABLETEMPLATEHANDLE) {
    auto block = reinterpret_cast<HGLOBAL>(ofn.hInstance);
    auto *tmpl = static_cast<LPCDLGTEMPLATEW>(GlobalLock(block));
    if (!tmpl) return nullptr;
    HWND child = CreateDialogIndirectParamW(nullptr, tmpl, dlg, &FileHookProc, param);
    // The template is read while the dialog is being created, so the block can be unlocked as soon
    // as the call returns.
    GlobalUnlock(block);
    return child;
  }
  if (ofn.Flags & OFN_ENABLETEMPLATE) {
    if (!ofn.lpTemplateName) return nullptr;
    return CreateDialogParamW(ofn.hInstance, ofn.lpTemplateName, dlg, &FileHookProc, param);
  }
  // Three zero words must follow the 18-byte header: no menu, the default class and no title. That
  // makes 18 / 2 + 3 = 12 words, aligned to 4 bytes as a dialog template requires.
  alignas(4) WORD bytes[sizeof(DLGTEMPLATE) / 2 + 3] = {};
  const DLGTEMPLATE empty = {WS_CHILD | DS_CONTROL | DS_3DLOOK, 0, 0, 0, 0, 0, 0};
  std::memcpy(bytes, &empty, sizeof empty);
  return CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(bytes), dlg,
                                    &FileHookProc, param);
}

RECT WindowBox(HWND h, HWND parent) {
  RECT r{};
  GetWindowRect(h, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&r), 2);
  return r;
}

// Places the child and the standard controls: at the child's stc32 control when it has
// one, else the child below the standard area; the dialog grows to hold both.
void Layout(HWND dlg, FormRun &run) {
  // The offset must be settled before MakeControls runs. With stc32 at 10, 40 in the child, the
  // standard controls and their area move by 10, 40; without stc32 they stay at 0, 0 and the child
  // goes underneath.
  RECT area = Pixels(dlg, RECT{0, 0, kAreaWidth, kAreaHeight});
  POINT offset{0, 0};
  RECT childBox{};
  if (run.child) {
    GetWindowRect(run.child, &childBox);
    OffsetRect(&childBox, -childBox.left, -childBox.top);
    if (HWND place = GetDlgItem(run.child, stc32)) {
      RECT at = WindowBox(place, run.child);
      offset = POINT{at.left, at.top};
      ShowWindow(place, SW_HIDE);
      // The standard controls belong to the dialog, not to the child. Putting the child at 0, 0
      // makes a position inside it equal to the same position in the dialog.
      SetWindowPos(run.child, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
      SetWindowPos(run.child, nullptr, 0, area.bottom, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      OffsetRect(&childBox, 0, area.bottom);
    }
  }
  MakeControls(dlg, run, offset);
  OffsetRect(&area, offset.x, offset.y);
  RECT all{};
  // UnionRect ignores an empty rectangle, so a missing child or one without size leaves just the
  // standard area.
  UnionRect(&all, &area, &childBox);
  if (run.child) {
    // The child spans the dialog's width so its controls line up under the standard ones.
    RECT c = WindowBox(run.child, dlg);
    SetWindowPos(run.child, nullptr, 0, 0, std::max(all.right, c.right) - c.left, c.bottom - c.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  RECT outer{0, 0, all.right, all.bottom};
  // Grows the client box by the frame. With borders of 3 and a caption of 20, a 400 by 300 client
  // becomes -3, -23, 403, 303, which is a window of 406 by 326.
  AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongW(dlg, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongW(dlg, GWL_EXSTYLE)));
  SetWindowPos(dlg, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The order matters: Layout needs the child, the fill steps need the controls Layout makes, and
// CDN_INITDONE goes out last so that the hook finds a filled form.
void Init(HWND dlg, FormRun &run) {
  FileSession &session = *run.session;
  run.child = MakeChild(dlg, *run.ofn);
  // Failure ends the dialog when the caller asked for a template. The empty child made without one
  // may be missing, and the form carries on.
  if ((run.ofn->Flags & (OFN_ENABLETEMPLATE | OFN_ENABLETEMPLATEHANDLE)) && !run.child) {
    run.failed = true;
    EndDialog(dlg, -1);
    return;
  }
  Layout(dlg, run);
  CentreOnOwner(dlg);
  FillTypes(dlg, session);
  FillList(dlg, session);
  ShowName(dlg, session);
  if (session.Request().Flags & OFN_READONLY) CheckDlgButton(dlg, chx1, BST_CHECKED);
  session.Attach(dlg, run.child);
  session.Notify(CDN_INITDONE);
}

void PressOk(HWND dlg, FormRun &run) {
  FileSession &session = *run.session;
  TakeName(dlg, session);
  // The folder is copied so it can be compared after the press, which may move the session to
  // another folder instead of ending the dialog.
  std::u16string folder = session.Folder();
  bool ended = session.PressOk();
  if (ended) {
    EndDialog(dlg, session.Outcome() ? IDOK : IDCANCEL);
    return;
  }
  if (session.Folder() != folder) FillList(dlg, session);
  ShowName(dlg, session);
}

INT_PTR Command(HWND dlg, FormRun &run, int id, WORD code) {
  FileSession &session = *run.session;
  switch (id) {
    case IDOK:
      PressOk(dlg, run);
      return TRUE;
    case IDCANCEL:
      session.Cancel();
      EndDialog(dlg, IDCANCEL);
      return TRUE;
    case edt1:
      if (code == EN_CHANGE) TakeName(dlg, session);
      return TRUE;
    case cmb1:
      if (code == CBN_SELCHANGE) {
        LRESULT sel = SendDlgItemMessageW(dlg, cmb1, CB_GETCURSEL, 0, 0);
        TakeName(dlg, session);
        // The typed name is handed over before the type changes, because SelectType may alter it
        // and ShowName then writes the session's text back. Entry 0 is type 1.
        if (sel >= 0 && session.SelectType(static_cast<DWORD>(sel) + 1)) {
          FillList(dlg, session);
          ShowName(dlg, session);
        }
      }
      return TRUE;
    case chx1:
      if (code == BN_CLICKED) session.SetReadOnly(IsDlgButtonChecked(dlg, chx1) == BST_CHECKED);
      return TRUE;
    case lst1: {
      if (code != LBN_SELCHANGE && code != LBN_DBLCLK) return FALSE;
      std::u16string entry = ListEntry(dlg);
      if (entry.empty()) return TRUE;
      // A trailing slash marks a folder: a double-click on "docs/" opens "docs", and "../" opens
      // "..". A single click on a folder changes nothing.
      bool folder = entry.back() == u'/';
      if (folder && code == LBN_DBLCLK) {
        entry.pop_back();
        if (session.OpenFolder(entry)) FillList(dlg, session);
        return TRUE;
      }
      if (!folder && session.SelectItem(entry)) {
        // The box must show the chosen name before PressOk, which reads the name back from the
        // box.
        ShowName(dlg, session);
        if (code == LBN_DBLCLK) PressOk(dlg, run);
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
}

INT_PTR FormProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    auto *run = reinterpret_cast<FormRun *>(lp);
    // Set before Init, because filling the controls sends WM_COMMAND back to this procedure, which
    // needs the run.
    SetPropW(dlg, kFormProp, run);
    if (run->ofn->lpstrTitle)
      SetWindowTextW(dlg, run->ofn->lpstrTitle);
    else
      SetWindowTextW(dlg, run->session->Save() ? u"Save As" : u"Open");
    Init(dlg, *run);
    // The name box takes the keys first: a user types a name or a path and presses Enter.
    if (HWND name = GetDlgItem(dlg, edt1); name && !run->failed) {
      SetFocus(name);
      // FALSE tells the dialog manager to keep the focus set here; TRUE would let it pick the
      // first control.
      return FALSE;
    }
    return TRUE;
  }
  auto *run = static_cast<FormRun *>(GetPropW(dlg, kFormProp));
  if (!run) return FALSE;
  if (run->failed) {
    if (msg == WM_COMMAND) EndDialog(dlg, -1);
    return FALSE;
  }
  if (msg >= CDM_FIRST && msg <= CDM_SETDEFEXT) {
    LRESULT r = run->session->Answer(msg, wp, lp);
    int id = static_cast<int>(wp);
    // The session answers first, so the box then shows the name it has just taken. Both edt1 and
    // cmb13 stand for the name box.
    if (msg == CDM_SETCONTROLTEXT && (id == edt1 || id == cmb13)) ShowName(dlg, *run->session);
    if (msg == CDM_HIDECONTROL)
      if (HWND h = GetDlgItem(dlg, id)) ShowWindow(h, SW_HIDE);
    // A dialog procedure's return value just says the message was handled; the sender receives the
    // answer from DWLP_MSGRESULT.
    SetWindowLongPtrW(dlg, DWLP_MSGRESULT, r);
    return TRUE;
  }
  if (msg == WM_DESTROY) {
    RemovePropW(dlg, kFormProp);
    return FALSE;
  }
  if (msg == WM_COMMAND) return Command(dlg, *run, LOWORD(wp), HIWORD(wp));
  return FALSE;
}

}  // namespace

BOOL RunFileTemplate(OPENFILENAMEW &ofn, bool save) {
  FileSession session(ofn, save);
  // The session is made current before the dialog exists, since the hook already runs while its
  // child window is created. Putting the outer one back afterwards lets a file dialog opened from
  // inside another's hook nest.
  FileSession *outer = SwapSession(&session);
  FormRun run;
  run.session = &session;
  run.ofn = &ofn;
  // The standard dialog: a frame whose controls are made when it starts.
  alignas(4) WORD bytes[sizeof(DLGTEMPLATE) / 2 + 3] = {};
  // The template lists no items, as Init makes the controls, and its size is provisional until
  // Layout resizes the window.
  const DLGTEMPLATE frame = {WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_3DLOOK,
                             WS_EX_CONTROLPARENT,
                             0,
                             0,
                             0,
                             kAreaWidth,
                             kAreaHeight};
  std::memcpy(bytes, &frame, sizeof frame);
  INT_PTR r = DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(bytes),
                                      ofn.hwndOwner, &FormProc, reinterpret_cast<LPARAM>(&run));
  SwapSession(outer);
  // A missing template or a dialog that could not be made is reported as a resource failure, ahead
  // of whatever the session recorded.
  if (run.failed || r == -1) {
    SetError(CDERR_FINDRESFAILURE);
    return FALSE;
  }
  SetError(session.Error());
  return r == IDOK ? session.Outcome() : FALSE;
}

}  // namespace qv::commdlg::detail
