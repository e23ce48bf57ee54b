// The automation Application object, which is also the class factory of Document objects
// (for CLSID Document and for the recording file class, so that a file moniker of a
// recording binds to a new Document), and the class factory of Selection objects.
//
// The start-up makes one Application object, registers the factories and the object as the
// active object of CLSID Application (in this process's running object table), and keeps it
// for the process's life. Counted from 0; the last release deletes. Threads: GUI thread.
#pragma once

#include <string>

#include "framework/refcount.h"
#include "platform/com/unknwn.h"
#include "trevo/automation/autotypelib.h"

struct IDocManager;
struct IDocument;
struct ClassObjectRegistration;
struct ActiveObjectRegistration;

namespace ZEL {

// What the Application object asks of the program; the default serves the running program
// (the framework application, its main window and document manager).
class ApplicationHost {
 public:
  virtual ~ApplicationHost() = default;
  virtual HWND MainWindow();
  virtual IDocManager *DocManager();
  // The executable's full path; false when it cannot be read.
  virtual bool ExecutablePath(std::u16string *path);
  virtual bool Visible();
  // 0 the getting-started folder, 1 the user's data folder, 2 the gallery folder; empty
  // when the installer library gives none.
  virtual std::u16string Folder(int which);
  virtual HRESULT ConfigTabText(const std::u16string &tab, std::u16string *text);
  virtual HRESULT AppExeFolder(std::u16string *folder);
};

class TrevoDocClassFactory final : public IZELTrevoApplication, public IClassFactory {
 public:
  // host: not owned, outliving the object; null serves the running program.
  explicit TrevoDocClassFactory(ApplicationHost *host = nullptr);
  TrevoDocClassFactory(const TrevoDocClassFactory &) = delete;
  TrevoDocClassFactory &operator=(const TrevoDocClassFactory &) = delete;

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return m_refs.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_refs.Release(this); }

  STDMETHODIMP GetTypeInfoCount(UINT *count) override;
  STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo **info) override;
  STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR *names, UINT count, LCID lcid,
                             DISPID *ids) override;
  STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS *params,
                      VARIANT *result, EXCEPINFO *error, UINT *badArgument) override;

  STDMETHODIMP get_Name(BSTR *name) override;
  STDMETHODIMP get_FullName(BSTR *name) override;
  STDMETHODIMP get_Parent(IZELTrevoApplication **parent) override;
  STDMETHODIMP get_ActiveDocument(IZELTrevoDocument **doc) override;
  STDMETHODIMP get_Application(IZELTrevoApplication **application) override;
  STDMETHODIMP get_Visible(VARIANT_BOOL *visible) override;
  STDMETHODIMP Quit(VARIANT_BOOL discardUnsavedDocs) override;
  STDMETHODIMP get_Busy(VARIANT_BOOL *busy) override;
  STDMETHODIMP get_GettingStartedFolder(BSTR *path) override;
  STDMETHODIMP get_MyDataFolder(BSTR *path) override;
  STDMETHODIMP ShowHtmlFrame(BSTR path, VARIANT_BOOL isVoskTar, LONG x, LONG y, LONG width,
                             LONG height) override;
  STDMETHODIMP Open(BSTR path, LONG flags, IZELTrevoDocument **doc) override;
  STDMETHODIMP GetConfigTabText(BSTR tabName, BSTR *text) override;
  STDMETHODIMP get_MyWelcomeCenterFolder(BSTR *path) override;
  STDMETHODIMP CloseActiveDocument(VARIANT_BOOL discardUnsavedDoc, BSTR *closedDocName) override;
  STDMETHODIMP get_AppExeFolder(BSTR *path) override;

  // IClassFactory: new unbound Document objects.
  STDMETHODIMP CreateInstance(IUnknown *outer, REFIID iid, void **object) override;
  STDMETHODIMP LockServer(BOOL lock) override;

 private:
  friend struct qv::DeleteOnce<>;
  ~TrevoDocClassFactory();
  HRESULT GiveFolder(int which, BSTR *path);

  VEKObjectCount m_refs;
  ApplicationHost *m_host;
};

// Makes automation Selection objects.
class SelectionClassFactory final : public IClassFactory {
 public:
  SelectionClassFactory() = default;
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return m_refs.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_refs.Release(this); }
  STDMETHODIMP CreateInstance(IUnknown *outer, REFIID iid, void **object) override;
  // Raises or lowers the server's lock count.
  STDMETHODIMP LockServer(BOOL lock) override;
  static LONG ServerLocks();

 private:
  friend struct qv::DeleteOnce<>;
  ~SelectionClassFactory() = default;
  VEKObjectCount m_refs;
};

// The automation object of a framework document, counted; null when it has none.
IZELTrevoDocument *AutomationOfDocument(IDocument *document);

// The Application object the start-up holds (not counted); null before it or after it went.
TrevoDocClassFactory *HeldApplicationObject();

// The start-up's registrations, in order: the Selection factory for CLSID Selection
// (registrations[0]), the Application object's factory for CLSID Document ([1]), the
// Application object held and registered weakly as the active object of CLSID Application
// and locked externally (active), its factory again for CLSID_TrevoDocumentFile ([2]). The
// type library is registered first. The first failure's HRESULT (the rest still run).
HRESULT RegisterAutomationObjects(ClassObjectRegistration *registrations, size_t count,
                                  ActiveObjectRegistration &active,
                                  ApplicationHost *host = nullptr);

}  // namespace ZEL
