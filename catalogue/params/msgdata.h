// A generic command's message from automation arguments: the count check, each argument
// converted to its parameter's type (locale 1033), the optional view name, the argument
// block (id, block flags word, type signature, the values packed without gaps) and the
// message maker's message.
//
// Failures are HRESULTs: DISP_E_BADPARAMCOUNT before anything is read, else that of the
// first conversion that fails (raised as XZEL inside), else the maker's. On success the
// message carries exactly one reference, the caller's. Threads: the GUI thread.
#pragma once

#include <cstring>
#include <tuple>
#include <type_traits>

#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "messages/values/calcuserunits.h"
#include "messages/values/guidelinevalue.h"
#include "messages/values/param.h"
#include "messages/values/variantconv.h"

namespace ZEL::catalogue_params {

// The type code and width of a value in the block.
template <class T>
struct BlockValue;
template <>
struct BlockValue<LONG> {
  static constexpr DWORD kCode = VEKARG_INT32;
  static constexpr size_t kWidth = 4;
};
template <>
struct BlockValue<DWORD> {
  static constexpr DWORD kCode = VEKARG_UINT32;
  static constexpr size_t kWidth = 4;
};
template <>
struct BlockValue<bool> {
  static constexpr DWORD kCode = VEKARG_UINT32;
  static constexpr size_t kWidth = 4;
};
template <>
struct BlockValue<double> {
  static constexpr DWORD kCode = VEKARG_DOUBLE;
  static constexpr size_t kWidth = 8;
};
template <>
struct BlockValue<VEKId> {
  static constexpr DWORD kCode = VEKARG_ID;
  static constexpr size_t kWidth = 4;
};
template <>
struct BlockValue<CmdId> {
  static constexpr DWORD kCode = VEKARG_ID;
  static constexpr size_t kWidth = 4;
};
template <>
struct BlockValue<String> {
  static constexpr DWORD kCode = VEKARG_STRING;
  static constexpr size_t kWidth = 8;
};
template <>
struct BlockValue<RECT> {
  static constexpr DWORD kCode = VEKARG_RECT;
  static constexpr size_t kWidth = 16;
};
template <>
struct BlockValue<LONGLONG> {
  static constexpr DWORD kCode = VEKARG_INT64;
  static constexpr size_t kWidth = 8;
};

template <class T, class = void>
struct IsBlockValue : std::false_type {};
template <class T>
struct IsBlockValue<T, std::void_t<decltype(BlockValue<T>::kCode)>> : std::true_type {};

template <class... Ts>
constexpr DWORD Signature() {
  DWORD signature = 0, shift = 0;
  ((signature |= BlockValue<Ts>::kCode << shift, shift += 4), ...);
  return signature;
}

template <class... Ts>
constexpr size_t ValueBytes() {
  return (size_t(0) + ... + BlockValue<Ts>::kWidth);
}

// One argument as a value of T; XZEL with the HRESULT of a conversion that fails.
bool ArgumentToBool(const VARIANT &v);
double ArgumentToDouble(const VARIANT &v);
LONGLONG ArgumentToInt64(const VARIANT &v);
// The id the message factory knows under the argument's text (a name, or "{GUID}-n"); 0 for
// the empty text and for zero; E_INVALIDARG for any other text it does not know, so that a
// misspelt name does not run on nothing.
DWORD ArgumentToId(const VARIANT &v);

template <class T>
T Argument(const VARIANT &v) {
  if constexpr (std::is_same_v<T, LONG>) {
    return v.vt == VT_I4 ? v.lVal : Automation::VariantToLong(v);
  } else if constexpr (std::is_same_v<T, DWORD>) {
    return Automation::VariantToULong(v);
  } else if constexpr (std::is_same_v<T, bool>) {
    return ArgumentToBool(v);
  } else if constexpr (std::is_same_v<T, double>) {
    return ArgumentToDouble(v);
  } else if constexpr (std::is_same_v<T, LONGLONG>) {
    return ArgumentToInt64(v);
  } else if constexpr (std::is_same_v<T, String>) {
    return Automation::VariantToString(v);
  } else if constexpr (std::is_same_v<T, VEKId> || std::is_same_v<T, CmdId>) {
    return T(ArgumentToId(v));
  } else {
    static_assert(std::is_same_v<T, RECT>, "a value type of the generic blocks");
    return Automation::VariantToRect(v);
  }
}

// The view argument of a call: the id of the view name in its low and the view number in
// its high 32 bits. A name that is not known as it stands and ends in "#" and digits is the
// name before them on that view number; any other name is view number 1.
ULONGLONG ArgumentToView(const VARIANT &v);
// The text of a view for a call: its registered name in double quotes, with "#n" before
// the closing quote for a view number n other than 0 and 1.
String ViewArgumentText(ULONGLONG view);
// ArgumentToView of a VariantCopy of the argument (a failing copy raises XZEL with its
// HRESULT).
ULONGLONG CopyVariantToView(const VARIANT &v);

// The number of "SetCommentText": the argument is first copied with VariantCopy (a failing
// copy raises XZEL with its HRESULT), then the copy converted as VariantToULong does; its
// text is read by Automation::VariantCopyToString.
DWORD CopyVariantToULong(const VARIANT &v);

// The value getters of the builder: each argument converted to its parameter's type, or
// ("SetCommentText") copied with VariantCopy first and the copy converted.
struct FnDefaultGetMessageValueObj {
  template <class T>
  static T Get(const VARIANT &v) {
    return Argument<T>(v);
  }
};
struct FnGetValueForSetCommentTextMessageObj {
  template <class T>
  static T Get(const VARIANT &v) {
    if constexpr (std::is_same_v<T, DWORD>) {
      return CopyVariantToULong(v);
    } else {
      static_assert(std::is_same_v<T, String>, "the value types of SetCommentText");
      return Automation::VariantCopyToString(v);
    }
  }
};

template <class T>
void Put(unsigned char *&at, const T &value) {
  if constexpr (std::is_same_v<T, bool>) {
    const DWORD word = value ? 1 : 0;
    std::memcpy(at, &word, 4);
  } else if constexpr (std::is_same_v<T, String>) {
    const WCHAR *chars = value.c_str();
    std::memset(at, 0, 8);
    std::memcpy(at, &chars, sizeof chars);
  } else if constexpr (std::is_same_v<T, VEKId> || std::is_same_v<T, CmdId>) {
    const DWORD word = value.value;
    std::memcpy(at, &word, 4);
  } else {
    static_assert(sizeof(T) == BlockValue<T>::kWidth);
    std::memcpy(at, &value, sizeof(T));
  }
  at += BlockValue<T>::kWidth;
}

// Whether count arguments fit n parameters: none takes 0 or the view; a view-specific
// command takes n or n + 1; every other exactly n.
inline bool CountAdmitted(UINT count, size_t n, bool viewSpecific) {
  if (n == 0) return count <= 1;
  return count == n || (viewSpecific && count == n + 1);
}

HRESULT MakeBlockMessage(DWORD id, DWORD flags, ULONGLONG view, const void *record,
                         IMessage **message);

// The call position of the argument being read on this thread (-1 before the first and after
// a message is made), so that a failure can name its argument.
void ReadingArgument(int position);
int ArgumentBeingRead();

// The block a command's values are packed into: generic (void), or the block of messages/
// that its dialog also sends, filled through its Make.
template <DWORD Id>
struct OwnBlock {
  using Type = void;
};
template <>
struct OwnBlock<MsgData5<SetGuidelineValue>::kId> {
  using Type = MsgData5<SetGuidelineValue>;
};
template <>
struct OwnBlock<MsgData6<SetCalcUserUnits>::kId> {
  using Type = MsgData6<SetCalcUserUnits>;
};

// The text getters that go with them. Writing a message back as script text reads the
// values of every command alike, so these only tell the two kinds apart.
struct FnDefaultGetTextValueObj {};
struct FnGetValueForSetCommentTextTextObj {};

// The getters of a command: "SetCommentText" copies each argument before converting it.
template <DWORD Id>
using GetMessageValueOf =
    std::conditional_t<Id == VEKIds::SetCommentText, FnGetValueForSetCommentTextMessageObj,
                       FnDefaultGetMessageValueObj>;
template <DWORD Id>
using GetTextValueOf =
    std::conditional_t<Id == VEKIds::SetCommentText, FnGetValueForSetCommentTextTextObj,
                       FnDefaultGetTextValueObj>;

// The builder of a command's message from the call's arguments: a block of Ts packed
// generically, or by Block's Make when Block is not void; each value read by GetValue.
template <class Block, class GetValue, class... Ts>
HRESULT CreateMessageFromArgs(DWORD id, DWORD blockFlags, DWORD flags, DISPPARAMS *args,
                           IMessage **message) {
  if (!message) return E_POINTER;
  *message = nullptr;
  ReadingArgument(-1);
  constexpr size_t n = sizeof...(Ts);
  const bool viewSpecific = (flags & VEKMSG_VIEWSPECIFIC) != 0;
  if (!args || args->cNamedArgs != 0 || (args->cArgs != 0 && !args->rgvarg) ||
      !CountAdmitted(args->cArgs, n, viewSpecific))
    return DISP_E_BADPARAMCOUNT;
  try {
    const UINT count = args->cArgs;
    // Arguments stand last first; parameters convert in their order.
    size_t position = 0;
    auto next = [&]() -> const VARIANT & {
      ReadingArgument(int(position));
      return args->rgvarg[count - 1 - position++];
    };
    std::tuple<Ts...> values{GetValue::template Get<Ts>(next())...};
    (void)next;
    ULONGLONG view = 0;
    if (count == n + 1) {
      ReadingArgument(int(n));
      view = CopyVariantToView(args->rgvarg[0]);
    }
    ReadingArgument(-1);
    if constexpr (std::is_void_v<Block>) {
      unsigned char block[12 + ValueBytes<Ts...>() + 1] = {};
      const DWORD head[3] = {id, blockFlags, Signature<Ts...>()};
      std::memcpy(block, head, sizeof head);
      unsigned char *at = block + 12;
      std::apply([&](const auto &...v) { (Put(at, v), ...); }, values);
      return MakeBlockMessage(id, flags, view, block + 8, message);
    } else {
      static_assert(Block::kSignature == Signature<Ts...>() &&
                    sizeof(Block) == 12 + ValueBytes<Ts...>());
      if (blockFlags != 0 || id != Block::kId) throw XZEL(E_UNEXPECTED);
      Block block;
      std::apply([&](const auto &...v) { Block::Make(&block, v...); }, values);
      return MakeBlockMessage(id, flags, view, block.Record(), message);
    }
  } catch (const XZEL &e) {
    *message = nullptr;
    return e.GetCode();
  } catch (const std::bad_alloc &) {
    *message = nullptr;
    return E_OUTOFMEMORY;
  }
}

}  // namespace ZEL::catalogue_params
