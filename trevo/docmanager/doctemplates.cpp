/*
 * Ties file kinds to the document class DTrevoDocument and describes them to the framework. The
 * recording template opens and saves through the document itself; an import template instead turns
 * opening into a read by its importer, then hands the document over to the recording template; a
 * lock-bytes template goes back to the document's own open and save but passes its provider along.
 * Opening and saving are virtual, so callers work with any template through TrevoDataDocTemplate.
 * Failures leave as HRESULTs, and importer exceptions are turned into codes here.
 */
#include "trevo/docmanager/doctemplates.h"

#include "framework/vekids.h"
#include "trevo/document/trevodocument.h"
#include "trevodoccore/corequorvanedocument.h"

namespace {

// Calls one of the descriptor's text getters, chosen by member pointer. A null descriptor gives
// empty text, and the getter's result is not looked at, so callers need no error path.
ZEL::String TextOf(HRESULT (IDocFileDescr::*get)(IZELString **), IDocFileDescr *descriptor) {
  ZEL::String text;
  if (descriptor) (descriptor->*get)(text.Out());
  return text;
}

}  // namespace

// The id space is looked up on each call, so an answer of 0 can change once the space becomes
// known. Callers must treat 0 as "no kind" and not compare it with another id.
DWORD Trevo::FileKindId(WORD number) {
  const WORD space = VEK::IdSpaceOf(TrevoDocCore::kFileKindSpace);
  return space ? VEKMakeId(space, number) : 0;
}

void Trevo::ImportFilterAndExtension(const ZEL::String &extension, ZEL::String &filter,
                                     ZEL::String &defaultExt) {
  // With "abc;*.def" the filter becomes "*.abc;*.def" and the cut falls at 3, which leaves "abc"
  // as default extension. With "*" the filter is "*.*" and the default extension is empty. Without
  // a separator the search gives npos and the whole text is kept.
  const std::u16string ext = extension.ToStdWString();
  filter = ZEL::String((u"*." + ext).c_str());
  const size_t cut = ext.find_first_of(u";*");
  defaultExt = ZEL::String(ext.substr(0, cut).c_str());
}

// ---------------------------------------------------------------------------------------
// VEKFileDescriptor

VEKFileDescriptor::VEKFileDescriptor(LONG kind, const ZEL::String &extension,
                                     const ZEL::String &description, LONG flags, LONG usageMask)
    : m_extension(extension),
      m_description(description),
      m_kind(kind),
      m_flags(flags),
      m_usageMask(usageMask) {}

// The caller owns the reference taken here and must release it or pass it on to a holder that
// will.
VEKFileDescriptor *VEKFileDescriptor::Make(LONG kind, const ZEL::String &extension,
                                           const ZEL::String &description, LONG flags,
                                           LONG usageMask) {
  auto *made = new VEKFileDescriptor(kind, extension, description, flags, usageMask);
  made->AddRef();
  return made;
}

STDMETHODIMP VEKFileDescriptor::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IDocFileDescr>(this, iid, out);
}

STDMETHODIMP_(ULONG) VEKFileDescriptor::AddRef() { return m_refs.AddRef(); }

// The last release deletes the object through DeleteAtZero. The destructor is private, so
// descriptors can live only on the heap and end only this way.
STDMETHODIMP_(ULONG) VEKFileDescriptor::Release() { return m_refs.Release(this); }

// This getter and the four after it answer E_POINTER for a null out pointer and otherwise succeed,
// since the fields are set once in the constructor.
STDMETHODIMP VEKFileDescriptor::GetExtension(IZELString **extension) {
  if (!extension) return E_POINTER;
  m_extension.GetInterface(extension);
  return S_OK;
}
STDMETHODIMP VEKFileDescriptor::GetDescription(IZELString **text) {
  if (!text) return E_POINTER;
  m_description.GetInterface(text);
  return S_OK;
}
STDMETHODIMP VEKFileDescriptor::GetFlags(LONG *flags) {
  if (!flags) return E_POINTER;
  *flags = m_flags;
  return S_OK;
}
STDMETHODIMP VEKFileDescriptor::GetFileKind(LONG *kind) {
  if (!kind) return E_POINTER;
  *kind = m_kind;
  return S_OK;
}
STDMETHODIMP VEKFileDescriptor::GetUsageMask(LONG *mask) {
  if (!mask) return E_POINTER;
  *mask = m_usageMask;
  return S_OK;
}

// ---------------------------------------------------------------------------------------
// TrevoDataDocTemplate

TrevoDataDocTemplate::TrevoDataDocTemplate(owl::TRegList &regList, owl::TModule *&module,
                                           owl::TDocTemplate *&head)
    : owl::TDocTemplate(regList, module, head) {}

TrevoDataDocTemplate::TrevoDataDocTemplate(LPCWSTR description, LPCWSTR filter, LPCWSTR directory,
                                           LPCWSTR defaultExt, long flags, owl::TModule *&module,
                                           owl::TDocTemplate *&head)
    : owl::TDocTemplate(description, filter, directory, defaultExt, flags, module, head) {}

// Makes a bare document under the given parent; unlike CreateDoc, it does not go through InitDoc,
// so no path or flags are applied.
owl::TDocument *TrevoDataDocTemplate::ConstructDoc(owl::TDocument *parent) {
  return new DTrevoDocument(parent);
}

// The cast gives null for a document of another class, which is how the framework learns that the
// template does not fit.
owl::TDocument *TrevoDataDocTemplate::IsMyKindOfDoc(owl::TDocument &doc) {
  return dynamic_cast<DTrevoDocument *>(&doc);
}

owl::TDocTemplate *TrevoDataDocTemplate::Clone(owl::TModule *module, owl::TDocTemplate *&head) {
  // A clone keeps its own module slot, as OWL's own clones do.
  auto *slot = new owl::TModule *(module ? module : GetModule());
  // The clone shares this template's registration list, so its texts come from there. A null
  // module falls back to the module of the template being cloned.
  return new TrevoDataDocTemplate(GetRegList(), *slot, head);
}

owl::TDocument *TrevoDataDocTemplate::CreateDoc(LPCWSTR path, long flags) {
  return InitDoc(new DTrevoDocument(nullptr), path, flags);
}

HRESULT TrevoDataDocTemplate::OpenDoc(owl::TDocument &doc, int mode) {
  return doc.Open(mode, nullptr) ? S_OK : E_FAIL;
}

HRESULT TrevoDataDocTemplate::SaveDocAs(owl::TDocument &doc, const ZEL::String &path,
                                        DWORD flags) {
  return SaveWithProvider(doc, path, nullptr, flags);
}

HRESULT TrevoDataDocTemplate::SaveWithProvider(owl::TDocument &doc, const ZEL::String &path,
                                               ILockBytesProvider *provider, DWORD flags) {
  // A document of another class makes the cast null, and the short circuit then gives the same
  // E_FAIL as a failed save.
  auto *trevo = dynamic_cast<DTrevoDocument *>(&doc);
  return trevo && trevo->SaveAs(path, provider, flags) ? S_OK : E_FAIL;
}

bool TrevoDataDocTemplate::IsSettingsTemplate() {
  return qv::StrICmpAscii(GetDefaultExt(), u"zelset") == 0;
}

namespace {

// clang-format off
BEGIN_REGISTRATION(g_recordingRegistration)
  REGDATA(clsid, u"{84E2F6BA-3A5A-45e7-B5D4-9B365EC52C17}")
  REGDATA(progid, u"ZELTrevo.Document.1")
  REGDATA(permname, u"Morvelanthics Quorvane Document")
  REGDATA(permid, u"ZELTrevo.Document")
  REGDATA(description, u"Quorvane File")
  REGDATA(menuname, u"Trevo Data")
  REGDATA(extension, u"zeltvo")
  REGDATA(docfilter, u"*.zeltvo;*.zeldat")
  REGDOCFLAGS(Trevo::kRecordingTemplateFlags)
  REGFORMAT(0, u"TrevoData", 1, 8, 3)
  REGFORMAT(1, u"1", 1, 1, 1)
  REGFORMAT(2, u"14", 1, 64, 1)
END_REGISTRATION;
// clang-format on

}  // namespace

TrevoDataDocTemplate &RecordingTemplate() {
  // Built on the first call and the same object from then on, so the import templates can hand
  // documents to it by address.
  static TrevoDataDocTemplate recording(
      g_recordingRegistration, owl::TApplication::GlobalModuleRef(), owl::DocTemplateStaticHead());
  return recording;
}

namespace {
// The recording template exists before the program's main function runs.
[[maybe_unused]] TrevoDataDocTemplate &g_recordingTemplate = RecordingTemplate();
}  // namespace

// ---------------------------------------------------------------------------------------
// ImportDocTemplate

ImportDocTemplate::ImportDocTemplate(IDocFileDescr *descriptor, owl::TDocTemplate *&head)
    : TrevoDataDocTemplate(nullptr, nullptr, nullptr, nullptr, 0,
                           owl::TApplication::GlobalModuleRef(), head),
      descriptor_(descriptor) {
  // The importer is asked for on the descriptor's own object. One without the interface leaves
  // importer_ null, and SaveDocAs then answers E_FAIL.
  if (descriptor) {
    CComPtr<IDocImporter> importer;
    descriptor->QueryInterface(IID_IDocImporter, reinterpret_cast<void **>(&importer.p));
    importer_ = importer;  // not counted: the class registry keeps the importer
  }
  const ZEL::String description = TextOf(&IDocFileDescr::GetDescription, descriptor);
  const ZEL::String extension = TextOf(&IDocFileDescr::GetExtension, descriptor);
  ZEL::String filter, defaultExt;
  CComPtr<IDocFileDescrOrder> ordered;
  if (descriptor &&
      SUCCEEDED(descriptor->QueryInterface(IID_IDocFileDescrOrder,
                                           reinterpret_cast<void **>(&ordered.p))) &&
      ordered) {
    // A descriptor with the ordered interface supplies a finished filter, so its extension is
    // taken as it stands, without the cut. If GetOrder fails, the sort number stays 100.
    ordered->GetFileFilter(filter.Out());
    LONG order = order_;
    if (SUCCEEDED(ordered->GetOrder(&order))) order_ = int(order);
    defaultExt = extension;
  } else {
    Trevo::ImportFilterAndExtension(extension, filter, defaultExt);
  }
  LONG kind = 0;
  // The test for 0 matters because FileKindId also answers 0 while the id space is unknown;
  // without it a descriptor of kind 0 would then pass as a settings file.
  if (descriptor && SUCCEEDED(descriptor->GetFileKind(&kind)))
    settingsKind_ = kind != 0 && DWORD(kind) == Trevo::FileKindId(Trevo::kFileKindSettings);
  SetDescription(description.c_str());
  SetFileFilter(filter.c_str());
  SetDefaultExt(defaultExt.c_str());
  // The registration list gets the same texts as the template's own fields, because Clone builds
  // its copy from the list.
  GetRegList().Set("description", description.ToStdWString());
  GetRegList().Set("docfilter", filter.ToStdWString());
  GetRegList().Set("extension", defaultExt.ToStdWString());
  Flags = Trevo::kImportTemplateFlags;
}

// The steps depend on their order: the document gets empty data first, since the importer appends
// to it, and the undo history is cleared after the read so that the import cannot be undone. From
// then on the document belongs to the recording template, and later saves no longer reach the
// importer. The steps after the read also run when it failed; its result is returned last.
HRESULT ImportDocTemplate::OpenDoc(owl::TDocument &doc, int) {
  auto *trevo = dynamic_cast<DTrevoDocument *>(&doc);
  if (!trevo || !trevo->DataInfo()) return E_FAIL;
  DocDataInfo *data = trevo->DataInfo();
  data->LoadData(TrevoDocCore::kOpenWordSkipData, false);
  const LPCWSTR path = doc.GetDocPath();
  const HRESULT hr = SaveDocAs(doc, ZEL::String(path ? path : u""), 0x80000000);
  data->Clear(VARIANT_TRUE);
  doc.SetTemplate(&RecordingTemplate());
  trevo->SendInitialSettings();
  return hr;
}

// Despite its name this reads the file at path into the document. The highest comment number
// already in the data goes along with the call, or 0 when there is no data in memory.
HRESULT ImportDocTemplate::SaveDocAs(owl::TDocument &doc, const ZEL::String &path, DWORD flags) {
  auto *trevo = dynamic_cast<DTrevoDocument *>(&doc);
  if (!trevo || !trevo->DataInfo() || !importer_) return E_FAIL;
  DocDataInfo *data = trevo->DataInfo();
  ZELData::TrevoMemData *recording = data->GetMemData();
  try {
    return TrevoDocCore::ImportForeignFile(importer_, data,
                                           recording ? recording->HighestComment() : 0, path, flags);
  } catch (const XZEL &e) {
    // The manager reports a failed open with its code.
    return FAILED(e.GetCode()) ? e.GetCode() : E_FAIL;
  }
}

// ---------------------------------------------------------------------------------------
// TrevoDocTemplateLockBytes

TrevoDocTemplateLockBytes::TrevoDocTemplateLockBytes(IDocFileDescr *descriptor,
                                                     ILockBytesProvider *provider,
                                                     owl::TDocTemplate *&head)
    : ImportDocTemplate(descriptor, head), provider_(provider) {}

HRESULT TrevoDocTemplateLockBytes::OpenDoc(owl::TDocument &doc, int mode) {
  // The provider has to be in place before Open, which reads through it. A document of another
  // class, or one without data info, is opened without it.
  if (auto *trevo = dynamic_cast<DTrevoDocument *>(&doc); trevo && trevo->DataInfo())
    trevo->DataInfo()->SetLockBytesProvider(provider_);
  return doc.Open(mode, nullptr) ? S_OK : E_FAIL;
}

HRESULT TrevoDocTemplateLockBytes::SaveDocAs(owl::TDocument &doc, const ZEL::String &path,
                                             DWORD flags) {
  return SaveWithProvider(doc, path, provider_, flags);
}
