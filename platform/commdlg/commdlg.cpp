// The common dialogs around their replaceable forms.
#include "platform/commdlg/commdlg.h"
#include "platform/commdlg/internal.h"
#include "platform/commdlg/shellflags.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include "platform/base/utf16.h"
#include "platform/base/wcrt.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/printers.h"
#include "platform/kernel/memory.h"
#include "platform/win/dialog.h"
#include "platform/win/geometry.h"
#include "platform/win/message.h"
#include "platform/win/messages.h"
#include "platform/win/msgbox.h"
#include "platform/win/window.h"

namespace qv::commdlg {
namespace {
// Guards the replaceable forms below. It is held just to copy or replace a slot, not while a form
// runs: std::mutex is not recursive, so a form that set another form under the lock would block
// itself.
std::mutex g_mutex;
FileUser g_fileUser;
FileForm g_fileForm;
PrintForm g_printForm;
PageSetupForm g_pageForm;
DesktopForms g_desktop;
// The last error of this thread, read by CommDlgExtendedError. The dialog entry points set it to 0
// first, so FALSE with 0 means that the user cancelled or no form ran.
thread_local DWORD t_error = 0;
// The places of the session about to start (the item dialog's).
thread_local const std::vector<std::u16string> *t_places = nullptr;

// Hands out a copy, so the caller can run the form with the lock released and a form replaced
// meanwhile stays usable until its run ends.
template <class F>
F Current(const F &slot) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return slot;
}
}  // namespace

void SetFileUser(FileUser user) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_fileUser = std::move(user);
}
void SetFileForm(FileForm form) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_fileForm = std::move(form);
}
void SetDesktopForms(DesktopForms forms) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_desktop = std::move(forms);
}
void SetPrintForm(PrintForm form) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_printForm = std::move(form);
}
void SetPageSetupForm(PageSetupForm form) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_pageForm = std::move(form);
}

bool SetDefaultPrinter(const std::u16string &name) {
  std::u16string before = qv::gdi::DefaultPrinterName();
  if (!qv::gdi::SetDefaultPrinterName(name)) return false;
  // Compares the name before and after, so choosing the present default again sends no broadcast.
  // The broadcast tells other windows that the "windows" settings section changed, and the time
  // limit keeps a hung window from blocking the call for good.
  if (qv::gdi::DefaultPrinterName() != before) {
    static const char16_t section[] = u"windows";
    DWORD_PTR result = 0;
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(section),
                        SMTO_ABORTIFHUNG, 2000, &result);
  }
  return true;
}

namespace {

BOOL Fail(DWORD error) {
  t_error = error;
  return FALSE;
}

}  // namespace

namespace detail {

void SetError(DWORD error) { t_error = error; }

// Centres on the owner's top-level window when that is visible and not minimised, otherwise in the
// work area of the monitor. Example: an owner from 100 to 900 and a dialog 300 wide give x = 100 +
// (800 - 300) / 2 = 350.
void CentreOnOwner(HWND dlg) {
  HWND owner = GetWindow(dlg, GW_OWNER);
  HWND root = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
  MONITORINFO mi{sizeof mi, {}, {}, 0};
  GetMonitorInfoW(MonitorFromWindow(root ? root : dlg, MONITOR_DEFAULTTONEAREST), &mi);
  RECT around = mi.rcWork;
  if (root && IsWindowVisible(root) && !IsIconic(root)) GetWindowRect(root, &around);
  RECT r;
  if (!GetWindowRect(dlg, &r)) return;
  int w = r.right - r.left, h = r.bottom - r.top;
  int x = around.left + (around.right - around.left - w) / 2;
  int y = around.top + (around.bottom - around.top - h) / 2;
  const RECT &work = mi.rcWork;
  // The right and bottom limits are applied first and the left and top last, so a dialog larger
  // than the work area keeps its top left corner in view. With a work area of 0..1024 and a width
  // of 1200, min gives -176 and max brings it back to 0.
  x = std::max<int>(work.left, std::min<int>(x, work.right - w));
  y = std::max<int>(work.top, std::min<int>(y, work.bottom - h));
  SetWindowPos(dlg, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

ColorForm DesktopColorForm() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_desktop.color;
}
FontForm DesktopFontForm() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_desktop.font;
}

// A device mode block for printer (merged with a valid one already held).
HGLOBAL MakeDevMode(const std::u16string &printer, const DEVMODEW *in) {
  // The block comes back unlocked and belongs to the caller; null means that the allocation
  // failed.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DEVMODEW));
  if (!h) return nullptr;
  auto *dm = static_cast<DEVMODEW *>(GlobalLock(h));
  DocumentPropertiesW(nullptr, nullptr, printer.c_str(), dm, in,
                      DM_OUT_BUFFER | (in ? DM_IN_BUFFER : 0));
  GlobalUnlock(h);
  return h;
}

// The device name in a DEVNAMES block, checked against the block's size.
std::u16string DeviceOfNames(HGLOBAL h) {
  std::u16string driver, device, output;
  qv::gdi::ReadDevNames(h, driver, device, output);
  return device;
}

// Gives an empty string for a printer that is not in the list.
std::u16string PortOf(const std::u16string &printer) {
  for (const qv::gdi::PrinterDesc &p : qv::gdi::PrinterList())
    if (p.name == printer) return p.port;
  return u"";
}

}  // namespace detail

namespace {
using detail::DeviceOfNames;
using detail::MakeDevMode;
using detail::PortOf;

// Makes the device mode and names of the chosen printer present and sound: a held device
// mode whose sizes overrun its block is refused.
DWORD EnsureDevice(HGLOBAL &devMode, HGLOBAL &devNames) {
  // Returns 0 or the error to report. Null handles are filled in and left in the caller's struct;
  // handles already there are checked, not replaced. The printer name is settled first, as both
  // blocks are built from it, and an unknown printer fails before anything is allocated.
  std::u16string printer = devNames ? DeviceOfNames(devNames) : qv::gdi::DefaultPrinterName();
  if (!qv::gdi::IsKnownPrinter(printer.c_str())) return PDERR_PRINTERNOTFOUND;
  if (devMode) {
    // The real size of the memory block is what the sizes inside the device mode are measured
    // against, so it is taken from the handle and not from the struct.
    size_t bytes = GlobalSize(devMode);
    auto *dm = static_cast<DEVMODEW *>(GlobalLock(devMode));
    bool fits = qv::gdi::DevModeFits(dm, bytes);
    GlobalUnlock(devMode);
    if (!fits) return CDERR_INITIALIZATION;
  } else {
    devMode = MakeDevMode(printer, nullptr);
  }
  if (!devNames)
    devNames = qv::gdi::MakeDevNames(u"winspool", printer, PortOf(printer),
                                     printer == qv::gdi::DefaultPrinterName());
  return devMode && devNames ? 0 : CDERR_MEMALLOCFAILURE;
}

}  // namespace
}  // namespace qv::commdlg

using namespace qv::commdlg;

void SHGetSettings(SHELLFLAGSTATE *state, DWORD mask) {
  // The state is cleared first, so a flag that is not asked for, or not answered here, reads 0.
  if (!state) return;
  *state = SHELLFLAGSTATE{};
  state->fShowExtensions = (mask & SSF_SHOWEXTENSIONS) ? 1 : 0;
}

DWORD CommDlgExtendedError() { return qv::commdlg::t_error; }

namespace {

// The results that go back in the caller's buffer: one full path, or under
// OFN_ALLOWMULTISELECT with several names the folder and each name, each ended by 0, then 0.
// Answers FALSE with FNERR_BUFFERTOOSMALL, the size needed in the first WORD, when they do
// not fit.
BOOL StoreResult(OPENFILENAMEW &ofn, const std::u16string &folder,
                 const std::vector<std::u16string> &paths, DWORD &error) {
  std::u16string out;
  // Offsets count characters from the start of the buffer. For "/home/a/b.txt" the offset is 8 and
  // the extension 10. Without a dot in the file name the extension offset points at the ending 0;
  // a dot in a folder name does not count.
  WORD offset = 0, ext = 0;
  if (paths.size() == 1) {
    out = paths[0];
    size_t slash = out.find_last_of(u"/\\");
    size_t dot = out.rfind(u'.');
    offset = static_cast<WORD>(slash == std::u16string::npos ? 0 : slash + 1);
    ext = static_cast<WORD>(dot == std::u16string::npos || dot < offset ? out.size() : dot + 1);
    out += u'\0';
  } else {
    // Folder "/d" with a and b becomes "/d", 0, "a", 0, "b", 0, 0: 8 characters with the offset at
    // 3. The extension offset stays 0, having no meaning for several names.
    out = folder;
    out += u'\0';
    offset = static_cast<WORD>(out.size());
    for (const std::u16string &p : paths) {
      size_t slash = p.find_last_of(u"/\\");
      out += p.substr(slash == std::u16string::npos ? 0 : slash + 1);
      out += u'\0';
    }
    out += u'\0';
  }
  // The sizes include the ending zeros. More than 0xFFFF characters is refused even in a larger
  // buffer, because the offsets are WORDs. Nothing but the first character is written in this
  // case, and the caller passes error on.
  if (out.size() > ofn.nMaxFile || out.size() > 0xFFFF) {
    if (ofn.nMaxFile >= 1)
      ofn.lpstrFile[0] = static_cast<char16_t>(std::min<size_t>(out.size(), 0xFFFF));
    error = FNERR_BUFFERTOOSMALL;
    return FALSE;
  }
  std::copy(out.begin(), out.end(), ofn.lpstrFile);
  ofn.nFileOffset = offset;
  ofn.nFileExtension = ext;
  // The title is the bare file name, cut to fit if needed; with several names there is no single
  // title and the buffer is left alone.
  if (ofn.lpstrFileTitle && ofn.nMaxFileTitle > 0 && paths.size() == 1)
    wcsncpy_s(ofn.lpstrFileTitle, ofn.nMaxFileTitle, out.c_str() + offset, _TRUNCATE);
  return TRUE;
}

// File system calls take the path as UTF-8 bytes, while the dialog's own strings are UTF-16.
std::filesystem::path FsPath(const std::u16string &p) {
  return std::filesystem::path(qv::Utf16ToUtf8(p));
}

// Wildcards ? and * against name, case ignored.
bool Wild(const char16_t *n, const char16_t *p) {
  if (!*p) return !*n;
  // A star tries the rest of the pattern at each position, the end of the name included, so it can
  // stand for nothing. "*.txt" against "ab.txt" fails at a and b and then matches from the dot.
  // The loop leaves only by returning.
  if (*p == u'*') {
    for (;; ++n) {
      if (Wild(n, p + 1)) return true;
      if (!*n) return false;
    }
  }
  if (!*n) return false;
  if (*p != u'?' && qv::ToLowerAscii(*p) != qv::ToLowerAscii(*n)) return false;
  return Wild(n + 1, p + 1);
}

// A name against a ";"-separated pattern list ("*.*" takes every name).
bool MatchesPatterns(const std::u16string &name, const std::u16string &patterns) {
  size_t start = 0;
  // The comparison is <= so that the piece after the last ";" is looked at too; setting start past
  // the end stops the loop. "*.cpp; *.h" gives "*.cpp" and, with the space trimmed, "*.h". Empty
  // pieces match nothing.
  while (start <= patterns.size()) {
    size_t end = patterns.find(u';', start);
    if (end == std::u16string::npos) end = patterns.size();
    std::u16string one = patterns.substr(start, end - start);
    while (!one.empty() && one.front() == u' ') one.erase(0, 1);
    while (!one.empty() && one.back() == u' ') one.pop_back();
    // "*.*" needs its own test: as a plain wildcard it would demand a dot and drop names such as
    // Makefile.
    if (one == u"*.*" || (!one.empty() && Wild(name.c_str(), one.c_str()))) return true;
    start = end + 1;
  }
  return false;
}

// Gives the extension without its dot. A dot before the last slash belongs to a folder, so
// "/a.b/c" has none.
std::u16string ExtensionOf(const std::u16string &path) {
  size_t slash = path.find_last_of(u"/\\");
  size_t dot = path.rfind(u'.');
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return u"";
  return path.substr(dot + 1);
}

// The session running on this thread. A dialog procedure has no room for a session argument, so
// FileHookProc finds it here; a dialog opened inside another puts the outer one back when it ends.
thread_local FileSession *t_session = nullptr;

LRESULT HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Until RunSession stores the session, the creation messages find null here and get the default
  // handling.
  auto *session = reinterpret_cast<FileSession *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (session && msg >= CDM_FIRST && msg <= CDM_SETDEFEXT)
    return session->Answer(msg, wParam, lParam);
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

// The hook's window: a child dialog whose procedure is the caller's hook.
INT_PTR qv::commdlg::detail::FileHookProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Serves two callers: the dialog manager, for messages to the hook's child window, and Notify,
  // which calls it directly. The flag and the hook are read from the request on each call.
  FileSession *session = t_session;
  if (!session || !(session->Request().Flags & OFN_ENABLEHOOK)) return FALSE;
  auto hook = reinterpret_cast<LPOFNHOOKPROC>(session->Request().lpfnHook);
  return hook ? static_cast<INT_PTR>(hook(hwnd, msg, wParam, lParam)) : FALSE;
}

// The caller keeps the pointer returned and passes it back afterwards, which restores the outer
// session.
FileSession *qv::commdlg::detail::SwapSession(FileSession *session) {
  FileSession *outer = t_session;
  t_session = session;
  return outer;
}

namespace {
using qv::commdlg::detail::FileHookProc;

const char16_t kHostClass[] = u"QvFileDialog";

void RegisterHost() {
  // The class is registered once per process, whichever thread shows a file dialog first.
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &HostProc;
    wc.lpszClassName = kHostClass;
    RegisterClassW(&wc);
  });
}

// Runs a session: the host window answers CDM_ messages, the hook's child dialog sees
// WM_INITDIALOG and the notifications, the user acts until the dialog ends.
BOOL RunSession(OPENFILENAMEW &ofn, bool save, const FileUser &user) {
  FileSession session(ofn, save);
  FileSession *outer = t_session;
  // Must come before the hook's window is created: WM_INITDIALOG is sent during that call, and
  // FileHookProc drops messages while there is no session.
  t_session = &session;
  RegisterHost();
  HWND host = CreateWindowExW(0, kHostClass, ofn.lpstrTitle ? ofn.lpstrTitle : u"", WS_POPUP, 0, 0,
                              400, 300, ofn.hwndOwner, nullptr, nullptr, nullptr);
  // Also comes before the hook's window, so that a hook can already send CDM_ messages to its
  // parent from WM_INITDIALOG.
  SetWindowLongPtrW(host, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&session));
  HWND hook = nullptr;
  if ((ofn.Flags & OFN_ENABLEHOOK) && ofn.lpfnHook) {
    // A template without controls; its menu, class and title words are zero.
    alignas(4) WORD bytes[sizeof(DLGTEMPLATE) / 2 + 3] = {};
    // WS_CHILD makes the window a child of the host. The array is aligned to 4 bytes, as a dialog
    // template must start on a DWORD boundary.
    const DLGTEMPLATE empty = {WS_CHILD | DS_CONTROL | DS_3DLOOK, 0, 0, 0, 0, 0, 0};
    std::memcpy(bytes, &empty, sizeof empty);
    hook = CreateDialogIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(bytes), host,
                                      &FileHookProc, reinterpret_cast<LPARAM>(&ofn));
  }
  // Notify is silent as long as the session has no hook window, so the windows are attached before
  // CDN_INITDONE goes out.
  session.Attach(host, hook);
  session.Notify(CDN_INITDONE);
  if (user) user(session);
  // The hook's window goes first, while the session is still current, so the caller's hook also
  // sees the messages of its own destruction.
  if (hook) DestroyWindow(hook);
  DestroyWindow(host);
  t_session = outer;
  // Set last, so it replaces an error that a dialog opened by the hook may have left on this
  // thread.
  t_error = session.Error();
  return session.Outcome();
}

// The path provider: it writes its answer into a buffer of its own, which goes back only
// when it fits.
BOOL RunForm(OPENFILENAMEW &ofn, bool save, const FileForm &form) {
  OPENFILENAMEW copy = ofn;
  // The provider gets at least 32768 characters even when the caller's buffer is small. It starts
  // with the caller's initial name, read no further than nMaxFile in case the name has no ending
  // 0.
  std::vector<char16_t> scratch(std::max<DWORD>(ofn.nMaxFile, 32768), 0);
  size_t n = 0;
  while (n < ofn.nMaxFile && ofn.lpstrFile[n]) ++n;
  std::copy(ofn.lpstrFile, ofn.lpstrFile + n, scratch.begin());
  copy.lpstrFile = scratch.data();
  copy.nMaxFile = static_cast<DWORD>(scratch.size());
  // Until this returns true the caller's struct has not been touched.
  if (!form(copy, save)) return FALSE;
  size_t len = 0;
  while (len < scratch.size() && scratch[len]) ++len;
  // No 0 anywhere means that the text filled the whole buffer, so it is treated as too long and
  // not as a path.
  if (len == scratch.size()) {
    if (ofn.nMaxFile >= 1) ofn.lpstrFile[ofn.nMaxFile - 1] = 0;
    return Fail(FNERR_BUFFERTOOSMALL);
  }
  // Of the copy's fields, the filter index and two result flags go back. The offsets are worked
  // out afresh by StoreResult, so the provider need not fill them in.
  ofn.nFilterIndex = copy.nFilterIndex;
  ofn.Flags = (ofn.Flags & ~(OFN_READONLY | OFN_EXTENSIONDIFFERENT)) |
              (copy.Flags & (OFN_READONLY | OFN_EXTENSIONDIFFERENT));
  std::u16string path(scratch.data(), len);
  DWORD error = 0;
  if (!StoreResult(ofn, u"", {path}, error)) return Fail(error);
  return TRUE;
}

}  // namespace

std::vector<std::pair<std::u16string, std::u16string>> qv::commdlg::ReadFilter(LPCWSTR filter) {
  std::vector<std::pair<std::u16string, std::u16string>> out;
  if (!filter) return out;
  const char16_t *p = filter;
  // The list is pairs of strings closed by an empty one. "Text", "*.txt", "All", "*.*" and a final
  // 0 give two pairs. Each step moves past a string and its 0, so a list without the closing empty
  // string would be read beyond its end.
  while (*p) {
    std::u16string description(p);
    p += description.size() + 1;
    if (!*p) break;  // no pattern: the list ends here
    std::u16string pattern(p);
    p += pattern.size() + 1;
    out.emplace_back(std::move(description), std::move(pattern));
  }
  return out;
}

// Takes the starting state from the request: filters, folder, name and the read-only mark. The
// session keeps a pointer to the caller's struct and writes to it as the user acts, so the struct
// must outlive the session.
FileSession::FileSession(OPENFILENAMEW &ofn, bool save) : ofn_(&ofn), save_(save) {
  types_ = ReadFilter(ofn.lpstrFilter);
  if (ofn.lpstrCustomFilter && ofn.lpstrCustomFilter[0] == 0 && ofn.nMaxCustFilter > 0) {
    // An empty description with a pattern after it is the user's own filter, index 0.
    const char16_t *pattern = ofn.lpstrCustomFilter + 1;
    if (*pattern) types_.insert(types_.begin(), {u"", pattern});
  }
  // The filter index counts from 1. A value out of range becomes 1, or 0 when there are no
  // filters, and is corrected in the caller's struct as well.
  if (ofn.nFilterIndex < 1 || ofn.nFilterIndex > types_.size())
    ofn.nFilterIndex = types_.empty() ? 0 : 1;
  if (ofn.lpstrDefExt) defExt_ = ofn.lpstrDefExt;
  std::error_code ec;
  // An initial folder that is missing or not a directory is passed over in silence for the current
  // directory.
  if (ofn.lpstrInitialDir && ofn.lpstrInitialDir[0] &&
      std::filesystem::is_directory(FsPath(ofn.lpstrInitialDir), ec))
    folder_ = ofn.lpstrInitialDir;
  else
    folder_ = qv::Utf8ToUtf16(std::filesystem::current_path(ec).string());
  if (ofn.lpstrFile && ofn.lpstrFile[0]) {
    size_t n = 0;
    while (n < ofn.nMaxFile && ofn.lpstrFile[n]) ++n;
    name_.assign(ofn.lpstrFile, n);
  }
  readOnly_ = (ofn.Flags & OFN_READONLY) != 0;
  // Copied, because the pointer belongs to the caller's scope in RunFileDialog.
  if (t_places) places_ = *t_places;
}

bool FileSession::SelectType(DWORD index) {
  if (ended_ || index < 1 || index > types_.size()) return false;
  // The index is stored before the notification, so a hook that reads the struct sees the new
  // type.
  ofn_->nFilterIndex = index;
  Notify(CDN_TYPECHANGE);
  return true;
}

bool FileSession::OpenFolder(const std::u16string &folder) {
  std::error_code ec;
  // A relative name is taken from the folder now shown, so ".." goes up one level. A name that is
  // no directory changes nothing and sends no notification.
  std::filesystem::path full = FsPath(FullPath(folder));
  if (ended_ || !std::filesystem::is_directory(full, ec)) return false;
  // "sub/../other" is kept as "other": the folder shown and returned has no dot parts.
  folder_ = qv::Utf8ToUtf16(full.lexically_normal().string());
  while (folder_.size() > 1 && folder_.back() == u'/') folder_.pop_back();
  // Sent once folder_ is final, so a hook that asks for CDM_GETFOLDERPATH in reply gets the new
  // folder. The loop above strips ending slashes but leaves "/" itself.
  Notify(CDN_FOLDERCHANGE);
  return true;
}

std::vector<std::u16string> FileSession::List() const {
  std::vector<std::u16string> folders, files;
  std::error_code ec;
  // With no filters the index is 0 and every file is shown.
  std::u16string patterns = ofn_->nFilterIndex >= 1 && ofn_->nFilterIndex <= types_.size()
                                ? types_[ofn_->nFilterIndex - 1].second
                                : u"*.*";
  for (const auto &entry : std::filesystem::directory_iterator(FsPath(folder_), ec)) {
    std::u16string name = qv::Utf8ToUtf16(entry.path().filename().string());
    // An entry whose type cannot be read counts as a file. Folders skip the pattern test, so the
    // user can reach them under any filter, and their ending "/" tells them apart in SelectItem.
    std::error_code e2;
    if (entry.is_directory(e2))
      folders.push_back(name + u"/");
    else if (MatchesPatterns(name, patterns))
      files.push_back(name);
  }
  auto noCase = [](const std::u16string &a, const std::u16string &b) {
    return qv::StrICmpAscii(a, b) < 0;
  };
  // The two groups are sorted apart and then joined, which puts the folders ahead of the files.
  std::sort(folders.begin(), folders.end(), noCase);
  std::sort(files.begin(), files.end(), noCase);
  folders.insert(folders.end(), files.begin(), files.end());
  return folders;
}

bool FileSession::SelectItem(const std::u16string &entry) {
  std::vector<std::u16string> list = List();
  if (ended_ || std::find(list.begin(), list.end(), entry) == list.end()) return false;
  // Taking back() is sound here, as the entry was found in the list and its names are not empty. A
  // folder is reported as selected but leaves the name box alone.
  if (entry.back() != u'/') name_ = entry;
  Notify(CDN_SELCHANGE);
  return true;
}

bool FileSession::IsHidden(int id) const {
  return std::find(hidden_.begin(), hidden_.end(), id) != hidden_.end();
}

// A name that starts with a slash of either kind is used as it is; others go under the current
// folder. With folder "/d", "x.txt" gives "/d/x.txt"; with "/" the slash is not doubled.
std::u16string FileSession::FullPath(const std::u16string &name) const {
  if (!name.empty() && (name[0] == u'/' || name[0] == u'\\')) return name;
  std::u16string out = folder_;
  if (out.empty() || out.back() != u'/') out += u'/';
  return out + name;
}

// The names in the name box: one, or under multi-select several in double quotes.
std::vector<std::u16string> FileSession::Names() const {
  std::vector<std::u16string> names;
  if ((ofn_->Flags & OFN_ALLOWMULTISELECT) && name_.find(u'"') != std::u16string::npos) {
    size_t i = 0;
    // For "a.txt" "b.txt", quotes included, the first pair is at 0 and 6, the scan goes on at 7
    // and finds the second. Text between the pairs is ignored, an empty pair adds no name, and an
    // opening quote without a partner ends the scan.
    while ((i = name_.find(u'"', i)) != std::u16string::npos) {
      size_t end = name_.find(u'"', i + 1);
      if (end == std::u16string::npos) break;
      if (end > i + 1) names.push_back(name_.substr(i + 1, end - i - 1));
      i = end + 1;
    }
    return names;
  }
  std::u16string one = name_;
  while (!one.empty() && one.back() == u' ') one.pop_back();
  while (!one.empty() && one.front() == u' ') one.erase(0, 1);
  if (!one.empty()) names.push_back(one);
  return names;
}

// Returns false so that PressOk can show a message and keep the dialog open in one statement.
bool FileSession::Refuse(const std::u16string &text, UINT type) {
  MessageBoxW(host_, text.c_str(),
              ofn_->lpstrTitle ? ofn_->lpstrTitle : (save_ ? u"Save As" : u"Open"), type);
  return false;
}

// True means that the session has ended, false that the dialog stays open for another try. Ending
// is not the same as success: ok_ tells them apart. All the names are turned into paths and
// checked before the caller's result buffer is written.
bool FileSession::PressOk() {
  if (ended_) return true;
  std::vector<std::u16string> names = Names();
  if (names.empty()) return false;
  // A folder typed alone opens it.
  std::error_code ec;
  if (names.size() == 1 && std::filesystem::is_directory(FsPath(FullPath(names[0])), ec)) {
    OpenFolder(names[0]);
    name_.clear();
    return false;
  }
  std::vector<std::u16string> paths;
  for (std::u16string &n : names) {
    std::u16string path = FullPath(n);
    size_t slash = path.find_last_of(u'/');
    std::u16string leaf = path.substr(slash + 1);
    // An empty leaf means that the path ends in a slash; a single existing folder has already been
    // dealt with above.
    if (leaf.empty()) return Refuse(path + u"\nThe file name is not valid.");
    // "notes" with default extension "txt" becomes "notes.txt", unless a file named just "notes"
    // exists, which is then meant. A name that has a dot is left alone.
    if (!defExt_.empty() && leaf.find(u'.') == std::u16string::npos &&
        !std::filesystem::exists(FsPath(path), ec))
      path += u"." + defExt_;
    paths.push_back(path);
  }
  for (const std::u16string &path : paths) {
    std::filesystem::path fs = FsPath(path);
    bool exists = std::filesystem::exists(fs, ec);
    std::u16string parent = path.substr(0, path.find_last_of(u'/'));
    // A file directly under "/" has an empty parent here, which would not pass as a directory, so
    // the test is skipped for it.
    if ((ofn_->Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !parent.empty() &&
        !std::filesystem::is_directory(FsPath(parent), ec))
      return Refuse(path + u"\nPath does not exist.\nCheck the path and try again.");
    if (!save_ && (ofn_->Flags & OFN_FILEMUSTEXIST) && !exists)
      return Refuse(path + u"\nFile not found.\nCheck the file name and try again.");
    if (!exists && (ofn_->Flags & OFN_CREATEPROMPT) &&
        MessageBoxW(host_,
                    (path + u"\nThis file does not exist.\nDo you want to create it?").c_str(),
                    save_ ? u"Save As" : u"Open", MB_YESNO | MB_ICONWARNING) != IDYES)
      return false;
    // Read-only is judged by the owner's write permission bit.
    if (exists && (ofn_->Flags & OFN_NOREADONLYRETURN) &&
        (std::filesystem::status(fs, ec).permissions() & std::filesystem::perms::owner_write) ==
            std::filesystem::perms::none)
      return Refuse(path +
                    u"\nThis file is set to read-only.\nTry again with a different file name.");
    if (save_ && exists && (ofn_->Flags & OFN_OVERWRITEPROMPT) &&
        MessageBoxW(host_, (path + u" already exists.\nDo you want to replace it?").c_str(),
                    u"Confirm Save As", MB_YESNO | MB_ICONWARNING) != IDYES)
      return false;
  }
  // These two flags are results as well as input, so the old values are cleared before they are
  // worked out again.
  ofn_->Flags &= ~(OFN_EXTENSIONDIFFERENT | OFN_READONLY);
  // With default extension "txt", "a.md" sets the flag and "a.TXT" does not. Several names, or no
  // default extension, leave it clear.
  if (paths.size() == 1 && qv::StrICmpAscii(ExtensionOf(paths[0]), defExt_) != 0 &&
      !defExt_.empty())
    ofn_->Flags |= OFN_EXTENSIONDIFFERENT;
  if (readOnly_ && !(ofn_->Flags & OFN_HIDEREADONLY)) ofn_->Flags |= OFN_READONLY;
  // A buffer that is too small ends the session without success; RunSession then hands error_ on
  // to CommDlgExtendedError.
  if (!StoreResult(*ofn_, folder_, paths, error_)) {
    ended_ = true;
    ok_ = FALSE;
    return true;
  }
  LRESULT refused = 0;
  // The result is already in the caller's buffer, so the hook can inspect it. A nonzero answer
  // keeps the dialog open, and the next OK writes the result again.
  Notify(CDN_FILEOK, ofn_->lpstrFile, &refused);
  if (refused) return false;
  ended_ = true;
  ok_ = TRUE;
  return true;
}

void FileSession::Notify(UINT code, LPWSTR file, LRESULT *result) {
  if (!hook_) return;
  OFNOTIFYW n{};
  n.hdr.hwndFrom = host_;
  n.hdr.idFrom = 0;
  n.hdr.code = code;
  n.lpOFN = ofn_;
  n.pszFile = file;
  // Reset on each notification, otherwise an answer left from an earlier one could be read as a
  // refusal.
  SetWindowLongPtrW(hook_, DWLP_MSGRESULT, 0);
  INT_PTR handled = detail::FileHookProc(hook_, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
  // The stored answer counts only if the hook returned nonzero. Without a hook window the early
  // return leaves *result as the caller set it, which for CDN_FILEOK means accepted.
  if (result) *result = handled ? GetWindowLongPtrW(hook_, DWLP_MSGRESULT) : 0;
}

LRESULT FileSession::Answer(UINT msg, WPARAM wParam, LPARAM lParam) {
  // Returns the length needed with the ending 0, 4 for "abc", and copies only when the buffer is
  // large enough. A caller can thus ask for the size with a null buffer.
  auto copyOut = [&](const std::u16string &text) -> LRESULT {
    auto *buffer = reinterpret_cast<LPWSTR>(lParam);
    LRESULT need = static_cast<LRESULT>(text.size() + 1);
    if (buffer && static_cast<LRESULT>(wParam) >= need)
      std::copy(text.c_str(), text.c_str() + need, buffer);
    return need;
  };
  switch (msg) {
    case CDM_GETSPEC:
      return copyOut(name_);
    case CDM_GETFILEPATH: {
      std::vector<std::u16string> names = Names();
      // With no name or several there is no single file path, so the folder is given instead.
      return copyOut(names.size() == 1 ? FullPath(names[0]) : folder_);
    }
    case CDM_GETFOLDERPATH:
      return copyOut(folder_);
    case CDM_SETCONTROLTEXT: {
      auto *text = reinterpret_cast<LPCWSTR>(lParam);
      int id = static_cast<int>(wParam);
      // Both ids stand for the name box, whose text lives in the session and not in a control.
      if (id == edt1 || id == cmb13) {
        name_ = text ? text : u"";
        return TRUE;
      }
      return SetDlgItemTextW(host_, id, text);
    }
    case CDM_HIDECONTROL:
      // Kept without duplicates; IsHidden looks the ids up here.
      if (!IsHidden(static_cast<int>(wParam))) hidden_.push_back(static_cast<int>(wParam));
      return TRUE;
    case CDM_SETDEFEXT: {
      auto *text = reinterpret_cast<LPCWSTR>(lParam);
      defExt_ = text ? text : u"";
      return TRUE;
    }
    default:
      return 0;
  }
}

// Picks who shows the dialog, in this order: a caller's template, the file user, the path
// provider, then the desktop forms. The struct is checked before any of them sees it.
BOOL qv::commdlg::detail::RunFileDialog(OPENFILENAMEW &ofn, bool save,
                                        const std::vector<std::u16string> &places) {
  qv::commdlg::t_error = 0;
  if (ofn.lStructSize != sizeof(OPENFILENAMEW)) return Fail(CDERR_STRUCTSIZE);
  if (!ofn.lpstrFile || ofn.nMaxFile == 0) return Fail(CDERR_INITIALIZATION);
  // Restores the outer pointer on whichever return is taken, so a nested dialog does not leave its
  // places behind for the one around it.
  struct PlacesScope {
    const std::vector<std::u16string> *outer = t_places;
    explicit PlacesScope(const std::vector<std::u16string> &p) { t_places = &p; }
    ~PlacesScope() { t_places = outer; }
  } scope(places);
  if (ofn.Flags & (OFN_ENABLETEMPLATE | OFN_ENABLETEMPLATEHANDLE))
    return detail::RunFileTemplate(ofn, save);
  if (FileUser user = Current(g_fileUser)) return RunSession(ofn, save, user);
  if (FileForm form = Current(g_fileForm)) return RunForm(ofn, save, form);
  FileUser desktop;
  bool own;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    bool hooked = (ofn.Flags & OFN_ENABLEHOOK) && ofn.lpfnHook;
    // A request with a hook goes to the live form, and so does one when there is no native form.
    // All the values are read under one lock, so they come from the same SetDesktopForms call, and
    // the lock is gone before the dialog runs.
    desktop = hooked || !g_desktop.native ? g_desktop.live : g_desktop.native;
    own = g_desktop.ownFileForm;
  }
  if (!desktop) return own ? detail::RunFileTemplate(ofn, save) : FALSE;
  return RunSession(ofn, save, desktop);
}

namespace {
BOOL RunFileDialog(OPENFILENAMEW *ofn, bool save) {
  if (!ofn) return Fail(CDERR_STRUCTSIZE);
  // These dialogs have no places; the empty list lives until the call returns, as t_places points
  // at it meanwhile.
  return qv::commdlg::detail::RunFileDialog(*ofn, save, {});
}
}  // namespace

BOOL GetOpenFileNameW(OPENFILENAMEW *ofn) { return RunFileDialog(ofn, false); }
BOOL GetSaveFileNameW(OPENFILENAMEW *ofn) { return RunFileDialog(ofn, true); }

BOOL PrintDlgW(PRINTDLGW *pd) {
  t_error = 0;
  if (!pd || pd->lStructSize != sizeof(PRINTDLGW)) return Fail(CDERR_STRUCTSIZE);
  if (pd->Flags & PD_RETURNDEFAULT) {
    // Asking for the defaults requires both handles to be null; EnsureDevice then fills them in
    // for the default printer and no form is shown.
    if (pd->hDevMode || pd->hDevNames) return Fail(CDERR_INITIALIZATION);
  }
  if (DWORD e = EnsureDevice(pd->hDevMode, pd->hDevNames)) return Fail(e);
  if (!(pd->Flags & PD_RETURNDEFAULT)) {
    if (pd->Flags & (PD_ENABLEPRINTTEMPLATE | PD_ENABLEPRINTTEMPLATEHANDLE)) {
      INT_PTR r = detail::RunPrintTemplate(*pd);
      if (r == -1) return Fail(CDERR_FINDRESFAILURE);
      // An ordinary cancel returns FALSE without setting an error, unlike the -1 above it.
      if (r != IDOK) return FALSE;
    } else {
      PrintForm form = Current(g_printForm);
      // The desktop's form is the fallback for when no print form has been set.
      if (!form) form = Current(g_desktop.print);
      if (!form || !form(*pd)) return FALSE;
    }
    // The form may have chosen another printer or device mode: check them again.
    if (DWORD e = EnsureDevice(pd->hDevMode, pd->hDevNames)) return Fail(e);
    if (pd->nCopies == 0) pd->nCopies = 1;
  }
  if (pd->Flags & PD_RETURNDC) {
    // Uses the names and device mode as they stand after the last check, so the context is for the
    // printer finally chosen. It is handed to the caller in hDC.
    std::u16string device = DeviceOfNames(pd->hDevNames);
    auto *dm = static_cast<DEVMODEW *>(GlobalLock(pd->hDevMode));
    pd->hDC = CreateDCW(u"winspool", device.c_str(), nullptr, dm);
    GlobalUnlock(pd->hDevMode);
  }
  return TRUE;
}

BOOL PageSetupDlgW(PAGESETUPDLGW *psd) {
  t_error = 0;
  if (!psd || psd->lStructSize != sizeof(PAGESETUPDLGW)) return Fail(CDERR_STRUCTSIZE);
  if ((psd->Flags & PSD_RETURNDEFAULT) && (psd->hDevMode || psd->hDevNames))
    return Fail(CDERR_INITIALIZATION);
  if (DWORD e = EnsureDevice(psd->hDevMode, psd->hDevNames)) return Fail(e);
  // Works out the paper size from the device mode, so it must run after EnsureDevice has made or
  // checked that block. The size arrives in millimetres: 210 wide gives 21000 hundredths of a
  // millimetre or, by 210 / 25.4 * 1000, 8268 thousandths of an inch. Adding 0.5 rounds to
  // nearest.
  auto paper = [&] {
    auto *dm = static_cast<DEVMODEW *>(GlobalLock(psd->hDevMode));
    double w, h;
    qv::gdi::PaperOfDevMode(dm, w, h);
    GlobalUnlock(psd->hDevMode);
    bool mm = !(psd->Flags & PSD_INTHOUSANDTHSOFINCHES);
    psd->ptPaperSize.x = static_cast<LONG>(mm ? w * 100 + 0.5 : w / 25.4 * 1000 + 0.5);
    psd->ptPaperSize.y = static_cast<LONG>(mm ? h * 100 + 0.5 : h / 25.4 * 1000 + 0.5);
  };
  if (!(psd->Flags & (PSD_INTHOUSANDTHSOFINCHES | PSD_INHUNDREDTHSOFMILLIMETERS)))
    psd->Flags |= PSD_INHUNDREDTHSOFMILLIMETERS;
  // With neither unit flag given, hundredths of a millimetre have just been chosen; if both are
  // set, inches win here and in paper.
  bool inches = (psd->Flags & PSD_INTHOUSANDTHSOFINCHES) != 0;
  if (!(psd->Flags & PSD_MINMARGINS)) psd->rtMinMargin = RECT{0, 0, 0, 0};
  if (!(psd->Flags & PSD_MARGINS)) {
    // The default margin is 1 inch or 25 mm, in the unit in force.
    LONG m = inches ? 1000 : 2500;
    psd->rtMargin = RECT{m, m, m, m};
  }
  // Raises margins that are below the caller's minimum; a minimum of 500 turns 300 into 500 and
  // leaves 700. It does nothing unless PSD_MINMARGINS is set.
  auto atLeastMin = [&] {
    if (!(psd->Flags & PSD_MINMARGINS)) return;
    psd->rtMargin.left = std::max(psd->rtMargin.left, psd->rtMinMargin.left);
    psd->rtMargin.top = std::max(psd->rtMargin.top, psd->rtMinMargin.top);
    psd->rtMargin.right = std::max(psd->rtMargin.right, psd->rtMinMargin.right);
    psd->rtMargin.bottom = std::max(psd->rtMargin.bottom, psd->rtMinMargin.bottom);
  };
  atLeastMin();
  paper();
  if (!(psd->Flags & PSD_RETURNDEFAULT)) {
    if (psd->Flags & (PSD_ENABLEPAGESETUPTEMPLATE | PSD_ENABLEPAGESETUPTEMPLATEHANDLE)) {
      INT_PTR r = detail::RunPageSetupTemplate(*psd);
      if (r == -1) return Fail(CDERR_FINDRESFAILURE);
      if (r != IDOK) return FALSE;
    } else {
      PageSetupForm form = Current(g_pageForm);
      if (!form) form = Current(g_desktop.pageSetup);
      if (!form || !form(*psd)) return FALSE;
    }
    // The form may have changed the margins, the printer or the paper, so the limits, the device
    // check and the paper size are all done again, with the device check ahead of paper.
    atLeastMin();
    if (DWORD e = EnsureDevice(psd->hDevMode, psd->hDevNames)) return Fail(e);
    paper();
  }
  return TRUE;
}
