#include "analysis/calc/calcmenu.h"

#include "analysis/calc/calc_res.h"
#include "framework/application.h"
#include "framework/classobject.h"
#include "framework/framework_res.h"
#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "messages/actions/actionschannel.h"
#include "messages/docmessages.h"
#include "platform/gdi/text.h"
#include "platform/owl/menus/menu.h"
#include "platform/win/input.h"
#include "platform/win/menu.h"
#include "trevodoccore/autotrevodoc.h"
#include "utility/text/resstring.h"

namespace {

constexpr DWORD kCalculatedChannelKind = 2;
constexpr DWORD kMaxStagedChannel = 0x10000;

ZEL::String Text(UINT id) { return ZEL::GetResString(nullptr, id, false); }

CComPtr<ISetChanCalcMsg> SetFace(IUnknown *object) {
  CComPtr<ISetChanCalcMsg> face;
  if (object) object->QueryInterface(IID_ISetChanCalcMsg, reinterpret_cast<void **>(&face.p));
  return face;
}

CComPtr<ISettingsRegistrarKey> Key(DWORD id, LONG channel, const GUID *space) {
  CComPtr<ISettingsRegistrarKey> key;
  VEK::CreateKeyWithParams(&key.p, id, DWORD(channel), space);
  return key;
}

}  // namespace

namespace TrevoLib {

WeakInterfaceArray<ICalculationClass> &CalculationClasses() {
  // Its elements are dropped and its storage freed at process end.
  static WeakInterfaceArray<ICalculationClass> classes(8, 8, true, true);
  return classes;
}

LastCalcChoice &LastCalculationChoice() {
  static LastCalcChoice last;
  return last;
}

ChanCalcManager::~ChanCalcManager() {
  delete m_menu;
  ClearTarget();
}

void ChanCalcManager::SetUp(IMessageHandler *target, IAutoTrevoDoc *document,
                            ISettingsRegistrar *registrar, IVEKApplication *application,
                            IUnknown *service) {
  SetTarget(target, false);
  m_document = document;
  m_registrar = registrar;
  m_application = application;
  m_service = service;
  m_firstId = kFirstCalcCommand;
  m_endId = kEndCalcCommand;
  m_channel = -1;
  SetMenu(nullptr);
}

LONG ChanCalcManager::LoadCalculationClasses() {
  WeakInterfaceArray<ICalculationClass> &classes = CalculationClasses();
  IVEKClassRegistry *registry = VEK::GetClassRegistry();
  CComPtr<IEnumUnknown> items;
  if (registry) registry->EnumCategory(kCalculationClassCategory, &items.p);
  if (!items) return LONG(classes.GetCount());
  classes.SetSize(0);
  for (;;) {
    CComPtr<IUnknown> item;
    ULONG fetched = 0;
    if (items->Next(1, &item.p, &fetched) != S_OK || !fetched || !item) break;
    ICalculationClass *calcClass = nullptr;
    if (SUCCEEDED(
            item->QueryInterface(IID_ICalculationClass, reinterpret_cast<void **>(&calcClass))) &&
        calcClass) {
      classes.Add(calcClass);
      calcClass->Release();  // the registry keeps it alive
    }
  }
  return LONG(classes.GetCount());
}

CComPtr<IUnknown> ChanCalcManager::Lookup(DWORD id, LONG channel, const GUID *space) const {
  CComPtr<IUnknown> found;
  CComPtr<ISettingsRegistrarKey> key = Key(id, channel, space);
  if (m_registrar && key) m_registrar->Lookup(key, &found.p);
  return found;
}

DWORD ChanCalcManager::GetChannelCalcId(LONG channel) const {
  DWORD classId = 0;
  if (CComPtr<ISetChanCalcMsg> set =
          SetFace(Lookup(VEKIds::Channel_11(), channel, &kChannelCalcMessageSpace)))
    if (FAILED(set->GetCalculation(&classId, nullptr, nullptr))) classId = 0;
  return classId;
}

void ChanCalcManager::SetMenu(HMENU menu) {
  delete m_menu;
  m_menu = menu ? new owl::TMenu(menu, owl::NoAutoDelete) : nullptr;
}

void ChanCalcManager::BuildMenu(LONG channel, LONG) {
  if (!m_menu) return;
  const HMENU menu = m_menu->GetHandle();
  const int count = GetMenuItemCount(menu);
  const bool anchored = GetMenuState(menu, kCalcMenuAnchorCommand, MF_BYCOMMAND) != UINT(-1);
  LONG position = count < 0 ? 0 : count;
  if (anchored) position = count == 1 ? count - 1 : count - 2;
  if (position > 1) {
    InsertMenuW(menu, UINT(position), MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    ++position;
  }
  const DWORD current = GetChannelCalcId(channel);
  const ZEL::String none = Text(IDS_CALC_NONE);
  InsertMenuW(menu, UINT(position), MF_BYPOSITION | MF_STRING | (current == 0 ? MF_CHECKED : 0),
              UINT_PTR(m_firstId), none.c_str());
  ++position;
  LONG next = m_firstId + 1;
  const WeakInterfaceArray<ICalculationClass> &classes = CalculationClasses();
  const LastCalcChoice &last = LastCalculationChoice();
  for (ULONG i = 0; i < classes.GetCount() && next < m_endId; ++i) {
    ICalculationClass *calcClass = classes[i];
    ZEL::String label;
    calcClass->GetName(label.Out());
    label += u"...";
    if (last.channel == m_channel && last.command == next) {
      label += u"\tCtrl+";
      label += Text(IDS_KEY_PRIOR);
    }
    DWORD classId = 0;
    calcClass->GetClassId(&classId);
    const UINT flags =
        MF_BYPOSITION | MF_STRING | (current != 0 && classId == current ? MF_CHECKED : 0);
    if (InsertMenuW(menu, UINT(position), flags, UINT_PTR(next), label.c_str())) ++next;
    ++position;
  }
  m_position = position;
  if (anchored && count == 1)
    InsertMenuW(menu, UINT(position), MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
}

void ChanCalcManager::Stage(LONG channel, DWORD classId, IPersistObject *settings) {
  CComPtr<SetChanCalcMsg> message(new SetChanCalcMsg());
  message->SetCalculation(classId, DWORD(channel), settings);
  SendMessage(GetRawTarget(), static_cast<IMessage *>(message.p));
}

bool ChanCalcManager::OnMenuCommand(LONG channel, LONG id, LONG_PTR) {
  const LONG d = id - m_firstId;
  const WeakInterfaceArray<ICalculationClass> &classes = CalculationClasses();
  if (d < 0 || ULONG(d) > classes.GetCount()) return false;
  if (d == 0) {
    Stage(channel, 0, nullptr);
    return false;
  }
  LastCalculationChoice() = LastCalcChoice{channel, id};
  ICalculationClass *calcClass = classes[ULONG(d - 1)];
  DWORD classId = 0;
  calcClass->GetClassId(&classId);
  CComPtr<IPersistObject> current;
  if (CComPtr<IUnknown> stored = Lookup(classId, channel, nullptr))
    stored->QueryInterface(IID_IPersistObject, reinterpret_cast<void **>(&current.p));
  CComPtr<IPersistObject> edited;
  const ULONGLONG channelId = ULONGLONG(kCalculatedChannelKind) << 32 | DWORD(channel);
  const HRESULT answer = calcClass->EditSettings(GetActiveWindow(), m_application, m_document,
                                                 m_service, channelId, current, &edited.p);
  if (answer == kFollowUpAnswer && m_followUp) m_followUp(m_document);
  bool sent = false;
  if (!(answer & 1)) {
    Stage(channel, classId, edited);
    sent = true;
  }
  if (m_application) m_application->EndModalState();
  return sent;
}

}  // namespace TrevoLib

// clang-format off
VEK_BEGIN_EVENT_TABLE(CSCalcMenu, VEKEventHandlerT<1>)
  VEKMessageRow<&CSCalcMenu::OnSetChanCalc>(VEKConstId<VEKIds::SetChannelCalculation>),
VEK_END_EVENT_TABLE(CSCalcMenu, VEKEventHandlerT<1>)
    // clang-format on

    CSCalcMenu::CSCalcMenu(IVEKApplication *application, IAutoTrevoDoc *document,
                           ISettingsRegistrar *documentRegistrar, IUnknown *service)
    : m_document(document) {
  if (IVEKClassRegistry *registry = VEK::GetClassRegistry())
    registry->CreateInstance(nullptr, VEKClassIds::SettingsRegistrar, IID_ISettingsRegistrar,
                             reinterpret_cast<void **>(&m_registrar.p));
  if (m_registrar && documentRegistrar) m_registrar->SetParent(documentRegistrar);
  m_manager.SetUp(static_cast<IMessageHandler *>(this), document, m_registrar, application,
                  service);
  TrevoLib::ChanCalcManager::LoadCalculationClasses();
}

CSCalcMenu::~CSCalcMenu() {
  m_refs.MarkDestroying();
  LeaveParent();
  RemoveAllHandlers();
}

STDMETHODIMP CSCalcMenu::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<ICSDialogControl, ICSDialogExclusiveMenu, IMessageHandler>(
      this, iid, out);
}

STDMETHODIMP CSCalcMenu::GetTitle(IZELString **title) {
  if (!title) return E_POINTER;
  Text(IDS_CALC_TITLE).GetInterface(title);
  return S_OK;
}

STDMETHODIMP CSCalcMenu::GetWidth(HDC dc, LONG *width) {
  if (!width) return E_POINTER;
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  *width = tm.tmAveCharWidth * 28;
  return S_OK;
}

STDMETHODIMP CSCalcMenu::EndDialog(VARIANT_BOOL ok, IMessageHandler *target) {
  if (WORD(ok) != 0 && target)
    for (ULONG c = 0; c < m_pending.GetCount(); ++c)
      if (IMessage *message = m_pending[c]) target->HandleMessage(message);
  m_pending.SetSize(0);
  if (m_registrar) m_registrar->DropLocal();
  return S_OK;
}

STDMETHODIMP CSCalcMenu::GetOrder(LONG *order) {
  if (!order) return E_POINTER;
  *order = 90;
  return S_OK;
}

STDMETHODIMP CSCalcMenu::GetKind(LONG *kind) {
  if (!kind) return E_POINTER;
  *kind = 1;
  return S_OK;
}

STDMETHODIMP CSCalcMenu::GetWidthMode(DWORD *mode) {
  if (!mode) return E_POINTER;
  *mode = 0x80000000;
  return S_OK;
}

STDMETHODIMP CSCalcMenu::IsEnabled(LONG, VARIANT_BOOL *enabled) {
  if (!enabled) return E_POINTER;
  *enabled = VARIANT_TRUE;
  return S_OK;
}

STDMETHODIMP CSCalcMenu::IsAffectedBy(DWORD, LONG, VARIANT_BOOL *affected) {
  if (!affected) return E_POINTER;
  *affected = 0;
  return S_OK;
}

STDMETHODIMP CSCalcMenu::BuildMenu(LONG channel, HMENU menu) {
  m_manager.SetMenu(menu);
  m_manager.BuildMenu(channel, 0);
  return S_OK;
}

STDMETHODIMP CSCalcMenu::GetCheckedId(LONG channel, LONG *id) {
  if (!id) return E_POINTER;
  const DWORD current = m_manager.GetChannelCalcId(channel);
  if (current == 0) {
    *id = TrevoLib::kFirstCalcCommand;
    return S_OK;
  }
  *id = -1;
  const WeakInterfaceArray<ICalculationClass> &classes = TrevoLib::CalculationClasses();
  for (ULONG i = 0; i < classes.GetCount(); ++i) {
    DWORD classId = 0;
    if (SUCCEEDED(classes[i]->GetClassId(&classId)) && classId == current) {
      *id = TrevoLib::kFirstCalcCommand + 1 + LONG(i);
      break;
    }
  }
  return S_OK;
}

STDMETHODIMP CSCalcMenu::OnCommand(LONG channel, LONG id, LONG_PTR extra) {
  m_manager.OnMenuCommand(channel, id, extra);
  return S_OK;
}

STDMETHODIMP CSCalcMenu::GetText(LONG, IZELString **text) {
  if (text) *text = nullptr;
  return E_NOTIMPL;
}

IMessage *CSCalcMenu::Pending(LONG channel) const {
  return channel >= 0 && ULONG(channel) < m_pending.GetCount() ? m_pending[ULONG(channel)]
                                                               : nullptr;
}

int CSCalcMenu::OnSetChanCalc(IMessage *message) {
  CComPtr<ISetChanCalcMsg> set = SetFace(message);
  if (!set) return 1;
  DWORD classId = 0, channel = 0;
  CComPtr<IPersistObject> settings;
  set->GetCalculation(&classId, &channel, &settings.p);
  // A channel index far past any document's channels is not a row of the dialog.
  if (channel >= kMaxStagedChannel) return 1;
  if (m_registrar) {
    if (CComPtr<ISettingsRegistrarKey> key =
            Key(VEKIds::Channel_11(), LONG(channel), &kChannelCalcMessageSpace))
      m_registrar->Store(key, message);
    if (settings)
      if (CComPtr<ISettingsRegistrarKey> key = Key(classId, LONG(channel), nullptr))
        m_registrar->Store(key, settings);
  }
  if (m_pending.GetCount() <= channel) m_pending.GrowTo(channel + 1);
  void *&slot = m_pending.ElementAt(channel);
  if (slot) static_cast<IUnknown *>(slot)->Release();
  message->AddRef();
  slot = static_cast<IUnknown *>(message);
  return 0;
}
