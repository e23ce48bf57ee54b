// The faces of a document's channel settings and of the sampling device behind them. Most
// operations belong to the device (an extension outside this system): the channel settings
// pass them on unchanged, so that only their slot and argument words matter here. Slots whose
// meaning is the device's alone carry generic names and arguments.
#pragma once

#include "data/units/unitsconv.h"
#include "platform/com/unknwn.h"
#include "platform/vek/zelstring.h"

namespace ZEL {
class SafeWeakCOMBase;
}

// The generic form of a device operation: passed on with these four words.
#define QV_DEVICE_SLOT(name) \
  STDMETHOD(name)(DWORD, LONG, ULONG_PTR, void *) { return E_NOTIMPL; }

QV_DEFINE_IID(IZELChannelSettings, "{4E70B4F2-0C2F-4214-BC0E-6A3CC8846986}");
struct DECLSPEC_NOVTABLE IZELChannelSettings : public IUnknown {
  STDMETHOD(Clone)(IZELChannelSettings **copy) PURE;                                        // 3
  STDMETHOD(Detach)() PURE;                                                                 // 4
  STDMETHOD(GetNumChannels)(DWORD *count) PURE;                                             // 5
  STDMETHOD(GetNumDisplayChannels)(DWORD *count) PURE;                                      // 6
  STDMETHOD(GetUnitsConversion)(DWORD context, LONG channel, IUnitsConversion **out) PURE;  // 7
  STDMETHOD(SetUnitsConversion)(DWORD context, LONG channel, IUnitsConversion *conv) PURE;  // 8
  QV_DEVICE_SLOT(DeviceSlot9)
  QV_DEVICE_SLOT(DeviceSlot10)
  QV_DEVICE_SLOT(DeviceSlot11)
  QV_DEVICE_SLOT(DeviceSlot12)
  QV_DEVICE_SLOT(DeviceSlot13)
  QV_DEVICE_SLOT(DeviceSlot14)
  QV_DEVICE_SLOT(DeviceSlot15)
  QV_DEVICE_SLOT(DeviceSlot16)
  // The channel's hardware value (mode 2 of the display range reads its sign).
  STDMETHOD(GetHardwareFlags)(DWORD context, LONG channel, DWORD reserved, DWORD *value) PURE;
  QV_DEVICE_SLOT(DeviceObjectSlot8)  // 18: the device object's own slot 8
  QV_DEVICE_SLOT(DeviceSlot19)
  QV_DEVICE_SLOT(DeviceSlot20)
  QV_DEVICE_SLOT(DeviceSlot21)
  // The channels that use a link key, as an enumerator (null: none).
  STDMETHOD(EnumLinkedChannels)(DWORD context, ULONGLONG key, IUnknown **channels) PURE;  // 22
  QV_DEVICE_SLOT(DeviceSlot23)
  QV_DEVICE_SLOT(DeviceSlot24)
  QV_DEVICE_SLOT(DeviceSlot25)
  STDMETHOD(GetDevice)(IUnknown **device) PURE;                             // 26
  STDMETHOD(GetLinkKey)(DWORD context, LONG channel, ULONGLONG *key) PURE;  // 27
  QV_DEVICE_SLOT(DeviceSlot28)
  QV_DEVICE_SLOT(DeviceSlot29)
  QV_DEVICE_SLOT(DeviceSlot30)
  QV_DEVICE_SLOT(DeviceSlot31)
  STDMETHOD(CallChannelObject)(DWORD context, LONG channel, ULONG_PTR value) PURE;     // 32
  STDMETHOD(AssignChannelTitle)(DWORD context, LONG channel, IZELString *title) PURE;  // 33
};

QV_DEFINE_IID(IZELChannelMapping, "{84B1D53F-4B92-4611-B5DE-1622358E486D}");
struct DECLSPEC_NOVTABLE IZELChannelMapping : public IUnknown {
  STDMETHOD(GetNumChannels)(DWORD *count) PURE;                             // 3
  STDMETHOD(GetLinkKey)(DWORD context, LONG channel, ULONGLONG *key) PURE;  // 4
  QV_DEVICE_SLOT(DeviceSlot28)                                              // 5
  QV_DEVICE_SLOT(DeviceSlot29)
  QV_DEVICE_SLOT(DeviceSlot30)
  QV_DEVICE_SLOT(DeviceSlot31)                                                            // 8
  STDMETHOD(EnumLinkedChannels)(DWORD context, ULONGLONG key, IUnknown **channels) PURE;  // 9
  QV_DEVICE_SLOT(MappingSlot10)
  QV_DEVICE_SLOT(DeviceSlot25)  // 11
  QV_DEVICE_SLOT(DeviceSlot23)  // 12
  QV_DEVICE_SLOT(MappingSlot13)
};

// The device object bound to a document's channel settings (it answers IZELChannelSettings
// and IZELChannelMapping for its channels). A document's device component answers it when
// its channel settings extend the document's.
struct IDeviceChannel;

QV_DEFINE_IID(IChannelDevice, "{82EC063E-4A36-44A6-9E96-3E1C97A55E4E}");
struct DECLSPEC_NOVTABLE IChannelDevice : public IUnknown {
  STDMETHOD(Clone)(IChannelDevice **copy) PURE;  // 3
  STDMETHOD(Detach)() PURE;                      // 4
  QV_DEVICE_SLOT(ObjectSlot5)
  QV_DEVICE_SLOT(ObjectSlot6)
  // The device's channel count (flags 0x80000000).
  STDMETHOD(GetChannelCount)(DWORD /*flags*/, LONG * /*count*/) { return E_NOTIMPL; }  // 7
  QV_DEVICE_SLOT(ObjectSlot8)
  QV_DEVICE_SLOT(ObjectSlot9)
  // Whether the device may be used now; 0xA004821E: in use by another application.
  STDMETHOD(CheckAvailable)(DWORD, DWORD, DWORD) PURE;  // 10

  // Reads every channel's hardware state again (flags 0x80000000; the caller's timer id).
  STDMETHOD(RefreshChannels)(DWORD /*flags*/, UINT /*timerId*/) { return E_NOTIMPL; }  // 11
  QV_DEVICE_SLOT(ObjectSlot12)
  QV_DEVICE_SLOT(ObjectSlot13)
  QV_DEVICE_SLOT(ObjectSlot14)
  QV_DEVICE_SLOT(ObjectSlot15)
  QV_DEVICE_SLOT(ObjectSlot16)
  QV_DEVICE_SLOT(ObjectSlot17)
  QV_DEVICE_SLOT(ObjectSlot18)
  QV_DEVICE_SLOT(ObjectSlot19)
  QV_DEVICE_SLOT(ObjectSlot20)
  QV_DEVICE_SLOT(ObjectSlot21)
  QV_DEVICE_SLOT(ObjectSlot22)
  QV_DEVICE_SLOT(ObjectSlot23)
  QV_DEVICE_SLOT(ObjectSlot24)
  QV_DEVICE_SLOT(ObjectSlot25)
  QV_DEVICE_SLOT(ObjectSlot26)
  QV_DEVICE_SLOT(ObjectSlot27)
  QV_DEVICE_SLOT(ObjectSlot28)
  QV_DEVICE_SLOT(ObjectSlot29)
  // Introduces the display settings of a channel settings copy and its input-amplifier
  // provider to the device.
  STDMETHOD(SetDisplaySettings)
  (DWORD /*reserved*/, IUnknown * /*inputAmps*/, IUnknown * /*display*/, DWORD /*reserved*/) {
    return E_NOTIMPL;
  }  // 30
  QV_DEVICE_SLOT(ObjectSlot31)
  QV_DEVICE_SLOT(ObjectSlot32)
  QV_DEVICE_SLOT(ObjectSlot33)
  QV_DEVICE_SLOT(ObjectSlot34)
  QV_DEVICE_SLOT(ObjectSlot35)
  QV_DEVICE_SLOT(ObjectSlot36)
  QV_DEVICE_SLOT(ObjectSlot37)
  QV_DEVICE_SLOT(ObjectSlot38)
  QV_DEVICE_SLOT(ObjectSlot39)
  // The device's object of a channel (null: none).
  STDMETHOD(GetChannel)(LONG /*channel*/, IDeviceChannel ** /*object*/) { return E_NOTIMPL; }  // 40
  QV_DEVICE_SLOT(ObjectSlot41)
  // S_OK when a channel's settings may change now; any other answer refuses, with the
  // device's reason (may be null).
  STDMETHOD(CheckChannelChange)(LONG /*channel*/, DWORD /*reserved*/, IZELString ** /*reason*/) {
    return E_NOTIMPL;
  }  // 42
};

// A channel of a device.
struct DECLSPEC_NOVTABLE IDeviceChannel : public IUnknown {
  QV_DEVICE_SLOT(DeviceChannelSlot3)
  QV_DEVICE_SLOT(DeviceChannelSlot4)
  QV_DEVICE_SLOT(DeviceChannelSlot5)
  // Whether the channel's hardware settings may change (non-zero: yes).
  STDMETHOD(CanChangeHardware)(SHORT * /*answer*/) { return E_NOTIMPL; }  // 6
  QV_DEVICE_SLOT(DeviceChannelSlot7)
  QV_DEVICE_SLOT(DeviceChannelSlot8)
  QV_DEVICE_SLOT(DeviceChannelSlot9)
  QV_DEVICE_SLOT(DeviceChannelSlot10)
  QV_DEVICE_SLOT(DeviceChannelSlot11)
  QV_DEVICE_SLOT(DeviceChannelSlot12)
  QV_DEVICE_SLOT(DeviceChannelSlot13)
  QV_DEVICE_SLOT(DeviceChannelSlot14)
  QV_DEVICE_SLOT(DeviceChannelSlot15)
  QV_DEVICE_SLOT(DeviceChannelSlot16)
  QV_DEVICE_SLOT(DeviceChannelSlot17)
  QV_DEVICE_SLOT(DeviceChannelSlot18)
  // The object that describes the channel's input to its device (null: none).
  STDMETHOD(GetInputObject)(IUnknown ** /*object*/) { return E_NOTIMPL; }  // 19
};

// One channel's object of a device.
struct DECLSPEC_NOVTABLE IDeviceChannelObject : public IUnknown {
  QV_DEVICE_SLOT(ChannelSlot3)
  // The object's name, in the form the flags ask for.
  STDMETHOD(GetName)(DWORD /*flags*/, IZELString ** /*name*/) { return E_NOTIMPL; }  // 4
  STDMETHOD(Call)(DWORD context, ULONG_PTR value) PURE;  // 5
  QV_DEVICE_SLOT(ChannelSlot6)
  STDMETHOD(SetTitle)(DWORD context, IZELString *title) PURE;  // 7
};

// The per-channel objects of a device.
QV_DEFINE_IID(IDeviceChannelObjects, "{8D3ACA9F-7076-41B8-98E8-7154374E4EFA}");
struct DECLSPEC_NOVTABLE IDeviceChannelObjects : public IUnknown {
  QV_DEVICE_SLOT(ObjectsSlot3)
  QV_DEVICE_SLOT(ObjectsSlot4)
  QV_DEVICE_SLOT(ObjectsSlot5)
  QV_DEVICE_SLOT(ObjectsSlot6)
  QV_DEVICE_SLOT(ObjectsSlot7)
  QV_DEVICE_SLOT(ObjectsSlot8)
  QV_DEVICE_SLOT(ObjectsSlot9)
  QV_DEVICE_SLOT(ObjectsSlot10)
  QV_DEVICE_SLOT(ObjectsSlot11)
  STDMETHOD(GetChannelObject)(DWORD reserved, LONG channel, IDeviceChannelObject **object) PURE;
  QV_DEVICE_SLOT(ObjectsSlot13)
  // Maps a device (0xFFFF: every one) onto the settings object given.
  STDMETHOD(MapDevice)(DWORD flags, IUnknown *settings, DWORD device) { return E_NOTIMPL; }
  QV_DEVICE_SLOT(ObjectsSlot15)
  QV_DEVICE_SLOT(ObjectsSlot16)
  QV_DEVICE_SLOT(ObjectsSlot17)
  QV_DEVICE_SLOT(ObjectsSlot18)
  QV_DEVICE_SLOT(ObjectsSlot19)
  QV_DEVICE_SLOT(ObjectsSlot20)
  QV_DEVICE_SLOT(ObjectsSlot21)
  QV_DEVICE_SLOT(ObjectsSlot22)
  QV_DEVICE_SLOT(ObjectsSlot23)
  // The text that details a channel's input object, in the form the flags ask for.
  STDMETHOD(GetInputDetail)(DWORD /*flags*/, IUnknown * /*object*/, IZELString ** /*detail*/) {
    return E_NOTIMPL;
  }  // 24
};

QV_DEFINE_IID(IZELSafeWeakAccessCpp, "{73924B2D-8998-4EC6-8C45-7B64113C725E}");
struct DECLSPEC_NOVTABLE IZELSafeWeakAccessCpp : public IUnknown {
  STDMETHOD_(ZEL::SafeWeakCOMBase *, GetSafeWeakBase)() PURE;  // 3
};
