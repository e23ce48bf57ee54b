// Document classes: the framework's document-class aggregate (class 0x80000012), which keeps
// the class's active document and hands the commands the class does not take to it, and
// VEKDocumentClassBase, the base of every document class of the program, which aggregates
// it and routes commands first to the active document, then to its own event table.
//
// Document classes live as long as the process (static storage): their counts never delete
// them. Threads: GUI thread only.
#pragma once

#include "framework/classobject.h"
#include "framework/commands/commands.h"
#include "framework/documents/documentinterfaces.h"
#include "platform/com/atlbase.h"
#include "platform/com/refcount.h"
#include "utility/arrays/arrays.h"
#include "utility/text/zelstring.h"

class DocumentClassAggBase : public IDocumentClass,
                             public VEKEventHandlerT<1>,
                             public ATL::CComObjectRootEx<ATL::CComMultiThreadModel> {
 public:
  BEGIN_COM_MAP(DocumentClassAggBase)
  COM_INTERFACE_ENTRY(IDocumentClass)
  COM_INTERFACE_ENTRY(IVEKCommandHandler)
  END_COM_MAP()

  ~DocumentClassAggBase() override { RemoveAllHandlers(); }

  void SetApplication(IVEKApplication *application) { m_application = application; }
  IDocument *ActiveDocument() const { return m_activeDocument; }

  STDMETHODIMP GetApplication(IVEKApplication **application) override;
  STDMETHODIMP Reserved4() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved5() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved6() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved7() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved8() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved9() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved10() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved11() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved12() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved13() override { return E_NOTIMPL; }
  STDMETHODIMP OnActivateDocument(IDocument *document) override;
  STDMETHODIMP Reserved15() override { return E_NOTIMPL; }
  STDMETHODIMP OnCloseDoc(IDocument *document) override;

  // The same operation of the active document's command handler; S_FALSE without one.
  STDMETHODIMP OnCommand(DWORD id) override;
  STDMETHODIMP EnableCommand(DWORD id, IVEKCommandEnabler *enabler) override;
  STDMETHODIMP DispatchCommand(DWORD id, DWORD kind, void *object, DWORD value) override;

 private:
  IVEKApplication *m_application = nullptr;
  IDocument *m_activeDocument = nullptr;
  IVEKCommandHandler *m_activeHandler = nullptr;
};

// Class 0x80000012. Answers QueryInterface for IDocClassBaseClass only.
class DocumentClassAggBaseClass : public VEKClassObjectBase<IDocClassBaseClass> {
 public:
  DocumentClassAggBaseClass();
  void SetApplication(IVEKApplication *application) { m_application = application; }
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  // E_POINTER without an outer object.
  STDMETHODIMP CreateInstance(IUnknown **inner, IUnknown *outer, BYTE option) override;

 private:
  IVEKApplication *m_application = nullptr;
};

// The base of document classes. Construction creates the aggregate through the class
// registry and throws XZEL when the aggregate class cannot be had.
class VEKDocumentClassBase : public ICustomDocClass, public VEKEventHandlerT<1> {
 public:
  VEKDocumentClassBase(const ZEL::String &name, const GUID *typeGuid, const GUID *classGuid,
                       DWORD classId, DWORD flags, BYTE option);
  ~VEKDocumentClassBase() override;

  // IVEKClassObject, ICustomDocClass, IVEKCommandHandler, IObserver, IMessageHandler; the
  // aggregate's faces (IDocumentClass) for other ids.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return m_refs.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_refs.Release(this); }

  STDMETHODIMP GetClassId(DWORD *classId) override;
  STDMETHODIMP GetGuid(const GUID **guid) override;
  STDMETHODIMP GetName(IZELString **name) override;
  // S_OK for the class GUID pointer, or an equal GUID when both are non-null.
  STDMETHODIMP IsOtherGuid(const GUID *guid) override;
  STDMETHODIMP GetDocumentClassName(BSTR *name) override;
  STDMETHODIMP GetFlags(DWORD *flags) override;
  STDMETHODIMP Reserved10() override { return E_NOTIMPL; }
  STDMETHODIMP SetUpCommands(IUnknown *owner) override;
  STDMETHODIMP Reserved12() override { return 0; }
  STDMETHODIMP GetTypeGuid(const GUID **guid) override;
  // A command group keyed by the document type GUID for the handler and owner, in place of
  // the previous one (released); E_FAIL and no group without the command-group class.
  STDMETHODIMP MakeCommandGroup(IVEKCommandHandler *handler, IUnknown *owner) override;

  // The active document's handler first; when it does not answer S_OK, the own table.
  STDMETHODIMP OnCommand(DWORD id) override;
  STDMETHODIMP EnableCommand(DWORD id, IVEKCommandEnabler *enabler) override;
  STDMETHODIMP DispatchCommand(DWORD id, DWORD kind, void *object, DWORD value) override;

  IDocumentClass *DocumentClassFace() const { return m_documentClass; }
  IVEKCommandGroup *CommandGroup() const { return m_commandGroup; }
  IUnknown *Aggregate() const { return m_aggregate; }
  const ZEL::String &Name() const { return m_name; }

 protected:
  // The class's command group, from MakeCommandGroup on, and the commands subclasses keep.
  CComPtr<IVEKCommandGroup> m_commandGroup;
  InterfaceArray<IVEKCommand> m_commands{8};

 private:
  IVEKCommandHandler *AggregateHandler();

  IDocumentClass *m_documentClass = nullptr;
  CComPtr<IUnknown> m_aggregate;
  ZEL::String m_name;
  const GUID *m_typeGuid;
  const GUID *m_classGuid;
  DWORD m_classId;
  DWORD m_flags;
  qv::ObjectCount<ATL::CComMultiThreadModelNoCS, qv::NeverDelete<0>> m_refs;
};
