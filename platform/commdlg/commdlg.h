// The common dialogs: file open and save, print and page set-up, colour, font, find and
// replace. A dialog runs the window-system form from the caller's template when it gives
// one; else a replaceable form of the tests (qv::commdlg); else the desktop's form, which
// the presenter installs. Without any of them a dialog answers cancel.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gdi/gdidefs.h"
#include "platform/win/types.h"

struct OPENFILENAMEW {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCWSTR lpstrFilter;  // pairs of description and pattern, each ended by 0, then 0
  LPWSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;  // 1-based
  LPWSTR lpstrFile;
  DWORD nMaxFile;
  LPWSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCWSTR lpstrInitialDir;
  LPCWSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCWSTR lpstrDefExt;
  LPARAM lCustData;
  void *lpfnHook;
  LPCWSTR lpTemplateName;
};
using OPENFILENAME = OPENFILENAMEW;

using LPPRINTHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
using LPCCHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
using LPCFHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
using LPFRHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

struct PRINTDLGW {
  DWORD lStructSize;
  HWND hwndOwner;
  HGLOBAL hDevMode;   // DEVMODEW
  HGLOBAL hDevNames;  // DEVNAMES
  HDC hDC;
  DWORD Flags;
  WORD nFromPage;
  WORD nToPage;
  WORD nMinPage;
  WORD nMaxPage;
  WORD nCopies;
  HINSTANCE hInstance;
  LPARAM lCustData;
  LPPRINTHOOKPROC lpfnPrintHook;
  LPPRINTHOOKPROC lpfnSetupHook;
  LPCWSTR lpPrintTemplateName;
  LPCWSTR lpSetupTemplateName;
  HGLOBAL hPrintTemplate;
  HGLOBAL hSetupTemplate;
};
using PRINTDLG = PRINTDLGW;

struct PAGESETUPDLGW {
  DWORD lStructSize;
  HWND hwndOwner;
  HGLOBAL hDevMode;
  HGLOBAL hDevNames;
  DWORD Flags;
  POINT ptPaperSize;
  RECT rtMinMargin;
  RECT rtMargin;
  HINSTANCE hInstance;
  LPARAM lCustData;
  LPPRINTHOOKPROC lpfnPageSetupHook;
  LPPRINTHOOKPROC lpfnPagePaintHook;
  LPCWSTR lpPageSetupTemplateName;
  HGLOBAL hPageSetupTemplate;
};
using PAGESETUPDLG = PAGESETUPDLGW;

inline constexpr DWORD OFN_READONLY = 0x00000001;
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
inline constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
inline constexpr DWORD OFN_SHOWHELP = 0x00000010;
inline constexpr DWORD OFN_ENABLEHOOK = 0x00000020;
inline constexpr DWORD OFN_ENABLETEMPLATE = 0x00000040;
inline constexpr DWORD OFN_ENABLETEMPLATEHANDLE = 0x00000080;
inline constexpr DWORD OFN_NOVALIDATE = 0x00000100;
inline constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
inline constexpr DWORD OFN_EXTENSIONDIFFERENT = 0x00000400;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
inline constexpr DWORD OFN_CREATEPROMPT = 0x00002000;
inline constexpr DWORD OFN_SHAREAWARE = 0x00004000;
inline constexpr DWORD OFN_NOREADONLYRETURN = 0x00008000;
inline constexpr DWORD OFN_NOTESTFILECREATE = 0x00010000;
inline constexpr DWORD OFN_EXPLORER = 0x00080000;
inline constexpr DWORD OFN_ENABLESIZING = 0x00800000;

using LPOFNHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

// The notifications a file dialog's hook receives (WM_NOTIFY with OFNOTIFYW). A hook
// refuses CDN_FILEOK by a non-zero DWLP_MSGRESULT on its window.
inline constexpr UINT CDN_FIRST = static_cast<UINT>(-601);
inline constexpr UINT CDN_INITDONE = CDN_FIRST;
inline constexpr UINT CDN_SELCHANGE = CDN_FIRST - 1;
inline constexpr UINT CDN_FOLDERCHANGE = CDN_FIRST - 2;
inline constexpr UINT CDN_SHAREVIOLATION = CDN_FIRST - 3;
inline constexpr UINT CDN_HELP = CDN_FIRST - 4;
inline constexpr UINT CDN_FILEOK = CDN_FIRST - 5;
inline constexpr UINT CDN_TYPECHANGE = CDN_FIRST - 6;

// Messages a hook sends to the dialog (its window's parent).
inline constexpr UINT CDM_FIRST = 0x0400 + 100;
inline constexpr UINT CDM_GETSPEC = CDM_FIRST;
inline constexpr UINT CDM_GETFILEPATH = CDM_FIRST + 1;
inline constexpr UINT CDM_GETFOLDERPATH = CDM_FIRST + 2;
inline constexpr UINT CDM_GETFOLDERIDLIST = CDM_FIRST + 3;
inline constexpr UINT CDM_SETCONTROLTEXT = CDM_FIRST + 4;
inline constexpr UINT CDM_HIDECONTROL = CDM_FIRST + 5;
inline constexpr UINT CDM_SETDEFEXT = CDM_FIRST + 6;

// The standard control ids of the file dialogs.
inline constexpr int chx1 = 0x0410;   // open read-only
inline constexpr int stc1 = 0x0440;   // the folder the list shows
inline constexpr int stc2 = 0x0441;   // the type label
inline constexpr int stc3 = 0x0442;   // the name label
inline constexpr int stc4 = 0x0443;   // the folder's label
inline constexpr int stc32 = 0x045F;  // in a child template: where the standard controls go
inline constexpr int lst1 = 0x0460;   // the folder's list
inline constexpr int cmb1 = 0x0470;   // the types
inline constexpr int cmb13 = 0x047C;  // the name (combo form)
inline constexpr int edt1 = 0x0480;   // the name

// The standard control ids of the print and page set-up forms.
inline constexpr int psh2 = 0x0401;   // the printer's properties
inline constexpr int chx2 = 0x0411;   // collate (chx1 is print to file there)
inline constexpr int rad1 = 0x0420;   // all pages; portrait
inline constexpr int rad2 = 0x0421;   // the selection; landscape
inline constexpr int rad3 = 0x0422;   // the pages from edt1 to edt2
inline constexpr int stc11 = 0x044A;  // the printer's type
inline constexpr int stc12 = 0x044B;  // its status
inline constexpr int stc13 = 0x044C;  // its comment
inline constexpr int stc14 = 0x044D;  // where it is
inline constexpr int cmb4 = 0x0473;   // the printers
inline constexpr int edt2 = 0x0481;   // the last page
inline constexpr int edt3 = 0x0482;   // the copies
inline constexpr int edt4 = 0x0483;   // the left margin
inline constexpr int edt5 = 0x0484;   // the top margin
inline constexpr int edt6 = 0x0485;   // the right margin
inline constexpr int edt7 = 0x0486;   // the bottom margin
inline constexpr int grp4 = 0x0433;   // the margins' group, titled with their unit
// The page set-up form's paper size is cmb2.

// The standard control ids of the colour and font forms.
inline constexpr int COLOR_RED = 706;      // the chosen colour's parts, 0 to 255
inline constexpr int COLOR_GREEN = 707;
inline constexpr int COLOR_BLUE = 708;
inline constexpr int COLOR_CURRENT = 709;  // its sample
inline constexpr int COLOR_ADD = 712;      // "Add to Custom Colors"
inline constexpr int COLOR_BOX1 = 720;     // the 48 basic colours from here
inline constexpr int COLOR_CUSTOM1 = 768;  // the 16 custom colours from here
inline constexpr int cmb2 = 0x0471;        // font style
inline constexpr int cmb3 = 0x0472;        // font size (cmb1 the face, cmb4 the colour)
inline constexpr int stc5 = 0x0444;        // the font's sample

struct OFNOTIFYW {
  NMHDR hdr;
  OPENFILENAMEW *lpOFN;
  LPWSTR pszFile;
};
using OFNOTIFY = OFNOTIFYW;

inline constexpr DWORD PD_ALLPAGES = 0x00000000;
inline constexpr DWORD PD_SELECTION = 0x00000001;
inline constexpr DWORD PD_PAGENUMS = 0x00000002;
inline constexpr DWORD PD_NOSELECTION = 0x00000004;
inline constexpr DWORD PD_NOPAGENUMS = 0x00000008;
inline constexpr DWORD PD_COLLATE = 0x00000010;
inline constexpr DWORD PD_PRINTTOFILE = 0x00000020;
inline constexpr DWORD PD_PRINTSETUP = 0x00000040;
inline constexpr DWORD PD_RETURNDC = 0x00000100;
inline constexpr DWORD PD_RETURNDEFAULT = 0x00000400;
inline constexpr DWORD PD_ENABLEPRINTHOOK = 0x00001000;
inline constexpr DWORD PD_ENABLESETUPHOOK = 0x00002000;
inline constexpr DWORD PD_ENABLEPRINTTEMPLATE = 0x00004000;
inline constexpr DWORD PD_ENABLESETUPTEMPLATE = 0x00008000;
inline constexpr DWORD PD_ENABLEPRINTTEMPLATEHANDLE = 0x00010000;
inline constexpr DWORD PD_ENABLESETUPTEMPLATEHANDLE = 0x00020000;
inline constexpr DWORD PD_USEDEVMODECOPIESANDCOLLATE = 0x00040000;
inline constexpr DWORD PD_DISABLEPRINTTOFILE = 0x00080000;
inline constexpr DWORD PD_HIDEPRINTTOFILE = 0x00100000;

inline constexpr DWORD PSD_MINMARGINS = 0x00000001;
inline constexpr DWORD PSD_MARGINS = 0x00000002;
inline constexpr DWORD PSD_INTHOUSANDTHSOFINCHES = 0x00000004;
inline constexpr DWORD PSD_INHUNDREDTHSOFMILLIMETERS = 0x00000008;
inline constexpr DWORD PSD_DISABLEMARGINS = 0x00000010;
inline constexpr DWORD PSD_DISABLEORIENTATION = 0x00000100;
inline constexpr DWORD PSD_DISABLEPAPER = 0x00000200;
inline constexpr DWORD PSD_RETURNDEFAULT = 0x00000400;
inline constexpr DWORD PSD_ENABLEPAGESETUPHOOK = 0x00002000;
inline constexpr DWORD PSD_ENABLEPAGESETUPTEMPLATE = 0x00008000;
inline constexpr DWORD PSD_ENABLEPAGESETUPTEMPLATEHANDLE = 0x00020000;

struct CHOOSECOLORW {
  DWORD lStructSize;
  HWND hwndOwner;
  HWND hInstance;
  COLORREF rgbResult;
  COLORREF *lpCustColors;  // 16 colours
  DWORD Flags;
  LPARAM lCustData;
  LPCCHOOKPROC lpfnHook;
  LPCWSTR lpTemplateName;
};
using CHOOSECOLOR = CHOOSECOLORW;

struct CHOOSEFONTW {
  DWORD lStructSize;
  HWND hwndOwner;
  HDC hDC;
  LOGFONTW *lpLogFont;
  INT iPointSize;  // tenths of a point
  DWORD Flags;
  COLORREF rgbColors;
  LPARAM lCustData;
  LPCFHOOKPROC lpfnHook;
  LPCWSTR lpTemplateName;
  HINSTANCE hInstance;
  LPWSTR lpszStyle;
  WORD nFontType;
  WORD alignment;
  INT nSizeMin;
  INT nSizeMax;
};
using CHOOSEFONT = CHOOSEFONTW;

struct FINDREPLACEW {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  DWORD Flags;
  LPWSTR lpstrFindWhat;
  LPWSTR lpstrReplaceWith;
  WORD wFindWhatLen;  // the buffers' sizes in characters
  WORD wReplaceWithLen;
  LPARAM lCustData;
  LPFRHOOKPROC lpfnHook;
  LPCWSTR lpTemplateName;
};
using FINDREPLACE = FINDREPLACEW;

inline constexpr DWORD CC_RGBINIT = 0x00000001;
inline constexpr DWORD CC_FULLOPEN = 0x00000002;
inline constexpr DWORD CC_PREVENTFULLOPEN = 0x00000004;
inline constexpr DWORD CC_ENABLEHOOK = 0x00000010;
inline constexpr DWORD CC_SOLIDCOLOR = 0x00000080;
inline constexpr DWORD CC_ANYCOLOR = 0x00000100;

inline constexpr DWORD CF_SCREENFONTS = 0x00000001;
inline constexpr DWORD CF_PRINTERFONTS = 0x00000002;
inline constexpr DWORD CF_ENABLEHOOK = 0x00000008;
inline constexpr DWORD CF_INITTOLOGFONTSTRUCT = 0x00000040;
inline constexpr DWORD CF_EFFECTS = 0x00000100;
inline constexpr DWORD CF_LIMITSIZE = 0x00002000;
inline constexpr DWORD CF_NOVERTFONTS = 0x01000000;
inline constexpr WORD SCREEN_FONTTYPE = 0x2000;

inline constexpr DWORD FR_DOWN = 0x00000001;
inline constexpr DWORD FR_WHOLEWORD = 0x00000002;
inline constexpr DWORD FR_MATCHCASE = 0x00000004;
inline constexpr DWORD FR_FINDNEXT = 0x00000008;
inline constexpr DWORD FR_REPLACE = 0x00000010;
inline constexpr DWORD FR_REPLACEALL = 0x00000020;
inline constexpr DWORD FR_DIALOGTERM = 0x00000040;
inline constexpr DWORD FR_ENABLEHOOK = 0x00000100;
inline constexpr DWORD FR_NOUPDOWN = 0x00000400;
inline constexpr DWORD FR_NOMATCHCASE = 0x00000800;
inline constexpr DWORD FR_NOWHOLEWORD = 0x00001000;
inline constexpr DWORD FR_HIDEUPDOWN = 0x00004000;
inline constexpr DWORD FR_HIDEMATCHCASE = 0x00008000;
inline constexpr DWORD FR_HIDEWHOLEWORD = 0x00010000;
// The message FindTextW and ReplaceTextW send their owner (RegisterWindowMessageW), with
// the FINDREPLACEW block in lParam.
inline constexpr const char16_t *FINDMSGSTRINGW = u"commdlg_FindReplace";
// The find and replace form: edt1 find what, edt2 replace with, chx1 whole word, chx2 match
// case, rad1 and rad2 up and down, IDOK find next, psh1 replace, psh2 replace all.
inline constexpr int psh1 = 0x0400;

// Extended errors (CommDlgExtendedError).
inline constexpr DWORD CDERR_STRUCTSIZE = 0x0001;
inline constexpr DWORD CDERR_INITIALIZATION = 0x0002;
inline constexpr DWORD CDERR_FINDRESFAILURE = 0x0006;
inline constexpr DWORD CDERR_MEMALLOCFAILURE = 0x0009;
inline constexpr DWORD PDERR_NODEFAULTPRN = 0x1008;
inline constexpr DWORD PDERR_PRINTERNOTFOUND = 0x100B;
inline constexpr DWORD CFERR_MAXLESSTHANMIN = 0x2002;
inline constexpr DWORD FRERR_BUFFERLENGTHZERO = 0x4001;
inline constexpr DWORD FNERR_SUBCLASSFAILURE = 0x3001;
inline constexpr DWORD FNERR_INVALIDFILENAME = 0x3002;
inline constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

// File open and save. A chosen result that does not fit lpstrFile is never handed back
// cut: the dialog answers FALSE with FNERR_BUFFERTOOSMALL and the size needed, in
// characters with the terminators, in the buffer's first WORD. Under OFN_ENABLETEMPLATE
// (lpTemplateName in hInstance) or OFN_ENABLETEMPLATEHANDLE (a template block in hInstance)
// the dialog is a window-system form: the standard controls (lst1, stc3, edt1, stc2, cmb1,
// chx1, IDOK, IDCANCEL) with the caller's template as a child dialog whose procedure is the
// hook, the standard controls placed at its stc32 control or the child below them. A
// template that cannot be found answers CDERR_FINDRESFAILURE.
BOOL GetOpenFileNameW(OPENFILENAMEW *ofn);
BOOL GetSaveFileNameW(OPENFILENAMEW *ofn);
// Print: PD_RETURNDEFAULT answers the default printer without a form; otherwise the form
// chooses: the caller's template under PD_ENABLEPRINTTEMPLATE(HANDLE), driven by the
// standard ids (cmb4 printers, psh2 properties, chx1 to file, edt3 copies, chx2 collate,
// rad1-rad3 range with edt1 and edt2), its hook under PD_ENABLEPRINTHOOK seeing every
// message first; else the replaceable form, else the desktop's (the presenter gives the
// built-in form, the hook served as with a template). On OK hDevMode and hDevNames hold
// the choice (made when null) and PD_RETURNDC adds a printer DC.
BOOL PrintDlgW(PRINTDLGW *pd);
// Page set-up: paper size and margins in the unit the flags name (hundredths of a
// millimetre when they name none, and the flag is set), device mode and names. Without
// PSD_MARGINS the margins start at 25 mm or 1 inch; under PSD_MINMARGINS none is less than
// rtMinMargin. The caller's template under PSD_ENABLEPAGESETUPTEMPLATE(HANDLE) takes the
// margins in edt4-edt7 (left, top, right, bottom) and the orientation in rad1 and rad2.
BOOL PageSetupDlgW(PAGESETUPDLGW *psd);
// Colour: the form chooses rgbResult (black at first unless CC_RGBINIT) and may change the
// 16 custom colours, which must be given.
BOOL ChooseColorW(CHOOSECOLORW *cc);
// Font: the form fills lpLogFont (which must be given; read first under
// CF_INITTOLOGFONTSTRUCT) and rgbColors under CF_EFFECTS; iPointSize follows the chosen
// height. Under CF_LIMITSIZE a size outside nSizeMin..nSizeMax is refused (FALSE,
// CFERR_MAXLESSTHANMIN when the limits themselves are crossed).
BOOL ChooseFontW(CHOOSEFONTW *cf);
// Modeless find and replace forms: the dialog window, or null for a bad block. Each button
// sends FINDMSGSTRINGW to the owner with Flags telling which (FR_FINDNEXT, FR_REPLACE,
// FR_REPLACEALL, FR_DIALOGTERM on close) and the boxes' state; the texts go back into the
// caller's buffers. The owner's loop passes messages through IsDialogMessageW.
HWND FindTextW(FINDREPLACEW *fr);
HWND ReplaceTextW(FINDREPLACEW *fr);
// Why the last dialog of this thread answered FALSE; 0 for a cancel.
DWORD CommDlgExtendedError();

namespace qv::commdlg {

// The description and pattern pairs of a filter list. The list is read to its first empty
// description; a description without a pattern (an odd count) ends it too.
std::vector<std::pair<std::u16string, std::u16string>> ReadFilter(LPCWSTR filter);

// A running file dialog as its user meets it: the name box, the type list, the folder's
// list, the read-only box, OK and cancel. Hook messages go out as the user acts.
class FileSession {
 public:
  bool Save() const { return save_; }
  const OPENFILENAMEW &Request() const { return *ofn_; }
  const std::vector<std::pair<std::u16string, std::u16string>> &Types() const { return types_; }
  DWORD TypeIndex() const { return ofn_->nFilterIndex; }  // from 1
  // Chooses a type (from 1): the list follows and the hook sees CDN_TYPECHANGE.
  bool SelectType(DWORD index);
  const std::u16string &Folder() const { return folder_; }
  // The folders offered beside the list (the item dialog's places), the first at the top.
  const std::vector<std::u16string> &Places() const { return places_; }
  // Opens a folder: the hook sees CDN_FOLDERCHANGE. False for one that does not exist.
  bool OpenFolder(const std::u16string &folder);
  // The folder's list: its sub-folders (each ended by "/"), then its files of the type.
  std::vector<std::u16string> List() const;
  // Selects a list entry into the name box; the hook sees CDN_SELCHANGE.
  bool SelectItem(const std::u16string &entry);
  const std::u16string &NameText() const { return name_; }
  void TypeName(const std::u16string &text) { name_ = text; }
  void SetReadOnly(bool on) { readOnly_ = on; }
  bool IsHidden(int id) const;
  const std::u16string &DefaultExtension() const { return defExt_; }
  // OK: true when the dialog ended; false when it stays open (a refusal by a check, a
  // declined prompt or the hook).
  bool PressOk();
  void Cancel() { ended_ = true; }
  bool Ended() const { return ended_; }

  // The dialog's side (the host window and the dialog function).
  FileSession(OPENFILENAMEW &ofn, bool save);
  LRESULT Answer(UINT msg, WPARAM wParam, LPARAM lParam);
  void Notify(UINT code, LPWSTR file = nullptr, LRESULT *result = nullptr);
  void Attach(HWND host, HWND hook) {
    host_ = host;
    hook_ = hook;
  }
  BOOL Outcome() const { return ok_; }
  DWORD Error() const { return error_; }

 private:
  std::u16string FullPath(const std::u16string &name) const;
  std::vector<std::u16string> Names() const;
  bool Refuse(const std::u16string &text, UINT type = 0x30);
  OPENFILENAMEW *ofn_;
  bool save_;
  std::vector<std::pair<std::u16string, std::u16string>> types_;
  std::u16string folder_, name_, defExt_;
  std::vector<std::u16string> places_;
  std::vector<int> hidden_;
  bool readOnly_ = false, ended_ = false;
  BOOL ok_ = FALSE;
  DWORD error_ = 0;
  HWND host_ = nullptr, hook_ = nullptr;
};

// The user of the file dialogs: acts on the session until it ended (tests drive it). It
// takes precedence over a FileForm; a caller's template takes precedence over both.
using FileUser = std::function<void(FileSession &session)>;
void SetFileUser(FileUser user);

// The forms the dialogs run. A form fills the structure with the user's choices and answers
// true for OK, false for cancel; the dialog function does everything around it. A null form
// cancels.
using FileForm = std::function<bool(OPENFILENAMEW &ofn, bool save)>;
using PrintForm = std::function<bool(PRINTDLGW &pd)>;
using PageSetupForm = std::function<bool(PAGESETUPDLGW &psd)>;
void SetFileForm(FileForm form);
void SetPrintForm(PrintForm form);
void SetPageSetupForm(PageSetupForm form);
using ColorForm = std::function<bool(CHOOSECOLORW &cc)>;
using FontForm = std::function<bool(CHOOSEFONTW &cf)>;
void SetColorForm(ColorForm form);
void SetFontForm(FontForm form);

// The desktop's forms. live runs a file dialog whose hook must hear the user as they act
// (CDN_ notifications, CDM_ answers from the form's fields); native one with neither hook
// nor template (live serves when it is missing). The print form serves PrintDlgW without
// a caller's template. ownFileForm: with neither live nor native, the file dialogs are
// the layer's own form (a window-system dialog with the standard controls). Set by the
// presenter; empty members are not served.
struct DesktopForms {
  FileUser live;
  FileUser native;
  bool ownFileForm = false;
  PrintForm print;
  PageSetupForm pageSetup;
  ColorForm color;
  FontForm font;
};
void SetDesktopForms(DesktopForms forms);
// The layer's own print and page set-up forms: window-system dialogs with the standard
// controls (the ids of the template forms), for callers that give no template.
PrintForm BuiltinPrintForm();
PageSetupForm BuiltinPageSetupForm();
// The layer's own colour and font forms, likewise: the basic and custom colours as swatches
// (COLOR_BOX1.., COLOR_CUSTOM1..) with the chosen colour's parts in COLOR_RED..COLOR_BLUE;
// the face, style and size in cmb1..cmb3, strikeout and underline in chx1 and chx2 and the
// colour in cmb4 (these three under CF_EFFECTS), a sample in stc5. Cancel changes nothing;
// OK with a size that is not a number, or outside CF_LIMITSIZE's limits, warns and stays.
ColorForm BuiltinColorForm();
FontForm BuiltinFontForm();

// Makes a listed printer the default (the profile's [windows] "device") and, when that
// changed it, sends WM_SETTINGCHANGE with "windows" to every top-level window. False for a
// printer that is not listed.
bool SetDefaultPrinter(const std::u16string &name);

}  // namespace qv::commdlg
