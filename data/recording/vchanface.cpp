// TrevoMemData's ISetVirtualChans face: argument checks and string conversion over VChans.
#include <cstring>

#include "data/recording/trevomemdata.h"
#include "platform/vek/zelstring.h"
#include "utility/arrays/interfaceenum.h"

namespace ZELData {

namespace {

using NameEnum = InterfaceEnum::EnumArray<IEnumVChanName, IAutoZELString>;

// The callers below test text for null before they come here.
ZEL::String In(IZELString *text) { return ZEL::String::FromInterface(text); }

}  // namespace

STDMETHODIMP TrevoMemData::AddVirtualChannel(LONG value, WORD flag, IZELString *name,
                                             IZELString **finalName, ULONGLONG *channelId) {
  if (!finalName || !channelId) return E_INVALIDARG;
  ZEL::String made;
  // A null name goes in as an empty one, for which Add makes a name itself. The name in use can
  // differ from the one asked for, so it is handed back through finalName.
  virtualChannels.Add(value, flag != 0, name ? In(name) : ZEL::String(), &made, channelId);
  made.GetInterface(finalName);
  return S_OK;
}

STDMETHODIMP TrevoMemData::RemoveVirtualChannel(IZELString *name) {
  return name ? virtualChannels.Remove(In(name)) : E_INVALIDARG;
}

STDMETHODIMP TrevoMemData::FindVirtualChannel(IZELString *name, ULONGLONG *channelId) {
  if (!channelId) return E_INVALIDARG;
  // Writes the same value that VChans::Find gives for an unknown name, so a caller may test the
  // identifier alone.
  if (!name) {
    *channelId = kNoChannelId;
    return E_INVALIDARG;
  }
  return virtualChannels.Find(In(name), channelId);
}

STDMETHODIMP TrevoMemData::GetVirtualChannelName(ULONGLONG channelId, IZELString **name) {
  if (!name) return E_INVALIDARG;
  ZEL::String found;
  HRESULT hr = virtualChannels.GetName(channelId, &found);
  // On failure *name is left unwritten. An empty slot is no failure: it gives S_OK and an empty
  // text.
  if (SUCCEEDED(hr)) found.GetInterface(name);
  return hr;
}

STDMETHODIMP TrevoMemData::AddChannelMapping(ULONGLONG key, const VChanMapping *mapping) {
  return mapping ? virtualChannels.AddMapping(key, *mapping) : E_INVALIDARG;
}

STDMETHODIMP TrevoMemData::FindChannelMapping(LONG key, LONG n, VChanMapping *mapping,
                                              LONG *count) {
  if (!mapping || !count) return E_INVALIDARG;
  return virtualChannels.FindMapping(key, n, mapping, count);
}

STDMETHODIMP TrevoMemData::FindChannelMapping(DWORD, DWORD keyChannel, DWORD n, BYTE mapping[16],
                                              DWORD *count) {
  if (!mapping || !count) return E_INVALIDARG;
  VChanMapping found;
  // Copied rather than cast, as a byte array need not be aligned for VChanMapping. Filling found
  // first means that with no match the copy back returns the caller's own bytes.
  std::memcpy(&found, mapping, sizeof found);
  LONG total = 0;
  // An n of 0xFFFFFFFF becomes -1, which matches no position: the call then answers S_FALSE but
  // still gives the count.
  HRESULT hr = virtualChannels.FindMapping(LONG(keyChannel), LONG(n), &found, &total);
  std::memcpy(mapping, &found, sizeof found);
  *count = DWORD(total);
  return hr;
}

STDMETHODIMP TrevoMemData::RemoveChannelMapping(ULONGLONG key, const VChanMapping *mapping) {
  return mapping ? virtualChannels.RemoveMapping(key, *mapping) : E_INVALIDARG;
}

STDMETHODIMP TrevoMemData::SetListed(IZELString *name, WORD flag) {
  return name ? virtualChannels.SetListed(In(name), flag != 0) : E_INVALIDARG;
}

STDMETHODIMP TrevoMemData::GetListed(IZELString *name, SHORT *listed) {
  return name && listed ? virtualChannels.GetListed(In(name), listed) : E_INVALIDARG;
}

STDMETHODIMP TrevoMemData::EnumNames(LONG filter, IEnumVChanName **names) {
  if (!names) return E_INVALIDARG;
  *names = nullptr;
  InterfaceArray<IAutoZELString> items;
  // Names returns a list by value, so the enumerator holds the names of this moment and later
  // additions or removals do not show in it.
  for (const ZEL::String &n : virtualChannels.Names(filter)) {
    IZELString *held = nullptr;
    n.GetInterface(&held);
    items.Add(held);
  }
  NameEnum *made = NameEnum::Make(items);
  // *names is still null here, set so before the work began.
  if (!made) return E_OUTOFMEMORY;
  *names = made;
  return S_OK;
}

STDMETHODIMP TrevoMemData::SetTitle(IZELString *name, IZELString *title) {
  if (!name) return E_INVALIDARG;
  // A null title clears the stored one, after which GetTitle answers the channel's name.
  return virtualChannels.SetTitle(In(name), title ? In(title) : ZEL::String());
}

STDMETHODIMP TrevoMemData::GetTitle(IZELString *name, IZELString **title) {
  if (!name || !title) return E_INVALIDARG;
  ZEL::String found;
  HRESULT hr = virtualChannels.GetTitle(In(name), &found);
  if (SUCCEEDED(hr)) found.GetInterface(title);
  return hr;
}

}  // namespace ZELData
