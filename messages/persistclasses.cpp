// The static persist classes of the generic message classes.
#include "messages/persistclass.h"
#include "messages/valuemessages.h"

namespace {

VEKPersistClass<ActiveDocSpecificMessage> g_activeDoc("ActiveDocSpecificMessage");
VEKPersistClass<ViewSpecificMessage> g_view("ViewSpecificMessage");
VEKPersistClass<ActiveViewSpecificMessage> g_activeView("ActiveViewSpecificMessage");
VEKPersistClass<BoolMessage> g_bool("SimpleTypeMessage<struct MsgTypeId<4>,bool>");
VEKPersistClass<ULongMessage> g_ulong("SimpleTypeMessage<struct MsgTypeId<5>,unsigned long>");
VEKPersistClass<FloatMessage> g_float("SimpleTypeMessage<struct MsgTypeId<6>,float>");
VEKPersistClass<DoubleMessage> g_double("SimpleTypeMessage<struct MsgTypeId<7>,double>");
VEKPersistClass<TimeDateMessage> g_time("StructMessage<struct MsgTypeId<8>,class TimeDate>");
VEKPersistClass<ViewULongMessage> g_viewULong(
    "ViewSpecificSimpleTypeMessage<struct MsgTypeId<9>,unsigned long>");
VEKPersistClass<ViewDoubleMessage> g_viewDouble(
    "ViewSpecificSimpleTypeMessage<struct MsgTypeId<10>,double>");
VEKPersistClass<ViewULongPairMessage> g_viewULongPair(
    "ViewSpecific2ParamMessage<struct MsgTypeId<11>,unsigned long,unsigned long>");
VEKPersistClass<ViewDoubleULongMessage> g_viewDoubleULong(
    "ViewSpecific2ParamMessage<struct MsgTypeId<12>,double,unsigned long>");
VEKPersistClass<ViewRectMessage> g_viewRect(
    "ViewSpecificStructMessage<struct TrevoMsgTypeId<8>,class OWL::TRect>");

IPersistClassObject *const kAll[] = {
    &g_activeDoc, &g_view, &g_activeView, &g_bool,       &g_ulong,         &g_float,
    &g_double,    &g_time, &g_viewULong,  &g_viewDouble, &g_viewULongPair, &g_viewDoubleULong,
    &g_viewRect,
};

}  // namespace

IPersistClassObject *const *GenericMessagePersistClasses(size_t *count) {
  if (count) *count = std::size(kAll);
  return kAll;
}
