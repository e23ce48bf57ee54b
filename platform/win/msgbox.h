// Message boxes: a dialog of this window system, and the beep behind a replaceable sink.
#pragma once

#include <functional>
#include <string>

#include "platform/win/types.h"

#define QV_MB(name, value) inline constexpr UINT name = value
QV_MB(MB_OK, 0x00000000);
QV_MB(MB_OKCANCEL, 0x00000001);
QV_MB(MB_ABORTRETRYIGNORE, 0x00000002);
QV_MB(MB_YESNOCANCEL, 0x00000003);
QV_MB(MB_YESNO, 0x00000004);
QV_MB(MB_RETRYCANCEL, 0x00000005);
QV_MB(MB_CANCELTRYCONTINUE, 0x00000006);
QV_MB(MB_ICONHAND, 0x00000010);
QV_MB(MB_ICONERROR, 0x00000010);
QV_MB(MB_ICONSTOP, 0x00000010);
QV_MB(MB_ICONQUESTION, 0x00000020);
QV_MB(MB_ICONEXCLAMATION, 0x00000030);
QV_MB(MB_ICONWARNING, 0x00000030);
QV_MB(MB_ICONASTERISK, 0x00000040);
QV_MB(MB_ICONINFORMATION, 0x00000040);
QV_MB(MB_USERICON, 0x00000080);
QV_MB(MB_DEFBUTTON1, 0x00000000);
QV_MB(MB_DEFBUTTON2, 0x00000100);
QV_MB(MB_DEFBUTTON3, 0x00000200);
QV_MB(MB_DEFBUTTON4, 0x00000300);
QV_MB(MB_APPLMODAL, 0x00000000);
QV_MB(MB_SYSTEMMODAL, 0x00001000);
QV_MB(MB_TASKMODAL, 0x00002000);
QV_MB(MB_HELP, 0x00004000);
QV_MB(MB_NOFOCUS, 0x00008000);
QV_MB(MB_SETFOREGROUND, 0x00010000);
QV_MB(MB_DEFAULT_DESKTOP_ONLY, 0x00020000);
QV_MB(MB_TOPMOST, 0x00040000);
QV_MB(MB_RIGHT, 0x00080000);
QV_MB(MB_RTLREADING, 0x00100000);
QV_MB(MB_SERVICE_NOTIFICATION, 0x00200000);
QV_MB(MB_TYPEMASK, 0x0000000F);
QV_MB(MB_ICONMASK, 0x000000F0);
QV_MB(MB_DEFMASK, 0x00000F00);
QV_MB(MB_MODEMASK, 0x00003000);
QV_MB(MB_MISCMASK, 0x0000C000);
#undef QV_MB
inline constexpr int IDTRYAGAIN = 10;
inline constexpr int IDCONTINUE = 11;
// The static control that shows the message text, and the icon's.
inline constexpr int IDC_MSGBOX_TEXT = 0xFFFF;
inline constexpr int IDC_MSGBOX_ICON = 0x0014;

using MSGBOXCALLBACK = void (*)(HELPINFO *info);
struct MSGBOXPARAMSW {
  UINT cbSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCWSTR lpszText;
  LPCWSTR lpszCaption;
  DWORD dwStyle;
  LPCWSTR lpszIcon;
  DWORD_PTR dwContextHelpId;
  MSGBOXCALLBACK lpfnMsgBoxCallback;
  DWORD dwLanguageId;
};

// A null caption reads "Error". The box is a modal dialog owned by hwnd (on no desktop: see
// qv::win::SetInProcessBoxes); MB_TASKMODAL
// (and MB_SYSTEMMODAL) disable every top-level window of the thread instead. Help sends
// WM_HELP to the owner, or calls the callback of MessageBoxIndirectW.
int MessageBoxW(HWND hwnd, LPCWSTR text, LPCWSTR caption, UINT type);
int MessageBoxExW(HWND hwnd, LPCWSTR text, LPCWSTR caption, UINT type, WORD language);
int MessageBoxIndirectW(const MSGBOXPARAMSW *params);
// Plays the sound of an MB_ICON value (0xFFFFFFFF: a simple beep) through the sound sink.
BOOL MessageBeep(UINT type);

inline int MessageBox(HWND h, LPCWSTR t, LPCWSTR c, UINT f) { return MessageBoxW(h, t, c, f); }
inline int MessageBoxEx(HWND h, LPCWSTR t, LPCWSTR c, UINT f, WORD l) {
  return MessageBoxExW(h, t, c, f, l);
}

namespace qv::win {

// What MessageBeep plays: the sink receives the type. The default does nothing.
using SoundSink = std::function<void(UINT type)>;
void SetSoundSink(SoundSink sink);

// Replaces the message box: the service receives the arguments and answers in place of
// the dialog (tests record what was asked). Null restores the dialog.
struct MessageBoxRequest {
  HWND owner;
  std::u16string text;
  std::u16string caption;
  UINT type;
  WORD language;
};
using MessageBoxService = std::function<int(const MessageBoxRequest &)>;
void SetMessageBoxService(MessageBoxService service);

// The answer of a box no one can see: Cancel where the box has it, otherwise No, Abort or OK.
int DefaultBoxAnswer(UINT type);

// Without a service and without a presenter no one can see a box: it writes
// "Message box: <caption>: <text>" as one line to standard error and answers
// DefaultBoxAnswer. Tests that answer boxes of the in-process window system turn the dialog
// on (QV_INPROCESS_BOXES set in the environment does so from the start).
void SetInProcessBoxes(bool on);

}  // namespace qv::win
