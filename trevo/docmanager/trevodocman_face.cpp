// The document manager's IDocManager operations.
#include <sys/stat.h>

#include <cctype>
#include <string>

#include "framework/application.h"
#include "trevo/docmanager/macrosaveas.h"
#include "trevo/docmanager/trevodocman.h"

#include <memory>
#include "trevo/document/trevodocument.h"
#include "trevo/saving/docsave.h"
#include "utility/system/filesys.h"
#include "utility/arrays/interfaceenum.h"

namespace {

using DocumentList = InterfaceEnum::EnumArray<IEnumDocuments, IDocument>;
using FileKindList = InterfaceEnum::EnumArray<IEnumDocFileDescr, IDocFileDescr>;

// A null text becomes an empty string, so a caller that has to tell "no path" from "empty path"
// tests the pointer itself, as OpenDocumentByPath's target OpenDocument and FindDocument do.
ZEL::String TextOf(IZELString *text) {
  return text ? ZEL::String::FromInterface(text) : ZEL::String();
}

// The answer of the new-document operations.
HRESULT Answer(IDocument *made, IDocument **document) {
  // A null `document` is allowed; the result alone then tells whether a document was made. The
  // reference added here is the caller's, because these methods use the faces from DocumentFace as
  // borrowed pointers.
  if (document) {
    *document = made;
    if (made) made->AddRef();
  }
  return made ? S_OK : E_FAIL;
}

}  // namespace

// The result is cleared before the kinds are collected, so each later failure leaves it null. On
// success the caller gets the list's IEnumDocFileDescr base, carried as an IUnknown pointer.
STDMETHODIMP TrevoDocMan::EnumFileKinds(DWORD, IUnknown **items) {
  if (!items) return E_POINTER;
  *items = nullptr;
  InterfaceArray<IDocFileDescr> kinds{8};
  if (!CollectFileKinds(kinds)) return E_FAIL;
  FileKindList *list = FileKindList::Make(kinds);
  if (!list) return E_OUTOFMEMORY;
  *items = static_cast<IEnumDocFileDescr *>(list);
  return S_OK;
}

// A non-null `argument` makes no document: the answer is E_FAIL with a null `document`.
STDMETHODIMP TrevoDocMan::CreateNewDocument(IUnknown *argument, IDocument **document) {
  if (document) *document = nullptr;
  owl::TDocument *made = nullptr;
  if (!argument) {
    // CreateNewDocumentWithMode leaves its settings path in the pending request when it returns,
    // so a plain new document has to clear the request first or it would find that path still
    // there.
    ClearPendingDocRequest();
    try {
      made = CreateAnyDoc(nullptr, owl::dtNewDoc);
    } catch (...) {
      made = nullptr;  // nothing is thrown through the face
    }
  }
  return Answer(DocumentFace(made), document);
}

// The mode and the settings path reach document creation through the pending request, which is
// therefore set before CreateAnyDoc. The one mode bit that also travels as an argument is
// 0x40000000, turned into dtNoAutomation. A null `settingsPath` is stored as an empty string.
HRESULT TrevoDocMan::CreateNewDocumentWithMode(DWORD mode, IUnknown *argument, IDocument **document,
                                               const ZEL::String *settingsPath) {
  if (document) *document = nullptr;
  owl::TDocument *made = nullptr;
  if (!argument) {
    SetPendingDocRequest(mode, settingsPath ? *settingsPath : ZEL::String());
    try {
      made = CreateAnyDoc(nullptr,
                          owl::dtNewDoc | ((mode & 0x40000000) ? long(owl::dtNoAutomation) : 0L));
    } catch (...) {
      made = nullptr;  // nothing is thrown through the face
    }
    // This is reached after a throw as well, because the catch above swallows it. The mode goes
    // back to 0, while the settings path is passed in again and stays readable through
    // PendingSettingsPath.
    SetPendingDocRequest(0, PendingSettingsPath());
  }
  return Answer(DocumentFace(made), document);
}

STDMETHODIMP TrevoDocMan::CreateNewDocumentWithMode(DWORD mode, IUnknown *argument,
                                                    IDocument **document) {
  return CreateNewDocumentWithMode(mode, argument, document, nullptr);
}

STDMETHODIMP TrevoDocMan::CreateNewDocumentFromSettings(DWORD mode, IUnknown *argument,
                                                        IDocument **document,
                                                        IZELString *settingsPath) {
  const ZEL::String path = TextOf(settingsPath);
  // Bit 2 is forced on: mode 0x40000000 becomes 0x40000002, and a mode that has the bit is
  // unchanged. A null `settingsPath` arrives as a pointer to an empty string, not as a null
  // pointer.
  return CreateNewDocumentWithMode(mode | 2, argument, document, &path);
}

STDMETHODIMP TrevoDocMan::OpenDocumentByPath(IZELString *path, DWORD mode, DWORD flags,
                                             IDocument **document) {
  // This entry has no window to pass, so the owner bit is masked off and the rest kept: flags
  // 0x50000000 arrive as 0x40000000, which still opens quietly.
  return OpenDocument(path, mode, flags & ~0x10000000u, document, nullptr);
}

STDMETHODIMP TrevoDocMan::OpenDocument(IZELString *path, DWORD mode, DWORD flags,
                                       IDocument **document, HWND owner) {
  const ZEL::String text = TextOf(path);
  return OpenDocumentAt(path ? &text : nullptr, mode, flags, document, owner);
}

// S_FALSE has two meanings here, told apart by `document`: null when 0x80000000 is set and the
// file is missing, the face of the open document when 0x08000000 is set and the path is already
// open. Exceptions end as E_FAIL, so none crosses the COM boundary.
HRESULT TrevoDocMan::OpenDocumentAt(const ZEL::String *path, DWORD mode, DWORD flags,
                                    IDocument **document, HWND owner) {
  // The owner and the quiet flag hold for this call only.
  struct Scope {
    // The destructor runs on every way out, the returns inside the try included. Without it a
    // later open would inherit this call's owner window and quiet state.
    TrevoDocMan *self;
    ~Scope() {
      self->SetOpeningQuietly(false);
      self->SetDialogOwner(nullptr);
    }
  } scope{this};
  SetDialogOwner((flags & 0x10000000) ? owner : nullptr);
  try {
    const ZEL::String text = path ? *path : ZEL::String();
    if (flags & 0x20000000) {
      CreateAnyDoc(path ? text.c_str() : nullptr, long(mode));
      return S_OK;
    }
    owl::TDocTemplate *tpl = MatchTemplate(text.c_str());
    if (!tpl || tpl->IsFlagSet(owl::dtNeverOffered)) return E_FAIL;
    // The file is tested before the open documents are searched. With flags 0x88000000, a document
    // that is open but whose file has gone from the disk gives a null `document` and is not
    // brought to the front.
    if ((flags & 0x80000000) && !ZEL::FileExists(text)) {
      if (document) *document = nullptr;
      return S_FALSE;
    }
    SetOpeningQuietly((flags & 0x40000000) != 0);
    if (flags & 0x08000000) {
      if (owl::TDocument *open = FindDocument(text.c_str())) {
        BringDocumentToFront(open);
        Answer(DocumentFace(open), document);
        return S_FALSE;
      }
    }
    return Answer(DocumentFace(CreateDoc(tpl, text.c_str(), nullptr, long(mode))), document);
  } catch (...) {
    if (document) *document = nullptr;
    return E_FAIL;
  }
}

STDMETHODIMP TrevoDocMan::GetDocumentCount(DWORD *count) {
  if (!count) return E_POINTER;
  *count = DWORD(GetDocList().size());
  return S_OK;
}

STDMETHODIMP TrevoDocMan::EnumDocuments(IEnumDocuments **items) {
  if (!items) return E_POINTER;
  InterfaceArray<IDocument> documents{8};
  // A document without a face is left out, so the enumerator can hold fewer items than
  // GetDocumentCount reports.
  for (owl::TDocument *doc : GetDocList())
    if (IDocument *face = DocumentFace(doc)) {
      face->AddRef();
      documents.Add(face);
    }
  *items = DocumentList::Make(documents);
  return *items ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP TrevoDocMan::FindDocument(IZELString *path, IDocument **document) {
  if (!document) return E_POINTER;
  const ZEL::String text = TextOf(path);
  IDocument *face = DocumentFace(FindDocument(path ? text.c_str() : nullptr));
  Answer(face, document);
  return face ? S_OK : E_FAIL;
}

STDMETHODIMP TrevoDocMan::DocumentGone(IDocument *document) {
  if (!document) return S_OK;
  // The document's custom document goes with it.
  IDocument *custom = nullptr;
  if (SUCCEEDED(document->GetParentDocument(&custom)) && custom) custom->Release();
  // The active document is cleared when it is the one that goes, so that ActiveDocument does not
  // keep naming it.
  if (document == ActiveDocument()) SetActiveDocument(nullptr);
  return S_OK;
}

// The object is first asked for IDocument, so another interface of the same document will do as
// the argument. The return inside the loop matters: closing can change the document list, and the
// loop must not step on through it afterwards.
STDMETHODIMP TrevoDocMan::CloseDocument(IUnknown *object) {
  CComPtr<IDocument> face;
  if (!object ||
      FAILED(object->QueryInterface(IID_IDocument, reinterpret_cast<void **>(&face.p))) || !face)
    return E_INVALIDARG;
  for (owl::TDocument *doc : GetDocList())
    if (DocumentFace(doc) == face) return DoFileCloseHR(doc);
  return E_INVALIDARG;
}

// The outputs are optional and are cleared first, so a cancelled dialog (S_FALSE) leaves them null
// and 0. Flag 0x40000000 leaves out the list of kinds, 0x20000000 selects the macro dialog, and
// 0x80000000 is handed to that dialog.
STDMETHODIMP TrevoDocMan::QuerySaveAsPath(IDocument *document, LONG purposes, DWORD flags,
                                          IZELString **path, IDocFileDescr **kind, DWORD *options) {
  if (path) *path = nullptr;
  if (kind) *kind = nullptr;
  if (options) *options = 0;
  owl::TDocument *owner = nullptr;
  for (owl::TDocument *doc : GetDocList())
    if (document && DocumentFace(doc) == document) owner = doc;
  auto *trevo = dynamic_cast<DTrevoDocument *>(owner);
  if (!trevo) return E_INVALIDARG;
  // The kinds the data object can be saved as; the default is the recording kind as that
  // list holds it, so that the dialog selects it.
  CComPtr<IEnumDocFileDescr> kinds;
  if (!(flags & 0x40000000)) Trevo::MakeFileDescriptorEnum(document, &kinds.p);
  const LONG recordingKind = LONG(Trevo::FileKindId(Trevo::kFileKindRecording));
  CComPtr<IDocFileDescr> recording;
  if (kinds) {
    CComPtr<IDocFileDescr> item;
    ULONG fetched = 0;
    // Next writes straight into item.p, so `item` is released at the end of each pass; otherwise
    // the reference from the pass before would be lost. The search stops at the first kind with
    // the recording id.
    while (!recording && kinds->Next(1, &item.p, &fetched) == S_OK && fetched == 1 && item) {
      LONG id = 0;
      if (SUCCEEDED(item->GetFileKind(&id)) && id == recordingKind) recording = item;
      item.Release();
    }
    // The search has moved the enumerator past the kinds it looked at, and the dialog receives
    // this same enumerator, so it is rewound to offer them all.
    kinds->Reset();
  }
  // Without a list, or with a list that lacks the recording kind, a descriptor is made here so
  // that the dialog still has a default.
  if (!recording)
    recording.p = VEKFileDescriptor::Make(recordingKind, ZEL::String(u"zeltvo"),
                                          LoadText(18579), 11, 10);
  // The main window's own object where the application has one: an alias made over its
  // handle would take the window's object from it when it goes.
  owl::TApplication *application = owl::TDocManager::GetApplication();
  owl::TWindow *parent = application ? application->GetMainWindow() : nullptr;
  std::unique_ptr<owl::TWindow> alias;
  // An alias is made when the application has no window object or its handle differs from
  // MainWindow(). It lives until the method returns, longer than either dialog that uses it as
  // parent.
  if ((!parent || parent->GetHandle() != MainWindow()) && MainWindow()) {
    alias = std::make_unique<owl::TWindow>(MainWindow());
    parent = alias.get();
  }
  if (flags & 0x20000000) {
    MacroSaveAsDialog dialog(parent, purposes, kinds, recording, ZEL::String(),
                             (flags & 0x80000000) != 0);
    if (ExecuteMacroSaveAs(dialog) != IDOK) return S_FALSE;
    const MacroSaveAsDialog::Results &r = dialog.GetResults();
    // The choices are added up as bits: selection, time and overwrite give 1 + 4 + 16 = 21. Bit 1
    // is also set when the dialog hides the selection choice, whatever saveSelection says.
    if (options)
      *options = ((r.saveSelection || dialog.HideSelection()) ? 1u : 0u) |
                 (r.uniqueNumber ? 2u : 0u) | (r.time ? 4u : 0u) | (r.date ? 8u : 0u) |
                 (r.overwrite ? 16u : 0u);
    if (path) dialog.path.GetInterface(path);
    if (kind && dialog.selectedKind) {
      *kind = dialog.selectedKind;
      (*kind)->AddRef();
    }
    return S_OK;
  }
  VEK::FileSaveAsDlg dialog(parent, purposes, kinds, recording, ZEL::String());
  if (ExecuteSaveAs(dialog) != IDOK) return S_FALSE;
  if (path) dialog.path.GetInterface(path);
  if (kind && dialog.selectedKind) {
    *kind = dialog.selectedKind;
    (*kind)->AddRef();
  }
  return S_OK;
}

STDMETHODIMP TrevoDocMan::QueryAppendFileKind(IUnknown *, IDocFileDescr **kind) {
  if (!kind) return E_POINTER;
  *kind = nullptr;
  if (fileAppendCaption_.IsEmpty()) fileAppendCaption_ = LoadText(Trevo::kStrFileAppend);
  const int count = GetNewTemplates(nullptr, 0, false);
  ZEL::String path;
  owl::TDocTemplate *tpl = ChooseTemplateAndPath(path, fileAppendCaption_.c_str(), count);
  if (!tpl || path.IsEmpty()) return E_FAIL;
  // An import template gives its kind through its descriptor; other templates are told apart by
  // their "clsid" entry. S_OK can come with a null `kind`, when the descriptor is null or the
  // class id matches neither of the two below, so callers test the pointer too.
  if (auto *import = dynamic_cast<ImportDocTemplate *>(tpl)) {
    *kind = import->Descriptor();
    if (*kind) (*kind)->AddRef();
    return S_OK;
  }
  const LPCWSTR clsid = tpl->GetRegList().Lookup("clsid");
  if (!clsid || !*clsid) return E_FAIL;
  // The recording template's own class id counts as well as the recording kind's.
  if (qv::StrICmpAscii(clsid, u"{1B2662FA-C9B5-431c-9EB2-C403DB27FD8D}") == 0 ||
      qv::StrICmpAscii(clsid, u"{84E2F6BA-3A5A-45e7-B5D4-9B365EC52C17}") == 0)
    *kind = VEKFileDescriptor::Make(LONG(Trevo::FileKindId(Trevo::kFileKindRecording)),
                                    ZEL::String(u"zeltvo"), LoadText(18579), 11, 10);
  return S_OK;
}

STDMETHODIMP TrevoDocMan::QueryOpenPath(IUnknown *, HWND owner, IZELString *caption,
                                        IZELString **path) {
  if (!path) return E_POINTER;
  *path = nullptr;
  // The previous owner is put back before the choice is examined, so a failed choice restores it
  // as well. OpenDocumentAt differs: it resets the owner to null.
  const HWND previous = DialogOwner();
  SetDialogOwner(owner);
  const ZEL::String title = TextOf(caption);
  ZEL::String chosen;
  owl::TDocTemplate *tpl = ChooseTemplateAndPath(chosen, caption ? title.c_str() : nullptr,
                                                 GetNewTemplates(nullptr, 0, false));
  SetDialogOwner(previous);
  if (!tpl || chosen.IsEmpty()) return E_FAIL;
  chosen.GetInterface(path);
  return S_OK;
}

STDMETHODIMP TrevoDocMan::IsDocumentFile(IZELString *path, VARIANT_BOOL *isDocument) {
  if (!path || !isDocument) return E_INVALIDARG;
  *isDocument = VARIANT_FALSE;
  const std::string file = ZEL::String::FromInterface(path).ToUtf8();
  struct stat status {};
  // A path that cannot be examined is an answer, not an error: S_OK with VARIANT_FALSE.
  if (::stat(file.c_str(), &status) != 0) return S_OK;
  const size_t slash = file.rfind('/');
  const size_t dot = file.rfind('.');
  // A dot before the last slash belongs to a folder name: in "/a.b/run" the dot is at 2 and the
  // slash at 4, so the file has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return S_OK;
  std::string extension = file.substr(dot);
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // UTF-8 bytes above 127 can have as plain char.
  for (char &c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  // ".zeldat" is opened by the recording template, so it is a document file too.
  if (extension == ".zeltvo" || extension == ".zelset" || extension == ".zeldat")
    *isDocument = VARIANT_TRUE;
  return S_OK;
}

STDMETHODIMP TrevoDocMan::OpenWithImporter(IUnknown *, IZELString *path, IUnknown *importer,
                                           VARIANT_BOOL onlyWithoutDocument) {
  if (onlyWithoutDocument && GetCurrentDoc()) return Trevo::kDocManagerNotImplemented;
  // The first call only counts the templates; the second fills a list of that size.
  const int count = GetNewTemplates(nullptr, 0, false);
  std::vector<owl::TDocTemplate *> list(size_t(count), nullptr);
  GetNewTemplates(list.data(), count, false);
  CComPtr<IUnknown> wanted;
  // COM guarantees a stable pointer per object just for IUnknown, so both sides are asked for it
  // before they are compared. A null `importer` leaves `wanted` null, which matches no template
  // and ends in E_FAIL.
  if (importer) importer->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&wanted.p));
  ImportDocTemplate *chosen = nullptr;
  for (owl::TDocTemplate *t : list) {
    auto *import = dynamic_cast<ImportDocTemplate *>(t);
    if (!import || !import->Importer()) continue;
    CComPtr<IUnknown> own;
    import->Importer()->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&own.p));
    if (own && own == wanted) {
      chosen = import;
      break;
    }
  }
  if (!chosen) return E_FAIL;
  const ZEL::String text = TextOf(path);
  return DocumentFace(CreateDoc(chosen, text.c_str(), nullptr, 0)) ? S_OK : E_FAIL;
}

STDMETHODIMP_(ZEL::WOStream &) TrevoDocMan::FormatUntitledName(ZEL::WOStream &stream) {
  // The index counts from 0 and the name from 1, so index 0 gives the untitled text followed by
  // "1". The index is read here, not advanced.
  const std::u16string name =
      LoadManagerString(owl::IDS_UNTITLED) +
      ZEL::String::FromUtf8(std::to_string(GetUntitledIndex() + 1)).ToStdWString();
  stream.write(name.data(), std::streamsize(name.size()));
  return stream;
}

STDMETHODIMP TrevoDocMan::SaveDocument(IUnknown *document) {
  CComPtr<IDocument> face;
  if (document &&
      SUCCEEDED(document->QueryInterface(IID_IDocument, reinterpret_cast<void **>(&face.p))) &&
      face)
    for (owl::TDocument *doc : GetDocList())
      if (DocumentFace(doc) == face) return E_FAIL;
  return E_INVALIDARG;
}
