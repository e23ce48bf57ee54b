// The short text message and the channel-area heights message.
#include "messages/namedmessages.h"

#include <algorithm>
#include <cstring>

#include "framework/classobject.h"
#include "framework/vekids.h"
#include "messages/values/param.h"
#include "messages/values/valueio.h"
#include "messages/values/variantconv.h"
#include "platform/base/hresult.h"
#include "utility/xzel.h"

IMessage *Str31Msg::NewCopy() const {
  auto *copy = new Str31Msg(m_id);
  std::memcpy(copy->m_buffer, m_buffer, sizeof m_buffer);
  return copy->AsMessage();
}

void Str31Msg::SetText(const ZEL::String &text) {
  std::fill(std::begin(m_buffer), std::end(m_buffer), WCHAR(0));
  const ULONG n = std::min<ULONG>(text.length(), kUnits - 1);
  std::copy(text.c_str(), text.c_str() + n, m_buffer);
}

void Str31Msg::WriteBase(IBinOutStream *out) {
  ActiveDocSpecificMessageBase::WriteBase(out);
  BYTE raw[2 * kUnits];
  for (int i = 0; i < kUnits; ++i) {
    raw[2 * i] = BYTE(m_buffer[i]);
    raw[2 * i + 1] = BYTE(m_buffer[i] >> 8);
  }
  msgio::WriteRaw(out, raw, sizeof raw);
}

void Str31Msg::ReadBase(IBinInStream *in) {
  ActiveDocSpecificMessageBase::ReadBase(in);
  if (!msgio::Good(in)) return;
  BYTE raw[2 * kUnits];
  in->ReadBytes(raw, sizeof raw);
  if (!msgio::Good(in)) return;
  for (int i = 0; i < kUnits; ++i) m_buffer[i] = WCHAR(raw[2 * i] | raw[2 * i + 1] << 8);
  // A buffer without a NUL is cut at 31 units; what follows the text is zero.
  const WCHAR *end = std::find(m_buffer, m_buffer + kUnits - 1, WCHAR(0));
  std::fill(const_cast<WCHAR *>(end), m_buffer + kUnits, WCHAR(0));
}

// ---------------------------------------------------------------------------------------

namespace {

CComPtr<IUnknown> ViewKey(DWORD viewTypeId) {
  CComPtr<ISettingsRegistrarKey> key;
  VEK::CreateKeyWith3(&key.p, VEKIds::SetChannelHeights, viewTypeId, 1, nullptr);
  return CComPtr<IUnknown>(key.p);
}
}  // namespace

PositionDragRectsMsg::PositionDragRectsMsg(DWORD id, const Positions &positions, DWORD viewTypeId)
    : VEKIdMessage(id, 0x100020, viewTypeId, 1, ViewKey(viewTypeId)), m_positions(positions) {}

IMessage *PositionDragRectsMsg::NewCopy() const {
  return (new PositionDragRectsMsg(*this))->AsMessage();
}

DWORD PositionDragRectsMsg::ClassId() const { return TrevoMsgTypeId<0>::Id(); }

HRESULT PositionDragRectsMsg::SaveOwn(IBinOutStream *out) {
  const DWORD n = m_positions.GetCount();
  msgio::WriteValue(out, n);
  msgio::WriteValue(out, 0u - n);
  for (DWORD i = 0; i < n; ++i) msgio::WriteValue(out, m_positions[i]);
  return msgio::Good(out) ? S_OK : E_FAIL;
}

HRESULT PositionDragRectsMsg::ReadOwn(IBinInStream *in) {
  DWORD n = 0, check = 0;
  if (!msgio::ReadValue(in, n) || !msgio::ReadValue(in, check)) return E_FAIL;
  if (n + check != 0) throw XZEL(ZEL_E_BADCOUNT);
  Positions read;  // grows with what the stream holds, never from n alone
  for (DWORD i = 0; i < n; ++i) {
    float v = 0;
    if (!msgio::ReadValue(in, v)) return E_FAIL;
    read.Add(v);
  }
  m_pending = read;
  return S_OK;
}

ZEL::String PositionDragRectsMsg::ParamText() const {
  const DWORD n = m_positions.GetCount();
  auto array = ZEL::Automation::SafeArray<float>::Create(0, n);
  for (DWORD i = 0; i < n; ++i) array[i] = m_positions[i];
  ZEL::Automation::ClassicOStringStream out;
  ZEL::param_detail::WriteLevel(out, u"SAFEARRAY", u"RelPosArray",
                                ZEL::Automation::SafeArrayToText(array), true);
  out << u',';
  ZEL::Param<ZEL::String, VEKId>(u"ViewId", VEKId(m_viewClassId)).DescribeInto(out, true);
  return out.str();
}

// ---------------------------------------------------------------------------------------

namespace {

VEKPersistClass<Str31Msg> g_str31("Str31Msg");
VEKPersistClass<PositionDragRectsMsg> g_dragRects("PositionDragRectsMsg");

IPersistClassObject *const kNamedClasses[] = {&g_str31, &g_dragRects};

}  // namespace

IPersistClassObject *const *NamedMessagePersistClasses(size_t *count) {
  if (count) *count = std::size(kNamedClasses);
  return kNamedClasses;
}
