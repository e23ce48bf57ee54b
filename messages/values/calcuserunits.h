// The parameter block of SetCalcUserUnits (0x800C0083): channel, whether the conversion is on,
// the conversion text, base prefix, user prefix and decimal places, as the message maker and
// VEKMessageSender::SendIdMessage take it (id and flags, then the data record from its type
// signature on).
//
// The strings are borrowed, as in MsgData5<SetGuidelineValue> (guidelinevalue.h).
#pragma once

#include <cstddef>

#include "messages/values/guidelinevalue.h"

struct SetCalcUserUnits;

template <class Command>
struct MsgData6;

#pragma pack(push, 4)
template <>
struct MsgData6<SetCalcUserUnits> {
  static constexpr DWORD kId = VEKIds::SetCalcUserUnits;
  static constexpr DWORD kSignature = 0x277712;

  MsgData6()
      : channel(0),
        enabled(0),
        conversion(nullptr),
        basePrefix(nullptr),
        userPrefix(nullptr),
        decimalPlaces(0) {}
  MsgData6(LONG channel, bool enabled, const ZEL::String &conversion, const ZEL::String &basePrefix,
           const ZEL::String &userPrefix, LONG decimalPlaces)
      : channel(channel),
        enabled(enabled ? 1 : 0),
        conversion(conversion.c_str()),
        basePrefix(basePrefix.c_str()),
        userPrefix(userPrefix.c_str()),
        decimalPlaces(decimalPlaces) {}

  // Fills *block: id 0x800C0083, flags 0, signature 0x277712 and the six values.
  static void Make(MsgData6 *block, int channel, bool enabled, const ZEL::String &conversion,
                   const ZEL::String &basePrefix, const ZEL::String &userPrefix,
                   int decimalPlaces) {
    *block = MsgData6(channel, enabled, conversion, basePrefix, userPrefix, decimalPlaces);
  }
  // The data record, from the type signature on.
  const void *Record() const { return &typeSignature; }

  DWORD id = kId;
  DWORD flags = 0;
  DWORD typeSignature = kSignature;
  LONG channel;
  DWORD enabled;
  const WCHAR *conversion;
  const WCHAR *basePrefix;
  const WCHAR *userPrefix;
  LONG decimalPlaces;
};
#pragma pack(pop)

static_assert(offsetof(MsgData6<SetCalcUserUnits>, typeSignature) == 8);
static_assert(offsetof(MsgData6<SetCalcUserUnits>, enabled) == 16);
static_assert(offsetof(MsgData6<SetCalcUserUnits>, conversion) == 20);
static_assert(offsetof(MsgData6<SetCalcUserUnits>, basePrefix) == 28);
static_assert(offsetof(MsgData6<SetCalcUserUnits>, userPrefix) == 36);
static_assert(offsetof(MsgData6<SetCalcUserUnits>, decimalPlaces) == 44);
static_assert(sizeof(MsgData6<SetCalcUserUnits>) == 48);
