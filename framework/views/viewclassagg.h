// The view-class aggregate (class 0x8000000F): the framework side of every view class. It
// gives the class a command group, handles the standard view commands (cut, copy, paste,
// clear, print, print preview, select all, page set-up) by sending their framework message
// with the view id to the active document handler, and passes other commands on to the
// handler the active document keeps for the view class.
//
// The standard commands are listed once with the placeholder id space 0x800E; each aggregate
// matches them within its own view class's id space (a command's low 16 bits against the
// placeholders') once Initialise has read the class id, so every view class reaches its own
// rows and a bare placeholder id matches none.
//
// Threads: GUI thread only.
#pragma once

#include "framework/classobject.h"
#include "framework/views/views.h"
#include "platform/com/atlbase.h"

class ViewClassAggBase : public IViewClassAggBase,
                         public VEKEventHandlerT<1>,
                         public ATL::CComObjectRootEx<ATL::CComMultiThreadModel> {
 public:
  BEGIN_COM_MAP(ViewClassAggBase)
  COM_INTERFACE_ENTRY(IViewClassAggBase)
  COM_INTERFACE_ENTRY(IVEKCommandHandler)
  END_COM_MAP()

  ~ViewClassAggBase() override;

  // Makes the command group, owned by the view class (the controlling object).
  HRESULT SetUp(IUnknown *viewClass);

  STDMETHODIMP ViewActivated(IDocView *) override { return E_NOTIMPL; }
  STDMETHODIMP Reserved4() override { return E_NOTIMPL; }
  // Reads the view class's id (IDocViewClass of the controlling object). S_OK.
  STDMETHODIMP Initialise() override;
  STDMETHODIMP Reserved6() override { return S_OK; }

  // The table, then the view class's handler in the active document; S_FALSE without one.
  STDMETHODIMP OnCommand(DWORD id) override;
  STDMETHODIMP EnableCommand(DWORD id, IVEKCommandEnabler *enabler) override;
  // The table only.
  STDMETHODIMP DispatchCommand(DWORD id, DWORD kind, void *object, DWORD value) override;

  DWORD ClassId() const { return m_classId; }
  IVEKCommandGroup *CommandGroup() const { return m_commandGroup; }

  // The standard commands.
  HRESULT OnCut();
  HRESULT OnCopy();
  HRESULT OnPaste();
  HRESULT OnClear();
  HRESULT OnPrint();
  HRESULT OnPrintPreview();
  HRESULT OnSelectAll();
  // The application printer's set-up (page set-up flags PSD_MARGINS) over the main window;
  // nothing without an application printer.
  HRESULT OnPageSetup();

  VEK_DECLARE_EVENT_TABLE();

 private:
  // The placeholder id of a command of this class's id space, or 0 for any other id.
  DWORD TableId(DWORD id) const;
  // Sends the framework message with the view id to the active document handler.
  HRESULT SendViewMessage(DWORD messageId);
  // The view class's handler in the active document, or null.
  CComPtr<IVEKCommandHandler> DocumentTarget() const;

  CComPtr<IVEKCommandGroup> m_commandGroup;
  DWORD m_classId = 0;
};

// The class object of view-class aggregates: CreateInstance(outer, iid, out) with a view
// class as the outer object (E_FAIL without one).
class ViewClassAggBaseClass final : public VEKClassObjectBase<IGenericClassObject> {
 public:
  ViewClassAggBaseClass();
  STDMETHODIMP CreateInstance(IUnknown *outer, REFIID iid, void **object) override;
};

namespace VEK {
// Registers the view-class aggregate class (0x8000000F) with the class registry: start-up
// calls it before any view class is made. E_FAIL without a class registry.
HRESULT RegisterViewClassAggregateClass();
}  // namespace VEK
