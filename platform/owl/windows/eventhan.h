// Event handlers and response tables. Each class with a table declares it with
// DECLARE_RESPONSE_TABLE and defines it with DEFINE_RESPONSE_TABLEn(class, bases...);
// Find searches the class's own entries first, then each base's table in the order given.
#pragma once

#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/owl/defs.h"
#include "platform/win/types.h"
#include "platform/win/window.h"

namespace owl {

class TEventHandler;

// Entry notification code that matches every code.
inline constexpr uint AnyNotifyCode = 0xFFFFFFFFu;

// An entry: the message, the id (command, control or child id; 0 for any), the
// notification code, and the thunk that calls the handler on the object Find chose.
struct TResponseTableEntry {
  using TDispatch = TResult (*)(void *object, TParam1, TParam2);
  TMsgId Msg;
  uint Id;
  uint NotifyCode;
  TDispatch Dispatch;
};

// Private messages of the framework.
inline constexpr TMsgId WM_OWLFRAMESIZE = 0x7EF5;  // frame-size notification
inline constexpr TMsgId WM_OWLDOCUMENT = 0x7FF9;   // document-manager event
inline constexpr TMsgId WM_OWLVIEW = 0x7FFB;       // view notification
inline constexpr TMsgId WM_OWLNOTIFY = 0x7FFC;     // notification met at the child
inline constexpr TMsgId WM_OWLCANCLOSE = 0x7FFD;
inline constexpr TMsgId WM_OWLCHILDNOTIFY = 0x7FFE;  // child notification met at the parent
inline constexpr TMsgId WM_COMMAND_ENABLE = 0x7FFF;  // command enabling
// Owner drawing handed from the parent to the control object.
inline constexpr TMsgId WM_OWLDRAWITEM = 0x7FF7;
inline constexpr TMsgId WM_OWLMEASUREITEM = 0x7FF8;
// Table keys of WM_NOTIFY entries (EV_NOTIFY) and registered messages.
inline constexpr TMsgId WM_OWLWMNOTIFY = 0x7FFA;

class TEventHandler {
 public:
  class TEventInfo {
   public:
    TEventInfo(TMsgId msg, uint id = 0, uint notifyCode = 0)
        : Msg(msg), Id(id), NotifyCode(notifyCode) {}
    const TMsgId Msg;
    const uint Id;
    const uint NotifyCode;
    void *Object = nullptr;
    const TResponseTableEntry *Entry = nullptr;
  };
  using TEqualOperator = bool (*)(const TResponseTableEntry &, const TEventInfo &);

  virtual ~TEventHandler() = default;
  // Finds the entry for the event in this object's tables; false when there is none.
  virtual bool Find(TEventInfo &info, TEqualOperator equal = nullptr);
  TResult Dispatch(TEventInfo &info, TParam1 p1, TParam2 p2 = 0);

  // The standard match: message and id (an entry id of 0 takes any for EV_MESSAGE forms),
  // and the notification code for notifications.
  static bool DefaultEqual(const TResponseTableEntry &e, const TEventInfo &info);

 protected:
  // Searches one table (terminated by a zero entry).
  static bool SearchEntries(const TResponseTableEntry *entries, TEventInfo &info,
                            TEqualOperator equal, void *object);
};

// Persistent objects' common base.
class TStreamableBase {
 public:
  virtual ~TStreamableBase() = default;
};

}  // namespace owl

// Response-table macros.
#define DECLARE_RESPONSE_TABLE(cls)                    \
 private:                                              \
  using TMyClass = cls;                                \
  static const ::owl::TResponseTableEntry __entries[]; \
                                                       \
 public:                                               \
  bool Find(::owl::TEventHandler::TEventInfo &info,    \
            ::owl::TEventHandler::TEqualOperator equal = nullptr) override

#define OWL_RT_FIND_BEGIN_(cls)                                \
  bool cls::Find(::owl::TEventHandler::TEventInfo &info,       \
                 ::owl::TEventHandler::TEqualOperator equal) { \
    if (SearchEntries(__entries, info, equal, static_cast<void *>(this))) return true;

#define OWL_RT_FIND_END_(cls) \
  return false;               \
  }                           \
  const ::owl::TResponseTableEntry cls::__entries[] = {
#define OWL_RT_BASE_(base) \
  if (base::Find(info, equal)) return true;

#define DEFINE_RESPONSE_TABLE(cls) OWL_RT_FIND_BEGIN_(cls) OWL_RT_FIND_END_(cls)
#define DEFINE_RESPONSE_TABLE1(cls, b1) \
  OWL_RT_FIND_BEGIN_(cls) OWL_RT_BASE_(b1) OWL_RT_FIND_END_(cls)
#define DEFINE_RESPONSE_TABLE2(cls, b1, b2) \
  OWL_RT_FIND_BEGIN_(cls) OWL_RT_BASE_(b1) OWL_RT_BASE_(b2) OWL_RT_FIND_END_(cls)
#define DEFINE_RESPONSE_TABLE3(cls, b1, b2, b3) \
  OWL_RT_FIND_BEGIN_(cls) OWL_RT_BASE_(b1) OWL_RT_BASE_(b2) OWL_RT_BASE_(b3) OWL_RT_FIND_END_(cls)
#define DEFINE_RESPONSE_TABLE4(cls, b1, b2, b3, b4) \
  OWL_RT_FIND_BEGIN_(cls)                           \
  OWL_RT_BASE_(b1) OWL_RT_BASE_(b2) OWL_RT_BASE_(b3) OWL_RT_BASE_(b4) OWL_RT_FIND_END_(cls)
#define DEFINE_RESPONSE_TABLE5(cls, b1, b2, b3, b4, b5) \
  OWL_RT_FIND_BEGIN_(cls)                               \
  OWL_RT_BASE_(b1)                                      \
  OWL_RT_BASE_(b2) OWL_RT_BASE_(b3) OWL_RT_BASE_(b4) OWL_RT_BASE_(b5) OWL_RT_FIND_END_(cls)

#define END_RESPONSE_TABLE \
  { 0, 0, 0, nullptr }     \
  }

// An entry whose thunk runs `body` with `self` the object and p1, p2 the parameters.
#define OWL_EV_ENTRY_(msg, id, code, body)                                     \
  {                                                                            \
    (msg), static_cast<::owl::uint>(id), static_cast<::owl::uint>(code),       \
        [](void *o_, ::owl::TParam1 p1, ::owl::TParam2 p2) -> ::owl::TResult { \
          [[maybe_unused]] TMyClass &self = *static_cast<TMyClass *>(o_);      \
          (void)p1;                                                            \
          (void)p2;                                                            \
          body                                                                 \
        }                                                                      \
  }

// Calls a handler with the leading arguments it accepts and turns its result into a
// TResult.
namespace owl::detail {
template <class T, class M, class... A>
TResult CallFirst(T &self, M method, A &&...args);

template <class R>
TResult ToResult(R &&r) {
  if constexpr (std::is_pointer_v<std::decay_t<R>>)
    return reinterpret_cast<TResult>(r);
  else
    return static_cast<TResult>(r);
}

template <class T, class M, class Tuple, size_t... I>
TResult CallWith(T &self, M method, Tuple &args, std::index_sequence<I...>) {
  using R = decltype((self.*method)(std::get<I>(args)...));
  if constexpr (std::is_void_v<R>) {
    (self.*method)(std::get<I>(args)...);
    return 0;
  } else {
    return ToResult((self.*method)(std::get<I>(args)...));
  }
}

template <size_t N, class T, class M, class Tuple>
TResult CallPrefix(T &self, M method, Tuple &args) {
  if constexpr (N == 0) {
    return CallWith(self, method, args, std::make_index_sequence<0>{});
  } else {
    constexpr bool ok = []<size_t... I>(std::index_sequence<I...>) {
      return std::is_invocable_v<M, T &, std::tuple_element_t<I, Tuple>...>;
    }
    (std::make_index_sequence<N>{});
    if constexpr (ok)
      return CallWith(self, method, args, std::make_index_sequence<N>{});
    else
      return CallPrefix<N - 1>(self, method, args);
  }
}

template <class T, class M, class... A>
TResult CallFirst(T &self, M method, A &&...args) {
  std::tuple<A &&...> t(std::forward<A>(args)...);
  return CallPrefix<sizeof...(A)>(self, method, t);
}
}  // namespace owl::detail

// Commands and their enablers.
#define EV_COMMAND(id, method) OWL_EV_ENTRY_(WM_COMMAND, id, 0, self.method(); return 0;)
#define EV_COMMAND_AND_ID(id, method) \
  OWL_EV_ENTRY_(WM_COMMAND, id, 0, self.method(static_cast<::owl::uint>(p1)); return 0;)
#define EV_COMMAND_ENABLE(id, method)                                         \
  OWL_EV_ENTRY_(::owl::WM_COMMAND_ENABLE, id, 0,                              \
                self.method(*reinterpret_cast<::owl::TCommandEnabler *>(p2)); \
                return 0;)

// Control notifications (WM_COMMAND with a code) at the parent and at the child.
#define EV_CHILD_NOTIFY(id, code, method) \
  OWL_EV_ENTRY_(WM_COMMAND, id, code, self.method(); return 0;)
#define EV_CHILD_NOTIFY_AND_CODE(id, code, method) \
  OWL_EV_ENTRY_(WM_COMMAND, id, code, self.method(static_cast<::owl::uint>(p2)); return 0;)
#define EV_CHILD_NOTIFY_ALL_CODES(id, method)                                                    \
  OWL_EV_ENTRY_(WM_COMMAND, id, ::owl::AnyNotifyCode, self.method(static_cast<::owl::uint>(p2)); \
                return 0;)
#define EV_NOTIFY_AT_CHILD(code, method)                                 \
  OWL_EV_ENTRY_(::owl::WM_OWLNOTIFY, 0, code,                            \
                return ::owl::detail::CallFirst(self, &TMyClass::method, \
                                                *reinterpret_cast<::owl::TNotify *>(p2));)

// WM_NOTIFY from a control, at the parent: the handler takes nothing or the TNotify.
#define EV_NOTIFY(id, code, method)                                      \
  OWL_EV_ENTRY_(WM_NOTIFY, id, code,                                     \
                return ::owl::detail::CallFirst(self, &TMyClass::method, \
                                                *reinterpret_cast<::owl::TNotify *>(p2));)

// Any message: the handler takes the two parameters and answers the result.
#define EV_MESSAGE(msg, method) OWL_EV_ENTRY_(msg, 0, 0, return self.method(p1, p2);)
#define EV_REGISTERED(name, method) \
  OWL_EV_ENTRY_(::RegisterWindowMessageW(name), 0, 0, return self.method(p1, p2);)

// Calls a handler of one parameter (or none) with p2 turned into that parameter's type.
namespace owl::detail {
template <class A>
A FromParam(TParam2 p) {
  if constexpr (std::is_pointer_v<A>)
    return reinterpret_cast<A>(p);
  else if constexpr (std::is_reference_v<A>)
    return *reinterpret_cast<std::remove_reference_t<A> *>(p);
  else if constexpr (std::is_same_v<A, bool>)
    return p != 0;
  else
    return static_cast<A>(p);
}
template <class C, class T, class R>
TResult CallParam(C &self, R (T::*m)(), TParam2) {
  if constexpr (std::is_void_v<R>) {
    (self.*m)();
    return 0;
  } else {
    return ToResult((self.*m)());
  }
}
template <class C, class T, class R, class A>
TResult CallParam(C &self, R (T::*m)(A), TParam2 p) {
  if constexpr (std::is_void_v<R>) {
    (self.*m)(FromParam<A>(p));
    return 0;
  } else {
    return ToResult((self.*m)(FromParam<A>(p)));
  }
}
}  // namespace owl::detail

// View notifications (WM_OWLVIEW with the event in wParam and its argument in lParam).
namespace owl {
enum TViewNotification : uint {
  vnViewOpened = 1,
  vnViewClosed = 2,
  vnDocOpened = 3,
  vnDocClosed = 4,
  vnCommit = 5,
  vnRevert = 6,
  vnIsDirty = 7,
  vnIsWindow = 8,
  vnCustomBase = 100,
};
}  // namespace owl

#define EV_OWLVIEW(code, method)            \
  OWL_EV_ENTRY_(::owl::WM_OWLVIEW, code, 0, \
                return ::owl::detail::CallParam(self, &TMyClass::method, p2);)
#define EV_VN_VIEWOPENED EV_OWLVIEW(::owl::vnViewOpened, VnViewOpened)
#define EV_VN_VIEWCLOSED EV_OWLVIEW(::owl::vnViewClosed, VnViewClosed)
#define EV_VN_DOCOPENED EV_OWLVIEW(::owl::vnDocOpened, VnDocOpened)
#define EV_VN_DOCCLOSED EV_OWLVIEW(::owl::vnDocClosed, VnDocClosed)
#define EV_VN_COMMIT EV_OWLVIEW(::owl::vnCommit, VnCommit)
#define EV_VN_REVERT EV_OWLVIEW(::owl::vnRevert, VnRevert)
#define EV_VN_ISDIRTY EV_OWLVIEW(::owl::vnIsDirty, VnIsDirty)
#define EV_VN_ISWINDOW EV_OWLVIEW(::owl::vnIsWindow, VnIsWindow)
