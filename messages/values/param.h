// Parameter descriptions: the one-line text through which a scriptable message states its
// parameters, made from a list of ZEL::Param levels.
//
// A level holds a help text (a bare name such as "Value", or a help line "Name - what it
// is"), a value and the rest of the list (another level, or ZEL::NullType after the last).
// Describe(firstWordOnly) gives, for each level in order, its type word, ",", its name
// and ",", then the value's script text with every "," written ";;" (with the escapes of
// EscapeValueField, so that a text reads back unchanged); levels are joined by ",". The
// name is the help text up to its first U+0020 when firstWordOnly, else the whole help text
// with every "," written ";" (the help writer shows ";" as ","), so that a help line never
// adds a field. First-word mode is what messages and example calls use; full mode gives
// whole help lines for the command help.
//
// Levels are values: copying one copies the rest of its list; an IPersistObject* value holds
// one reference. Threads: as values.
#pragma once

#include <type_traits>

#include "messages/script/scripttext.h"
#include "messages/values/variantconv.h"
#include "platform/com/atlbase.h"

namespace ZEL {

struct NullType {};

// The type word of each value type.
template <class T>
struct ParamType;
template <>
struct ParamType<LONG> {
  static constexpr const WCHAR *kWord = u"int";
};
template <>
struct ParamType<DWORD> {
  static constexpr const WCHAR *kWord = u"uint32";
};
template <>
struct ParamType<double> {
  static constexpr const WCHAR *kWord = u"double";
};
template <>
struct ParamType<float> {
  static constexpr const WCHAR *kWord = u"float";
};
template <>
struct ParamType<bool> {
  static constexpr const WCHAR *kWord = u"bool";
};
template <>
struct ParamType<VEKId> {
  static constexpr const WCHAR *kWord = u"VEKId";
};
template <>
struct ParamType<String> {
  static constexpr const WCHAR *kWord = u"String";
};
template <>
struct ParamType<CmdId> {
  static constexpr const WCHAR *kWord = u"CmdId";
};
template <>
struct ParamType<RECT> {
  static constexpr const WCHAR *kWord = u"RECT";
};
template <>
struct ParamType<LONGLONG> {
  static constexpr const WCHAR *kWord = u"LONGLONG";
};
template <>
struct ParamType<Automation::SafeArray<float>> {
  static constexpr const WCHAR *kWord = u"SAFEARRAY";
};
template <>
struct ParamType<IPersistObject *> {
  static constexpr const WCHAR *kWord = u"IPersistObject*";
};

namespace Automation {
// "{{", the elements in use written as floats with "," between them, "}}"; "{{}}" for a
// holder without an array or with none in use. The commas are left to the level.
String SafeArrayToText(const SafeArray<float> &array);
}  // namespace Automation

namespace param_detail {
// How a level keeps its value: objects counted, everything else as it is.
template <class T>
struct Stored {
  using Type = T;
  static const T &Get(const Type &v) { return v; }
};
template <>
struct Stored<IPersistObject *> {
  using Type = CComPtr<IPersistObject>;
  static IPersistObject *Get(const Type &v) { return v.p; }
};
// An array value: each copy holds its own locked copy of the array (none without one).
class ArrayValue {
 public:
  ArrayValue() = default;
  ArrayValue(const Automation::SafeArray<float> &v)
      : m_holder(Automation::SafeArray<float>::CopyOf(v.Get())) {}
  ArrayValue(const ArrayValue &other)
      : m_holder(Automation::SafeArray<float>::CopyOf(other.m_holder.Get())) {}
  ArrayValue(ArrayValue &&) noexcept = default;
  ArrayValue &operator=(const ArrayValue &) = delete;
  const Automation::SafeArray<float> &Holder() const { return m_holder; }

 private:
  Automation::SafeArray<float> m_holder;
};
template <>
struct Stored<Automation::SafeArray<float>> {
  using Type = ArrayValue;
  static const Automation::SafeArray<float> &Get(const Type &v) { return v.Holder(); }
};

// The value text of a level before the comma rule: ids of commands as "\"{GUID}-n\"",
// rectangles and arrays in "{{" and "}}", 64-bit values in decimal, others as their script
// text.
template <class T>
String LevelText(const T &value) {
  if constexpr (std::is_same_v<T, CmdId>) {
    return Automation::VEKIdToGuidText(value.value);
  } else if constexpr (std::is_same_v<T, RECT>) {
    return Automation::RectToText(value);
  } else if constexpr (std::is_same_v<T, LONGLONG>) {
    Automation::ClassicOStringStream out;
    out << value;
    return out.str();
  } else if constexpr (std::is_same_v<T, Automation::SafeArray<float>>) {
    return Automation::SafeArrayToText(value);
  } else {
    return Automation::ScriptText(value);
  }
}

// The name of a help text: up to its first blank in names-only mode; else the help text
// with its commas written ";".
String NameOf(const String &help, bool namesOnly);
// Writes type word, name and escaped value text of one level (EscapeValueField; for a value
// wrapped in "{{" and "}}", an array or a rectangle, only its commas as ";;").
void WriteLevel(Automation::ClassicOStringStream &out, const WCHAR *word, const String &name,
                const String &valueText, bool wrapped = false);
}  // namespace param_detail

template <class Help, class T, class Next = NullType>
struct Param {
  static_assert(std::is_same_v<Help, String>, "help texts are strings");
  using Value = T;

  Param(Help helpText, const T &v, Next tail = Next())
      : help(std::move(helpText)), value(v), next(std::move(tail)) {}

  String Describe(bool firstWordOnly) const {
    Automation::ClassicOStringStream out;
    DescribeInto(out, firstWordOnly);
    return out.str();
  }
  // The same text, under the name the callers of a chained list use.
  String DescribeList(bool firstWordOnly) const { return Describe(firstWordOnly); }
  void DescribeInto(Automation::ClassicOStringStream &out, bool namesOnly) const {
    param_detail::WriteLevel(out, ParamType<T>::kWord, param_detail::NameOf(help, namesOnly),
                             param_detail::LevelText<T>(param_detail::Stored<T>::Get(value)),
                             std::is_same_v<T, RECT> || std::is_same_v<T, Automation::SafeArray<float>>);
    if constexpr (!std::is_same_v<Next, NullType>) {
      out << u',';
      next.DescribeInto(out, namesOnly);
    }
  }
  decltype(auto) Get() const { return param_detail::Stored<T>::Get(value); }

  Help help;
  typename param_detail::Stored<T>::Type value;
  Next next;
};

}  // namespace ZEL
