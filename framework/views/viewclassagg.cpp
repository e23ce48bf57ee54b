/*
 * Routes a view class's commands either to its own table or to the active document. CreateInstance
 * aggregates the object into a view class and SetUp gives it a command group; Initialise must then
 * read the class id, since TableId matches nothing before that. A standard edit or print command
 * becomes a framework message carrying the view id, while page set-up goes straight to the
 * application's printer. The active document handler is looked up afresh for each command, so no
 * document pointer is kept here.
 */
#include "framework/views/viewclassagg.h"

#include "framework/owlapp.h"
#include "framework/vekids.h"
#include "framework/views/viewhandlers.h"
#include "platform/owl/app/applicat.h"
#include "platform/owl/gdi/printer.h"

namespace {
inline constexpr DWORD kPlaceholderSpace = 0x800E0000;
}  // namespace

// clang-format off
VEK_BEGIN_EVENT_TABLE(ViewClassAggBase, VEKEventHandlerT<1>)
  VEKCommandRow<&ViewClassAggBase::OnCut>(VEKConstId<0x800E0002>),
  VEKCommandRow<&ViewClassAggBase::OnCopy>(VEKConstId<0x800E0003>),
  VEKCommandRow<&ViewClassAggBase::OnPaste>(VEKConstId<0x800E0004>),
  VEKCommandRow<&ViewClassAggBase::OnClear>(VEKConstId<0x800E0005>),
  VEKCommandRow<&ViewClassAggBase::OnPrint>(VEKConstId<0x800E0006>),
  VEKCommandRow<&ViewClassAggBase::OnPrintPreview>(VEKConstId<0x800E0007>),
  VEKCommandRow<&ViewClassAggBase::OnSelectAll>(VEKConstId<0x800E0008>),
  VEKCommandRow<&ViewClassAggBase::OnPageSetup>(VEKConstId<0x800E000A>),
VEK_END_EVENT_TABLE(ViewClassAggBase, VEKEventHandlerT<1>)
    // clang-format on

    ViewClassAggBase::~ViewClassAggBase() {
  m_commandGroup.Release();
  RemoveAllHandlers();
}

HRESULT ViewClassAggBase::SetUp(IUnknown *viewClass) {
  return VEK::CreateCommandGroup(&m_commandGroup.p, nullptr, nullptr, viewClass);
}

STDMETHODIMP ViewClassAggBase::Initialise() {
  CComPtr<IDocViewClass> viewClass;
  if (SUCCEEDED(OuterQueryInterface(IID_IDocViewClass, reinterpret_cast<void **>(&viewClass.p))) &&
      viewClass) {
    DWORD id = 0;
    // If the id can't be read, m_classId stays 0 and S_OK is still returned; TableId then gives 0
    // for every command, so none reaches the table.
    if (SUCCEEDED(viewClass->GetClassId(&id))) m_classId = id;
  }
  return S_OK;
}

DWORD ViewClassAggBase::TableId(DWORD id) const {
  // With class id 0x80120000, command 0x80120003 becomes 0x800E0003, the copy row. Command
  // 0x800E0003 itself has a different high half and gives 0.
  if (m_classId == 0 || (id & 0xFFFF0000) != (m_classId & 0xFFFF0000)) return 0;
  return kPlaceholderSpace | (id & 0xFFFF);
}

CComPtr<IVEKCommandHandler> ViewClassAggBase::DocumentTarget() const {
  CComPtr<IVEKCommandHandler> target;
  DocumentMessageHandlerBase *active = DocumentMessageHandlerBase::Active();
  if (!active) return target;
  CComPtr<IDocument> document;
  if (FAILED(active->QueryInterface(IID_IDocument, reinterpret_cast<void **>(&document.p))) ||
      !document)
    return target;
  CComPtr<IUnknown> handler;
  // The document keeps its handlers by class id, so the aggregates of different view classes reach
  // different handlers in the same document.
  if (FAILED(document->GetClassHandler(m_classId, &handler.p, nullptr)) || !handler) return target;
  handler->QueryInterface(&target.p);
  return target;
}

STDMETHODIMP ViewClassAggBase::OnCommand(DWORD id) {
  if (DWORD tableId = TableId(id)) {
    VEKEventHandlerBase *object = nullptr;
    // The table is probed first because an id in this class's space may still have no row; such a
    // command must fall through to the document. The table is run with the placeholder id, but the
    // document's handler gets the original one.
    if (FindEntry(CommandTrigger(tableId, kRowCommand), &object))
      return VEKCppEventHandler::OnCommand(this, tableId);
  }
  CComPtr<IVEKCommandHandler> target = DocumentTarget();
  return target ? target->OnCommand(id) : S_FALSE;
}

STDMETHODIMP ViewClassAggBase::EnableCommand(DWORD id, IVEKCommandEnabler *enabler) {
  if (DWORD tableId = TableId(id)) {
    VEKEventHandlerBase *object = nullptr;
    // Enabling is looked up under its own trigger, separately from running, so a missing enable
    // row sends the query to the document's handler.
    if (FindEntry(CommandTrigger(tableId, kRowEnable), &object))
      return VEKCppEventHandler::EnableCommand(this, tableId, enabler);
  }
  CComPtr<IVEKCommandHandler> target = DocumentTarget();
  return target ? target->EnableCommand(id, enabler) : S_FALSE;
}

STDMETHODIMP ViewClassAggBase::DispatchCommand(DWORD id, DWORD kind, void *object, DWORD value) {
  DWORD tableId = TableId(id);
  if (!tableId) return S_FALSE;
  return VEKCppEventHandler::DispatchCommand(this, tableId, kind, object, value);
}

HRESULT ViewClassAggBase::SendViewMessage(DWORD messageId) {
  CComPtr<IDocView2> view;
  // The view is asked of the controlling object, not of this one, whose interface map has no
  // IDocView2. Without a view or an active document handler nothing is sent and the result is
  // S_FALSE.
  if (FAILED(OuterQueryInterface(IID_IDocView2, reinterpret_cast<void **>(&view.p))) || !view)
    return S_FALSE;
  ULONGLONG viewId = 0;
  view->GetViewId(&viewId);
  DocumentMessageHandlerBase *active = DocumentMessageHandlerBase::Active();
  if (!active) return S_FALSE;
  return SendIdMessageWithValue(active->AsHandler(), MessageIdRecord{messageId, 0, nullptr}, viewId,
                                0);
}

HRESULT ViewClassAggBase::OnCut() { return SendViewMessage(VEKIds::CutMsg); }
HRESULT ViewClassAggBase::OnCopy() { return SendViewMessage(VEKIds::CopyMsg); }
HRESULT ViewClassAggBase::OnPaste() { return SendViewMessage(VEKIds::PasteMsg); }
HRESULT ViewClassAggBase::OnClear() { return SendViewMessage(0x8001000A); }
HRESULT ViewClassAggBase::OnPrint() { return SendViewMessage(VEKIds::PrintMsg); }
HRESULT ViewClassAggBase::OnPrintPreview() { return SendViewMessage(VEKIds::PrintPreviewMsg); }
HRESULT ViewClassAggBase::OnSelectAll() { return SendViewMessage(VEKIds::SelectAllMsg); }

HRESULT ViewClassAggBase::OnPageSetup() {
  OwlApp *app = VEK::GetOwlApp();
  owl::TPrinter *printer = app ? app->GetPrinter() : nullptr;
  // S_OK here reports the command as handled even though no dialog was shown.
  if (!printer) return S_OK;
  // The flag is added with an OR, so the other page set-up flags of the shared printer keep their
  // values.
  printer->GetSetup().PageSetupFlags |= PSD_MARGINS;
  owl::TApplication *application = owl::GetApplicationObject();
  printer->Setup(application ? application->GetMainWindow() : nullptr);
  return S_OK;
}

// ---------------------------------------------------------------------------------------
// The class object

ViewClassAggBaseClass::ViewClassAggBaseClass()
    : VEKClassObjectBase<IGenericClassObject>(nullptr, "ViewClassAggBase",
                                              VEKClassIds::ViewClassAggregate) {}

STDMETHODIMP ViewClassAggBaseClass::CreateInstance(IUnknown *outer, REFIID iid, void **object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!outer) return E_FAIL;
  return qv::ComBoundary([&] {
    ATL::CComAggObject<ViewClassAggBase> *aggregate = nullptr;
    HRESULT hr = ATL::CComAggObject<ViewClassAggBase>::CreateInstance(outer, &aggregate);
    if (FAILED(hr)) return hr;
    // ATL creates the aggregate with a count of zero, so this reference holds it through SetUp and
    // QueryInterface. If the query fails, the Release below destroys it.
    aggregate->AddRef();
    aggregate->m_contained.SetUp(outer);
    hr = aggregate->QueryInterface(iid, object);
    aggregate->Release();
    return hr;
  });
}

HRESULT VEK::RegisterViewClassAggregateClass() {
  // Static because the registry is handed its address: the object must outlive this call, and a
  // repeated call offers the same one.
  static ViewClassAggBaseClass aggregates;
  IVEKClassRegistry *registry = VEK::GetClassRegistry();
  if (!registry) return E_FAIL;
  return registry->RegisterClassObject(&aggregates);
}
