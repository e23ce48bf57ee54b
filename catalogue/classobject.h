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
#include <type_traits>
#include <utility>

#include "catalogue/params/msgdata.h"
#include "framework/vekids.h"
#include "messages/classobjectroot.h"
#include "messages/param.h"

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
struct CopiesArgumentsOf : std::false_type {};
template <DWORD Id>
struct CopiesArgumentsOf<StaticMsgIdClass<Id>>
    : std::bool_constant<catalogue_params::kCopiesArguments<Id>> {};
}  // namespace catalogue_detail

// ---- Message kinds

// The generic message block of N values with its flags word.
template <int N, DWORD BlockFlags>
struct MsgData {
  static constexpr int kCount = N;
  static constexpr DWORD kBlockFlags = BlockFlags;
};

// A message class written by hand.
template <class Message>
struct NamedMessage {};

// How the message of a named class is built from automation arguments: Make(id, flags,
// arguments, out message), specialised where the classes are known.
template <class Kind>
struct NamedBuilder;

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
    auto rest = BuildList<std::remove_cv_t<decltype(List::rest)>>(helps + 1);
    typename List::Value zero{};
    return List(String(helps[0]), zero, std::move(rest));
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
    Collect(list.rest, out + 1);
  }
}
}  // namespace catalogue_detail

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
      constexpr bool copyFirst = catalogue_detail::CopiesArgumentsOf<IdClass>::value;
      return catalogue_params::MakeMsgDataMessage<Block, copyFirst, Ts...>(
          id, MessageKindOf<Msg>::kInfo.blockFlags, flags, args, message);
    } else if constexpr (requires { NamedBuilder<Msg>::Make; }) {
      return NamedBuilder<Msg>::Make(id, flags, args, message);
    } else {
      return Root::CreateMessage(reserved, args, message);
    }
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

 private:
  List m_params;
};

}  // namespace ZEL
