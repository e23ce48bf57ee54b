// The common dialogs around their replaceable forms.
#include "platform/commdlg/commdlg.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/base/utf16.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/printers.h"
#include "platform/kernel/memory.h"
#include "platform/win/message.h"
#include "platform/win/messages.h"

namespace qv::commdlg {
namespace {
std::mutex g_mutex;
FileForm g_fileForm;
PrintForm g_printForm;
PageSetupForm g_pageForm;
thread_local DWORD t_error = 0;

template <class F>
F Current(const F &slot) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return slot;
}
}  // namespace

void SetFileForm(FileForm form) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_fileForm = std::move(form);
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

// A device mode block for printer (merged with a valid one already held).
HGLOBAL MakeDevMode(const std::u16string &printer, const DEVMODEW *in) {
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

std::u16string PortOf(const std::u16string &printer) {
  for (const qv::gdi::PrinterDesc &p : qv::gdi::PrinterList())
    if (p.name == printer) return p.port;
  return u"";
}

// Makes the device mode and names of the chosen printer present and sound: a held device
// mode whose sizes overrun its block is refused.
DWORD EnsureDevice(HGLOBAL &devMode, HGLOBAL &devNames) {
  std::u16string printer = devNames ? DeviceOfNames(devNames) : qv::gdi::DefaultPrinterName();
  if (!qv::gdi::IsKnownPrinter(printer.c_str())) return PDERR_PRINTERNOTFOUND;
  if (devMode) {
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

DWORD CommDlgExtendedError() { return qv::commdlg::t_error; }

static BOOL RunFileForm(OPENFILENAMEW *ofn, bool save) {
  qv::commdlg::t_error = 0;
  if (!ofn || ofn->lStructSize != sizeof(OPENFILENAMEW)) return Fail(CDERR_STRUCTSIZE);
  if (!ofn->lpstrFile || ofn->nMaxFile == 0) return Fail(CDERR_INITIALIZATION);
  FileForm form = Current(g_fileForm);
  if (!form) return FALSE;
  std::u16string before(ofn->lpstrFile, qv::StrLen(ofn->lpstrFile) < ofn->nMaxFile
                                            ? qv::StrLen(ofn->lpstrFile)
                                            : ofn->nMaxFile - 1);
  if (!form(*ofn, save)) return FALSE;
  // The form's path must end inside the buffer.
  size_t n = 0;
  while (n < ofn->nMaxFile && ofn->lpstrFile[n]) ++n;
  if (n == ofn->nMaxFile) {
    ofn->lpstrFile[ofn->nMaxFile - 1] = 0;
    return Fail(FNERR_BUFFERTOOSMALL);
  }
  std::u16string path(ofn->lpstrFile, n);
  size_t slash = path.find_last_of(u"/\\");
  size_t dot = path.rfind(u'.');
  ofn->nFileOffset = static_cast<WORD>(slash == std::u16string::npos ? 0 : slash + 1);
  ofn->nFileExtension =
      static_cast<WORD>(dot == std::u16string::npos || dot < ofn->nFileOffset ? n : dot + 1);
  return TRUE;
}

BOOL GetOpenFileNameW(OPENFILENAMEW *ofn) { return RunFileForm(ofn, false); }
BOOL GetSaveFileNameW(OPENFILENAMEW *ofn) { return RunFileForm(ofn, true); }

BOOL PrintDlgW(PRINTDLGW *pd) {
  t_error = 0;
  if (!pd || pd->lStructSize != sizeof(PRINTDLGW)) return Fail(CDERR_STRUCTSIZE);
  if (pd->Flags & PD_RETURNDEFAULT) {
    if (pd->hDevMode || pd->hDevNames) return Fail(CDERR_INITIALIZATION);
  }
  if (DWORD e = EnsureDevice(pd->hDevMode, pd->hDevNames)) return Fail(e);
  if (!(pd->Flags & PD_RETURNDEFAULT)) {
    PrintForm form = Current(g_printForm);
    if (!form || !form(*pd)) return FALSE;
    // The form may have chosen another printer or device mode: check them again.
    if (DWORD e = EnsureDevice(pd->hDevMode, pd->hDevNames)) return Fail(e);
    if (pd->nCopies == 0) pd->nCopies = 1;
  }
  if (pd->Flags & PD_RETURNDC) {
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
  auto paper = [&] {
    auto *dm = static_cast<DEVMODEW *>(GlobalLock(psd->hDevMode));
    double w, h;
    qv::gdi::PaperOfDevMode(dm, w, h);
    GlobalUnlock(psd->hDevMode);
    bool mm = !(psd->Flags & PSD_INTHOUSANDTHSOFINCHES);
    psd->ptPaperSize.x = static_cast<LONG>(mm ? w * 100 + 0.5 : w / 25.4 * 1000 + 0.5);
    psd->ptPaperSize.y = static_cast<LONG>(mm ? h * 100 + 0.5 : h / 25.4 * 1000 + 0.5);
  };
  paper();
  if (!(psd->Flags & PSD_RETURNDEFAULT)) {
    PageSetupForm form = Current(g_pageForm);
    if (!form || !form(*psd)) return FALSE;
    if (DWORD e = EnsureDevice(psd->hDevMode, psd->hDevNames)) return Fail(e);
    paper();
  }
  return TRUE;
}
