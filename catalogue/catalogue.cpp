/*
 * Turns each row of commands.def into the class object of a script command, and specialises the
 * templates by which six message classes are described, built from script arguments and read back
 * as text. The list is included twice under different meanings of QV_COMMAND: first to define a
 * function per row that holds a static object, then to call those functions into a table.
 * NamedBuilder passes the arguments to a catalogue_params function, which answers with an HRESULT
 * and an out pointer. NamedText casts a message to its class and gives an empty String if it is of
 * another class.
 */
#include "catalogue/catalogue.h"

#include "catalogue/params/named.h"
#include "framework/vekids.h"
#include "messages/commandclasses.h"
#include "messages/docmessages.h"
#include "messages/findmessage.h"
#include "messages/namedmessages.h"
#include "messages/selection/selectionscript.h"
#include "messages/values/valuemessages.h"

namespace ZEL {

namespace Automation {
using FloatArray = SafeArray<float>;
}  // namespace Automation

using Trevo::FindDlgMessage;

// These explicit specialisations must come before any use that would instantiate the general
// template, so they stand ahead of the command rows.
#define QV_NAMED_KIND(Class, Text)                       \
  template <>                                            \
  struct MessageKindOf<NamedMessage<Class>> {            \
    static constexpr MessageKindInfo kInfo{-1, 0, Text}; \
  };
// The text is written out beside the class because it cannot be made from the class name in every
// case: BoolMessage, for one, is given as SimpleTypeMessage.
QV_NAMED_KIND(FindDlgMessage, u"FindDlgMessage")
QV_NAMED_KIND(TrevoClient::MarkerMessage2, u"TrevoClient::MarkerMessage2")
QV_NAMED_KIND(SetChanCalcMsg, u"SetChanCalcMsg")
QV_NAMED_KIND(PositionDragRectsMsg, u"PositionDragRectsMsg")
QV_NAMED_KIND(ShowCommentNameMessage, u"ScriptableSimpleTypeMessage")
QV_NAMED_KIND(BoolMessage, u"SimpleTypeMessage")
#undef QV_NAMED_KIND

#define QV_NAMED_BUILDER(Class, ...)                                               \
  template <>                                                                      \
  struct NamedBuilder<NamedMessage<Class>> {                                       \
    static HRESULT Make(DWORD id, DWORD flags, DISPPARAMS *args, IMessage **out) { \
      (void)id;                                                                    \
      (void)flags;                                                                 \
      return __VA_ARGS__;                                                          \
    }                                                                              \
  };
QV_NAMED_BUILDER(FindDlgMessage, catalogue_params::MakeFindMessage(args, out))
QV_NAMED_BUILDER(TrevoClient::MarkerMessage2, catalogue_params::MakeMarkerMessage(flags, args, out))
QV_NAMED_BUILDER(SetChanCalcMsg, catalogue_params::MakeChanCalcMessage(flags, args, out))
// The view-specific one ("SetChannelHeights") admits a view name as a third argument.
QV_NAMED_BUILDER(PositionDragRectsMsg,
                 catalogue_params::MakeDragRectsMessage(id, (flags & VEKMSG_VIEWSPECIFIC) != 0,
                                                        args, out))
QV_NAMED_BUILDER(ShowCommentNameMessage, catalogue_params::MakeShowCommentMessage(flags, args, out))
QV_NAMED_BUILDER(BoolMessage, catalogue_params::MakeSelectInSecondsMessage(id, flags, args, out))
#undef QV_NAMED_BUILDER

#define QV_NAMED_TEXT(Class)                                 \
  template <>                                                \
  struct NamedText<NamedMessage<Class>> {                    \
    static String Of(IMessage *message) {                    \
      auto *own = dynamic_cast<Class *>(message);            \
      return own ? String(own->ParamText()) : String();      \
    }                                                        \
  };
QV_NAMED_TEXT(FindDlgMessage)
QV_NAMED_TEXT(TrevoClient::MarkerMessage2)
QV_NAMED_TEXT(SetChanCalcMsg)
QV_NAMED_TEXT(PositionDragRectsMsg)
QV_NAMED_TEXT(ShowCommentNameMessage)
QV_NAMED_TEXT(BoolMessage)
#undef QV_NAMED_TEXT

namespace {

using Automation::FloatArray;

// Lets a row pass a list as one macro argument: the row wraps it in parentheses, and putting this
// name before them strips them again, so (a, b) becomes a, b.
#define QV_UNPAREN(...) __VA_ARGS__
// Adds the leading comma only when the list has entries: (A, B) becomes , A, B and () becomes
// nothing, so a command without types leaves no stray comma in the template arguments.
#define QV_TAIL(...) __VA_OPT__(, __VA_ARGS__)
#define QV_CONST(id) StaticMsgIdClass<id>
// Carries the address of a VEKIds member in the type, where QV_CONST carries the id itself as a
// compile-time constant.
#define QV_ID_OF(accessor) DynamicMsgIdClass<&VEKIds::accessor>
// The number is pasted onto the name, so QV_DATA(2, f) gives msgdata::MsgData2<f>. It has to be a
// literal digit, as a macro passed here would not be expanded before pasting.
#define QV_DATA(n, flags) msgdata::MsgData##n<flags>
#define QV_NAMED(Class) NamedMessage<Class>

// The second level lets the argument expand before the u prefix is joined to it; a command's
// stringised name "X" becomes u"X".
#define QV_WIDE_(text) u##text
#define QV_WIDE(text) QV_WIDE_(text)

// One function per command: its class object, made on the first call.
#define QV_COMMAND(name, id, category, kind, flags, commandFlag, linked, description, example, \
                   types, helps)                                                               \
  IMsgIdMessageClassObject *Command_##name() {                                                 \
    using Object =                                                                             \
        MsgIdMessageClassObject<id, kind, flags, commandFlag != 0, linked QV_TAIL types>;      \
    static Object object = [] {                                                                \
      const std::initializer_list<const WCHAR *> help{QV_UNPAREN helps};                       \
      const String exampleText(example);                                                       \
      return Object(String(QV_WIDE(#name)), String(category), String(description), 0,          \
                    catalogue_detail::BuildList<Object::List>(help.begin()),                   \
                    linked ? VEKIds::OpenFindDialog : 0, exampleText);                                     \
    }();                                                                                       \
    return &object;                                                                            \
  }
#include "catalogue/commands.def"
#undef QV_COMMAND

}  // namespace

// The first call makes every object in the table, in the order of the rows. The pointers refer to
// function-local statics, so callers do not own them and must not delete them.
const std::vector<IMsgIdMessageClassObject *> &CatalogueClassObjects() {
  static const std::vector<IMsgIdMessageClassObject *> objects = {
#define QV_COMMAND(name, ...) Command_##name(),
#include "catalogue/commands.def"
#undef QV_COMMAND
  };
  return objects;
}

// Carries no sign of success or failure itself; that comes from the HRESULT of the build.
int LastFailedArgument() { return catalogue_params::ArgumentBeingRead(); }

void BuildScriptCommands() {
  // The results are dropped because the call is made for its effect: it constructs the table's
  // objects. Calling it again returns the same table and makes nothing new.
  CatalogueClassObjects();
  WaitClassObject();
  WaitWhileSamplingClassObject();
  RepeatSelectEachClassObject();
  MessageBoxClassObject();
  SelectionMessageClassObject();
}

}  // namespace ZEL
