// Extension button columns of the Channel Settings dialog: the reference-counted base that
// device-extension buttons share, and the Input Amplifier column, one button per channel
// that opens the channel's amplifier through a message to it.
//
// Threads: GUI thread only.
#pragma once

#include "data/settings/channelinterfaces.h"
#include "data/settings/csdialoginterfaces.h"
#include "platform/com/atlbase.h"
#include "platform/com/refcount.h"
#include "platform/vek/zelstring.h"
#include "utility/text/zelstring.h"

// One input of an amplifier, an object of the acquisition hardware.
struct DECLSPEC_NOVTABLE IAmplifierInput : public IUnknown {
  QV_DEVICE_SLOT(InputSlot3)
  STDMETHOD_(INT16, IsConnected)() PURE;  // 4
  QV_DEVICE_SLOT(InputSlot5)
  STDMETHOD_(INT16, IsAvailable)() PURE;  // 6
  QV_DEVICE_SLOT(InputSlot7)
  QV_DEVICE_SLOT(InputSlot8)
  QV_DEVICE_SLOT(InputSlot9)
  QV_DEVICE_SLOT(InputSlot10)
  QV_DEVICE_SLOT(InputSlot11)
  QV_DEVICE_SLOT(InputSlot12)
  QV_DEVICE_SLOT(InputSlot13)
  QV_DEVICE_SLOT(InputSlot14)
  QV_DEVICE_SLOT(InputSlot15)
  STDMETHOD(GetName)(DWORD flags, IZELString **name) PURE;  // 16
};

// An amplifier of the acquisition hardware; it answers IMessageHandler for its own dialog.
struct DECLSPEC_NOVTABLE IInputAmplifier : public IUnknown {
  QV_DEVICE_SLOT(AmplifierSlot3)
  QV_DEVICE_SLOT(AmplifierSlot4)
  QV_DEVICE_SLOT(AmplifierSlot5)
  QV_DEVICE_SLOT(AmplifierSlot6)
  QV_DEVICE_SLOT(AmplifierSlot7)
  QV_DEVICE_SLOT(AmplifierSlot8)
  QV_DEVICE_SLOT(AmplifierSlot9)
  QV_DEVICE_SLOT(AmplifierSlot10)
  QV_DEVICE_SLOT(AmplifierSlot11)
  QV_DEVICE_SLOT(AmplifierSlot12)
  QV_DEVICE_SLOT(AmplifierSlot13)
  STDMETHOD(GetInputCount)(LONG *count) PURE;                                     // 14
  STDMETHOD(GetInput)(DWORD reserved, LONG index, IAmplifierInput **input) PURE;  // 15
};

namespace ZELTarnivox {

// The base of extension buttons: title, order, width in average characters and a fixed
// caption; counted, deleted at zero. The amplifier provider is the channel settings' mapping
// face, whose seventh operation gives a channel's amplifier and its input index.
class CSExtButtonBase : public ICSDialogControl, public ICSDialogButton {
 public:
  CSExtButtonBase(IZELChannelMapping *provider, LONG order, LONG width, ZEL::String title,
                  ZEL::String text);

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override;
  STDMETHODIMP_(ULONG) AddRef() override { return refs.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP GetTitle(IZELString **title) override;
  STDMETHODIMP GetWidth(HDC dc, LONG *width) override;
  STDMETHODIMP EndDialog(VARIANT_BOOL, IMessageHandler *) override { return S_OK; }
  STDMETHODIMP GetOrder(LONG *order) override;
  STDMETHODIMP GetKind(LONG *kind) override;
  STDMETHODIMP GetWidthMode(DWORD *mode) override;
  STDMETHODIMP SetParentWindow(HWND window) override;

  STDMETHODIMP GetText(LONG channel, IZELString **text) override;

  HWND ParentWindow() const { return parent; }

 protected:
  friend struct qv::DeleteAtZero<1>;
  virtual ~CSExtButtonBase() = default;
  // The channel's amplifier and the index of its input there; false when it has none.
  bool FindAmplifier(LONG channel, CComPtr<IInputAmplifier> &amplifier, LONG &index) const;
  // The channel's amplifier input; null when there is none.
  CComPtr<IAmplifierInput> FindInput(LONG channel) const;

  CComPtr<IZELChannelMapping> provider;

 private:
  qv::ObjectCount<ATL::CComSingleThreadModel, qv::DeleteAtZero<1>> refs;
  HWND parent = nullptr;
  LONG order, width;
  ZEL::String title, text;
};

// The Input Amplifier column: a row's button shows its input's name and sends id 51 of
// {87D10240-...} {1, channel} to the channel's amplifier.
class CSButtonInputAmp final : public CSExtButtonBase {
 public:
  explicit CSButtonInputAmp(IZELChannelMapping *provider);

  STDMETHODIMP IsEnabled(LONG channel, VARIANT_BOOL *enabled) override;
  STDMETHODIMP IsAffectedBy(DWORD event, LONG channel, VARIANT_BOOL *affected) override;
  STDMETHODIMP GetText(LONG channel, IZELString **text) override;
  STDMETHODIMP OnClick(LONG channel) override;
};

}  // namespace ZELTarnivox
