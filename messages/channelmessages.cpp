// The channel, device-input and sampling messages: forms, keys, copies and parameter texts.
#include "messages/channelmessages.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "framework/classobject.h"
#include "messages/values/param.h"
#include "messages/values/valueio.h"
#include "messages/values/valuemessages.h"
#include "platform/base/hresult.h"
#include "utility/xzel.h"

namespace ZELTarnivox {

namespace {

using msgio::ReadU16;
using msgio::WriteU16;

// The 32-unit text buffer: written whole, read whole and cut at 31 units without a NUL.
void WriteBuffer(IBinOutStream *out, const WCHAR *buffer, int units) {
  for (int i = 0; i < units; ++i) WriteU16(out, WORD(buffer[i]));
}
bool ReadBuffer(IBinInStream *in, WCHAR *buffer, int units) {
  WCHAR read[64] = {};
  for (int i = 0; i < units; ++i) {
    WORD u = 0;
    if (!ReadU16(in, u)) return false;
    read[i] = WCHAR(u);
  }
  WCHAR *end = std::find(read, read + units - 1, WCHAR(0));
  std::fill(end, read + units, WCHAR(0));
  std::memcpy(buffer, read, sizeof(WCHAR) * units);
  return true;
}
void SetBuffer(WCHAR *buffer, int units, const ZEL::String &text) {
  std::fill(buffer, buffer + units, WCHAR(0));
  const ULONG n = std::min<ULONG>(text.length(), ULONG(units - 1));
  std::copy(text.c_str(), text.c_str() + n, buffer);
}

CComPtr<IUnknown> KeyOf(ISettingsRegistrarKey *key) { return CComPtr<IUnknown>(key); }

// The records below read and write themselves on the system's own streams only.
ZEL::BinIStream &OwnStream(IBinInStream *in) {
  auto *s = dynamic_cast<ZEL::BinIStream *>(in);
  if (!s) throw XZEL(E_NOINTERFACE);
  return *s;
}
ZEL::BinOStream &OwnStream(IBinOutStream *out) {
  auto *s = dynamic_cast<ZEL::BinOStream *>(out);
  if (!s) throw XZEL(E_NOINTERFACE);
  return *s;
}

}  // namespace

// ---------------------------------------------------------------------------------------

IMessage *ChannelMsg::NewCopy() const { return (new ChannelMsg(m_id, 0, channel))->AsMessage(); }

void ChannelMsg::WriteBase(IBinOutStream *out) {
  ActiveViewSpecificMessageBase::WriteBase(out);
  msgio::WriteValue(out, channel);
}

void ChannelMsg::ReadBase(IBinInStream *in) {
  ActiveViewSpecificMessageBase::ReadBase(in);
  DWORD c = 0;
  msgio::ReadValue(in, c);  // 0 from a stream already in error
  channel = c;
}

// ---------------------------------------------------------------------------------------

SetChannelParamMsgBase::SetChannelParamMsgBase(DWORD id, DWORD flags, DWORD channel)
    : ActiveDocSpecificMessageBase(id, flags), channel(channel) {
  MakeKey();
}

void SetChannelParamMsgBase::MakeKey() {
  CComPtr<ISettingsRegistrarKey> key;
  VEK::CreateKeyWithParams(&key.p, m_id, channel, nullptr);
  m_key = KeyOf(key);
}

STDMETHODIMP SetChannelParamMsgBase::Load(IBinInStream *in) {
  const DWORD c = channel;
  CComPtr<IUnknown> key = m_key;
  HRESULT hr = ActiveDocSpecificMessageBase::Load(in);
  if (FAILED(hr)) {
    channel = c;
    m_key = key;
  }
  return hr;
}

void SetChannelParamMsgBase::WriteBase(IBinOutStream *out) {
  ActiveDocSpecificMessageBase::WriteBase(out);
  msgio::WriteValue(out, channel);
}

void SetChannelParamMsgBase::ReadBase(IBinInStream *in) {
  ActiveDocSpecificMessageBase::ReadBase(in);
  DWORD c = 0;
  if (!msgio::ReadValue(in, c)) return;
  channel = c;
  MakeKey();
}

IMessage *ChannelParamStateMsg::NewCopy() const {
  return (new ChannelParamStateMsg(m_id, 0, channel, state))->DropKey()->AsMessage();
}

void ChannelParamStateMsg::WriteBase(IBinOutStream *out) {
  SetChannelParamMsgBase::WriteBase(out);
  msgio::WriteValue(out, state);
}

void ChannelParamStateMsg::ReadBase(IBinInStream *in) {
  SetChannelParamMsgBase::ReadBase(in);
  DWORD s = 0;
  msgio::ReadValue(in, s);  // 0 from a stream already in error
  state = s;
}

ZEL::String ChannelParamStateMsg::ParamText() const {
  using ZEL::Param;
  using ZEL::String;
  using State = Param<String, LONG>;
  return Param<String, LONG, State>(
             u"Channel - Channel number (starting from 0) of the input to turn on/off",
             LONG(channel), State(u"State   - 0 (off) or 1 (on)", LONG(state)))
      .Describe(true);
}

IMessage *SetChannelStr31Msg::NewCopy() const {
  auto *copy = new SetChannelStr31Msg(m_id, 0, channel);
  std::memcpy(copy->m_buffer, m_buffer, sizeof m_buffer);
  return copy->DropKey()->AsMessage();
}

void SetChannelStr31Msg::SetText(const ZEL::String &text) { SetBuffer(m_buffer, kUnits, text); }

void SetChannelStr31Msg::WriteBase(IBinOutStream *out) {
  SetChannelParamMsgBase::WriteBase(out);
  WriteBuffer(out, m_buffer, kUnits);
}

void SetChannelStr31Msg::ReadBase(IBinInStream *in) {
  SetChannelParamMsgBase::ReadBase(in);
  ReadBuffer(in, m_buffer, kUnits);
}

ZEL::String SetChannelStr31Msg::ParamText() const {
  using ZEL::Param;
  using ZEL::String;
  using Text = Param<String, String>;
  return Param<String, LONG, Text>(u"Channel", LONG(channel), Text(u"Text", this->Text()))
      .Describe(true);
}

IMessage *SetChannelDisplaySettingsMsg::NewCopy() const {
  auto *copy = new SetChannelDisplaySettingsMsg(m_id, 0, channel);
  static_cast<ChannelDisplayInfo &>(*copy) = *this;
  return copy->DropKey()->AsMessage();
}

void SetChannelDisplaySettingsMsg::WriteBase(IBinOutStream *out) {
  SetChannelParamMsgBase::WriteBase(out);
  if (msgio::Good(out)) ChannelDisplayInfo::Write(OwnStream(out));
}

void SetChannelDisplaySettingsMsg::ReadBase(IBinInStream *in) {
  SetChannelParamMsgBase::ReadBase(in);
  if (!msgio::Good(in)) return;
  ChannelDisplayInfo read(*this);
  read.Read(OwnStream(in));
  if (msgio::Good(in)) Display() = read;
}

// ---------------------------------------------------------------------------------------

STDMETHODIMP SetChannelOrInputParamMsgBase::Load(IBinInStream *in) {
  const DWORD second = secondIndex;
  HRESULT hr = SetChannelParamMsgBase::Load(in);
  if (FAILED(hr)) secondIndex = second;
  return hr;
}

void SetChannelOrInputParamMsgBase::WriteBase(IBinOutStream *out) {
  SetChannelParamMsgBase::WriteBase(out);
  msgio::WriteValue(out, secondIndex);
}

void SetChannelOrInputParamMsgBase::ReadBase(IBinInStream *in) {
  SetChannelParamMsgBase::ReadBase(in);
  if (!msgio::Good(in)) return;
  DWORD second = 0;
  if (ReadVersion() != 0 && !msgio::ReadValue(in, second)) return;
  secondIndex = second;
}

IMessage *SetDragScaleMsg::NewCopy() const {
  auto *copy = new SetDragScaleMsg(m_id, 0, channel);
  copy->secondIndex = secondIndex;
  copy->rangeTop = rangeTop;
  copy->rangeBottom = rangeBottom;
  return copy->DropKey()->AsMessage();
}

void SetDragScaleMsg::WriteBase(IBinOutStream *out) {
  SetChannelOrInputParamMsgBase::WriteBase(out);
  msgio::WriteValue(out, rangeTop);
  msgio::WriteValue(out, rangeBottom);
}

void SetDragScaleMsg::ReadBase(IBinInStream *in) {
  SetChannelOrInputParamMsgBase::ReadBase(in);
  double top = 0, bottom = 0;
  if (msgio::FormatVersionOf(in) >= 4) {
    if (!msgio::ReadValue(in, top) || !msgio::ReadValue(in, bottom)) return;
  } else {
    DWORD t = 0, b = 0;
    if (!msgio::ReadValue(in, t) || !msgio::ReadValue(in, b)) return;
    top = double(t);
    bottom = double(b);
  }
  rangeTop = top;
  rangeBottom = bottom;
}

ZEL::String SetDragScaleMsg::ParamText() const {
  using ZEL::Param;
  using ZEL::String;
  using Device = Param<String, LONG>;
  using Bottom = Param<String, double, Device>;
  using Top = Param<String, double, Bottom>;
  return Param<String, LONG, Top>(
             u"inputIndex", LONG(channel),
             Top(u"rangeTop", rangeTop,
                 Bottom(u"rangeBottom", rangeBottom, Device(u"deviceIndex", LONG(secondIndex)))))
      .Describe(true);
}

void SetUnitsConversionMsgBase::WriteBase(IBinOutStream *out) {
  SetChannelOrInputParamMsgBase::WriteBase(out);
  if (msgio::Good(out)) UnitConvHandle::Write(conversion, OwnStream(out));
}

void SetUnitsConversionMsgBase::ReadBase(IBinInStream *in) {
  SetChannelOrInputParamMsgBase::ReadBase(in);
  if (!msgio::Good(in)) return;
  UnitConvHandle read(conversion);
  UnitConvHandle::Read(read, OwnStream(in));
  if (msgio::Good(in)) conversion = read;
}

IMessage *SetUnitsConversionMsg::NewCopy() const {
  auto *copy = new SetUnitsConversionMsg(m_id, 0, channel);
  copy->secondIndex = secondIndex;
  copy->conversion = conversion;
  return copy->DropKey()->AsMessage();
}

// ---------------------------------------------------------------------------------------

double MacroStartSamplingData::RunTimeNaN() { return msgio::UnsetNaN(); }

IMessage *StartSamplingMsg::NewCopy() const {
  auto *copy = new StartSamplingMsg(m_id);
  static_cast<MacroStartSamplingData &>(*copy) = *this;
  return copy->AsMessage();
}

void WriteSamplingForm(IBinOutStream *out, double time, DWORD mode, bool flag) {
  WriteU16(out, 1);
  msgio::WriteValue(out, time);
  msgio::WriteValue(out, mode);
  WriteU16(out, flag ? 1 : 0);
}

bool ReadSamplingForm(IBinInStream *in, double &time, DWORD &mode, bool &flag) {
  WORD version = 0;
  if (!ReadU16(in, version) || version != 1) throw XZEL(ZEL_E_OLDVERSION);
  double t = 0;
  DWORD m = 0;
  WORD f = 0;
  if (!msgio::ReadValue(in, t) || !msgio::ReadValue(in, m) || !ReadU16(in, f)) return false;
  time = t;
  mode = m;
  flag = f != 0;
  return true;
}

void StartSamplingMsg::WriteBase(IBinOutStream *out) {
  ActiveDocSpecificMessageBase::WriteBase(out);
  WriteSamplingForm(out, duration, stopMode, wait);
}

void StartSamplingMsg::ReadBase(IBinInStream *in) {
  ActiveDocSpecificMessageBase::ReadBase(in);
  ReadSamplingForm(in, duration, stopMode, wait);
  runTimeEnd = RunTimeNaN();
}

// ---------------------------------------------------------------------------------------

STDMETHODIMP SetParamMessage::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IParamMessage, qv::ThenBase<ActiveDocSpecificMessageBase>>(
      this, iid, out);
}

STDMETHODIMP SetParamMessage::GetParam(DWORD *cls, DWORD *i) {
  if (!cls || !i) return E_POINTER;
  *cls = objectClass;
  *i = index;
  return S_OK;
}

STDMETHODIMP SetParamMessage::GetValue(double *v) {
  if (!v) return E_POINTER;
  *v = value;
  return S_OK;
}

IMessage *SetParamMessage::NewCopy() const {
  return (new SetParamMessage(m_id, 0, objectClass, index, value))->AsMessage();
}

void SetParamMessage::WriteBase(IBinOutStream *out) {
  ActiveDocSpecificMessageBase::WriteBase(out);
  msgio::WriteValue(out, objectClass);
  msgio::WriteValue(out, index);
  msgio::WriteValue(out, value);
}

void SetParamMessage::ReadBase(IBinInStream *in) {
  ActiveDocSpecificMessageBase::ReadBase(in);
  DWORD cls = 0, i = 0;
  double v = 0;
  if (!msgio::ReadValue(in, cls) || !msgio::ReadValue(in, i) || !msgio::ReadValue(in, v)) return;
  objectClass = cls;
  index = i;
  value = v;
  CComPtr<ISettingsRegistrarKey> key;
  VEK::CreateKeyWith3(&key.p, m_id, objectClass, index, nullptr);
  m_key = KeyOf(key);
}

ZEL::String SetParamMessage::ParamText() const {
  using ZEL::Param;
  using ZEL::String;
  using Value = Param<String, double>;
  using Index = Param<String, LONG, Value>;
  return Param<String, LONG, Index>(u"ObjectClass", LONG(objectClass),
                                    Index(u"Index", LONG(index), Value(u"Value", value)))
      .Describe(true);
}

// ---------------------------------------------------------------------------------------

namespace {

DWORD DisplayId(WORD n) { return VEKMakeId(VEK::IdSpaceOf(GUID_VEKSpace87D10240), n); }

template <class M>
IMessage *Counted(M *m) {
  IMessage *message = m->AsMessage();
  message->AddRef();
  return message;
}

}  // namespace

IMessage *DisplayDifferenceMaker::ChannelDisplaySettings(DWORD channel,
                                                         const ChannelDisplayInfo &info) {
  auto *m = new SetChannelDisplaySettingsMsg(DisplayId(5), 0, channel);
  m->Display() = info;
  return Counted(m);
}

IMessage *DisplayDifferenceMaker::DragScale(DWORD channel, double top, double bottom) {
  auto *m = new SetDragScaleMsg(DisplayId(37), 0x8, channel);
  m->rangeTop = top;
  m->rangeBottom = bottom;
  return Counted(m);
}

IMessage *DisplayDifferenceMaker::ChannelString(DWORD channel, const ZEL::String &text) {
  auto *m = new SetChannelStr31Msg(DisplayId(8), 0, channel);
  m->SetText(text);
  return Counted(m);
}

IMessage *DisplayDifferenceMaker::NumDisplayChannels(DWORD count) {
  return Counted(new SetNumDisplayedChannelsMessage(DisplayId(11), count));
}

DisplayDifferenceMaker &TheDisplayDifferenceMaker() {
  static DisplayDifferenceMaker maker;
  return maker;
}

namespace {
// Installs the maker when the library is loaded, removes it when unloaded.
struct InstallMaker {
  InstallMaker() { SetDisplayMessageMaker(&TheDisplayDifferenceMaker()); }
  ~InstallMaker() {
    if (GetDisplayMessageMaker() == &TheDisplayDifferenceMaker()) SetDisplayMessageMaker(nullptr);
  }
} g_installMaker;
}  // namespace

}  // namespace ZELTarnivox

// ---------------------------------------------------------------------------------------

namespace {

using namespace ZELTarnivox;

VEKPersistClass<ChannelMsg> g_channel("ZELTarnivox::ChannelMsg");
VEKPersistClass<ChannelParamStateMsg> g_state("ZELTarnivox::ChannelParamStateMsg");
VEKPersistClass<SetChannelStr31Msg> g_str31("ZELTarnivox::SetChannelStr31Msg");
VEKPersistClass<SetDragScaleMsg> g_dragScale("ZELTarnivox::SetDragScaleMsg");
VEKPersistClass<SetChannelDisplaySettingsMsg> g_display(
    "ZELTarnivox::SetChannelDisplaySettingsMsg");
VEKPersistClass<SetUnitsConversionMsg> g_units("ZELTarnivox::SetUnitsConversionMsg");
VEKPersistClass<StartSamplingMsg> g_sampling("ZELTarnivox::StartSamplingMsg");
VEKPersistClass<SetParamMessage> g_param("ZELTarnivox::SetParamMessage");

IPersistClassObject *const kChannelClasses[] = {&g_channel, &g_state, &g_str31,    &g_dragScale,
                                                &g_display, &g_units, &g_sampling, &g_param};

}  // namespace

IPersistClassObject *const *ChannelMessagePersistClasses(size_t *count) {
  if (count) *count = std::size(kChannelClasses);
  return kChannelClasses;
}
