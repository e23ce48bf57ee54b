// The static persist classes of the generic message classes.
#include "messages/persistclass.h"
#include "messages/values/valuemessages.h"

namespace {

class IdMessageClassObject final
    : public qv::RefCounted<ATL::CComSingleThreadModel, qv::FixedCount<>,
                            VEKClassObjectIdentity<IMessageClass>>,
      public VEKClassObject {
 public:
  IdMessageClassObject() : RefCounted(nullptr, "class IdMessage", &ClassIdOf) {}

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IMessageClass, IGenericClassObject, IPersistClassObject>(
        this, iid, out);
  }

  STDMETHODIMP CreateInstance(IUnknown *, REFIID, void **object) override {
    if (object) *object = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP CreateFromStream(DWORD, IBinInStream *in, IPersistObject **object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!in) return E_POINTER;
    return qv::ComBoundary([&]() -> HRESULT {
      IMessage *message = (new IdMessage(0, 0))->AsMessage();
      message->AddRef();
      *object = message;
      return message->Load(in);
    });
  }
  STDMETHODIMP MakeMessage(DWORD id, DWORD flags, IMessage **message) override {
    if (!message) return E_POINTER;
    *message = nullptr;
    return qv::ComBoundary([&]() -> HRESULT {
      *message = (new IdMessage(id, flags))->AsMessage();
      (*message)->AddRef();
      return S_OK;
    });
  }

  IVEKClassObject *GetClassObject() override { return this; }

 private:
  static DWORD ClassIdOf() { return IdMessage().ClassId(); }
};

IdMessageClassObject g_idMessage;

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

IMessageClass *IdMessageClass() { return &g_idMessage; }

IPersistClassObject *const *GenericMessagePersistClasses(size_t *count) {
  if (count) *count = std::size(kAll);
  return kAll;
}
