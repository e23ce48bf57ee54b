// A document's channel settings: the display settings, one units conversion per channel, and
// the binding to the sampling device's channel settings, to which most operations pass on.
// A weak link tells holders safely whether the object still lives.
//
// Threads: GUI thread; counts are atomic; the weak link has its own mutex.
// Exceptions: the readers throw XZEL (counts, versions, units bodies); the faces answer
// codes. Without a device the forwarded operations answer E_FAIL.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "data/settings/channelinterfaces.h"
#include "data/settings/displayinfo.h"
#include "platform/com/objidl_storage.h"
#include "platform/com/refcount.h"
#include "utility/arrays/arrays.h"

namespace ZEL {

struct SafeWeakCOMLink {
  void *object;
  std::mutex mutex;
};

// Owns a link pointing at its object until the object dies.
class SafeWeakCOMBase {
 public:
  explicit SafeWeakCOMBase(void *object);
  SafeWeakCOMBase(const SafeWeakCOMBase &) = delete;
  SafeWeakCOMBase &operator=(const SafeWeakCOMBase &) = delete;
  ~SafeWeakCOMBase();
  std::shared_ptr<SafeWeakCOMLink> Link() const { return m_link; }
  // Clears the link's pointer under its mutex (the object is going).
  void ClearLink();

 private:
  std::shared_ptr<SafeWeakCOMLink> m_link;
};

}  // namespace ZEL

namespace Trevo {

using ChannelSetting = UnitConvHandle;

// Units conversions by channel: capacity 8, growth step 8; new entries hold the default
// conversion.
class ChannelSettingsArray : public CArrayCtorInit<ChannelSetting, 1, 1> {
 public:
  ChannelSettingsArray();
  // The same entries (shared), capacity = count, the same growth step.
  ChannelSettingsArray(const ChannelSettingsArray &other);
  ChannelSettingsArray &operator=(const ChannelSettingsArray &) = delete;
  void ConstructRange(ULONG n) override;
};

class ChannelSettingsCopyAuto : public TrevoDisplayInfo {
 public:
  explicit ChannelSettingsCopyAuto(DWORD n) : TrevoDisplayInfo(n) {}
  ChannelSettingsCopyAuto(const ChannelSettingsCopyAuto &other);
  ChannelSettingsCopyAuto &operator=(const ChannelSettingsCopyAuto &) = delete;
  ~ChannelSettingsCopyAuto() override;

  ChannelSettingsArray units;
  IUnknown *creator = nullptr;
  IChannelDevice *device = nullptr;
};

class ChannelSettingsCopyInit {};

class ChannelSettings : public IZELChannelSettings,
                        public IZELChannelMapping,
                        public ChannelSettingsCopyAuto,
                        public ChannelSettingsCopyInit,
                        public ZEL::SafeWeakCOMBase,
                        public IZELSafeWeakAccessCpp {
 public:
  static constexpr DWORD kUnitsListVersion = 1;

  // The settings made from defaults: n display channels, no units, creator kept, no device.
  ChannelSettings(DWORD n, IUnknown *creator);
  // Display blocks shared, units shared per entry, the device cloned; not dirty.
  ChannelSettings(const ChannelSettings &other);
  ChannelSettings &operator=(const ChannelSettings &) = delete;
  ~ChannelSettings() override;

  // Takes over one reference to the device (null detaches nothing, drops the binding) and
  // binds its faces.
  void SetDevice(IChannelDevice *newDevice);
  void BindDevice();

  // "ChannelSettings": u32 version 1, a block holding n, -n and n entries of {u32 version 1,
  // a block holding the units handle}. Reading replaces the units; true when the stream is
  // good.
  bool ReadUnitsList(ZEL::BinIStream &in);
  bool WriteUnitsList(ZEL::BinOStream &out) const;
  // The "ChannelSettings" stream of a settings storage: a missing stream leaves the units
  // and answers true; a short one answers false.
  bool LoadUnitsList(IStorage *settings);
  bool SaveUnitsList(IStorage *settings) const;

  BYTE dirty = 0;
  IZELChannelSettings *deviceSettings = nullptr;
  IZELChannelMapping *deviceMapping = nullptr;

  // IUnknown, one count for every face.
  STDMETHODIMP QueryInterface(REFIID iid, void **object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // IZELChannelSettings
  STDMETHODIMP Clone(IZELChannelSettings **copy) override;
  STDMETHODIMP Detach() override;
  STDMETHODIMP GetNumChannels(DWORD *count) override;
  STDMETHODIMP GetNumDisplayChannels(DWORD *count) override;
  STDMETHODIMP GetUnitsConversion(DWORD context, LONG channel, IUnitsConversion **out) override;
  STDMETHODIMP SetUnitsConversion(DWORD context, LONG channel, IUnitsConversion *conv) override;
  STDMETHODIMP DeviceSlot9(DWORD, LONG, ULONG_PTR, void *) override;
  STDMETHODIMP DeviceSlot10(DWORD, LONG, ULONG_PTR, void *) override;
  STDMETHODIMP DeviceSlot11(DWORD, LONG, ULONG_PTR, void *) override;
  STDMETHODIMP DeviceSlot12(DWORD, LONG, ULONG_PTR, void *) override;
  STDMETHODIMP DeviceSlot13(DWORD, LONG, ULONG_PTR, void *) override;
  STDMETHODIMP DeviceSlot14(DWORD, LONG, ULONG_PTR, void *) override;
  STDMETHODIMP DeviceSlot15(DWORD, LONG, ULONG_PTR, void *) override;
  STDMETHODIMP DeviceSlot16(DWORD, LONG, ULONG_PTR, void *) override;
  STDMETHODIMP GetHardwareFlags(DWORD context, LONG channel, DWORD reserved, DWORD *value) override;
  STDMETHODIMP DeviceObjectSlot8(DWORD, LONG, ULONG_PTR, void *) override;
  STDMETHODIMP DeviceSlot19(DWORD, LONG, ULONG_PTR, void *) override;
  STDMETHODIMP DeviceSlot20(DWORD, LONG, ULONG_PTR, void *) override;
  STDMETHODIMP DeviceSlot21(DWORD, LONG, ULONG_PTR, void *) override;
  STDMETHODIMP EnumLinkedChannels(DWORD context, ULONGLONG key, IUnknown **channels) override;
  STDMETHODIMP DeviceSlot23(DWORD, LONG, ULONG_PTR, void *) override;
  STDMETHODIMP DeviceSlot24(DWORD, LONG, ULONG_PTR, void *) override;
  STDMETHODIMP DeviceSlot25(DWORD, LONG, ULONG_PTR, void *) override;
  STDMETHODIMP GetDevice(IUnknown **device) override;
  STDMETHODIMP GetLinkKey(DWORD context, LONG channel, ULONGLONG *key) override;
  STDMETHODIMP DeviceSlot28(DWORD, LONG, ULONG_PTR, void *) override;
  STDMETHODIMP DeviceSlot29(DWORD, LONG, ULONG_PTR, void *) override;
  STDMETHODIMP DeviceSlot30(DWORD, LONG, ULONG_PTR, void *) override;
  STDMETHODIMP DeviceSlot31(DWORD, LONG, ULONG_PTR, void *) override;
  STDMETHODIMP CallChannelObject(DWORD context, LONG channel, ULONG_PTR value) override;
  STDMETHODIMP AssignChannelTitle(DWORD context, LONG channel, IZELString *title) override;

  // IZELChannelMapping (the slots it shares with IZELChannelSettings are those above)
  STDMETHODIMP MappingSlot10(DWORD, LONG, ULONG_PTR, void *) override;
  STDMETHODIMP MappingSlot13(DWORD, LONG, ULONG_PTR, void *) override;

  // IZELSafeWeakAccessCpp
  STDMETHODIMP_(ZEL::SafeWeakCOMBase *) GetSafeWeakBase() override { return this; }

 private:
  // The per-channel object of the device, or null.
  IDeviceChannelObject *ChannelObject(LONG channel) const;

  qv::ObjectCount<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<1>> m_refs;
};

}  // namespace Trevo
