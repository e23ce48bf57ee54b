// The child documents inside the parent's storage: the child loader, the announcement of new
// children, IPersistStorageDocument and the box of missing products.
#include <climits>
#include <mutex>
#include <string>

#include "framework/application.h"
#include "framework/documents/documentagg.h"
#include "framework/framework_res.h"
#include "framework/vekids.h"
#include "platform/com/objbase.h"
#include "platform/com/stg_api.h"
#include "platform/kernel/sync.h"
#include "platform/win/hooks.h"
#include "platform/win/window.h"
#include "utility/text/resstring.h"
#include "utility/xzel.h"

namespace {

// Compound storage opens elements only with STGM_SHARE_EXCLUSIVE, so both modes carry it, and an
// element that is still open cannot be opened a second time.
constexpr DWORD kOpenReadWrite = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;  // 0x12
constexpr DWORD kOpenRead = STGM_READ | STGM_SHARE_EXCLUSIVE;            // 0x10
constexpr const WCHAR *kChildDocuments = u"ChildDocuments";
constexpr std::u16string_view kStdPart = u"ZELStdPart";
constexpr UINT kBoxWarning = 0x30;
constexpr UINT kBoxYesNo = 0x4;
constexpr UINT kBoxTaskModal = 0x2000;
constexpr int kAnswerYes = 6;

// While it lives, the Yes and No buttons (child windows with those ids) that this thread
// creates get the given labels, so that a message box offers choices of its own.
class YesNoLabels {
 public:
  // Objects of this class nest on one thread: each remembers the one before it and puts it back
  // when it ends, so they must be destroyed in reverse order of creation. If the hook cannot be
  // set, the box simply keeps its usual Yes and No.
  YesNoLabels(std::u16string yes, std::u16string no) : m_yes(std::move(yes)), m_no(std::move(no)) {
    m_previous = t_current;
    t_current = this;
    m_hook = SetWindowsHookExW(WH_CBT, &Hook, nullptr, GetCurrentThreadId());
  }
  ~YesNoLabels() {
    if (m_hook) UnhookWindowsHookEx(m_hook);
    t_current = m_previous;
  }
  YesNoLabels(const YesNoLabels &) = delete;
  YesNoLabels &operator=(const YesNoLabels &) = delete;

 private:
  // A hook procedure gets no user pointer, so the object is found through the thread's t_current.
  // The new captions point into its strings, which must therefore outlive the creation of the
  // buttons.
  static LRESULT Hook(int code, WPARAM wParam, LPARAM lParam) {
    YesNoLabels *self = t_current;
    if (self && code == HCBT_CREATEWND && lParam) {
      CREATESTRUCTW *cs = reinterpret_cast<CBT_CREATEWNDW *>(lParam)->lpcs;
      // For a child window hMenu holds the control id; for a top-level window it is a real menu
      // handle, so the style is tested before the value is compared.
      if (cs && (DWORD(cs->style) & WS_CHILD)) {
        auto id = reinterpret_cast<UINT_PTR>(cs->hMenu);
        if (id == UINT_PTR(IDYES)) cs->lpszName = self->m_yes.c_str();
        if (id == UINT_PTR(IDNO)) cs->lpszName = self->m_no.c_str();
      }
    }
    return CallNextHookEx(self ? self->m_hook : nullptr, code, wParam, lParam);
  }

  // One per thread, because the hook is set for the creating thread alone.
  static thread_local YesNoLabels *t_current;
  std::u16string m_yes, m_no;
  HHOOK m_hook = nullptr;
  YesNoLabels *m_previous = nullptr;
};
thread_local YesNoLabels *YesNoLabels::t_current = nullptr;

// Argument of VEKEVENT_CHILD_CREATED. Both pointers are borrowed and the pair lives on the
// notifier's stack, so a handler that needs a document later must take its own reference.
struct DocumentPair {
  IDocument *document;
  IDocument *top;
};

// The mode elements of the storage open in: read-only inside a read-only storage.
DWORD OpenModeFor(IStorage *storage) {
  // The low two bits of grfMode are the access mode: 0x10 gives 0 (read), 0x12 gives 2 (read and
  // write). When Stat fails, read-write is assumed. Asking for write access inside a read-only
  // storage would make every open fail.
  STATSTG stat{};
  if (SUCCEEDED(storage->Stat(&stat, STATFLAG_NONAME)) && (stat.grfMode & 3) == STGM_READ)
    return kOpenRead;
  return kOpenReadWrite;
}

bool StartsWithStdPart(const std::u16string &name) {
  return name.size() >= kStdPart.size() && name.compare(0, kStdPart.size(), kStdPart) == 0;
}

// The decimal number after "ZELStdPart"; none when no digit follows.
bool StdPartNumber(const std::u16string &name, long long &number) {
  if (!StartsWithStdPart(name) || name.size() == kStdPart.size()) return false;
  number = 0;
  for (size_t i = kStdPart.size(); i < name.size(); ++i) {
    char16_t c = name[i];
    if (c < u'0' || c > u'9') break;
    if (number < LONG_MAX) number = number * 10 + (c - u'0');
  }
  return true;
}

std::u16string Without(const std::u16string &text, char16_t last) {
  if (!text.empty() && text.back() == last) return text.substr(0, text.size() - 1);
  return text;
}

// String 13 with the text in place of %1: the text is an argument, never a format.
std::u16string ComponentLine(const std::u16string &text) {
  std::u16string line = VEK::DocumentString(IDS_COMPONENTS_UNREAD).ToStdWString();
  size_t at = line.find(u"%1");
  if (at != std::u16string::npos) line.replace(at, 2, text);
  return line;
}

// Used as the caption of message boxes; without an application or a product name it is empty. The
// BSTR belongs to the caller and is freed after the copy.
ZEL::String ApplicationName(IVEKApplication *application) {
  if (!application) return {};
  BSTR name = nullptr;
  if (FAILED(application->GetProductName(&name)) || !name) return {};
  ZEL::String text(name);
  SysFreeString(name);
  return text;
}

// A part's stream or storage face.
template <class I>
CComPtr<I> Face(IUnknown *object) {
  // A null object and an unsupported interface both give an empty pointer, so callers test the
  // pointer and never see the HRESULT.
  CComPtr<I> face;
  if (object) object->QueryInterface(&face.p);
  return face;
}

}  // namespace

// Only these two classes are reported as missing products when no document class is registered for
// them; elements of other unknown classes are passed over silently.
const GUID kAddonModuleClassA = qv::MakeGuid("{067E61A6-267A-4B75-8FC7-2879AA37AC25}");
const GUID kAddonModuleClassB = qv::MakeGuid("{F346E2BC-9D05-4E49-9B14-70B768A43E92}");

ZEL::String VEK::DocumentString(UINT id) { return ZEL::GetResString(nullptr, id, true); }

// The eight slots of the announcement of a new child.
struct DocumentAggBase::Context {
  // Holds references for the length of one load, so that all children of that load are announced
  // to the same subjects.
  CComPtr<IDocument> top;
  CComPtr<ISubject> applicationSubject;
  CComPtr<IDocManager> manager;
  CComPtr<IDocumentSite> topSite;
  CComPtr<ISubject> managerSubject;
  CComPtr<ISubject> topSubject;
  CComPtr<IUnknown> unused;
  CComPtr<ISubject> macroSubject;
};

// Expects a fresh Context, since writing through &p would leak a reference already held. A face
// that cannot be had stays empty, and Announce skips it.
void DocumentAggBase::MakeContext(Context &context) {
  context.top = TopDocument();
  if (m_application) m_application->QueryInterface(&context.applicationSubject.p);
  if (context.top) {
    context.top->GetDocManager(&context.manager.p);
    context.top->QueryInterface(&context.topSite.p);
    context.top->QueryInterface(&context.topSubject.p);
  }
  if (context.manager) context.manager->QueryInterface(&context.managerSubject.p);
  // Every face begins with IUnknown's three operations.
  if (IMacroPlayer *player = VEK::GetMacroPlayer())
    reinterpret_cast<IUnknown *>(player)->QueryInterface(&context.macroSubject.p);
}

// Connects the child before telling anyone about it: its observer is attached to the subjects, its
// own subject is linked under the top document's, and only then does the creation event go out.
// Handlers may close the child again, so a caller must look its entry up anew afterwards.
void DocumentAggBase::Announce(Context &context, IDocument *child) {
  IVEKObserverRegistry *registry = VEK::GetObserverRegistry();
  if (!registry) return;
  CComPtr<IObserver> observer;
  if (SUCCEEDED(child->QueryInterface(&observer.p)) && observer) {
    for (ISubject *subject : {context.topSubject.p, context.managerSubject.p,
                              context.applicationSubject.p, context.macroSubject.p})
      if (subject) subject->Attach(observer);
  }
  CComPtr<ISubject> childSubject;
  if (context.topSubject && SUCCEEDED(child->QueryInterface(&childSubject.p)) && childSubject)
    registry->LinkSubject(childSubject, context.topSubject);
  if (context.managerSubject) {
    DocumentPair pair{child, context.top};
    context.managerSubject->Notify(VEKEVENT_CHILD_CREATED, &pair);
  }
}

// Brings one element of ChildDocuments into one part of a child. The element's class GUID leads to
// a document class, the child is found or created, its part object is made, and that object loads
// itself. S_OK also covers elements that were skipped. Failures before the class is known are
// returned; later ones mostly leave as XZEL naming the class.
HRESULT DocumentAggBase::LoadChild(IStorage *storage, const std::u16string &element, DWORD part,
                                   DWORD flags, Context &context, IDocument **document,
                                   bool creating, std::optional<MissingProduct> *missing) {
  if (!IsPartIndex(part)) return E_INVALIDARG;
  const DWORD mode = OpenModeFor(storage);
  CComPtr<IStream> stream;
  CComPtr<IStorage> substorage;
  CLSID classGuid = GUID_NULL;
  DWORD kind = 0;
  // The element's kind is not known beforehand, so it is tried as a stream first and as a storage
  // when that fails.
  HRESULT hr = storage->OpenStream(element.c_str(), nullptr, mode, 0, &stream.p);
  if (SUCCEEDED(hr)) {
    // Reading the class GUID moves the stream past it, so the part's own Load later starts at its
    // own data. Save writes the GUID in front in the same way.
    hr = ReadClassStm(stream, &classGuid);
    if (FAILED(hr)) return hr;
    kind = kPartStream;
  } else {
    hr = storage->OpenStorage(element.c_str(), nullptr, mode, nullptr, 0, &substorage.p);
    if (FAILED(hr)) return hr;
    STATSTG stat{};
    hr = substorage->Stat(&stat, STATFLAG_NONAME);
    if (FAILED(hr)) return hr;
    // A storage keeps its class GUID in its own properties, where Save puts it with WriteClassStg.
    classGuid = stat.clsid;
    kind = kPartStorage;
  }
  IUnknown *source = stream ? static_cast<IUnknown *>(stream.p) : substorage.p;

  DWORD classId = 0;
  WORD space = 0;
  IMessageFactory *factory = COMClassObjectAccessor<IMessageFactory>::Get();
  // The class id is the id space in the high word: space 0x0012 gives 0x00120000. Space 0 counts
  // as not found and leaves classId 0, so no class is looked up.
  if (factory && SUCCEEDED(factory->GetIdSpace(classGuid, &space)) && space)
    classId = DWORD(space) << 16;
  CComPtr<ICustomDocClass> documentClass;
  IVEKClassRegistry *registry = VEK::GetClassRegistry();
  if (classId && registry)
    registry->GetClassObject(classId, IID_ICustomDocClass,
                             reinterpret_cast<void **>(&documentClass.p));

  // An element without a registered class is no error. It stays in the loaded storage, and as its
  // name never gets onto Save's block list, Save copies it over unchanged unless it is excluded.
  if (!documentClass) {
    const bool a = classGuid == kAddonModuleClassA, b = classGuid == kAddonModuleClassB;
    if ((a || b) && missing) {
      std::u16string name = element;
      // A generated name such as ZELStdPart3 would mean nothing to the user, so a product name
      // replaces it; an element with a name of its own is listed under that.
      if (StartsWithStdPart(element))
        name = a ? u"Quorvane Signal Add-on" : u"Quorvane Analysis Add-on";
      *missing = MissingProduct{name, classGuid};
    }
    return S_OK;
  }

  // A document passed in receives the part itself; nothing is looked up by name or created, and it
  // must already be among the children.
  const bool given = document && *document;
  CComPtr<IDocument> created;
  try {
    DWORD classFlags = 0;
    documentClass->GetFlags(&classFlags);
    DocumentHandle *handle = nullptr;
    if (given) {
      handle = FindHandle(*document);
      if (!handle) return S_OK;
    } else {
      // Class and element name together identify a child, so loading the other part index under
      // the same name fills the child that exists instead of making a second one.
      for (DocumentHandle &h : m_childDocs)
        if (h.classId == classId && h.name == element) handle = &h;
      if (!handle) {
        // Classes with this flag get a new child only through CreateChildDocument; Load passes
        // creating as false and skips the element.
        if ((classFlags & 0x4) && !creating) return S_OK;
        CComPtr<IUnknown> object;
        hr = documentClass->CreateDocument(m_manager, static_cast<IDocumentSite *>(this), flags,
                                           &object.p, source);
        if (FAILED(hr)) throw XZEL(hr);
        CComPtr<IDocument> child;
        if (!object || FAILED(object->QueryInterface(&child.p)) || !child) return S_OK;
        // The class was handed this object as the site, so the child can have an entry by now; the
        // lookup prevents a second one.
        handle = FindHandle(child);
        if (!handle) {
          DocumentHandle fresh;
          fresh.document = child;
          fresh.classId = classId;
          fresh.name = element;
          AddChildHandler(child);
          m_childDocs.Add(fresh);
          handle = &m_childDocs[m_childDocs.GetCount() - 1];
        }
        created = child;
        Announce(context, child);
        // The handlers run by Announce can change m_childDocs, which would leave the old pointer
        // into it dangling.
        handle = FindHandle(child);
        if (!handle) return S_OK;  // the announcement closed it again
      }
    }
    hr = S_OK;
    // A part that already has its object is left as it is, and the element is not read again.
    if (!handle->parts[part].object) {
      // Keeps the document alive through CreatePart even if its entry goes away meanwhile; the
      // entry is looked up again afterwards for the same reason.
      CComPtr<IDocument> child = handle->document;
      CComPtr<ICustomDocument> custom = Face<ICustomDocument>(child);
      if (!custom) throw XZEL(E_FAIL);
      custom->SetText(ZEL::String::FromStdWString(element).AsInterface());
      DWORD partFlags = 0;
      CComPtr<IUnknown> object;
      hr = custom->CreatePart(part, kind, &partFlags, &object.p);
      if (FAILED(hr)) throw XZEL(hr);
      if (!object) throw XZEL(E_FAIL);
      handle = FindHandle(child);
      if (!handle) throw XZEL(E_FAIL);
      handle->parts[part] = DocumentPart{object, kind, partFlags};
      handle->name = element;
      if (kind == kPartStream) {
        // The two stream interfaces do not derive from one another, so each is asked for
        // separately.
        if (auto p = Face<IPersistStream>(object))
          hr = p->Load(stream);
        else if (auto q = Face<IPersistStreamInit>(object))
          hr = q->Load(stream);
        else
          hr = E_FAIL;
      } else {
        auto p = Face<IPersistStorage>(object);
        hr = p ? p->Load(substorage) : E_FAIL;
      }
      // VEK_E_SETTINGS_UNREAD is handed back as the result; other failures are thrown and get the
      // class name added below.
      if (FAILED(hr) && hr != VEK_E_SETTINGS_UNREAD) throw XZEL(hr);
    }
    // Only a child created in this call is handed out, with a reference for the caller. One that
    // was found among the children leaves *document null.
    if (hr == S_OK && !given && created && document) created.CopyTo(document);
    return hr;
  } catch (const XZEL &e) {
    // The description is rebuilt around the class name: class "Layout" with "Access denied."
    // becomes "Layout (Access denied)". The original code gives way to VEK_E_COMPONENT_LOAD.
    BSTR name = nullptr;
    std::u16string className;
    if (SUCCEEDED(documentClass->GetDocumentClassName(&name)) && name) {
      className = ZEL::String(name).ToStdWString();
      SysFreeString(name);
    }
    std::u16string text = Without(e.GetDescription().ToStdWString(), u'.');
    throw XZEL(ZEL::String::FromStdWString(className + u" (" + text + u")"), VEK_E_COMPONENT_LOAD);
  }
}

// *document is read as well as written: it must be null on entry to get a new child, or a present
// child that is to receive the part. It stays null when the element is skipped, although the
// answer is S_OK. LoadChild can throw, hence the boundary.
STDMETHODIMP DocumentAggBase::CreateChildDocument(DWORD, IStorage *storage, IZELString *elementName,
                                                  DWORD part, DWORD flags, IDocument **document) {
  if (!IsPartIndex(part)) return E_INVALIDARG;
  if (!storage) return S_FALSE;
  return qv::ComBoundary([&] {
    Context context;
    MakeContext(context);
    return LoadChild(storage, ZEL::String::FromInterface(elementName).ToStdWString(), part, flags,
                     context, document, true, nullptr);
  });
}

// ---------------------------------------------------------------------------------------
// IPersistStorageDocument

STDMETHODIMP DocumentAggBase::GetClassID(CLSID *classId) {
  if (!classId) return E_POINTER;
  // The document is identified by its document class's type GUID. The GUID is only pointed to by
  // the class, so it is copied and not freed.
  CComPtr<ICustomDocClass> custom = Face<ICustomDocClass>(m_documentClass);
  const GUID *type = nullptr;
  if (!custom || FAILED(custom->GetTypeGuid(&type)) || !type) return E_FAIL;
  *classId = *type;
  return S_OK;
}

STDMETHODIMP DocumentAggBase::IsDirty(DWORD part) {
  if (!IsPartIndex(part)) return E_INVALIDARG;
  HRESULT answer = S_FALSE;
  for (const DocumentHandle &h : m_childDocs) {
    answer = S_FALSE;
    IUnknown *object = h.parts[part].object;
    if (!object) continue;
    // In these interfaces S_OK means changed and S_FALSE unchanged. One changed child is enough,
    // so the loop stops there.
    if (auto p = Face<IPersistStream>(object))
      answer = p->IsDirty();
    else if (auto q = Face<IPersistStreamInit>(object))
      answer = q->IsDirty();
    else if (auto s = Face<IPersistStorage>(object))
      answer = s->IsDirty();
    if (answer == S_OK) return S_OK;
  }
  return answer;
}

STDMETHODIMP DocumentAggBase::InitNew(IStorage *storage, DWORD part) {
  if (!IsPartIndex(part)) return E_INVALIDARG;
  // Nothing is read from a new storage, but it is kept as the place from which Save carries over
  // elements.
  m_partStorages[part] = storage;
  return S_OK;
}

// Loads all children of one part index. A child that throws does not stop the others: its text is
// collected, and a single box at the end reports everything.
STDMETHODIMP DocumentAggBase::Load(IStorage *storage, DWORD part, DWORD flags) {
  if (!IsPartIndex(part)) return E_INVALIDARG;
  m_partStorages[part] = storage;
  if (!storage) return S_FALSE;
  return qv::ComBoundary([&] {
    Context context;
    MakeContext(context);
    static const std::u16string unreadAll = VEK::DocumentString(IDS_SETTINGS_UNREAD).ToStdWString();
    std::u16string errorText = unreadAll;
    bool errors = false;
    HRESULT result = S_OK;
    std::vector<MissingProduct> missing;

    CComPtr<IStorage> children;
    HRESULT hr = storage->OpenStorage(kChildDocuments, nullptr, OpenModeFor(storage), nullptr, 0,
                                      &children.p);
    // Save creates ChildDocuments only when it has something to put there, so its absence means no
    // children and is a normal case.
    if (hr == STG_E_FILENOTFOUND || hr == STG_E_PATHNOTFOUND) return S_OK;
    if (FAILED(hr)) {
      result = hr;
    } else {
      // The names are gathered first, so the enumeration is over before LoadChild opens elements
      // and runs handlers.
      std::vector<std::u16string> names;
      CComPtr<IEnumSTATSTG> items;
      if (FAILED(hr = children->EnumElements(0, nullptr, 0, &items.p)) || !items) {
        result = FAILED(hr) ? hr : E_FAIL;
      } else {
        STATSTG stat{};
        while (items->Next(1, &stat, nullptr) == S_OK) {
          if (stat.pwcsName) names.emplace_back(stat.pwcsName);
          // Next allocates the name for the caller. Clearing the structure afterwards makes sure
          // the freed pointer is not met again.
          CoTaskMemFree(stat.pwcsName);
          stat = STATSTG{};
        }
      }
      for (const std::u16string &name : names) {
        long long number = 0;
        // Keeps the counter above every number in use, so a new standard name cannot collide: with
        // the counter at 3, ZELStdPart7 raises it to 8, and a later ZELStdPart2 leaves it at 8.
        if (StdPartNumber(name, number) && number + 1 > m_nextStdPart)
          m_nextStdPart = LONG(number + 1 > LONG_MAX ? LONG_MAX : number + 1);
        try {
          std::optional<MissingProduct> product;
          // Null on entry, so LoadChild searches or creates by itself; a reference it hands out is
          // not needed and is released at once.
          IDocument *none = nullptr;
          result = LoadChild(children, name, part, flags, context, &none, false, &product);
          if (none) none->Release();
          if (product && !product->name.empty()) missing.push_back(*product);
        } catch (const XZEL &e) {
          errorText += ComponentLine(e.GetDescription().ToStdWString());
          errors = true;
        }
      }
    }
    // The storage is open exclusively, and a modal box dispatches messages, so it is closed before
    // any box can appear.
    children.Release();
    if (!missing.empty()) OfferMissingProducts(missing);
    if (FAILED(result) || errors) {
      ZEL::String caption = ApplicationName(m_application);
      VEK::AppMessageBox(nullptr, ZEL::String::FromStdWString(errorText).c_str(), caption.c_str(),
                         kBoxWarning | kBoxTaskModal, VEKIds::BoxSettingsUnreadable);
      return VEK_E_SETTINGS_UNREAD;
    }
    return result;
  });
}

// Installable products are selected in the service while the text is built, but nothing is
// presented unless the user picks the first button. The Yes and No buttons carry the installer's
// name and the text for continuing.
void DocumentAggBase::OfferMissingProducts(const std::vector<MissingProduct> &missing) {
  IVEKAddonService *installer = VEK::GetSharedObject();
  if (!installer) return;  // nothing to offer them with
  std::u16string text = VEK::DocumentString(IDS_PRODUCTS_MISSING).ToStdWString();
  for (const MissingProduct &product : missing) {
    text += product.name;
    text += u"\n";
    // The service takes a pointer to a changeable GUID, so it gets a copy of the const one.
    GUID classId = product.classId;
    if (installer->QueryAddon(1, nullptr, &classId) == S_OK) installer->SelectAddon(0, &classId);
  }
  text += VEK::DocumentString(IDS_PRODUCTS_DOWNLOAD).ToStdWString();
  ZEL::String caption = ApplicationName(m_application);
  YesNoLabels labels(VEK::DocumentString(IDS_INSTALLER_NAME).ToStdWString(),
                     VEK::DocumentString(IDS_CONTINUE).ToStdWString());
  if (VEK::AppMessageBox(nullptr, ZEL::String::FromStdWString(text).c_str(), caption.c_str(),
                         kBoxWarning | kBoxYesNo, 0) == kAnswerYes)
    installer->Present(nullptr);
}

// Writes the children into a storage other than the loaded one, then copies over the old elements
// that no child has written. The new storage is adopted only in SaveCompleted.
STDMETHODIMP DocumentAggBase::Save(IStorage *storage, BOOL sameAsLoad, DWORD part,
                                   BOOL clearDirty) {
  if (!IsPartIndex(part)) return E_INVALIDARG;
  if (!storage) return S_OK;
  if (sameAsLoad) return E_NOTIMPL;
  return qv::ComBoundary([&] {
    // Names that must not be copied from the old storage: the excluded ones, and each child's as
    // soon as it is written.
    std::vector<std::u16string> block(m_excluded.begin(), m_excluded.end());
    CComPtr<IStorage> children;
    HRESULT result = S_OK;
    auto first = [&result](HRESULT hr) {
      // Keeps the first answer other than S_OK; later ones do not replace it.
      if (result == S_OK && hr != S_OK) result = hr;
    };
    for (const DocumentHandle &h : m_childDocs) {
      IUnknown *object = h.parts[part].object;
      // A child without an object for this part is passed over without blocking its name, so its
      // old element is still carried over.
      if (!object || m_excluded.count(h.name)) continue;
      if (!children) {
        // The mode has no STGM_CREATE, so this fails when the target already holds ChildDocuments.
        HRESULT hr = storage->CreateStorage(kChildDocuments, kOpenReadWrite, 0, 0, &children.p);
        if (FAILED(hr)) {
          result = hr;
          break;
        }
      }
      const WCHAR *name = h.name.c_str();
      auto streamFace = Face<IPersistStream>(object);
      auto streamInitFace =
          streamFace ? CComPtr<IPersistStreamInit>() : Face<IPersistStreamInit>(object);
      HRESULT hr = S_OK;
      bool written = false;
      if (streamFace || streamInitFace) {
        CComPtr<IStream> element;
        hr = children->CreateStream(name, kOpenReadWrite, 0, 0, &element.p);
        CLSID classId = GUID_NULL;
        if (SUCCEEDED(hr))
          hr = streamFace ? streamFace->GetClassID(&classId) : streamInitFace->GetClassID(&classId);
        // The class GUID goes in before the part's data, because LoadChild reads it first to find
        // the document class.
        if (SUCCEEDED(hr)) hr = WriteClassStm(element, classId);
        if (SUCCEEDED(hr))
          hr = streamFace ? streamFace->Save(element, clearDirty)
                          : streamInitFace->Save(element, clearDirty);
        if (SUCCEEDED(hr)) {
          element->Commit(STGC_DEFAULT);
          written = true;
        }
      } else if (auto storageFace = Face<IPersistStorage>(object)) {
        // The element is released at the end of this block, before a failed one is destroyed by
        // name below.
        CComPtr<IStorage> element;
        hr = children->CreateStorage(name, kOpenReadWrite, 0, 0, &element.p);
        CLSID classId = GUID_NULL;
        if (SUCCEEDED(hr)) hr = storageFace->GetClassID(&classId);
        if (SUCCEEDED(hr)) hr = WriteClassStg(element, classId);
        if (SUCCEEDED(hr)) hr = storageFace->Save(element, FALSE);
        if (SUCCEEDED(hr)) {
          element->Commit(STGC_DEFAULT);
          written = true;
        }
      } else {
        continue;
      }
      if (written) {
        block.push_back(h.name);
      } else {
        // A part that failed leaves no element, so the earlier one can stand.
        children->DestroyElement(name);
      }
      first(hr);
    }
    // Elements nobody loaded, such as those of an unregistered class, survive a save through this
    // copy. It needs the loaded storage and is skipped after a failure.
    if (SUCCEEDED(result) && m_partStorages[part]) {
      CComPtr<IStorage> old;
      if (SUCCEEDED(m_partStorages[part]->OpenStorage(kChildDocuments, nullptr, kOpenRead, nullptr,
                                                      0, &old.p)) &&
          old) {
        HRESULT hr = S_OK;
        if (!children)
          hr = storage->CreateStorage(kChildDocuments, kOpenReadWrite, 0, 0, &children.p);
        if (FAILED(hr)) return hr;
        // CopyTo takes a null-terminated array of names to leave out. With ZELStdPart1 in block,
        // an old storage holding ZELStdPart1 and ZELStdPart2 gives up only the second. The array
        // points into the strings of block, which must not change until the copy is done.
        std::vector<WCHAR *> snb;
        for (std::u16string &name : block) snb.push_back(name.data());
        snb.push_back(nullptr);
        hr = old->CopyTo(0, nullptr, snb.data(), children);
        if (SUCCEEDED(result)) result = hr;
      }
    }
    if (SUCCEEDED(result) && children) {
      HRESULT hr = children->Commit(STGC_DEFAULT);
      if (FAILED(hr)) result = hr;
    }
    return result;
  });
}

// Ends a save. With a new storage, this object and its children move over to it; with null, each
// child is told to go on with the storage it has.
STDMETHODIMP DocumentAggBase::SaveCompleted(IStorage *newStorage, DWORD part, DWORD flag) {
  if (!IsPartIndex(part)) return E_INVALIDARG;
  CComPtr<IStorage> children;
  if (newStorage) {
    // The exclusions applied to the old storage's elements; the saved one was written without
    // them.
    m_excluded.clear();
    m_partStorages[part] = newStorage;
    newStorage->OpenStorage(kChildDocuments, nullptr, OpenModeFor(newStorage), nullptr, 0,
                            &children.p);
  }
  HRESULT result = S_OK;
  for (const DocumentHandle &h : m_childDocs) {
    // The extended interface is preferred because it also takes the flag. Stream parts have
    // neither interface and are skipped, as they keep no storage.
    auto extended = Face<IPersistStorageEx>(h.parts[part].object);
    CComPtr<IPersistStorage> storageFace;
    if (!extended) storageFace = Face<IPersistStorage>(h.parts[part].object);
    if (!extended && !storageFace) continue;
    CComPtr<IStorage> element;
    if (children) {
      HRESULT hr = children->OpenStorage(h.name.c_str(), nullptr, OpenModeFor(children), nullptr, 0,
                                         &element.p);
      if (FAILED(hr)) {
        result = hr;
        continue;
      }
    }
    result = extended ? extended->SaveCompleted(element, flag) : storageFace->SaveCompleted(element);
  }
  return result;
}

STDMETHODIMP DocumentAggBase::HandsOffStorage(DWORD part) {
  if (!IsPartIndex(part)) return E_INVALIDARG;
  // From here until InitNew, Load or SaveCompleted supplies another storage, Save finds no old
  // elements to carry over.
  m_partStorages[part].Release();
  HRESULT result = S_OK;
  for (const DocumentHandle &h : m_childDocs) {
    if (auto p = Face<IPersistStorage>(h.parts[part].object)) {
      // Every child is asked to let go even after one has failed, and the first answer other than
      // S_OK is returned.
      HRESULT hr = p->HandsOffStorage();
      if (result == S_OK && hr != S_OK) result = hr;
    }
  }
  return result;
}
