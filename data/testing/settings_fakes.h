// Fakes the settings tests share: a sampling device of n channels that logs what reaches it,
// and display messages recorded as text with the maker and sink that carry them.
#pragma once

#include <string>
#include <vector>

#include "data/settings/channelsettings.h"
#include "data/settings/displayinfo.h"

namespace settingstest {

// A units conversion other than the default, scaled by gain.
inline UnitConvHandle Conversion(double scale) {
  // Only the scale varies between two results; the other UnitScaleInfo fields and the text are
  // fixed, so Conversion(0.25) and Conversion(0.5) differ in that one number.
  UnitConvHandle h;
  UnitConvHandle::Bind(h, UnitScaleInfo{scale, 0, 32767, -32767, 3, 1, -1}, ZEL::String(u"V"),
                       nullptr, ZEL::String());
  return h;
}

// A device of n channels that logs what reaches it; clones share the log.
class FakeDevice final : public IChannelDevice,
                         public IZELChannelSettings,
                         public IZELChannelMapping,
                         public IDeviceChannelObjects,
                         public IDeviceChannelObject {
 public:
  // The log is borrowed, so the vector must outlive the device and each of its clones.
  FakeDevice(DWORD n, std::vector<std::string> *log, int generation = 0)
      : channels(n), log(log), generation(generation) {}
  virtual ~FakeDevice() = default;

  // IChannelDevice and IDeviceChannelObject are not in this list; the second is handed out by
  // GetChannelObject instead.
  STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
    return qv::QueryInterfaceList<qv::NoUnknown, IZELChannelSettings, IZELChannelMapping,
                                  qv::Member<&FakeDevice::ObjectsIfPerChannel,
                                             IDeviceChannelObjects>>(this, iid, object);
  }
  // The per-channel objects face is answered only while perChannel is set.
  IDeviceChannelObjects *ObjectsIfPerChannel() { return perChannel ? this : nullptr; }
  // This one override serves all the interface bases, so a reference taken through any face keeps
  // the whole device alive.
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override {
    // The count is copied first because refs no longer exists after the delete.
    const ULONG n = --refs;
    if (n == 0) delete this;
    return n;
  }
  // The suffix tells which device in a chain of clones was called: "detach@0" is the first device,
  // "detach@1" a clone of it.
  void Log(const std::string &s) { log->push_back(s + "@" + std::to_string(generation)); }

  // IChannelDevice
  STDMETHODIMP Clone(IChannelDevice **copy) override {
    // Logged under the number of the device being cloned, so the first clone leaves "clone@0" and
    // its own entries end in "@1". The copy takes the channel count and log only; perChannel,
    // available and own go back to their defaults.
    Log("clone");
    *copy = new FakeDevice(channels, log, generation + 1);
    return S_OK;
  }
  STDMETHODIMP Detach() override {
    Log("detach");
    return S_OK;
  }
  // The answer 8 is a success code other than S_OK, so a test can tell whether the result was
  // passed on unchanged.
  STDMETHODIMP ObjectSlot8(DWORD a, LONG b, ULONG_PTR, void *) override {
    Log("object8 " + std::to_string(a) + " " + std::to_string(b));
    return 8;
  }
  STDMETHODIMP CheckAvailable(DWORD, DWORD, DWORD) override { return available; }

  // IZELChannelSettings
  STDMETHODIMP Clone(IZELChannelSettings **) override { return E_NOTIMPL; }
  STDMETHODIMP GetNumChannels(DWORD *n) override {
    *n = channels;
    return S_OK;
  }
  STDMETHODIMP GetNumDisplayChannels(DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP GetUnitsConversion(DWORD, LONG channel, IUnitsConversion **out) override {
    // S_FALSE also passes SUCCEEDED, and out is left unwritten here, so a caller must compare with
    // S_OK or clear its pointer beforehand.
    if (channel != 0) return S_FALSE;
    *out = own.Get();
    (*out)->AddRef();
    return S_OK;
  }
  STDMETHODIMP SetUnitsConversion(DWORD, LONG channel, IUnitsConversion *) override {
    // The conversion is logged but not kept: GetUnitsConversion goes on answering own.
    Log("set units " + std::to_string(channel));
    return S_OK;
  }
  STDMETHODIMP DeviceSlot9(DWORD a, LONG b, ULONG_PTR c, void *) override {
    // Unlike the entry of DeviceSlot31, this one includes the third argument: 0, 1 and 5 on the
    // first device give "slot9 0 1 5@0".
    Log("slot9 " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
    return 9;
  }
  STDMETHODIMP DeviceSlot31(DWORD a, LONG b, ULONG_PTR, void *) override {
    Log("slot31 " + std::to_string(a) + " " + std::to_string(b));
    return 31;
  }
  STDMETHODIMP GetHardwareFlags(DWORD, LONG channel, DWORD, DWORD *value) override {
    *value = channel == 1 ? 0x80000000u : 0;
    return S_OK;
  }
  STDMETHODIMP EnumLinkedChannels(DWORD, ULONGLONG, IUnknown **channelsOut) override {
    *channelsOut = nullptr;
    // Success comes with a null pointer, so callers must test the pointer and not just the result.
    return S_OK;
  }
  STDMETHODIMP GetDevice(IUnknown **) override { return E_NOTIMPL; }
  STDMETHODIMP GetLinkKey(DWORD, LONG channel, ULONGLONG *key) override {
    *key = SavedRangeKey(7, DWORD(channel));
    return S_OK;
  }
  STDMETHODIMP CallChannelObject(DWORD, LONG, ULONG_PTR) override { return E_NOTIMPL; }
  STDMETHODIMP AssignChannelTitle(DWORD, LONG, IZELString *) override { return E_NOTIMPL; }
  // IZELChannelMapping
  STDMETHODIMP MappingSlot13(DWORD, LONG, ULONG_PTR, void *) override { return 13; }
  // IDeviceChannelObjects and one object for channels below 2
  STDMETHODIMP GetChannelObject(DWORD, LONG channel, IDeviceChannelObject **object) override {
    // The bound is 2 whatever the device's channel count is.
    if (channel >= 2) return E_FAIL;
    *object = this;
    // The object is the device itself, so the caller's reference counts on the device, and Call
    // and SetTitle write to the same log without saying which channel they came through.
    AddRef();
    return S_OK;
  }
  STDMETHODIMP Call(DWORD, ULONG_PTR value) override {
    Log("call " + std::to_string(value));
    return S_OK;
  }
  STDMETHODIMP SetTitle(DWORD, IZELString *title) override {
    Log("title " + ZEL::String::FromInterface(title).ToUtf8());
    return S_OK;
  }

  DWORD channels;
  std::vector<std::string> *log;
  int generation;
  // Read at each query, so a change affects later queries but not pointers already handed out.
  bool perChannel = true;
  HRESULT available = S_OK;
  UnitConvHandle own = Conversion(0.25);
  // Starts at 1: the creator owns that reference and must release it or attach it to a smart
  // pointer without adding another.
  ULONG refs = 1;
};

// Carries only a text and a count; the message's content calls answer E_NOTIMPL, so tests compare
// the text.
class RecordedMessage final : public IMessage {
 public:
  virtual ~RecordedMessage() = default;
  explicit RecordedMessage(std::string text) : text(std::move(text)) {}
  STDMETHODIMP QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG n = --refs;
    if (n == 0) delete this;
    return n;
  }
  STDMETHODIMP Load(IBinInStream *) override { return E_NOTIMPL; }
  STDMETHODIMP Save(IBinOutStream *) override { return E_NOTIMPL; }
  STDMETHODIMP GetClassId(DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP GetId(DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP GetFlags(DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP Clone(IMessage **) override { return E_NOTIMPL; }
  STDMETHODIMP GetData(const void **) override { return E_NOTIMPL; }
  STDMETHODIMP SetSender(const void *) override { return E_NOTIMPL; }
  STDMETHODIMP IsSender(const void *, VARIANT_BOOL *) override { return E_NOTIMPL; }
  STDMETHODIMP GetKey(IUnknown **) override { return E_NOTIMPL; }
  std::string text;
  ULONG refs = 1;
};

class RecordingMaker : public DisplayMessageMaker {
 public:
  // Registers itself for as long as it lives, so it must exist before the code under test asks for
  // a message.
  RecordingMaker() { SetDisplayMessageMaker(this); }
  // Clears the registration rather than restoring an earlier maker, so makers should not be
  // nested.
  ~RecordingMaker() override { SetDisplayMessageMaker(nullptr); }
  IMessage *ChannelDisplaySettings(DWORD channel, const ChannelDisplayInfo &) override {
    return new RecordedMessage("display " + std::to_string(channel));
  }
  // The casts drop the fraction toward zero: channel 0 with 2.9 and -2.9 gives "drag 0 2 -2".
  IMessage *DragScale(DWORD channel, double top, double bottom) override {
    return new RecordedMessage("drag " + std::to_string(channel) + " " + std::to_string(int(top)) +
                               " " + std::to_string(int(bottom)));
  }
  IMessage *ChannelString(DWORD channel, const ZEL::String &text) override {
    return new RecordedMessage("title " + std::to_string(channel) + " " + text.ToUtf8());
  }
  IMessage *NumDisplayChannels(DWORD count) override {
    return new RecordedMessage("count " + std::to_string(count));
  }
};

class RecordingSink : public DisplayMessageSink {
 public:
  HRESULT Send(IMessage *message) override {
    // The cast holds only for messages built by RecordingMaker. The text is copied and no
    // reference is taken or released, so the message stays the sender's.
    sent.push_back(static_cast<RecordedMessage *>(message)->text);
    return S_OK;
  }
  std::vector<std::string> sent;
};

// Display settings whose registrar of setting messages a test may give.
class DisplayWithStore : public TrevoDisplayInfo {
 public:
  using TrevoDisplayInfo::TrevoDisplayInfo;
  STDMETHODIMP QuerySettingsRegistrar(ISettingsRegistrar **out) override {
    *out = store;
    // Assigning to the raw pointer adds no reference, so the caller's is added here. Going through
    // p is needed because CComPtr's own arrow operator hides AddRef.
    if (store) store.p->AddRef();
    return store ? S_OK : E_NOTIMPL;
  }
  // Empty by default, in which case the query gives a null pointer and E_NOTIMPL.
  CComPtr<ISettingsRegistrar> store;
};

}  // namespace settingstest
