/*
 * Holds a units conversion for each channel and joins these with a sampling device when one is
 * set. The conversions live in a local array that is read from and written to a settings stream.
 * The device is held by one owned reference and by two interfaces queried from it, which
 * BindDevice renews whenever the device changes. Requests for a conversion try the device first
 * and then the array; most other calls are passed to the device and answer E_FAIL without one.
 */
#include "data/settings/channelsettings.h"

#include "data/settings/displaystorage.h"
#include "data/settings/settingsstream.h"
#include "utility/xzel.h"

namespace ZEL {

// The link is a shared object of its own, so whoever holds it can still look at it after this
// object is gone and finds null there.
SafeWeakCOMBase::SafeWeakCOMBase(void *object) : m_link(std::make_shared<SafeWeakCOMLink>()) {
  m_link->object = object;
}

SafeWeakCOMBase::~SafeWeakCOMBase() { ClearLink(); }

void SafeWeakCOMBase::ClearLink() {
  // A holder that reads the pointer under the same mutex sees either the object or null. Clearing
  // twice does no harm.
  std::lock_guard<std::mutex> lock(m_link->mutex);
  m_link->object = nullptr;
}

}  // namespace ZEL

namespace Trevo {

namespace {

template <class T>
void ReleaseAndClear(T *&p) {
  if (p) {
    // The pointer is nulled before Release, because Release may run code that comes back to this
    // object and must not find the old pointer.
    T *old = p;
    p = nullptr;
    old->Release();
  }
}

}  // namespace

// ---- ChannelSettingsArray

ChannelSettingsArray::ChannelSettingsArray() {
  m_growBy = 8;
  Reallocate(8);
}

ChannelSettingsArray::ChannelSettingsArray(const ChannelSettingsArray &other)
    : CArrayCtorInit<ChannelSetting, 1, 1>() {
  m_growBy = other.m_growBy;
  Reallocate(other.GetCount());
  for (const ChannelSetting &entry : other) Add(entry);
}

void ChannelSettingsArray::ConstructRange(ULONG n) {
  // Builds in memory that must already have room for n entries. The count rises only after an
  // entry has its default conversion, so it covers finished entries alone; an n not above the
  // count does nothing.
  while (m_count < n) {
    ::new (m_block + m_count) ChannelSetting();
    UnitConvHandle::InitDefault(m_block[m_count]);
    ++m_count;
  }
}

// ---- ChannelSettingsCopyAuto

ChannelSettingsCopyAuto::ChannelSettingsCopyAuto(const ChannelSettingsCopyAuto &other)
    : TrevoDisplayInfo(other), units(other.units), creator(other.creator) {
  // The pointer was copied as it is, and the destructor releases it, so this copy needs a
  // reference of its own.
  if (creator) creator->AddRef();
  // The device is cloned, not shared. The reference that Clone returns is kept without another
  // AddRef, and a failed Clone does not stop the copy.
  if (other.device) {
    IChannelDevice *copy = nullptr;
    if (SUCCEEDED(other.device->Clone(&copy))) device = copy;
  }
}

ChannelSettingsCopyAuto::~ChannelSettingsCopyAuto() {
  ReleaseAndClear(device);
  ReleaseAndClear(creator);
}

// ---- ChannelSettings

ChannelSettings::ChannelSettings(DWORD n, IUnknown *creatorObject)
    : ChannelSettingsCopyAuto(n), ZEL::SafeWeakCOMBase(this) {
  creator = creatorObject;
  if (creator) creator->AddRef();
}

ChannelSettings::ChannelSettings(const ChannelSettings &other)
    : IZELChannelSettings(),
      IZELChannelMapping(),
      ChannelSettingsCopyAuto(other),
      ChannelSettingsCopyInit(),
      ZEL::SafeWeakCOMBase(this),
      IZELSafeWeakAccessCpp() {
  // The two interfaces must be queried from the cloned device; taken from other, they would lead
  // to the original's device.
  BindDevice();
}

ChannelSettings::~ChannelSettings() {
  // Done first, so that nobody reaches this object through the link while its members are being
  // released. The base destructor would clear it only afterwards.
  ClearLink();
  ReleaseAndClear(deviceSettings);
  ReleaseAndClear(deviceMapping);
}

// Takes over the caller's reference without AddRef. The old device is released first, so passing
// the same device again needs a further reference.
void ChannelSettings::SetDevice(IChannelDevice *newDevice) {
  ReleaseAndClear(device);
  device = newDevice;
  BindDevice();
}

void ChannelSettings::BindDevice() {
  // Released before the test for a device, so that setting a null device leaves no interface of
  // the old one behind.
  ReleaseAndClear(deviceSettings);
  ReleaseAndClear(deviceMapping);
  if (!device) return;
  void *p = nullptr;
  // A device need not answer either interface. The pointer then stays null and the calls that need
  // it answer E_FAIL or use the local array.
  if (SUCCEEDED(device->QueryInterface(IID_IZELChannelSettings, &p)))
    deviceSettings = static_cast<IZELChannelSettings *>(p);
  p = nullptr;
  if (SUCCEEDED(device->QueryInterface(IID_IZELChannelMapping, &p)))
    deviceMapping = static_cast<IZELChannelMapping *>(p);
}

bool ChannelSettings::ReadUnitsList(ZEL::BinIStream &in) {
  in.GetLong();  // version, not tested
  SettingsStream::BlockReader list(in);
  const DWORD n = SettingsStream::ReadCount(in);
  // Tested before RemoveAll, so a stream that ends in its header leaves the present conversions
  // alone. A later failure returns false with the entries read so far.
  if (!in.Good()) return false;
  units.RemoveAll();
  for (DWORD i = 0; i < n && in.Good(); ++i) {
    // Grows by one entry at a time, so a count larger than the stream's contents takes no memory
    // for entries that never come.
    if (!units.GrowTo(i + 1)) throw std::bad_alloc();
    in.GetLong();  // entry version, not tested
    SettingsStream::BlockReader entry(in);
    if (!in.Good()) break;
    UnitConvHandle::Read(units[i], in);
    entry.Finish();
  }
  list.Finish();
  return in.Good();
}

bool ChannelSettings::WriteUnitsList(ZEL::BinOStream &out) const {
  out.PutLong(kUnitsListVersion);
  SettingsStream::BlockWriter list(out);
  // The reader loops by this count, so it must match the number of blocks that follow.
  SettingsStream::WriteCount(out, units.GetCount());
  for (const ChannelSetting &entry : units) {
    out.PutLong(1);
    SettingsStream::BlockWriter block(out);
    UnitConvHandle::Write(entry, out);
    if (!block.Finish()) return false;
  }
  return list.Finish();
}

bool ChannelSettings::LoadUnitsList(IStorage *settings) {
  // The stream name must stay the same as in SaveUnitsList.
  return SettingsStorage::ReadStream(settings, u"ChannelSettings",
                                     [this](ZEL::BinIStream &in) { return ReadUnitsList(in); });
}

bool ChannelSettings::SaveUnitsList(IStorage *settings) const {
  return SettingsStorage::WriteStream(settings, u"ChannelSettings",
                                      [this](ZEL::BinOStream &out) { return WriteUnitsList(out); });
}

STDMETHODIMP ChannelSettings::QueryInterface(REFIID iid, void **object) {
  return qv::QueryInterfaceList<IZELChannelSettings, IZELChannelMapping, IChannelDisplaySettings2,
                                IZELTrevoDisplaySettings, IZELSafeWeakAccessCpp>(this, iid, object);
}

STDMETHODIMP_(ULONG) ChannelSettings::AddRef() { return m_refs.AddRef(); }

STDMETHODIMP_(ULONG) ChannelSettings::Release() { return m_refs.Release(this); }

STDMETHODIMP ChannelSettings::Clone(IZELChannelSettings **copy) {
  return qv::ComBoundary([&] {
    // The copy constructor also clones the device, so the two objects do not share one. The first
    // reference goes to the caller, or is released at once if copy is null.
    auto *clone = new ChannelSettings(*this);
    if (copy)
      *copy = clone;
    else
      clone->Release();
    return S_OK;
  });
}

STDMETHODIMP ChannelSettings::Detach() {
  if (device) {
    // The device is told before the references go. Afterwards the conversions in the array still
    // work, and a second Detach does nothing.
    device->Detach();
    ReleaseAndClear(device);
    ReleaseAndClear(deviceSettings);
    ReleaseAndClear(deviceMapping);
  }
  return S_OK;
}

STDMETHODIMP ChannelSettings::GetNumChannels(DWORD *count) {
  if (!count) return E_POINTER;
  DWORD n = 0;
  // A failed call may have written n, so it is set back to 0. A device with 16 channels and 4
  // local conversions give 16; without a device the answer is 4.
  if (deviceMapping && FAILED(deviceMapping->GetNumChannels(&n))) n = 0;
  *count = std::max<DWORD>(n, units.GetCount());
  return S_OK;
}

STDMETHODIMP ChannelSettings::GetNumDisplayChannels(DWORD *count) {
  if (!count) return E_POINTER;
  *count = numChannels;
  return S_OK;
}

STDMETHODIMP ChannelSettings::GetUnitsConversion(DWORD context, LONG channel,
                                                 IUnitsConversion **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return qv::ComBoundary([&] {
    if (deviceSettings) {
      // The result code is ignored; what counts is whether a conversion came back. S_FALSE tells
      // the caller that the answer is not from the local array.
      deviceSettings->GetUnitsConversion(context, channel, out);
      if (*out) return S_FALSE;
    }
    // The cast turns a negative channel into a large number, so -1 fails this test and gets the
    // default conversion.
    if (DWORD(channel) < units.GetCount()) {
      *out = units[DWORD(channel)].Get();
      if (*out) (*out)->AddRef();
      return S_OK;
    }
    UnitConvHandle fallback;
    UnitConvHandle::InitDefault(fallback);
    *out = fallback.Get();
    // The caller needs its own reference, as fallback ends with this block.
    if (*out) (*out)->AddRef();
    return S_FALSE;
  });
}

STDMETHODIMP ChannelSettings::SetUnitsConversion(DWORD context, LONG channel,
                                                 IUnitsConversion *conv) {
  // Besides refusing bad channels, this bounds how far the array can grow below.
  if (channel < 0 || DWORD(channel) >= channelLimit) return E_INVALIDARG;
  return qv::ComBoundary([&] {
    DWORD count = 0;
    if (deviceMapping && FAILED(deviceMapping->GetNumChannels(&count))) count = 0;
    // The device hears only of channels it has, and its answer is ignored: the local array is set
    // either way.
    if (deviceSettings && channel < LONG(count))
      deviceSettings->SetUnitsConversion(context, channel, conv);
    UnitConvHandle bound;
    UnitConvHandle::BindConversion(bound, conv);
    // Setting channel 5 in an array of 2 grows it to 6 entries.
    if (!units.GrowTo(DWORD(channel) + 1)) return E_OUTOFMEMORY;
    units[DWORD(channel)] = bound;
    return S_OK;
  });
}

#define QV_FORWARD_SLOT(name)                                                 \
  STDMETHODIMP ChannelSettings::name(DWORD a, LONG b, ULONG_PTR c, void *d) { \
    return deviceSettings ? deviceSettings->name(a, b, c, d) : E_FAIL;        \
  }
// Several of these names also stand in IZELChannelMapping with the same signature. One definition
// overrides both, so either face is served by deviceSettings. Slots with typed arguments or
// another target have their own bodies.
QV_FORWARD_SLOT(DeviceSlot9)
QV_FORWARD_SLOT(DeviceSlot10)
QV_FORWARD_SLOT(DeviceSlot11)
QV_FORWARD_SLOT(DeviceSlot12)
QV_FORWARD_SLOT(DeviceSlot13)
QV_FORWARD_SLOT(DeviceSlot14)
QV_FORWARD_SLOT(DeviceSlot15)
QV_FORWARD_SLOT(DeviceSlot16)
QV_FORWARD_SLOT(DeviceSlot19)
QV_FORWARD_SLOT(DeviceSlot20)
QV_FORWARD_SLOT(DeviceSlot21)
QV_FORWARD_SLOT(DeviceSlot23)
QV_FORWARD_SLOT(DeviceSlot24)
QV_FORWARD_SLOT(DeviceSlot25)
QV_FORWARD_SLOT(DeviceSlot28)
QV_FORWARD_SLOT(DeviceSlot29)
QV_FORWARD_SLOT(DeviceSlot30)
QV_FORWARD_SLOT(DeviceSlot31)
#undef QV_FORWARD_SLOT

STDMETHODIMP ChannelSettings::GetHardwareFlags(DWORD context, LONG channel, DWORD reserved,
                                               DWORD *value) {
  return deviceSettings ? deviceSettings->GetHardwareFlags(context, channel, reserved, value)
                        : E_FAIL;
}

STDMETHODIMP ChannelSettings::DeviceObjectSlot8(DWORD a, LONG b, ULONG_PTR c, void *d) {
  // Goes to the device object itself, so it works even if the device does not answer
  // IZELChannelSettings.
  return device ? device->ObjectSlot8(a, b, c, d) : E_FAIL;
}

STDMETHODIMP ChannelSettings::EnumLinkedChannels(DWORD context, ULONGLONG key,
                                                 IUnknown **channels) {
  return deviceSettings ? deviceSettings->EnumLinkedChannels(context, key, channels) : E_FAIL;
}

STDMETHODIMP ChannelSettings::GetDevice(IUnknown **out) {
  // A null out is accepted here, unlike in the getters above. With no device the answer is S_OK
  // and null; otherwise the caller must release the device.
  if (!out) return S_OK;
  *out = device;
  if (device) device->AddRef();
  return S_OK;
}

STDMETHODIMP ChannelSettings::GetLinkKey(DWORD context, LONG channel, ULONGLONG *key) {
  return deviceSettings ? deviceSettings->GetLinkKey(context, channel, key) : E_FAIL;
}

STDMETHODIMP ChannelSettings::MappingSlot10(DWORD a, LONG b, ULONG_PTR c, void *d) {
  // This slot exists only in the mapping interface, hence deviceMapping.
  return deviceMapping ? deviceMapping->MappingSlot10(a, b, c, d) : E_FAIL;
}

STDMETHODIMP ChannelSettings::MappingSlot13(DWORD a, LONG b, ULONG_PTR c, void *d) {
  return deviceMapping ? deviceMapping->MappingSlot13(a, b, c, d) : E_FAIL;
}

// Returns a reference the caller must release, or null when there is no device, no such interface
// or no object for the channel.
IDeviceChannelObject *ChannelSettings::ChannelObject(LONG channel) const {
  if (!device) return nullptr;
  void *p = nullptr;
  if (FAILED(device->QueryInterface(IID_IDeviceChannelObjects, &p)) || !p) return nullptr;
  auto *objects = static_cast<IDeviceChannelObjects *>(p);
  IDeviceChannelObject *object = nullptr;
  if (FAILED(objects->GetChannelObject(0, channel, &object))) object = nullptr;
  objects->Release();
  return object;
}

STDMETHODIMP ChannelSettings::CallChannelObject(DWORD context, LONG channel, ULONG_PTR value) {
  IDeviceChannelObject *object = ChannelObject(channel);
  if (!object) return E_FAIL;
  const HRESULT hr = object->Call(context, value);
  object->Release();
  return hr;
}

STDMETHODIMP ChannelSettings::AssignChannelTitle(DWORD context, LONG channel, IZELString *title) {
  return qv::ComBoundary([&] {
    const ZEL::String text = title ? ZEL::String::FromInterface(title) : ZEL::String();
    // Stored before the device is asked, so the title stays even if the device refuses it. Without
    // a device object the local title alone is a success.
    StoreChannelTitle(UINT(channel), text);
    IDeviceChannelObject *object = ChannelObject(channel);
    if (!object) return S_OK;
    const HRESULT hr = object->SetTitle(context, text.AsInterface());
    object->Release();
    return hr;
  });
}

}  // namespace Trevo
