// The program's Channel Settings dialog: the document's settings clone edited in the dialog
// over the main window; the dialog's kept messages go to the document's sink beside the
// differences.

#include <optional>

#include "dialogs/channels/chnsettings.h"
#include "framework/vekcore.h"
#include "platform/com/refcount.h"
#include "platform/com/unknwn.h"
#include "trevo/app/trevoapp.h"
#include "trevo/document/settingsdocument.h"

namespace Trevo {

namespace {

// Hands what it is offered to a display message sink.
class SinkHandler final
    : public qv::RefCounted<ATL::CComSingleThreadModel, qv::FixedCount<2, 1>, IMessageHandler> {
 public:
  explicit SinkHandler(DisplayMessageSink *sink) : m_sink(sink) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
    return qv::QueryInterfaceList<IMessageHandler, ISimpleMessageHandler>(this, iid, object);
  }
  STDMETHODIMP_(int) HandleMessage(IMessage *message) override {
    return m_sink && message && SUCCEEDED(m_sink->Send(message)) ? 1 : 0;
  }
  STDMETHODIMP AddHandler(IMessageHandler *) override { return E_NOTIMPL; }
  STDMETHODIMP RemoveHandler(IMessageHandler *) override { return E_NOTIMPL; }
  STDMETHODIMP SetParent(IMessageHandler *) override { return E_NOTIMPL; }
  STDMETHODIMP GetTarget(IMessageHandler **) override { return E_NOTIMPL; }
  STDMETHODIMP_(bool) AcceptsMessage(IMessage *) override { return true; }

 private:
  DisplayMessageSink *m_sink;
};

INT_PTR RunChannelSettings(HWND owner, SettingsRep &clone, DWORD channelLimit,
                           ISettingsRegistrar *registrar, DisplayMessageSink *sink,
                           const InterfaceArray<ICSDialogControl> &extraControls) {
  ChannelSettingsDlg::ChnSettingsCopy copy(clone, channelLimit);
  for (ULONG i = 0; i < extraControls.GetCount(); ++i)
    copy.extraControls.emplace_back(extraControls[i]);
  SinkHandler handler(sink);
  owl::TWindow *parent = owner ? owl::TWindow::GetWindowPtr(owner) : nullptr;
  std::optional<owl::TWindow> alias;
  if (owner && !parent) parent = &alias.emplace(owner);
  ChannelSettingsDlg::ChnSettingsDlg dialog(parent, &copy, registrar, &handler);
  return dialog.Execute();
}

}  // namespace

void InstallChannelSettingsDialog() { SettingsDocument::SetChannelSettingsDialog(&RunChannelSettings); }

}  // namespace Trevo
