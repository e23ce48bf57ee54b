// The close query, the power broadcast and the setting-change notice of the application.
#include <string>

#include "config/vekapplication.h"
#include "framework/application.h"
#include "framework/documents/dataobjectclass.h"
#include "platform/kernel/registry.h"
#include "platform/owl/gdi/printer.h"
#include "platform/win/message.h"
#include "trevo/app/closequery.h"
#include "trevo/app/trevoapp.h"
#include "utility/text/resstring.h"
#include "utility/diagnostics/trace.h"
#include "utility/diagnostics/trace_groups.h"

namespace g = utl::trace::groups;

// Decides whether the application may close, how a suspend query is answered and when the printer
// object is rebuilt. The rules sit in free functions fed with callbacks or plain values, and the
// TrevoApp methods at the end connect them to events, a timer and the Windows profile. A close
// query runs in a fixed order: listeners may veto, the framework is asked, the clipboard is
// settled, and then the will-close event goes out. A refused suspend is answered first and
// explained later from a timer, so the message box does not hold up the broadcast.
bool RunCloseQuery(const std::function<void(DWORD, void *)> &send,
                   const std::function<bool()> &frameworkCanClose,
                   const std::function<void()> &settleClipboard) {
  UTL_TRACE(g::TrevoApp, utl::trace::kLevelInfo, "TrevoApp::CanClose - enter");
  // Starts non-zero so that silence means consent; a listener vetoes by writing 0 through the
  // pointer.
  LONG mayClose = -1;
  send(kCloseVetoEvent, &mayClose);
  // After a veto the short circuit leaves the framework unasked, so it cannot prompt for a close
  // that will not happen.
  const bool result = mayClose != 0 && frameworkCanClose();
  if (result) {
    settleClipboard();
    send(kWillCloseEvent, nullptr);
  } else {
    send(kCloseRefusedEvent, nullptr);
  }
  UTL_TRACE(g::TrevoApp, utl::trace::kLevelInfo,
            "TrevoApp::CanClose returning " << (result ? 1 : 0));
  return result;
}

LRESULT AnswerPowerBroadcast(WPARAM event, bool standbyPossible,
                             const std::function<void()> &postNotice) {
  if (event != kPowerQuerySuspend || standbyPossible) return TRUE;
  postNotice();
  return kBroadcastQueryDeny;
}

bool SettingChangeRebuildsPrinter(const WCHAR *section, owl::TPrinter *printer,
                                  const std::u16string &device) {
  if (!section || std::u16string(section) != u"windows" || !printer) return false;
  if (device.empty()) return true;
  const size_t first = device.find(u',');
  const size_t last = device.rfind(u',');
  // With fewer than two commas the string cannot be split into name, driver and port, so the
  // printer is rebuilt without comparing.
  if (first == std::u16string::npos || first == last) return true;
  // Every comma ends a field: the driver runs to the second comma, the port follows the last.
  const size_t second = device.find(u',', first + 1);
  // "Laser,winspool,Ne00:" gives name "Laser", driver "winspool" and port "Ne00:".
  const std::u16string name = device.substr(0, first);
  const std::u16string driver = device.substr(first + 1, second - first - 1);
  const std::u16string port = device.substr(last + 1);
  const owl::TPrintDialog::TData &data = printer->GetSetup();
  return data.Error != 0 || name != data.GetDeviceName() || driver != data.GetDriverName() ||
         port != data.GetOutputName();
}

namespace {

// The standby refusal, shown from the message loop after the broadcast was answered.
void ShowStandbyNotice(HWND, UINT, UINT_PTR id, DWORD) {
  // The timer repeats until killed, and the message box below pumps messages, so killing it later
  // would stack up further notices.
  KillTimer(nullptr, id);
  ZEL::String text, caption;
  HMODULE module = TrevoApp::TheApp() ? HMODULE(TrevoApp::TheApp()->GetHandle()) : nullptr;
  ZEL::LoadResString(text, module, 39802, true);
  ZEL::LoadResString(caption, module, 39801, true);
  VEK::AppMessageBox(nullptr, text.c_str(), caption.c_str(), MB_OK | MB_ICONSTOP, 17);
}

}  // namespace

bool TrevoApp::CanClose() {
  return RunCloseQuery([this](DWORD id, void *args) { SendEvent(id, args); },
                       [this] { return owl::TApplication::CanClose(); },
                       [] {
                         if (IVEKDataObjectClass *c = VEK::GetDataObjectClass())
                           c->ReleaseClipboard();
                       });
}

LRESULT TrevoApp::OnPowerBroadcast(WPARAM event, LPARAM) {
  return AnswerPowerBroadcast(event, VEKApplication::GetCapability(0, 2),
                              [] { SetTimer(nullptr, 0, 0, &ShowStandbyNotice); });
}

void TrevoApp::OnSettingChange(WPARAM, const WCHAR *section) {
  if (!section || !m_printer) return;
  WCHAR device[256] = {};
  GetProfileStringW(u"windows", u"device", u"", device, 255);
  // MakePrinter runs before reset destroys the old printer, so both exist for a moment.
  if (SettingChangeRebuildsPrinter(section, m_printer.get(), device))
    m_printer.reset(MakePrinter());
}
