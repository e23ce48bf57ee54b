// The channel numbers a device lists for a link key: the enumerator that
// IZELChannelSettings::EnumLinkedChannels answers.
#pragma once

#include "platform/com/unknwn.h"

QV_DEFINE_IID(IEnumChannelNumbers, "{AEDCD561-C286-4E25-A548-2C9F4EC68F35}");
struct DECLSPEC_NOVTABLE IEnumChannelNumbers : public IUnknown {
  // Up to count numbers; S_FALSE when fewer were left.
  STDMETHOD(Next)(ULONG count, LONG *channels, ULONG *fetched) PURE;  // 3
};
