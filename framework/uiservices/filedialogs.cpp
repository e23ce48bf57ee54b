/*
 * Prepares and runs the save-as and open dialogs and brings the user's choice back into the
 * caller's data. For saving, SaveAsOFNData works out the filter, folder and proposed name, and
 * FileSaveAsDlg passes it the running dialog's type changes, OK notifications and final result.
 * For opening, PlanOpenDialog collects the settings, TrevoFileOpenDlg applies them to the shell's
 * dialog or turns to the older one, and StoreOpenResult writes the choice back. Filter indexes
 * count from 1, so each use as an array position subtracts 1.
 */
#include "framework/uiservices/filedialogs.h"

#include <algorithm>
#include <mutex>

#include "framework/application.h"
#include "framework/framework_res.h"
#include "framework/messaging/messages.h"
#include "framework/vekids.h"
#include "platform/com/atlbase.h"
#include "platform/com/objbase.h"
#include "platform/commdlg/shellflags.h"
#include "platform/kernel/module.h"
#include "platform/owl/docview/doctpl.h"
#include "platform/owl/app/filename.h"
#include "platform/win/msgbox.h"
#include "platform/win/types.h"
#include "utility/system/filesys.h"
#include "utility/text/formatstream.h"
#include "utility/text/resstring.h"
#include "utility/system/systeminfo.h"
#include "utility/system/userpaths.h"

namespace {

// The order of a kind without the ordering face.
constexpr LONG kDefaultOrder = 100;
// FOS_DEFAULTNOMINIMODE and the data flags the open dialog carries over.
constexpr DWORD kDefaultNoMiniMode = 0x20000000;
constexpr DWORD kCarriedFlags = 0x2 | 0x800 | 0x2000 | 0x8000 | 0x10000;
// The question box: Yes and No, question icon, No as default.
constexpr UINT kQuestionStyle = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2;
constexpr UINT kWarningStyle = MB_OK | MB_ICONEXCLAMATION;

ZEL::String ExtensionOf(IDocFileDescr *kind) {
  ZEL::String text;
  if (kind) kind->GetExtension(text.Out());
  return text;
}

ZEL::String DescriptionOf(IDocFileDescr *kind) {
  ZEL::String text;
  if (kind) kind->GetDescription(text.Out());
  return text;
}

// A kind gets 100 if it lacks the ordering face or its GetOrder fails; the value is set again
// after a failure because the call may have written to it.
LONG OrderOf(IDocFileDescr *kind) {
  CComPtr<IDocFileDescrOrder> order;
  LONG n = kDefaultOrder;
  if (SUCCEEDED(
          kind->QueryInterface(IID_IDocFileDescrOrder, reinterpret_cast<void **>(&order.p))) &&
      order && FAILED(order->GetOrder(&n)))
    n = kDefaultOrder;
  return n;
}

// Folds only A to Z, whatever the user's locale: "TXT" equals "txt", while "Ä" and "ä" stay
// different.
std::u16string Lower(std::u16string s) {
  for (char16_t &c : s)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return s;
}

bool SameIgnoringCase(const ZEL::String &a, const ZEL::String &b) {
  return Lower(a.ToStdWString()) == Lower(b.ToStdWString());
}

// The extension of a name, without its dot; empty when it has none.
ZEL::String ExtensionOfName(const ZEL::String &name) {
  std::u16string ext = owl::TFileName(name.ToStdWString()).GetParts(owl::TFileName::Ext);
  if (!ext.empty() && ext.front() == u'.') ext.erase(0, 1);
  return ZEL::String::FromStdWString(ext);
}

// The name without its extension (and its dot).
ZEL::String WithoutExtension(const ZEL::String &name) {
  owl::TFileName parts(name.ToStdWString());
  return ZEL::String::FromStdWString(parts.StripParts(owl::TFileName::Ext).GetFullFileName());
}

ZEL::String Text(UINT id) {
  ZEL::String text;
  ZEL::LoadResString(text, nullptr, id, true);
  return text;
}

// A string-table text with the file name as its argument 1.
ZEL::String WithName(UINT id, const ZEL::String &name) {
  ZEL::OFormatStringStream format(Text(id));
  format << name;
  return format.str();
}

ZEL::String FileNameOf(const VEK::OpenSaveData &data) {
  return ZEL::String(data.FileName ? data.FileName : u"");
}

DWORD SaveDialogBoxId(int number) {
  // The id space fills the high word and the box number the low one: space 0x0023 with number 22
  // would give 0x00230016.
  return DWORD(VEK::IdSpaceOf(GUID_VEKSpaceDB873D41)) << 16 | DWORD(number);
}

}  // namespace

// ---- The save-as data

VEK::SaveAsOFNData::SaveAsOFNData(LONG kindMask, IEnumDocFileDescr *kindList,
                                  IDocFileDescr *selected, const ZEL::String &givenPath,
                                  int maxPath)
    : OpenSaveData(0, nullptr, nullptr, nullptr, nullptr, maxPath, 0),
      path(givenPath),
      selectedKind(selected) {
  // The pointer was copied without a reference, so the one the destructor gives back is taken
  // here.
  if (selectedKind) selectedKind->AddRef();
  if (kindList) {
    AddKinds(kindMask, kindList);
  } else if (selected) {
    // Each entry in kinds brings a reference of its own, apart from the one selectedKind holds.
    selected->AddRef();
    kinds.Add(selected);
  }

  // For the kinds Drawing (drw) and Text (txt) the filter reads "Drawing (*.drw)|*.drw|Text
  // (*.txt)|*.txt||". Each kind adds a name and a pattern, and the extra bar at the end closes the
  // list.
  ZEL::String filter;
  for (ULONG i = 0; i < kinds.GetCount(); ++i) {
    IDocFileDescr *kind = kinds[i];
    // A selected kind that is not among the kept ones leaves FilterIndex as the base set it.
    if (kind == selectedKind) FilterIndex = int(i + 1);
    ZEL::String ext = ExtensionOf(kind);
    filter += DescriptionOf(kind);
    filter += u" (*.";
    filter += ext;
    filter += u")|*.";
    filter += ext;
    filter += u"|";
  }
  filter += u"|";
  SetFilter(filter);

  // The selected kind decides even when the mask kept it out of the list; without one the first
  // kind does, and with no kinds the extension stays empty.
  if (selectedKind)
    defaultExtension = ExtensionOf(selectedKind);
  else if (kinds.GetCount() > 0)
    defaultExtension = ExtensionOf(kinds[0]);
  SetDefExt(defaultExtension);
  Flags |= kFlags;

  owl::TFileName name(path.ToStdWString());
  std::u16string folder =
      owl::TFileName(name).StripParts(owl::TFileName::File | owl::TFileName::Ext).Canonical();
  // "/a/b/" becomes "/a/b", but a lone "/" is the root and has to stay.
  if (folder.size() > 1 && folder.back() == u'/') folder.pop_back();
  initialFolder = ZEL::String::FromStdWString(folder);
  SetInitialDir(initialFolder);

  // An extension in the given path is exchanged for the default one: "plan.old" with default "drw"
  // is proposed as "plan.drw". A name without an extension is proposed without one.
  if (name.HasParts(owl::TFileName::Ext)) {
    fileName = ZEL::String::FromStdWString(name.GetParts(owl::TFileName::File));
    fileName += u".";
    fileName += defaultExtension;
  } else {
    fileName =
        ZEL::String::FromStdWString(name.GetParts(owl::TFileName::File | owl::TFileName::Ext));
  }
  // A proposal too long for the buffer is cut there (it is only a proposal).
  ULONG n = std::min(fileName.length(), ULONG(MaxPath - 1));
  // The buffer holds MaxPath characters, so at most MaxPath - 1 are copied and the last place is
  // left for the null.
  std::copy(fileName.c_str(), fileName.c_str() + n, FileName);
  FileName[n] = u'\0';
}

VEK::SaveAsOFNData::~SaveAsOFNData() {
  if (selectedKind) selectedKind->Release();
}

void VEK::SaveAsOFNData::AddKinds(LONG kindMask, IEnumDocFileDescr *kindList) {
  if (!kindList) return;
  // The enumerator may have been read before, so it is put back to its start.
  kindList->Reset();
  struct Kept {
    IDocFileDescr *kind;
    LONG order;
  };
  std::vector<Kept> kept;
  for (;;) {
    IDocFileDescr *kind = nullptr;
    ULONG fetched = 0;
    if (kindList->Next(1, &kind, &fetched) != S_OK || !kind) break;
    LONG mask = 0;
    // One common bit is enough: a usage mask of 6 passes a kindMask of 2 but not of 1. A kind that
    // cannot tell its mask is left out.
    if (SUCCEEDED(kind->GetUsageMask(&mask)) && (mask & kindMask) != 0) {
      // A kept kind takes along the reference that Next handed out, which later passes into kinds;
      // only rejected kinds are released in this loop.
      kept.push_back({kind, OrderOf(kind)});
    } else {
      kind->Release();
    }
  }
  // The sort is stable, so kinds of equal order keep the list's sequence: A, B and C with orders
  // 100, 50 and 100 come out as B, A, C. These positions become the filter indexes.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const Kept &a, const Kept &b) { return a.order < b.order; });
  for (const Kept &k : kept) kinds.Add(k.kind);
}

void VEK::SaveAsOFNData::OnTypeChange(SaveDialogSite &site) {
  int i = site.GetFilterIndex() - 1;
  // An index of 0, or one past the kinds, belongs to no kind, so nothing changes.
  if (i < 0 || ULONG(i) >= kinds.GetCount()) return;
  ZEL::String newExt = ExtensionOf(kinds[ULONG(i)]);
  site.SetDefaultExtension(newExt);
  // The OK step repairs extensions against the chosen type's, not the first proposal's.
  defaultExtension = newExt;
  SetDefExt(defaultExtension);
  // While the shell hides extensions the name field is left alone and only the default extension
  // changes.
  if (!site.ShowsExtensions()) return;
  ZEL::String name;
  if (!site.GetFileNameText(name, MaxPath)) return;
  ZEL::String ext = ExtensionOfName(name);
  if (ext.IsEmpty() || SameIgnoringCase(ext, newExt)) return;
  // The typed extension is exchanged only if it belongs to one of the kinds. With drw and txt,
  // choosing txt turns "a.drw" into "a.txt", but "a.v2" stays as it is, since "v2" may be part of
  // the name.
  for (ULONG k = 0; k < kinds.GetCount(); ++k) {
    if (SameIgnoringCase(ExtensionOf(kinds[k]), ext)) {
      ZEL::String renamed = WithoutExtension(name);
      renamed += u".";
      renamed += newExt;
      site.SetFileNameText(renamed);
      return;
    }
  }
}

// Returns true to keep the dialog open and false to accept the name, which may have been changed
// by then and is stored in FileName.
bool VEK::SaveAsOFNData::OnFileOk(ZEL::String &chosen, int extOffset, bool extensionDifferent) {
  ULONG defLength = defaultExtension.length();
  // The common dialog appends at most three characters of a default extension, so longer ones are
  // completed here. With default "draw" and "plan.dra" the offset is 5 and "dra" is replaced,
  // giving "plan.draw". An offset of 0 means no extension, and the repair is skipped if the result
  // would not fit the buffer with its null.
  if (!extensionDifferent && extOffset > 0 && ULONG(extOffset) <= chosen.length()) {
    ZEL::String typed;
    typed.AppendSub(chosen, ULONG(extOffset), chosen.length() - ULONG(extOffset));
    if (typed != defaultExtension && defLength > 3 && ULONG(extOffset) + defLength < ULONG(MaxPath))
      chosen.Replace(ULONG(extOffset), typed.length(), defaultExtension);
  }

  static std::once_flag once;
  static ZEL::String caption;
  static DWORD boxIds[2];
  // The caption and the box ids are made at the first OK and shared by later save dialogs.
  std::call_once(once, [] {
    caption = Text(IDS_FILE_SAVE_AS);
    boxIds[0] = SaveDialogBoxId(22);
    boxIds[1] = SaveDialogBoxId(23);
  });

  // A length of exactly MaxPath is refused as well, because the null needs a place. The check
  // comes first, so the steps below see only names that fit.
  if (chosen.length() >= ULONG(MaxPath)) {
    VEK::AppMessageBox(nullptr, WithName(IDS_FILE_PATH_TOO_LONG, chosen), caption, kWarningStyle,
                       boxIds[1]);
    return true;
  }
  // The question appears only for an existing file, and any answer but Yes leaves the dialog open.
  if (ZEL::FileExists(chosen) &&
      VEK::AppMessageBox(nullptr, WithName(IDS_FILE_REPLACE_QUESTION, chosen), caption,
                         kQuestionStyle, boxIds[0]) != IDYES)
    return true;
  SetFileName(chosen);
  return false;
}

int VEK::SaveAsOFNData::OnExecuted(int result) {
  if (result != IDOK) return result;
  // An empty buffer keeps the earlier path. After a cancel or an error neither the path nor the
  // kind is touched.
  if (FileName[0] != u'\0') path = FileNameOf(*this);
  int i = FilterIndex - 1;
  if (i >= 0 && ULONG(i) < kinds.GetCount()) {
    IDocFileDescr *kind = kinds[ULONG(i)];
    // The new reference is taken before the old one is given back, so choosing the same kind again
    // does not lower its count in between.
    kind->AddRef();
    if (selectedKind) selectedKind->Release();
    selectedKind = kind;
  }
  return IDOK;
}

// ---- The open dialog

DWORD VEK::OpenDialogOptions(DWORD current, DWORD dataFlags) {
  // Options already set on the dialog stay, and data flags outside kCarriedFlags are dropped: of
  // 0x1002 only 0x2 is carried over.
  return current | kDefaultNoMiniMode | (dataFlags & kCarriedFlags);
}

VEK::OpenDialogSetup VEK::PlanOpenDialog(const OpenDialogData &data, DWORD currentOptions,
                                         const WCHAR *title) {
  return PlanOpenDialog(data, data.templates, currentOptions, title);
}

std::vector<VEK::FileType> VEK::TemplateTypes(const owl::TDvOpenSaveData &data) {
  std::vector<FileType> types;
  owl::TDocTemplate **list = data.GetTmplList();
  // A missing list gives no types, null entries are passed over, and a template without a filter
  // matches all files.
  for (int i = 0; list && i < data.GetTmplCount(); ++i) {
    if (!list[i]) continue;
    const WCHAR *filter = list[i]->GetFileFilter();
    types.push_back(
        {ZEL::String(list[i]->GetDescription()), ZEL::String(filter ? filter : u"*.*")});
  }
  return types;
}

VEK::OpenDialogSetup VEK::PlanOpenDialog(const OpenSaveData &data, std::vector<FileType> types,
                                         DWORD currentOptions, const WCHAR *title) {
  OpenDialogSetup setup;
  setup.options = OpenDialogOptions(currentOptions, data.Flags);
  if (title) setup.title = title;
  setup.client = kOpenDialogClient;
  if (data.DefExt) setup.defaultExtension = data.DefExt;
  if (data.InitialDir) setup.folder = data.InitialDir;
  setup.fileName = FileNameOf(data);
  setup.types = std::move(types);
  // 0 stands for no chosen type; a negative index becomes 0 here and not a huge unsigned number.
  setup.typeIndex = data.FilterIndex > 0 ? UINT(data.FilterIndex) : 0;
  // Places that are empty or do not exist are dropped. This matters beyond the display, since a
  // place that cannot become a shell item makes TrevoFileOpenDlg give up the shell dialog.
  for (const ZEL::String &place : {Util::GetUserDataPath(), Util::GetUserSettingsPath()})
    if (!place.IsEmpty() && ZEL::FileExists(place)) setup.places.push_back(place);
  return setup;
}

int VEK::StoreOpenResult(OpenSaveData &data, const ZEL::String &path, UINT typeIndex) {
  // The index is stored only after the path was accepted, so a refused path leaves the data's
  // filter as it was.
  if (!data.SetFileName(path)) return 3;
  data.FilterIndex = int(typeIndex);
  return IDOK;
}

// ---- The save-as dialog

namespace {

// The save steps' view of the running common dialog.
class RunningSaveDialog final : public VEK::SaveDialogSite {
 public:
  explicit RunningSaveDialog(owl::TOpenSaveDialog &dialog) : m_dialog(dialog) {}
  int GetFilterIndex() override { return int(m_dialog.GetOFN().nFilterIndex); }
  void SetDefaultExtension(const ZEL::String &ext) override { m_dialog.SetDefExt(ext); }
  bool GetFileNameText(ZEL::String &text, int max) override {
    if (max <= 0) return false;
    std::vector<WCHAR> buffer(size_t(max), u'\0');
    int n = m_dialog.GetSpec(buffer.data(), max);
    // The common dialog answers with the size the name needs, so n above max means the name did
    // not fit. A cut name is refused, or it would be written back shortened.
    if (n <= 0 || n > max) return false;
    text = buffer.data();
    return true;
  }
  // edt1 is the common dialog's control id for the file name field.
  void SetFileNameText(const ZEL::String &text) override { m_dialog.SetControlText(edt1, text); }
  bool ShowsExtensions() override {
    SHELLFLAGSTATE state{};
    SHGetSettings(&state, SSF_SHOWEXTENSIONS);
    return state.fShowExtensions != 0;
  }

 private:
  owl::TOpenSaveDialog &m_dialog;
};

}  // namespace

// The dialog base works on the data base by reference, so SaveAsOFNData has to be constructed
// first and stay the earlier base.
VEK::FileSaveAsDlg::FileSaveAsDlg(owl::TWindow *parent, LONG kindMask, IEnumDocFileDescr *kindList,
                                  IDocFileDescr *selected, const ZEL::String &givenPath,
                                  owl::TResId templateId, const WCHAR *title)
    : SaveAsOFNData(kindMask, kindList, selected, givenPath),
      owl::TFileSaveDialog(parent, static_cast<OpenSaveData &>(*this), title),
      templateId_(templateId) {}

BOOL VEK::FileSaveAsDlg::DoCommonDialog(OPENFILENAMEW &ofn) {
  // Without a template id the standard layout is used; the flag, the module and the name must be
  // set together for a custom one.
  if (!templateId_.IsNull()) {
    ofn.Flags |= OFN_ENABLETEMPLATE;
    ofn.hInstance = owl::TemplateModule(GetModule());
    ofn.lpTemplateName = templateId_;
  }
  return owl::TFileSaveDialog::DoCommonDialog(ofn);
}

// OnExecuted needs the closed dialog's result, as FileName and FilterIndex hold the user's choice
// only then.
int VEK::FileSaveAsDlg::Execute() { return OnExecuted(owl::TFileSaveDialog::Execute()); }

INT_PTR VEK::FileSaveAsDlg::DialogFunction(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) {
  if (msg == WM_NOTIFY && p2) {
    const auto *note = reinterpret_cast<const OFNOTIFYW *>(p2);
    if (note->hdr.code == CDN_TYPECHANGE) {
      RunningSaveDialog site(*this);
      OnTypeChange(site);
    } else if (note->hdr.code == CDN_FILEOK) {
      // The offset nFileExtension counts within lpstrFile, so the name, the offset and the flags
      // must come from the same structure.
      const OPENFILENAMEW &ofn = note->lpOFN ? *note->lpOFN : GetOFN();
      ZEL::String chosen(ofn.lpstrFile ? ofn.lpstrFile : u"");
      if (OnFileOk(chosen, ofn.nFileExtension, (ofn.Flags & OFN_EXTENSIONDIFFERENT) != 0)) {
        // A dialog procedure answers a notification through the message result. The nonzero value
        // makes the common dialog reject the file and stay open, and returning 1 says that the
        // message was handled.
        SetMsgResult(1);
        return 1;
      }
    }
  }
  return owl::TFileSaveDialog::DialogFunction(msg, p1, p2);
}

// ---- The open dialog

VEK::TrevoFileOpenDlg::TrevoFileOpenDlg(owl::TWindow *parent, owl::TDvOpenSaveData &data,
                                        const WCHAR *title)
    : m_data(data) {
  const OSVERSIONINFOW &version = ZEL::GetSystemInfoCached().version;
  // The shell's dialog needs NT version 6 or later; version 5, as in Windows XP, takes the older
  // dialog.
  m_useLegacy = !(version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion > 5);
  if (!m_useLegacy) {
    m_parent = parent ? parent->GetHandle() : nullptr;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFileOpenDialog, reinterpret_cast<void **>(&m_dialog))) ||
        !m_dialog) {
      m_dialog = nullptr;
      // With neither dialog made, Execute answers 3. A failed creation does not lead to the older
      // dialog, unlike the folder and place failures below.
      return;
    }
    FILEOPENDIALOGOPTIONS current = 0;
    // SetOptions replaces the whole set, so the present options are read first and merged into the
    // plan.
    m_dialog->GetOptions(&current);
    OpenDialogSetup setup = PlanOpenDialog(data, TemplateTypes(data), current, title);
    m_dialog->SetOptions(setup.options);
    if (title) m_dialog->SetTitle(title);
    // The shell keeps remembered state such as the last folder under this id, so it must be set
    // before that folder is asked for or cleared.
    m_dialog->SetClientGuid(setup.client);

    // A remembered folder that is gone is forgotten.
    CComPtr<IShellItem> remembered;
    if (SUCCEEDED(m_dialog->GetFolder(&remembered.p)) && remembered &&
        !ZEL::FileExists(ShellItemPath(remembered)))
      m_dialog->ClearClientData();

    if (!setup.defaultExtension.IsEmpty()) m_dialog->SetDefaultExtension(setup.defaultExtension);
    if (!setup.folder.IsEmpty()) {
      CComPtr<IShellItem> folder;
      // A folder that cannot become a shell item only sets the flag. The rest of the setup still
      // runs, and the shell dialog is given up at the end.
      if (SUCCEEDED(CreateShellItemFromPath(setup.folder, &folder.p)))
        m_dialog->SetFolder(folder);
      else
        m_useLegacy = true;
    }
    if (!setup.fileName.IsEmpty()) m_dialog->SetFileName(setup.fileName);

    std::vector<COMDLG_FILTERSPEC> specs;
    // Each spec points into the strings of setup.types, so setup must live until SetFileTypes has
    // returned.
    for (const FileType &type : setup.types) specs.push_back({type.name, type.pattern});
    if (!specs.empty()) {
      m_dialog->SetFileTypes(UINT(specs.size()), specs.data());
      m_dialog->SetFileTypeIndex(setup.typeIndex);
    }

    for (const ZEL::String &place : setup.places) {
      CComPtr<IShellItem> item;
      if (SUCCEEDED(CreateShellItemFromPath(place, &item.p)))
        m_dialog->AddPlace(item, FDAP_TOP);
      else
        m_useLegacy = true;
    }
    if (!m_useLegacy) return;
  }
  // Exactly one of the two dialogs is kept, so the shell's is released before the older one is
  // made.
  if (m_dialog) {
    m_dialog->Release();
    m_dialog = nullptr;
  }
  m_legacy = new owl::TDvFileOpenDialog(parent, data, title);
}

VEK::TrevoFileOpenDlg::~TrevoFileOpenDlg() {
  if (m_dialog) m_dialog->Release();
  delete m_legacy;
}

int VEK::TrevoFileOpenDlg::Execute() {
  if (m_useLegacy) return m_legacy ? m_legacy->Execute() : 3;
  if (!m_dialog) return 3;
  // Show also reports a cancel as a failure code, so every failure here counts as a cancel.
  if (FAILED(m_dialog->Show(m_parent))) return IDCANCEL;
  CComPtr<IShellItem> item;
  if (FAILED(m_dialog->GetResult(&item.p)) || !item) return IDCANCEL;
  // Starts from the index in the data, which stands if the dialog writes none; the lower bound of
  // 0 keeps a negative value from wrapping.
  UINT type = UINT(std::max(m_data.FilterIndex, 0));
  m_dialog->GetFileTypeIndex(&type);
  return StoreOpenResult(m_data, ShellItemPath(item), type);
}

// ---- Shell items

HRESULT VEK::CreateShellItemFromPath(const ZEL::String &path, IShellItem **item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  CComPtr<IShellFolder> desktop;
  if (FAILED(SHGetDesktopFolder(&desktop.p)) || !desktop) return E_FAIL;
  // ParseDisplayName wants a writable buffer, so the path is copied, with length + 1 to include
  // its null.
  std::vector<WCHAR> name(path.c_str(), path.c_str() + path.length() + 1);
  PIDLIST_RELATIVE list = nullptr;
  if (FAILED(desktop->ParseDisplayName(nullptr, nullptr, name.data(), nullptr, &list, nullptr)) ||
      !list)
    return E_FAIL;
  HRESULT hr = E_FAIL;
  // The function is looked up at run time, because a direct import would keep the program from
  // starting on a Windows that lacks it.
  HMODULE shell = GetModuleHandleW(u"shell32.dll");
  auto make = shell ? reinterpret_cast<SHCreateItemWithParentFn>(
                          GetProcAddress(shell, "SHCreateItemWithParent"))
                    : nullptr;
  // The id list is relative to the desktop folder, so that folder is passed as the parent and the
  // parent's own id list stays null.
  if (make &&
      SUCCEEDED(make(nullptr, desktop, list, IID_IShellItem, reinterpret_cast<void **>(item))) &&
      *item)
    hr = S_OK;
  else
    *item = nullptr;
  // The parsed id list belongs to this function and is freed whether or not the item was made.
  CoTaskMemFree(list);
  return hr;
}

ZEL::String VEK::ShellItemPath(IShellItem *item) {
  if (!item) return ZEL::String();
  LPWSTR text = nullptr;
  ZEL::String path;
  // Asks for the file system path, so an item that has none, such as a virtual folder, gives an
  // empty string.
  if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &text)) && text) path = text;
  // CoTaskMemFree accepts null, so it can run after a failed call too.
  CoTaskMemFree(text);
  return path;
}
