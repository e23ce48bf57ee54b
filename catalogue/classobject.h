// The class object of one script command of the catalogue: one template over the command's
// id, message kind, class-object flags, command flag, linked-dialog root and parameter types.
//
// Every instance is a static object made by BuildScriptCommands (catalogue.h); it keeps its
// texts and a copy of its parameter list, answers IMsgIdMessageClassObject through its root,
// and describes itself to tests and to the message builders through CatalogueCommand.
//
// Threads: built on the start-up thread, used on the GUI thread afterwards.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

#include "catalogue/params/msgdata.h"
#include "framework/vekids.h"
#include "messages/classobjectroot.h"
#include "messages/values/param.h"
#include "platform/com/com_error.h"

namespace ZEL {

// ---- Message id forms

// A constant id.
template <DWORD Id>
struct StaticMsgIdClass {
  static DWORD Get() { return Id; }
};

// An id of the message factory's id spaces, through its accessor (0 while the space is not
// known).
template <DWORD (*Accessor)()>
struct DynamicMsgIdClass {
  static DWORD Get() { return Accessor(); }
};

namespace catalogue_detail {
// The block of messages/ a constant id packs into (void: the generic block).
template <class IdClass>
struct OwnBlockOf {
  using Type = void;
};
template <DWORD Id>
struct OwnBlockOf<StaticMsgIdClass<Id>> {
  using Type = typename catalogue_params::OwnBlock<Id>::Type;
};
template <class IdClass>
struct GetMessageValueOf {
  using Type = catalogue_params::FnDefaultGetMessageValueObj;
};
template <DWORD Id>
struct GetMessageValueOf<StaticMsgIdClass<Id>> {
  using Type = catalogue_params::GetMessageValueOf<Id>;
};
template <class IdClass>
struct GetTextValueOf {
  using Type = catalogue_params::FnDefaultGetTextValueObj;
};
template <DWORD Id>
struct GetTextValueOf<StaticMsgIdClass<Id>> {
  using Type = catalogue_params::GetTextValueOf<Id>;
};
}  // namespace catalogue_detail

// ---- Message kinds

// The generic message block of N values with its flags word.
template <int N, DWORD BlockFlags>
struct MsgData {
  static constexpr int kCount = N;
  static constexpr DWORD kBlockFlags = BlockFlags;
};

// The generic blocks by their count of values, as the command tables name them. (The blocks
// of messages/ that a dialog also fills are the global MsgData5 and MsgData6 templates.)
namespace msgdata {
template <DWORD BlockFlags = 0>
using MsgData0 = MsgData<0, BlockFlags>;
template <DWORD BlockFlags = 0>
using MsgData1 = MsgData<1, BlockFlags>;
template <DWORD BlockFlags = 0>
using MsgData2 = MsgData<2, BlockFlags>;
template <DWORD BlockFlags = 0>
using MsgData3 = MsgData<3, BlockFlags>;
template <DWORD BlockFlags = 0>
using MsgData4 = MsgData<4, BlockFlags>;
template <DWORD BlockFlags = 0>
using MsgData5 = MsgData<5, BlockFlags>;
template <DWORD BlockFlags = 0>
using MsgData6 = MsgData<6, BlockFlags>;
template <DWORD BlockFlags = 0>
using MsgData7 = MsgData<7, BlockFlags>;
}  // namespace msgdata

// A message class written by hand.
template <class Message>
struct NamedMessage {};

// How the message of a named class is built from automation arguments: Make(id, flags,
// arguments, out message), specialised where the classes are known.
template <class Kind>
struct NamedBuilder;

// The parameter text a message of a named class gives of itself: Of(message), empty for a
// message of another class; specialised where the classes are known.
template <class Kind>
struct NamedText;

// What a message kind is, for those who look: the generic block's count and flags word, or
// the named class (-1 and 0 then).
struct MessageKindInfo {
  int count;
  DWORD blockFlags;
  const WCHAR *className;  // null for a generic block
};

template <class Kind>
struct MessageKindOf;
template <int N, DWORD F>
struct MessageKindOf<MsgData<N, F>> {
  static constexpr MessageKindInfo kInfo{N, F, nullptr};
};

// ---- Parameter lists

namespace catalogue_detail {
template <class... Ts>
struct ListOf {
  using Type = NullType;
};
template <class T, class... Rest>
struct ListOf<T, Rest...> {
  using Type = Param<String, T, typename ListOf<Rest...>::Type>;
};

// The list from its help lines, every value the zero of its type, built from the last
// parameter to the first.
template <class List>
List BuildList(const WCHAR *const *helps) {
  if constexpr (std::is_same_v<List, NullType>) {
    return NullType();
  } else {
    auto tail = BuildList<std::remove_cv_t<decltype(List::next)>>(helps + 1);
    typename List::Value zero{};
    return List(String(helps[0]), zero, std::move(tail));
  }
}

template <class T>
bool IsZero(const T &v) {
  if constexpr (std::is_same_v<T, String>) {
    return v.IsEmpty();
  } else if constexpr (std::is_same_v<T, RECT>) {
    return v.left == 0 && v.top == 0 && v.right == 0 && v.bottom == 0;
  } else if constexpr (std::is_same_v<T, Automation::SafeArray<float>>) {
    return v.IsEmpty();
  } else if constexpr (std::is_same_v<T, IPersistObject *>) {
    return v == nullptr;
  } else {
    return v == T{};
  }
}

// One parameter of a stored list, read by position.
struct ParamInfo {
  const WCHAR *word;
  String help;
  bool zero;
};

template <class List>
void Collect(const List &list, ParamInfo *out) {
  if constexpr (!std::is_same_v<List, NullType>) {
    *out = ParamInfo{ParamType<typename List::Value>::kWord, list.help, IsZero(list.Get())};
    Collect(list.next, out + 1);
  }
}
}  // namespace catalogue_detail

// Fills the list's values from a record given from its signature word on: each value at 4
// plus the widths of the values before it, read byte by byte (no alignment assumed); a
// bool is true for any non-zero word, a String shares or copies the record's string (null:
// empty).
template <class List>
void AssignFromArgumentBlock(List &list, const unsigned char *record, size_t offset = 4) {
  if constexpr (!std::is_same_v<List, NullType>) {
    using T = typename List::Value;
    const unsigned char *at = record + offset;
    if constexpr (std::is_same_v<T, bool>) {
      DWORD word;
      std::memcpy(&word, at, 4);
      list.value = word != 0;
    } else if constexpr (std::is_same_v<T, String>) {
      const WCHAR *chars;
      std::memcpy(&chars, at, sizeof chars);
      String text;
      if (chars) text.CopyFromInterface(ZELString::StringRepBase::FromChars(chars));
      list.value = text;
    } else if constexpr (std::is_same_v<T, VEKId> || std::is_same_v<T, CmdId>) {
      DWORD word;
      std::memcpy(&word, at, 4);
      list.value = T(word);
    } else {
      static_assert(sizeof(T) == catalogue_params::BlockValue<T>::kWidth);
      std::memcpy(&list.value, at, sizeof(T));
    }
    AssignFromArgumentBlock(list.next, record, offset + catalogue_params::BlockValue<T>::kWidth);
  }
}

// What every catalogue class object tells about itself beyond its interfaces.
class CatalogueCommand {
 public:
  virtual ~CatalogueCommand() = default;
  virtual MessageKindInfo MessageKind() const = 0;
  virtual DWORD ClassObjectFlags() const = 0;
  virtual bool CommandFlag() const = 0;
  virtual size_t ParamCount() const = 0;
  // Type word, help line and whether the stored value is the zero of its type; index below
  // ParamCount().
  virtual catalogue_detail::ParamInfo ParamAt(size_t index) const = 0;
};

template <class IdClass, class Msg, DWORD Flags, bool HasCommandFlag, int ScriptLinked, class... Ts>
class MsgIdMessageClassObject final : public MsgIdMessageClassObjectRoot<ScriptLinked>,
                                      public CatalogueCommand {
  using Root = MsgIdMessageClassObjectRoot<ScriptLinked>;

 public:
  using List = typename catalogue_detail::ListOf<Ts...>::Type;
  static constexpr size_t kParams = sizeof...(Ts);

  // What the command's class levels describe, as one class.
  using ParamList = List;
  using TextType = String;
  // Whether the message is a generic block, whose values this object reads back into a copy
  // of its list; a named class writes its own text.
  static constexpr bool GenericMessage = MessageKindOf<Msg>::kInfo.className == nullptr;
  static constexpr bool IsInnerLevel = false;
  using GetMessageValue = typename catalogue_detail::GetMessageValueOf<IdClass>::Type;
  using GetTextValue = typename catalogue_detail::GetTextValueOf<IdClass>::Type;

  MsgIdMessageClassObject(String name, String category, String description, DWORD extraFlags,
                          List params, DWORD linkedId, const String &example)
      : Root(IdClass::Get(), name, category, description, extraFlags, linkedId, example),
        m_params(params) {
    this->m_optionFlag = HasCommandFlag;
  }

  // A dynamic id not yet known when the object was made is asked again.
  STDMETHODIMP GetId(DWORD *id) override {
    if (this->m_id == 0) this->m_id = IdClass::Get();
    return Root::GetId(id);
  }

  // The command's message from the call's arguments, made with the class-object flags and
  // the extra flags: a generic block through the message maker, a named class by its
  // builder; a kind without either answers E_NOTIMPL.
  STDMETHODIMP CreateMessage(DWORD reserved, DISPPARAMS *args, IMessage **message) override {
    DWORD id = 0;
    GetId(&id);
    const DWORD flags = Flags | this->m_messageFlags;
    if constexpr (MessageKindOf<Msg>::kInfo.className == nullptr &&
                  (catalogue_params::IsBlockValue<Ts>::value && ...)) {
      using Block = typename catalogue_detail::OwnBlockOf<IdClass>::Type;
      using GetValue = typename catalogue_detail::GetMessageValueOf<IdClass>::Type;
      return catalogue_params::CreateMessageFromArgs<Block, GetValue, Ts...>(
          id, MessageKindOf<Msg>::kInfo.blockFlags, flags, args, message);
    } else if constexpr (requires { NamedBuilder<Msg>::Make; }) {
      return NamedBuilder<Msg>::Make(id, flags, args, message);
    } else {
      return Root::CreateMessage(reserved, args, message);
    }
  }

  // The call that sends the message again: its parameter text (MessageToParamText) to the
  // call writer for up to three parameters, else to the block writer. E_FAIL without a
  // writer, or without a message for a command with parameters; E_INVALIDARG, with nothing
  // written, for a message that is not one of this command's.
  STDMETHODIMP MessageToScript(DWORD, IMessage *message, IScriptWriter *writer,
                               DWORD flags) override {
    if (!writer || (kParams > 0 && !message)) return E_FAIL;
    return qv::ComBoundary([&] {
      String text;
      if (message) {
        const HRESULT hr = MessageToParamText(message, text);
        if (FAILED(hr)) return hr;
      }
      if constexpr (kParams > 3) return MsgIdMessageClassObjectRootImpl::WriteBlock(*this, text, writer, flags);
      return MsgIdMessageClassObjectRootImpl::WriteCall(*this, text, writer, flags);
    });
  }

  // The parameter text of a message of this command: the values of its record in a copy of
  // the stored list (a named class: the message's own text), described by first words, and
  // for a message with flag 0x40 that answers IViewSpecificMessage the triple
  // VEKId,ViewType,<view>. E_INVALIDARG for a message of another id, and for a generic
  // command's message without a record or with a record of another signature.
  HRESULT MessageToParamText(IMessage *message, String &text) const {
    DWORD id = 0, own = 0;
    message->GetId(&id);
    const_cast<MsgIdMessageClassObject *>(this)->GetId(&own);
    if (id != own) return E_INVALIDARG;
    if constexpr (MessageKindOf<Msg>::kInfo.className != nullptr) {
      text = NamedText<Msg>::Of(message);
      if (text.IsEmpty()) return E_INVALIDARG;
      return S_OK;
    } else if constexpr (kParams > 0 && (catalogue_params::IsBlockValue<Ts>::value && ...)) {
      const void *data = nullptr;
      message->GetData(&data);
      if (!data) return E_INVALIDARG;
      DWORD signature;
      std::memcpy(&signature, data, 4);
      if (signature != catalogue_params::Signature<Ts...>()) return E_INVALIDARG;
      List copy = m_params;
      AssignFromArgumentBlock(copy, static_cast<const unsigned char *>(data));
      text = copy.Describe(true);
    }
    DWORD flags = 0;
    message->GetFlags(&flags);
    if ((flags & VEKMSG_VIEWSPECIFIC) == 0) return S_OK;
    CComPtr<IViewSpecificMessage> view;
    message->QueryInterface(IID_IViewSpecificMessage, reinterpret_cast<void **>(&view.p));
    if (!view) return S_OK;
    ULONGLONG viewId = 0;
    view->GetViewId(&viewId);
    Automation::ClassicOStringStream triple;
    param_detail::WriteLevel(triple, u"VEKId", u"ViewType",
                             catalogue_params::ViewArgumentText(viewId));
    if (!text.IsEmpty()) text += u",";
    text += triple.str();
    return S_OK;
  }

  // The stored example in one write; else the defaults in call mode, to the call writer
  // for up to three parameters and to the block writer for more. Never the view argument.
  STDMETHODIMP WriteCall(DWORD, IScriptWriter *writer, DWORD flags) override {
    if (!writer) return E_FAIL;
    return qv::ComBoundary([&] {
      if (!this->m_example.IsEmpty()) return writer->Write(this->m_example.c_str(), flags);
      const String text = DefaultCallText();
      if constexpr (kParams > 3) return MsgIdMessageClassObjectRootImpl::WriteBlock(*this, text, writer, flags);
      return MsgIdMessageClassObjectRootImpl::WriteCall(*this, text, writer, flags);
    });
  }

  // The stored list in help mode, with the view argument of a view-specific command.
  STDMETHODIMP WriteHelp(DWORD, IHelpWriter *writer, DWORD flags) override {
    return qv::ComBoundary(
        [&] { return MsgIdMessageClassObjectRootImpl::WriteHelp(*this, HelpText(), writer, flags); });
  }

  MessageKindInfo MessageKind() const override { return MessageKindOf<Msg>::kInfo; }
  DWORD ClassObjectFlags() const override { return Flags; }
  bool CommandFlag() const override { return HasCommandFlag; }
  size_t ParamCount() const override { return kParams; }
  catalogue_detail::ParamInfo ParamAt(size_t index) const override {
    catalogue_detail::ParamInfo all[kParams + 1];
    catalogue_detail::Collect(m_params, all);
    return all[index];
  }

  const List &Params() const { return m_params; }

 protected:
  String DefaultCallText() const override { return Describe(true); }
  String HelpText() const override {
    String text = Describe(false);
    if constexpr ((Flags & VEKMSG_VIEWSPECIFIC) != 0) {
      if (!text.IsEmpty()) text += u",";
      text += kViewHelpTriple;
    }
    return text;
  }

 private:
  static constexpr const WCHAR *kViewHelpTriple =
      u"ViewId,viewId - Id of the view the action is being performed on,\"Trevo View\"";

  // The stored list, described.
  String Describe(bool firstWordOnly) const {
    if constexpr (kParams == 0) {
      (void)firstWordOnly;
      return String();
    } else {
      return m_params.Describe(firstWordOnly);
    }
  }

  List m_params;
};

}  // namespace ZEL
