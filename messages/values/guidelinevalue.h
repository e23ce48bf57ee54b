// The parameter block of SetGuidelineValue (0x800C0086): channel, guide line number, value,
// base unit text and SI prefix text, as the message maker and VEKMessageSender::SendIdMessage
// take it (id and flags, then the data record from its type signature on).
//
// The strings are borrowed: the block points at the characters of the caller's ZEL::String
// values, which the caller keeps alive until the block has been handed to the maker.
#pragma once

#include <cstddef>

#include "framework/vekids.h"
#include "platform/base/guid.h"
#include "platform/base/wintypes.h"
#include "trevodoccore/messagekeys.h"
#include "utility/text/zelstring.h"

struct SetGuidelineValue;

template <class Command>
struct MsgData5;

#pragma pack(push, 4)
template <>
struct MsgData5<SetGuidelineValue> {
  static constexpr DWORD kId = VEKIds::SetGuidelineValue;
  static constexpr DWORD kSignature = 0x77322;

  MsgData5() : channel(0), guideline(0), value(0), units(nullptr), prefix(nullptr) {}
  MsgData5(LONG channel, LONG guideline, double value, const ZEL::String &units,
           const ZEL::String &prefix)
      : channel(channel), guideline(guideline), value(value), units(units.c_str()),
        prefix(prefix.c_str()) {}

  // Fills *block: id 0x800C0086, flags 0, signature 0x77322 and the five values.
  static void Make(MsgData5 *block, int channel, int guideline, double value,
                   const ZEL::String &units, const ZEL::String &prefix) {
    *block = MsgData5(channel, guideline, value, units, prefix);
  }
  // The data record, from the type signature on.
  const void *Record() const { return &typeSignature; }

  DWORD id = kId;
  DWORD flags = 0;
  DWORD typeSignature = kSignature;
  LONG channel;
  LONG guideline;
  double value;
  const WCHAR *units;
  const WCHAR *prefix;
};
#pragma pack(pop)

static_assert(offsetof(MsgData5<SetGuidelineValue>, typeSignature) == 8);
static_assert(offsetof(MsgData5<SetGuidelineValue>, channel) == 12);
static_assert(offsetof(MsgData5<SetGuidelineValue>, guideline) == 16);
static_assert(offsetof(MsgData5<SetGuidelineValue>, value) == 20);
static_assert(offsetof(MsgData5<SetGuidelineValue>, units) == 28);
static_assert(offsetof(MsgData5<SetGuidelineValue>, prefix) == 36);
static_assert(sizeof(MsgData5<SetGuidelineValue>) == 44);
