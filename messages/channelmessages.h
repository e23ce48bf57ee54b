// Messages that address one channel, one input of a recording device, or the device's
// sampling. All are of the lighter family: base header, then their own fields. Class ids
// are numbers of the space {743AFA10-0E4F-11D3-B871-008048C36FE8}.
//
// Key objects: a channel-parameter message holds the key factory's key of (id, channel),
// made when it is constructed and again when it is read; a device-parameter message the key
// of (id, object class, index), made when it is read. Copies have no key object.
//
// Threads: GUI thread, as every message.
#pragma once

#include <limits>

#include "data/settings/displayinfo.h"
#include "data/units/unitsconv.h"
#include "framework/messaging/messages.h"
#include "messages/messagebases.h"
#include "messages/persistclass.h"

namespace ZELTarnivox {

template <WORD N>
struct DeviceMsgTypeId {
  static constexpr WORD kNumber = N;
  static DWORD Id() { return VEKDynamicId<GUID_VEKSpace743AFA10, N>(); }
};

// A message to the active view about one channel: number 0. Form: u32 channel. No
// parameter text.
class ChannelMsg : public ActiveViewSpecificMessageBase {
 public:
  explicit ChannelMsg(DWORD id = 0, DWORD flags = 0, DWORD channel = 0)
      : ActiveViewSpecificMessageBase(id, flags), channel(channel) {}
  IMessage *NewCopy() const override;
  void WriteBase(IBinOutStream *out) override;
  void ReadBase(IBinInStream *in) override;
  DWORD ClassId() const override { return DeviceMsgTypeId<0>::Id(); }

  DWORD channel;
};

// The base of the messages that set a parameter of one channel.
class SetChannelParamMsgBase : public ActiveDocSpecificMessageBase {
 public:
  explicit SetChannelParamMsgBase(DWORD id = 0, DWORD flags = 0, DWORD channel = 0);
  // A failed load leaves channel and key as they were.
  STDMETHODIMP Load(IBinInStream *in) override;
  void WriteBase(IBinOutStream *out) override;
  void ReadBase(IBinInStream *in) override;

  DWORD channel;

 protected:
  void MakeKey();
  // Copies carry no key object.
  SetChannelParamMsgBase *DropKey() {
    m_key.Release();
    return this;
  }
};

// A channel switched on (1) or off (0): number 2. Form: u32 channel, u32 state.
class ChannelParamStateMsg : public SetChannelParamMsgBase {
 public:
  explicit ChannelParamStateMsg(DWORD id = 0, DWORD flags = 0, DWORD channel = 0, DWORD state = 0)
      : SetChannelParamMsgBase(id, flags, channel), state(state) {}
  IMessage *NewCopy() const override;
  void WriteBase(IBinOutStream *out) override;
  void ReadBase(IBinInStream *in) override;
  DWORD ClassId() const override { return DeviceMsgTypeId<2>::Id(); }
  ZEL::String ParamText() const override;

  DWORD state;
};

// A channel's text of at most 31 units: number 3. Form: u32 channel, the 64-byte buffer
// raw. A stored buffer without a NUL is cut at 31 units.
class SetChannelStr31Msg : public SetChannelParamMsgBase {
 public:
  static constexpr int kUnits = 32;
  using SetChannelParamMsgBase::SetChannelParamMsgBase;
  IMessage *NewCopy() const override;
  void WriteBase(IBinOutStream *out) override;
  void ReadBase(IBinInStream *in) override;
  DWORD ClassId() const override { return DeviceMsgTypeId<3>::Id(); }
  ZEL::String ParamText() const override;

  void SetText(const ZEL::String &text);
  ZEL::String Text() const { return ZEL::String::FromWideN(m_buffer, kUnits - 1); }
  const WCHAR *Buffer() const { return m_buffer; }

 private:
  WCHAR m_buffer[kUnits] = {};
};

// The display settings of one channel: number 6. Form: u32 channel, then the channel
// display record as the record writes and reads itself. New: the record of channel 0. A
// failed read leaves the record as it was.
class SetChannelDisplaySettingsMsg : public SetChannelParamMsgBase, public ChannelDisplayInfo {
 public:
  explicit SetChannelDisplaySettingsMsg(DWORD id = 0, DWORD flags = 0, DWORD channel = 0)
      : SetChannelParamMsgBase(id, flags, channel), ChannelDisplayInfo(0) {}
  IMessage *NewCopy() const override;
  void WriteBase(IBinOutStream *out) override;
  void ReadBase(IBinInStream *in) override;
  DWORD ClassId() const override { return DeviceMsgTypeId<6>::Id(); }
  ChannelDisplayInfo &Display() { return *this; }
};

// The base of the messages with a second index after the channel; format version 1. A
// stored format version 0 has no second index (it reads as 0).
class SetChannelOrInputParamMsgBase : public SetChannelParamMsgBase {
 public:
  using SetChannelParamMsgBase::SetChannelParamMsgBase;
  DWORD FormatVersion() const override { return 1; }
  // A failed load leaves the second index as it was too.
  STDMETHODIMP Load(IBinInStream *in) override;
  void WriteBase(IBinOutStream *out) override;
  void ReadBase(IBinInStream *in) override;

  DWORD secondIndex = 0;
};

// A channel's drag-scale range: number 8; the second index is the device index. The range
// is two f64 in the stream, read as two u32 from streams of format version below 4.
class SetDragScaleMsg : public SetChannelOrInputParamMsgBase {
 public:
  using SetChannelOrInputParamMsgBase::SetChannelOrInputParamMsgBase;
  // Read into a message whose range is 0 until the stream gives one.
  static SetDragScaleMsg *NewForReading(DWORD) {
    auto *m = new SetDragScaleMsg();
    m->rangeTop = m->rangeBottom = 0.0;
    return m;
  }
  IMessage *NewCopy() const override;
  void WriteBase(IBinOutStream *out) override;
  void ReadBase(IBinInStream *in) override;
  DWORD ClassId() const override { return DeviceMsgTypeId<8>::Id(); }
  ZEL::String ParamText() const override;

  double rangeTop = 32000.0;
  double rangeBottom = -32000.0;
};

class SetUnitsConversionMsgBase : public SetChannelOrInputParamMsgBase {
 public:
  explicit SetUnitsConversionMsgBase(DWORD id = 0, DWORD flags = 0, DWORD channel = 0)
      : SetChannelOrInputParamMsgBase(id, flags, channel) {
    UnitConvHandle::InitDefault(conversion);
  }
  void WriteBase(IBinOutStream *out) override;
  void ReadBase(IBinInStream *in) override;

  UnitConvHandle conversion;  // the default conversion until one is set
};

// A channel's units conversion: number 4. Form: u32 channel, u32 second index, the
// conversion in its own stream form. A copy shares the conversion.
class SetUnitsConversionMsg : public SetUnitsConversionMsgBase {
 public:
  using SetUnitsConversionMsgBase::SetUnitsConversionMsgBase;
  IMessage *NewCopy() const override;
  DWORD ClassId() const override { return DeviceMsgTypeId<4>::Id(); }
};

// The sampling run of a macro step. The wait message of macros reads the same way.
struct MacroStartSamplingData {
  double duration = 10.0;
  double runTimeEnd = RunTimeNaN();  // not stored
  DWORD stopMode = 0;
  bool wait = true;

  static double RunTimeNaN();  // bits 0x7FF8700000000000
};

// The sampling form, which the macro wait shares: u16 own version 1, f64 time, u32 mode,
// u16 flag. The reader throws XZEL 0xA0048204 for a stream in error or another own
// version, and answers false (the values untouched) for a short read.
void WriteSamplingForm(IBinOutStream *out, double time, DWORD mode, bool flag);
bool ReadSamplingForm(IBinInStream *in, double &time, DWORD &mode, bool &flag);

// Starts sampling: number 9. Form: u16 own version 1, f64 duration, u32 stop mode, u16 wait
// flag. The reader throws XZEL 0xA0048204 for another own version or a stream in error
// (Load answers the code); the run-time end value becomes NaN on every read.
class StartSamplingMsg : public ActiveDocSpecificMessageBase, public MacroStartSamplingData {
 public:
  explicit StartSamplingMsg(DWORD id = 0, DWORD flags = 0)
      : ActiveDocSpecificMessageBase(id, flags) {}
  IMessage *NewCopy() const override;
  void WriteBase(IBinOutStream *out) override;
  void ReadBase(IBinInStream *in) override;
  DWORD ClassId() const override { return DeviceMsgTypeId<9>::Id(); }
};

QV_DEFINE_IID(IParamMessage, "{70A93798-183E-4C44-9EBE-E72ADCE50511}");
struct IParamMessage : IUnknown {
  STDMETHOD(GetParam)(DWORD *objectClass, DWORD *index) PURE;  // 3
  STDMETHOD(GetValue)(double *value) PURE;                     // 4
};

// A device parameter: number 10. Form: u32 object class, u32 index, f64 value.
class SetParamMessage : public ActiveDocSpecificMessageBase, public IParamMessage {
 public:
  explicit SetParamMessage(DWORD id = 0, DWORD flags = 0, DWORD objectClass = 0, DWORD index = 0,
                           double value = 0)
      : ActiveDocSpecificMessageBase(id, flags),
        objectClass(objectClass),
        index(index),
        value(value) {}

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ActiveDocSpecificMessageBase::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return ActiveDocSpecificMessageBase::Release(); }
  STDMETHODIMP GetParam(DWORD *objectClass, DWORD *index) override;
  STDMETHODIMP GetValue(double *value) override;

  IMessage *NewCopy() const override;
  void WriteBase(IBinOutStream *out) override;
  void ReadBase(IBinInStream *in) override;
  DWORD ClassId() const override { return DeviceMsgTypeId<10>::Id(); }
  ZEL::String ParamText() const override;

  DWORD objectClass;
  DWORD index;
  double value;
};

// The maker through which the display settings send their differences: display settings
// (n = 5), drag scale (n = 37, flags 0x8), channel text (n = 8) and the number of display
// channels (n = 11) of the space {87D10240-...}. Installed while this library is loaded.
class DisplayDifferenceMaker final : public DisplayMessageMaker {
 public:
  IMessage *ChannelDisplaySettings(DWORD channel, const ChannelDisplayInfo &info) override;
  IMessage *DragScale(DWORD channel, double top, double bottom) override;
  IMessage *ChannelString(DWORD channel, const ZEL::String &text) override;
  IMessage *NumDisplayChannels(DWORD count) override;
};
DisplayDifferenceMaker &TheDisplayDifferenceMaker();

}  // namespace ZELTarnivox

// The persist classes of these messages, in one table.
IPersistClassObject *const *ChannelMessagePersistClasses(size_t *count);
