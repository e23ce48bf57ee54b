/*
 * Gives each channel row a button whose caption and enabled state come from the amplifier input
 * behind that channel, and whose click goes out as a message. A query starts with the channel
 * number: the mapping turns it into an amplifier and an input index, the index is checked against
 * the amplifier's input count, and the input then supplies its name or state. Nothing found is
 * kept between calls, so the hardware objects are asked anew each time. Title, order, width and
 * parent window sit in the base and need no channel.
 */
#include "dialogs/channels/csextbutton.h"

#include "framework/messagerecord.h"
#include "framework/messaging/sender.h"
#include "framework/vekids.h"
#include "platform/com/unknwn.h"
#include "platform/gdi/gdi.h"
#include "utility/text/resstring.h"

namespace ZELTarnivox {

namespace {

constexpr UINT kStrInputAmplifier = 10012;

}  // namespace

CSExtButtonBase::CSExtButtonBase(IZELChannelMapping *p, LONG o, LONG w, ZEL::String t,
                                 ZEL::String x)
    : provider(p), order(o), width(w), title(std::move(t)), text(std::move(x)) {}

STDMETHODIMP CSExtButtonBase::QueryInterface(REFIID iid, void **object) {
  return qv::QueryInterfaceList<ICSDialogControl, ICSDialogButton>(this, iid, object);
}

STDMETHODIMP_(ULONG) CSExtButtonBase::Release() { return refs.Release(this); }

STDMETHODIMP CSExtButtonBase::GetTitle(IZELString **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  title.GetInterface(out);
  return S_OK;
}

STDMETHODIMP CSExtButtonBase::GetWidth(HDC dc, LONG *out) {
  if (!out) return E_POINTER;
  // Zeroed first, so that a failed metrics call gives width 0 instead of a random value. With a
  // width of 17 and an average character of 6 pixels the column asks for 102 pixels.
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  *out = width * tm.tmAveCharWidth;
  return S_OK;
}

STDMETHODIMP CSExtButtonBase::GetOrder(LONG *out) {
  if (!out) return E_POINTER;
  *out = order;
  return S_OK;
}

STDMETHODIMP CSExtButtonBase::GetKind(LONG *out) {
  if (!out) return E_POINTER;
  *out = 0;
  return S_OK;
}

STDMETHODIMP CSExtButtonBase::GetWidthMode(DWORD *out) {
  if (!out) return E_POINTER;
  *out = 0;
  return S_OK;
}

STDMETHODIMP CSExtButtonBase::SetParentWindow(HWND window) {
  parent = window;
  return S_OK;
}

STDMETHODIMP CSExtButtonBase::GetText(LONG, IZELString **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  text.GetInterface(out);
  return S_OK;
}

// Both outputs are reset before the mapping is asked, and its result code is not looked at:
// success means that an amplifier pointer arrived. The index is passed on unchecked, so FindInput
// compares it with the input count.
bool CSExtButtonBase::FindAmplifier(LONG channel, CComPtr<IInputAmplifier> &amplifier,
                                    LONG &index) const {
  amplifier.Release();
  index = -1;
  if (!provider) return false;
  // The mapping's seventh operation: (0, channel, out amplifier, out input index).
  provider->DeviceSlot30(0, channel, reinterpret_cast<ULONG_PTR>(&amplifier.p), &index);
  return amplifier != nullptr;
}

CComPtr<IAmplifierInput> CSExtButtonBase::FindInput(LONG channel) const {
  CComPtr<IInputAmplifier> amplifier;
  LONG index = -1;
  CComPtr<IAmplifierInput> input;
  if (!FindAmplifier(channel, amplifier, index)) return input;
  LONG count = 0;
  // An amplifier with 2 inputs accepts the indexes 0 and 1; 2, or the -1 left when the mapping
  // wrote no index, yields a null input.
  if (FAILED(amplifier->GetInputCount(&count)) || index < 0 || index >= count) return input;
  amplifier->GetInput(0, index, &input.p);
  return input;
}

CSButtonInputAmp::CSButtonInputAmp(IZELChannelMapping *p)
    : CSExtButtonBase(
          p, 40, 17,
          [] {
            ZEL::String t;
            ZEL::LoadResString(t, nullptr, kStrInputAmplifier, true);
            return t;
          }(),
          ZEL::String(u"Button Text")) {}

STDMETHODIMP CSButtonInputAmp::IsEnabled(LONG channel, VARIANT_BOOL *enabled) {
  if (!enabled) return E_POINTER;
  CComPtr<IAmplifierInput> input = FindInput(channel);
  *enabled = input && input->IsAvailable() != 0 && input->IsConnected() != 0 ? VARIANT_TRUE
                                                                             : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP CSButtonInputAmp::IsAffectedBy(DWORD event, LONG, VARIANT_BOOL *affected) {
  if (!affected) return E_POINTER;
  // Ids are resolved at run time, so the result below also demands a non-zero event: an id that
  // came back as 0 must not match event 0.
  const bool hit = event == VEKDynamicId<GUID_VEKSpace4EC14960, 18>() ||
                   event == VEKDynamicId<GUID_VEKSpace4EC14960, 19>();
  *affected = hit && event != 0 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP CSButtonInputAmp::GetText(LONG channel, IZELString **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CComPtr<IAmplifierInput> input = FindInput(channel);
  CComPtr<IZELString> name;
  if (!input || FAILED(input->GetName(0xC0000000u, &name.p)) || !name) return E_INVALIDARG;
  ZEL::String caption = ZEL::String::FromInterface(name.p);
  caption += u"...";
  caption.GetInterface(out);
  return S_OK;
}

STDMETHODIMP CSButtonInputAmp::OnClick(LONG channel) {
  CComPtr<IInputAmplifier> amplifier;
  LONG index = -1;
  CComPtr<IMessageHandler> handler;
  // The click needs the amplifier and its message handler but not the input; when either is absent
  // the click does nothing and still reports S_OK.
  if (!FindAmplifier(channel, amplifier, index) ||
      FAILED(
          amplifier->QueryInterface(IID_IMessageHandler, reinterpret_cast<void **>(&handler.p))) ||
      !handler)
    return S_OK;
  Trevo::RecordWriter record;
  record.U32(DWORD(channel));
  VEKMessageSender sender;
  sender.SendIdMessage(handler,
                       MessageIdRecord{VEKDynamicId<GUID_VEKSpace87D10240, 51>(), 0, nullptr,
                                       record.Data()},
                       0x20);
  return S_OK;
}

}  // namespace ZELTarnivox
