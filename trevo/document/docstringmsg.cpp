#include "trevo/document/docstringmsg.h"

#include <mutex>

#include "messages/values/param.h"
#include "messages/persistclass.h"
#include "messages/values/valueio.h"

IMessage *SetDocumentStringMsg::NewCopy() const {
  return (new SetDocumentStringMsg(m_id, 0, text))->AsMessage();
}

void SetDocumentStringMsg::WriteBase(IBinOutStream *out) {
  ActiveDocSpecificMessageBase::WriteBase(out);
  if (msgio::Good(out)) out->WriteString(text.AsInterface());
}

void SetDocumentStringMsg::ReadBase(IBinInStream *in) {
  ActiveDocSpecificMessageBase::ReadBase(in);
  if (!msgio::Good(in)) return;
  ZEL::String s;
  if (FAILED(in->ReadString(s.Out())) || !msgio::Good(in)) return;
  text = s;
}

ZEL::String SetDocumentStringMsg::ParamText() const {
  return ZEL::Param<ZEL::String, ZEL::String>(u"String", text).Describe(true);
}

namespace {
VEKPersistClass<SetDocumentStringMsg> g_stringMsgClass("SetDocumentStringMsg");
}  // namespace

IPersistClassObject *SetDocumentStringMsgClass() { return &g_stringMsgClass; }

HRESULT MakeMessageById(DWORD id, DWORD flags, IMessage **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  static std::mutex lock;
  static IMessageClass *maker = nullptr;  // no reference: the class lives with the process
  IMessageClass *use = nullptr;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (!maker) {
      IVEKClassRegistry *registry = VEK::GetClassRegistry();
      IMessageClass *found = nullptr;
      if (registry &&
          SUCCEEDED(registry->GetClassObject(VEKClassIds::IdMessageMaker, IID_IMessageClass,
                                             reinterpret_cast<void **>(&found))) &&
          found) {
        maker = found;
        found->Release();
      }
    }
    use = maker;
  }
  if (!use) return E_FAIL;
  HRESULT hr = use->MakeMessage(id, flags, out);
  if (FAILED(hr) && *out) {
    (*out)->Release();
    *out = nullptr;
  }
  return *out ? hr : (FAILED(hr) ? hr : E_FAIL);
}
