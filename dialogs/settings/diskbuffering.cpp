/*
 * Lets the user pick the fixed drive to buffer on, and puts a yes-or-no question that cannot be
 * closed unanswered. In the drive dialog, SetupWindow fills the combo box and freeBytes in the
 * same order, and the selection, the label and the stored result are all worked out from those
 * positions. Entry 0 of the combo box is the most-free choice, so entry n stands for volume n - 1.
 * The caller's settings are written only in CmOk, so a cancelled dialog leaves them as they were.
 */
#include "dialogs/settings/diskbuffering.h"

#include "platform/controls/stdctrl.h"
#include "platform/gdi/loaders.h"
#include "platform/kernel/file.h"
#include "platform/win/dialog.h"
#include "platform/win/msgbox.h"
#include "utility/system/filesys.h"
#include "utility/text/formatstream.h"
#include "utility/text/resstring.h"
#include "utility/xzel.h"

namespace {

constexpr UINT kMostFreeText = 19415;
constexpr UINT kLabelText = 19416;
constexpr UINT kInUseText = 19417;
constexpr UINT kInUseCaption = 19418;
constexpr HRESULT kNoFixedDrive = HRESULT(0xA0048210);

// The flag is kept apart from the text, so a string that loads as empty is not loaded again on
// each call. The reference is to the caller's slot, which must outlive its use.
const ZEL::String &Once(UINT id, ZEL::String &slot, bool &loaded) {
  if (!loaded) {
    ZEL::LoadResString(slot, nullptr, id, true);
    loaded = true;
  }
  return slot;
}

ZEL::String Res(UINT id) {
  ZEL::String text;
  ZEL::LoadResString(text, nullptr, id, true);
  return text;
}

void Place(owl::TWindow &self, WindowLocation &where) {
  where.Window = &self;
  where.Mode = 0;
  where.Point = owl::TPoint(0, 0);
  where.Flags = 0;
}

}  // namespace

std::vector<FixedVolume> SystemDiskBufferingFace::Volumes() {
  ZEL::StringArray roots;
  ZEL::ULongArray freeKB;
  ZEL::FixedDrives::Scan(roots, freeKB, nullptr, nullptr);
  std::vector<FixedVolume> volumes;
  for (ULONG i = 0; i < roots.GetCount(); ++i) {
    ULARGE_INTEGER caller{}, total{};
    FixedVolume v{roots[i], 0};
    // Asks again in bytes, for the space open to the calling user, and does not use the scan's own
    // figures. If the query fails, the volume stays in the list with 0 bytes.
    if (GetDiskFreeSpaceExW(roots[i].c_str(), &caller, &total, nullptr))
      v.freeBytes = caller.QuadPart;
    volumes.push_back(v);
  }
  return volumes;
}

// ---- DiskBufferingDialog

// clang-format off
DEFINE_RESPONSE_TABLE1(DiskBufferingDialog, owl::TDialog)
  EV_COMMAND(IDOK, CmOk),
  EV_CHILD_NOTIFY(kDrives, CBN_SELENDOK, SelEndOk),
END_RESPONSE_TABLE;
// clang-format on

DiskBufferingDialog::DiskBufferingDialog(owl::TWindow *parent, const ZEL::String &currentDrive,
                                         ULONGLONG currentBufferBytes, DiskBufferSettings *settings,
                                         DiskBufferingFace *face, owl::TResId resId)
    : owl::TDialog(parent, resId),
      settings(settings),
      currentDrive(currentDrive),
      currentBufferBytes(currentBufferBytes),
      face(face ? face : &systemFace) {
  Place(*this, *this);
}

void DiskBufferingDialog::SetupWindow() {
  owl::TDialog::SetupWindow();
  ZELControls::PositionWindow(*WindowLocation::Window, WindowLocation::Mode,
                              &(WindowLocation::Point), WindowLocation::Flags);
  ::SetDlgItemTextW(GetHandle(), kCurrentDrive, currentDrive.c_str());
  HWND combo = ::GetDlgItem(GetHandle(), kDrives);
  // This entry has to be added before the volumes, so that it gets index 0.
  static ZEL::String mostFreeText;
  static bool mostFreeLoaded = false;
  ::SendMessageW(combo, CB_ADDSTRING, 0,
                 LPARAM(Once(kMostFreeText, mostFreeText, mostFreeLoaded).c_str()));
  const std::vector<FixedVolume> volumes = face->Volumes();
  if (volumes.empty()) {
    // Nothing to buffer on: say so and end as cancelled, changing nothing.
    const XZEL error(ZEL::String(u"Error: no fixed disk drives found!"), kNoFixedDrive);
    static ZEL::String caption;
    static bool captionLoaded = false;
    ::MessageBoxW(GetHandle(), error.GetDescription().c_str(),
                  Once(kInUseCaption, caption, captionLoaded).c_str(), MB_OK | MB_ICONWARNING);
    Destroy(IDCANCEL);
    return;
  }
  freeBytes.clear();
  selection = 0;
  mostFree = 0;
  ULONGLONG largest = 0;
  for (size_t i = 0; i < volumes.size(); ++i) {
    const FixedVolume &v = volumes[i];
    ::SendMessageW(combo, CB_ADDSTRING, 0, LPARAM(v.root.c_str()));
    ULONGLONG bytes = v.freeBytes;
    // The 1 skips the most-free entry. A stored drive that is no longer present matches nothing
    // and leaves the selection at 0.
    if (settings && v.root == settings->chosenDrive) selection = int(i) + 1;
    // Space taken by the present buffer counts as free on its own drive: with 10 GB free and a 4
    // GB buffer it ranks as 14 GB, ahead of a drive with 12 GB free.
    if (v.root == currentDrive) bytes += currentBufferBytes;
    freeBytes.push_back(bytes);
    // On a tie the later volume wins, and since largest starts at 0, a volume with 0 bytes can be
    // picked too.
    if (bytes >= largest) {
      largest = bytes;
      mostFree = int(i);
    }
  }
  ::SendMessageW(combo, CB_SETCURSEL, WPARAM(selection), 0);
  // Comes after the loop because the label is built from selection, mostFree and freeBytes.
  UpdateLabel();
  if (settings && settings->regularUpdate) ::CheckDlgButton(GetHandle(), kRegularUpdate, BST_CHECKED);
}

ZEL::String DiskBufferingDialog::ItemText(int item) const {
  HWND combo = ::GetDlgItem(GetHandle(), kDrives);
  WCHAR buffer[256] = {};
  const LRESULT length = ::SendMessageW(combo, CB_GETLBTEXTLEN, WPARAM(item), 0);
  // The buffer holds 255 characters and the terminator. A longer text, or the negative CB_ERR for
  // a bad index, gives an empty string and nothing is copied.
  if (length < 0 || length >= 256) return ZEL::String();
  ::SendMessageW(combo, CB_GETLBTEXT, WPARAM(item), LPARAM(buffer));
  return ZEL::String(buffer);
}

void DiskBufferingDialog::UpdateLabel() {
  // Entry 3 means volume 2; entry 0 means whichever volume was found to have the most space.
  const int drive = selection > 0 ? selection - 1 : mostFree;
  if (drive < 0 || size_t(drive) >= freeBytes.size()) return;
  static const ZEL::String format = Res(kLabelText);
  ZEL::OFormatStringStream text(format);
  // The shift turns bytes into whole mebibytes, rounding down: 1572864 bytes show as 1. The
  // drive's name is read from its combo entry, hence the 1 added back.
  text << ItemText(drive + 1) << (unsigned long long)(freeBytes[size_t(drive)] >> 20);
  ::SetDlgItemTextW(GetHandle(), kLabel, text.str().c_str());
}

void DiskBufferingDialog::SelEndOk() {
  HWND combo = ::GetDlgItem(GetHandle(), kDrives);
  const int chosen = int(::SendMessageW(combo, CB_GETCURSEL, 0, 0));
  // The combo box already shows the new choice here, so while the buffer holds blocks it is set
  // back to the entry in selection. Picking the same entry again is let through without a message.
  if (chosen != selection && face->BufferHoldsBlocks()) {
    ::SendMessageW(combo, CB_SETCURSEL, WPARAM(selection), 0);
    static ZEL::String text, caption;
    static bool textLoaded = false, captionLoaded = false;
    ::MessageBoxW(GetHandle(), Once(kInUseText, text, textLoaded).c_str(),
                  Once(kInUseCaption, caption, captionLoaded).c_str(), MB_OK | MB_ICONINFORMATION);
  } else if (chosen >= 0) {
    selection = chosen;
  }
  UpdateLabel();
}

void DiskBufferingDialog::CmOk() {
  owl::TDialog::CmOk();
  // The answers are read from the controls, so without a window the settings are left untouched.
  if (!settings || !GetHandle()) return;
  HWND combo = ::GetDlgItem(GetHandle(), kDrives);
  const int chosen = int(::SendMessageW(combo, CB_GETCURSEL, 0, 0));
  // Cleared first, so that the most-free entry, no selection and an unreadable entry all leave it
  // empty. SetupWindow then selects entry 0 when it finds no matching drive.
  settings->chosenDrive = ZEL::String();
  if (chosen > 0) {
    const ZEL::String text = ItemText(chosen);
    if (!text.IsEmpty()) settings->chosenDrive = text;
  }
  // Stored whichever entry is chosen, so the caller can tell which drive the most-free choice
  // meant when the dialog opened.
  settings->mostFreeDrive = ItemText(mostFree + 1);
  settings->regularUpdate = ::IsDlgButtonChecked(GetHandle(), kRegularUpdate) == BST_CHECKED;
}

// ---- QueryRecoverDlg

// clang-format off
DEFINE_RESPONSE_TABLE1(QueryRecoverDlg, owl::TDialog)
  EV_COMMAND(kNo, CmNo),
  EV_COMMAND(kYes, CmYes),
  EV_WM_CLOSE,
END_RESPONSE_TABLE;
// clang-format on

QueryRecoverDlg::QueryRecoverDlg(owl::TWindow *parent, owl::TResId resId)
    : owl::TDialog(parent, resId) {
  Place(*this, *this);
}

void QueryRecoverDlg::SetupWindow() {
  owl::TDialog::SetupWindow();
  ZELControls::PositionWindow(*WindowLocation::Window, WindowLocation::Mode,
                              &(WindowLocation::Point), WindowLocation::Flags);
  HICON icon = ::LoadIconW(nullptr, MAKEINTRESOURCEW(qv::gdi::kIdiQuestion));
  ::SendDlgItemMessageW(GetHandle(), kIcon, STM_SETICON, WPARAM(icon), 0);
}

void QueryRecoverDlg::EvClose() {
  // Until a button has been pressed, WM_CLOSE is swallowed and the question stays up.
  if (answered) owl::TDialog::EvClose();
}

void QueryRecoverDlg::CmYes() {
  // Set before the dialog is ended, so that a close message arriving from here on is passed to the
  // base class.
  answered = true;
  owl::TDialog::CmOk();
}

void QueryRecoverDlg::CmNo() {
  answered = true;
  // No ends with IDCANCEL, so the caller has to read that result as a refusal.
  Destroy(IDCANCEL);
}
