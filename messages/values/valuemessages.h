// The generic value messages: one value addressed to the active document (SimpleTypeMessage,
// ScriptableSimpleTypeMessage, StructMessage) or to one view (ViewSpecificSimpleTypeMessage,
// ViewSpecific2ParamMessage, ViewSpecificStructMessage). The message id says what the value
// means; the class id is the TypeIdClass's (number N of its type-id space).
//
// Persistent form: the base header (framework/messaging/messages.h), for view messages the view
// address (messages/messagebases.h), then the values raw and little-endian
// (messages/values/valueio.h). A value whose read fails keeps its previous value and Load answers
// E_FAIL. A copy has the id and the values (and the address), flags 0 but for the view flag
// a view message keeps (ViewSpecificMessageBase::CopyFlags), no sender and no key.
//
// Parameter text (ParamText, call mode): "<type>,Value,<value>" for the simple messages,
// the traits' help line for the scriptable one, the view type, number and instance id and
// the value for a one-value view message, the two values for a two-value one, and nothing
// for the struct messages.
#pragma once

#include "messages/messagebases.h"
#include "messages/values/param.h"
#include "messages/values/valueio.h"

#include <type_traits>

namespace msg_detail {

// The one value of a message class Derived over Base, persisted after Base's fields; a copy
// is a new Derived with the id and the value (and, for a view message, the address and
// copy flags).
template <class Derived, class Base, class TypeIdClass, class T>
class OneValueMessage : public Base {
 public:
  IMessage *NewCopy() const override {
    auto *copy = new Derived();
    copy->m_id = this->m_id;
    copy->m_value = m_value;
    if constexpr (std::is_base_of_v<ViewSpecificMessageBase, Base>) this->Addressed(copy);
    return copy->AsMessage();
  }
  void WriteBase(IBinOutStream *out) override {
    Base::WriteBase(out);
    msgio::WriteValue(out, m_value);
  }
  void ReadBase(IBinInStream *in) override {
    Base::ReadBase(in);
    T v{};
    if (msgio::ReadValue(in, v)) m_value = v;
  }
  DWORD ClassId() const override { return TypeIdClass::Id(); }

  const T &Value() const { return m_value; }
  void SetValue(const T &value) { m_value = value; }

 protected:
  template <class... A>
  OneValueMessage(const T &value, A... base) : Base(base...), m_value(value) {}

  T m_value;
};

}  // namespace msg_detail

template <class TypeIdClass, class T>
class SimpleTypeMessage
    : public msg_detail::OneValueMessage<SimpleTypeMessage<TypeIdClass, T>,
                                         ActiveDocSpecificMessageBase, TypeIdClass, T> {
 public:
  explicit SimpleTypeMessage(DWORD id = 0, T value = T(), DWORD flags = 0)
      : SimpleTypeMessage::OneValueMessage(value, id, flags) {}
  ZEL::String ParamText() const override {
    return ZEL::Param<ZEL::String, T>(u"Value", this->m_value).Describe(true);
  }
};

// The unsigned message with a parameter name of its own: Traits::HelpText() is the help line
// whose first word names the parameter. It persists as the plain unsigned message (number 5).
template <class Traits, class T = DWORD>
class ScriptableSimpleTypeMessage : public SimpleTypeMessage<MsgTypeId<5>, T> {
  using Base = SimpleTypeMessage<MsgTypeId<5>, T>;

 public:
  using Base::Base;
  IMessage *NewCopy() const override {
    return (new ScriptableSimpleTypeMessage(this->m_id, this->m_value))->AsMessage();
  }
  ZEL::String ParamText() const override {
    return ZEL::Param<ZEL::String, T>(Traits::HelpText(), this->m_value).Describe(true);
  }
};

struct ShowCommentNameTraits {
  static const WCHAR *HelpText() {
    return u"CommentNumber - Comment number (starting from 1) to show";
  }
};
namespace ZELTarnivox {
struct SetNumDisplayedChannelsParam {
  static const WCHAR *HelpText() { return u"Channels - The number of channels to display."; }
};
}  // namespace ZELTarnivox

// A structure value (a TimeDate: {0, no offset} when new); no parameter text.
template <class TypeIdClass, class T>
class StructMessage
    : public msg_detail::OneValueMessage<StructMessage<TypeIdClass, T>,
                                         ActiveDocSpecificMessageBase, TypeIdClass, T> {
 public:
  explicit StructMessage(DWORD id = 0, const T &value = T(), DWORD flags = 0)
      : StructMessage::OneValueMessage(value, id, flags) {}
};

// ---------------------------------------------------------------------------------------
// View-addressed values

template <class TypeIdClass, class T>
class ViewSpecificSimpleTypeMessage
    : public msg_detail::OneValueMessage<ViewSpecificSimpleTypeMessage<TypeIdClass, T>,
                                         ViewSpecificMessageBase, TypeIdClass, T> {
 public:
  explicit ViewSpecificSimpleTypeMessage(DWORD id = 0, DWORD viewTypeId = 0, DWORD viewId = 0,
                                         T value = T(), DWORD flags = 0)
      : ViewSpecificSimpleTypeMessage::OneValueMessage(value, id, flags, viewTypeId, viewId) {}

  // VEKId ViewTypeId, uint32 ViewNumber, uint32 ViewInstanceId, then the value as
  // GenericType.
  ZEL::String ParamText() const override { return MakeParamList().DescribeList(true); }
  auto MakeParamList() const {
    using ZEL::Param;
    using ZEL::String;
    using Value = Param<String, T>;
    using Instance = Param<String, DWORD, Value>;
    using Number = Param<String, DWORD, Instance>;
    return Param<String, VEKId, Number>(u"ViewTypeId", VEKId(this->m_viewTypeId),
                                        Number(u"ViewNumber", this->ViewNumber(),
                                               Instance(u"ViewInstanceId", this->ViewInstanceId(),
                                                        Value(u"GenericType", this->m_value))));
  }
};

template <class TypeIdClass, class T1, class T2>
class ViewSpecific2ParamMessage : public ViewSpecificMessageBase {
 public:
  explicit ViewSpecific2ParamMessage(DWORD id = 0, DWORD viewTypeId = 0, DWORD viewId = 0,
                                     T1 first = T1(), T2 second = T2(), DWORD flags = 0)
      : ViewSpecificMessageBase(id, flags, viewTypeId, viewId), m_first(first), m_second(second) {}

  IMessage *NewCopy() const override {
    return Addressed(new ViewSpecific2ParamMessage(m_id, 0, 0, m_first, m_second))->AsMessage();
  }
  void WriteBase(IBinOutStream *out) override {
    ViewSpecificMessageBase::WriteBase(out);
    msgio::WriteValue(out, m_first);
    msgio::WriteValue(out, m_second);
  }
  void ReadBase(IBinInStream *in) override {
    ViewSpecificMessageBase::ReadBase(in);
    T1 a{};
    T2 b{};
    if (!msgio::ReadValue(in, a) || !msgio::ReadValue(in, b)) return;
    m_first = a;
    m_second = b;
  }
  DWORD ClassId() const override { return TypeIdClass::Id(); }
  // The two values, both named GenericType; the address is not part of the text.
  ZEL::String ParamText() const override { return MakeParamList().DescribeList(true); }
  auto MakeParamList() const {
    using ZEL::Param;
    using ZEL::String;
    using Second = Param<String, T2>;
    return Param<String, T1, Second>(u"GenericType", m_first, Second(u"GenericType", m_second));
  }

  T1 First() const { return m_first; }
  T2 Second() const { return m_second; }

 protected:
  T1 m_first;
  T2 m_second;
};

// A view-addressed structure (a rectangle); no parameter text.
template <class TypeIdClass, class T>
class ViewSpecificStructMessage
    : public msg_detail::OneValueMessage<ViewSpecificStructMessage<TypeIdClass, T>,
                                         ViewSpecificMessageBase, TypeIdClass, T> {
 public:
  explicit ViewSpecificStructMessage(DWORD id = 0, DWORD viewTypeId = 0, DWORD viewId = 0,
                                     const T &value = T(), DWORD flags = 0)
      : ViewSpecificStructMessage::OneValueMessage(value, id, flags, viewTypeId, viewId) {}
};

// The instances of this system.
using BoolMessage = SimpleTypeMessage<MsgTypeId<4>, bool>;
using ULongMessage = SimpleTypeMessage<MsgTypeId<5>, DWORD>;
using FloatMessage = SimpleTypeMessage<MsgTypeId<6>, float>;
using DoubleMessage = SimpleTypeMessage<MsgTypeId<7>, double>;
using ShowCommentNameMessage = ScriptableSimpleTypeMessage<ShowCommentNameTraits>;
using SetNumDisplayedChannelsMessage =
    ScriptableSimpleTypeMessage<ZELTarnivox::SetNumDisplayedChannelsParam>;
using TimeDateMessage = StructMessage<MsgTypeId<8>, TimeDate>;
using ViewULongMessage = ViewSpecificSimpleTypeMessage<MsgTypeId<9>, DWORD>;
using ViewDoubleMessage = ViewSpecificSimpleTypeMessage<MsgTypeId<10>, double>;
using ViewULongPairMessage = ViewSpecific2ParamMessage<MsgTypeId<11>, DWORD, DWORD>;
using ViewDoubleULongMessage = ViewSpecific2ParamMessage<MsgTypeId<12>, double, DWORD>;
using ViewRectMessage = ViewSpecificStructMessage<TrevoMsgTypeId<8>, owl::TRect>;
