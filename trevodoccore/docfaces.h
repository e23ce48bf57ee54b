// What the core document calls on the parts around it that later code supplies: the
// settings child document and the document class with its settings loaders (document data),
// the document manager's own face, and the sampling controller with the null controller
// that a document without hardware holds.
//
// Threads: GUI thread only. None of these throws to the core document except where said.
#pragma once

#include <memory>
#include <vector>

#include "data/settings/csdialoginterfaces.h"
#include "data/settings/displayinfo.h"  // kErrDisplaySettingsUnreadable
#include "platform/com/atlbase.h"
#include "platform/com/objidl_storage.h"
#include "platform/vek/vek.h"
#include "utility/arrays/arrays.h"
#include "utility/text/zelstring.h"

namespace ZELData {
class TrevoMemData;
}

// Load mode of a document's settings.
inline constexpr DWORD kSettingsLoadMode = 0x20000000;

namespace Trevo {

// The settings of one recording, kept in the sub-storage "Settings" of its file.
class SettingsChildDoc {
 public:
  virtual ~SettingsChildDoc() = default;
  // A new settings child document with the same settings.
  virtual std::shared_ptr<SettingsChildDoc> Copy() const = 0;
  // On the "Settings" sub-storage.
  virtual HRESULT Load(IStorage *settings, DWORD mode) = 0;
  virtual HRESULT Save(IStorage *settings, BOOL sameAsLoad, DWORD mode, BOOL passThrough) = 0;
  virtual HRESULT SaveCompleted(IStorage *settings, DWORD flags) = 0;
  virtual HRESULT HandsOff(DWORD part) = 0;
  // S_OK when dirty.
  virtual HRESULT IsDirty(DWORD flags) = 0;
  virtual void Detach() = 0;
  // Takes the channel names of the recording data.
  virtual void TakeChannelNames(ZELData::TrevoMemData &data) = 0;
  // The channel section: the count, and the name array grown to at least count (never
  // shrunk).
  virtual LONG ChannelCount() const = 0;
  virtual void SetChannelCount(LONG count) = 0;
  virtual void SetChannelName(LONG index, const ZEL::String &name) = 0;
  // The messages of the message type (its GUID) that the settings registrar holds, in stored
  // order; none until the registrar is built.
  virtual std::vector<CComPtr<IMessage>> StoredMessages(const GUID &) const { return {}; }
  // What sending the settings to the hardware hands over: the channel settings collection
  // and the settings' own face (not counted; null when the settings have none), and the
  // step that sets each channel's units conversion again.
  virtual IUnknown *ChannelSettingsFace() { return nullptr; }
  virtual IUnknown *SettingsFace() { return nullptr; }
  virtual void ReapplyUnitsConversions() {}

  // The document's extra Channel Settings controls (columns of its own, such as the
  // calculation menu), held with a reference; adding one already listed does nothing.
  void AddExtraControl(ICSDialogControl *control) {
    if (!control) return;
    for (ULONG i = 0; i < m_extraControls.GetCount(); ++i)
      if (m_extraControls[i] == control) return;
    control->AddRef();
    m_extraControls.Add(control);
  }
  const InterfaceArray<ICSDialogControl> &ExtraControls() const { return m_extraControls; }

 private:
  InterfaceArray<ICSDialogControl> m_extraControls{8};
};

}  // namespace Trevo

// The document class with the default settings and the settings loaders. The program (or a
// test) installs the one instance.
class TrevoDocumentClass {
 public:
  virtual ~TrevoDocumentClass() = default;
  // Null until one is installed.
  static TrevoDocumentClass *GetInstance();
  static void SetInstance(TrevoDocumentClass *instance);

  virtual std::shared_ptr<Trevo::SettingsChildDoc> DefaultSettings() = 0;
  // Loads the sub-storage "Settings" of storage into settings (mode 0x20000000):
  // STG_E_FILENOTFOUND when it is missing, 0xA0048213 when the display settings are
  // unreadable; may throw XZEL.
  virtual HRESULT LoadSettings(IStorage *storage, Trevo::SettingsChildDoc &settings) = 0;
  // A settings file (".zelset") as a new settings child document; null on failure.
  virtual std::shared_ptr<Trevo::SettingsChildDoc> LoadSettingsFile(const ZEL::String &path) = 0;
  // The framework class object of the class (it answers IDocumentClass), which every core
  // document is made with; not counted, null when the class has none.
  virtual IUnknown *FrameworkClass() { return nullptr; }
};

// The document manager's own face, asked of its IDocManager.
QV_DEFINE_IID(ITrevoDocManager, "{DEEE9687-4A2F-47DD-A082-6DC5D78E867A}");
struct ITrevoDocManager : IUnknown {
  // The new-document request: kind (low four bits: 0 defaults, 2 settings of a file named
  // by the text, others the active document's; bit 31 closes the active document) and text.
  STDMETHOD(GetPendingDocRequest)(DWORD *kind, IZELString **text) PURE;
  // The document disk buffer under recovery: storage, path, element name; none: S_FALSE.
  STDMETHOD(GetRecoveryDiskBuffer)
  (IStorage **storage, IZELString **path, IZELString **element) PURE;
  STDMETHOD_(bool, IsClosingNormally)() PURE;
  STDMETHOD_(bool, HasMasterDiskBuffer)() PURE;
  // Receives the document's events (the manager's listener face).
  STDMETHOD(OnDocumentEvent)(DWORD eventId, IUnknown *document) PURE;
};

// The document's link to acquisition hardware.
QV_DEFINE_IID(ISamplingController, "{6E6AF723-2330-4D14-9967-8CF294BAE44A}");
struct ISamplingController : IUnknown {
  // Non-zero while no sampling is in progress.
  STDMETHOD_(LONG, IsIdle)(DWORD a, DWORD b) PURE;
  STDMETHOD_(LONG, CanChangeSettings)() PURE;
  STDMETHOD(StartSampling)(DWORD time) PURE;
  STDMETHOD(StopSampling)() PURE;
  // An object held while a guarded message is dispatched; may be none.
  STDMETHOD(GetGuard)(IUnknown **guard) PURE;
  STDMETHOD(SetOption)(DWORD a, DWORD b, VARIANT_BOOL value) PURE;
  STDMETHOD(RemoveObserver)(IUnknown *observer) PURE;
  // The device the document samples from (counted); none: null.
  STDMETHOD(GetDevice)(DWORD reserved, IUnknown **device) PURE;
  // Settings waiting for the hardware (counted); none: null. They go to the controller's
  // IDeviceChannelObjects::MapDevice.
  STDMETHOD(GetPendingHardwareSettings)(IUnknown **settings) PURE;
  // The hardware takes the channel settings (channels: a mask, 0xFFFF for all).
  STDMETHOD(SendChannelSettings)
  (DWORD reserved, IUnknown *channelSettings, IUnknown *settings, DWORD channels) PURE;
  // The controller delivers samples to the recording data's sink.
  STDMETHOD(ConnectData)(DWORD reserved, IUnknown *sink) PURE;
  // The controller's own command (the document's controller-command messages).
  STDMETHOD(DoCommand)(DWORD a, DWORD b) PURE;
  // The document's idle step, every two seconds.
  STDMETHOD(Tick)(DWORD a, DWORD b) PURE;
};

// The record that observers of the application receive with event 0x80010005 before it
// shows a message box. An observer that answers the box itself makes the status negative and
// sets the result.
inline constexpr DWORD kEventAppMessageBox = 0x80010005;
struct AppMessageBoxRequest {
  HWND owner;
  const WCHAR *text;
  const WCHAR *caption;
  UINT style;
  LONG boxId;
  LONG *result;
  ULONGLONG extra;
  LONG *status;
  DWORD extra2;
};

namespace TrevoDocCore {

// The controller of a document without hardware: idle, settings may change, no guard, no
// device; every other call answers S_OK.
ISamplingController *NullSamplingController();

}  // namespace TrevoDocCore
