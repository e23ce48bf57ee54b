/*
 * Builds the documents, parts and storages that the tests work on, around one application shared
 * by the whole process. A DocClass makes Doc objects and passes its part settings on to them, and
 * a Doc uses these when asked to create a part. Parts write their text to a stream or storage and
 * read it back. Because the application outlives a single test, SetUp has to restore its recorded
 * state before each one.
 */
#include "framework/tests/documents_fixtures.h"

#include "storage/zelstg.h"

namespace doctest {

App &TheApp() {
  static App app;
  // A static initialiser runs once, on the first call, so registration is not repeated. The
  // application is declared first because its address is registered here.
  static bool registered = [] {
    fwtest::EnsureFramework();
    VEK::RegisterDocumentAggregateClasses(&app);
    fwtest::RegisterApplication(&app);
    return true;
  }();
  (void)registered;
  return app;
}

namespace {

// Appends up to 256 bytes at a time: 600 bytes arrive as 256, 256 and 88, and a read of 0 ends the
// loop. A failed read ends it too.
std::string ReadRest(IStream *stream) {
  std::string text;
  char buffer[256];
  ULONG n = 0;
  while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &n)) && n > 0) text.append(buffer, n);
  return text;
}

}  // namespace

// A failing loadAnswer is returned before the stream is touched. Otherwise a length of 5 followed
// by "hello!" loads "hello", while 5 followed by "hell" is a read fault.
STDMETHODIMP StreamPart::Load(IStream *stream) {
  if (FAILED(loadAnswer)) return loadAnswer;
  uint32_t length = 0;
  ULONG n = 0;
  if (FAILED(stream->Read(&length, 4, &n)) || n != 4) return STG_E_READFAULT;
  std::string rest = ReadRest(stream);
  if (rest.size() < length) return STG_E_READFAULT;
  text = rest.substr(0, length);
  return loadAnswer;
}

STDMETHODIMP StreamPart::Save(IStream *stream, BOOL) {
  uint32_t length = uint32_t(text.size());
  HRESULT hr = stream->Write(&length, 4, nullptr);
  return SUCCEEDED(hr) ? stream->Write(text.data(), length, nullptr) : hr;
}

STDMETHODIMP StoragePart::Load(IStorage *storage) {
  CComPtr<IStream> data;
  HRESULT hr = storage->OpenStream(u"data", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &data.p);
  if (FAILED(hr)) return hr;
  text = ReadRest(data);
  return S_OK;
}

STDMETHODIMP StoragePart::Save(IStorage *storage, BOOL) {
  CComPtr<IStream> data;
  HRESULT hr = storage->CreateStream(u"data", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &data.p);
  if (FAILED(hr)) return hr;
  return data->Write(text.data(), ULONG(text.size()), nullptr);
}

STDMETHODIMP Doc::CreatePart(DWORD, DWORD kind, DWORD *flags, IUnknown **object) {
  *flags = 0x5;
  CComPtr<IUnknown> part;
  if (kind == kPartStream) {
    auto *p = new StreamPart(partClass);
    p->loadAnswer = partLoadAnswer;
    part = static_cast<IPersistStream *>(p);
  } else {
    part = static_cast<IPersistStorage *>(new StoragePart(partClass));
  }
  // The document keeps a reference of its own, so tests can inspect a part after the caller has
  // released it.
  parts.push_back(part);
  part.CopyTo(object);
  return S_OK;
}

DWORD ClassIdOf(const GUID &guid) {
  WORD space = 0;
  COMClassObjectAccessor<IMessageFactory>::Get()->GetIdSpace(guid, &space);
  // Widened before the shift so that a space of 0x8000 or more does not overflow a signed int;
  // 0x0042 gives 0x00420000.
  return DWORD(space) << 16;
}

// The base is constructed before the partClass member, so during that time just the member's
// address is usable, not its value. ClassIdOf reads the parameter instead.
DocClass::DocClass(const char *name, const GUID &partClass, DWORD flags)
    : VEKDocumentClassBase(ZEL::String::FromUtf8(name), &this->partClass, nullptr,
                           ClassIdOf(partClass), flags, 1),
      partClass(partClass) {}

STDMETHODIMP DocClass::CreateDocument(IDocManager *, IDocumentSite *site, DWORD flags,
                                      IUnknown **out, IUnknown *) {
  CComPtr<Doc> doc(new Doc(site, static_cast<ICustomDocClass *>(this), flags));
  doc->partClass = partClass;
  doc->partLoadAnswer = partLoadAnswer;
  // The list takes a second reference before Detach hands the first one to the caller.
  made.push_back(doc);
  *out = static_cast<ICustomDocument2 *>(doc.Detach());
  return S_OK;
}

VEK_BEGIN_EVENT_TABLE(DocClass, VEKDocumentClassBase)
VEKCommandRow<&DocClass::OnSave>(VEKConstId<0x00420007>),
    VEK_END_EVENT_TABLE(DocClass, VEKDocumentClassBase)

        void DocumentTest::SetUp() {
  fwtest::FrameworkTest::SetUp();
  ASSERT_EQ(VEK::RegisterDocumentAggregateClasses(&app), S_OK);
  app.boxes.clear();
  app.answer = 1;
  app.manager.active = nullptr;
  app.manager.gone.clear();
  app.manager.withSubject = true;
}

void DocumentTest::TearDown() {}

CComPtr<Doc> NewDoc(IUnknown *documentClass, DWORD flags, IUnknown *site) {
  return CComPtr<Doc>(new Doc(site, documentClass, flags));
}

CComPtr<Doc> NewChild(Doc *parent, IUnknown *documentClass) {
  CComPtr<IDocumentSite> site;
  parent->QueryInterface(&site.p);
  // The child gets the parent's site at construction, but the parent lists it only through the
  // AddChildDocument call that follows.
  CComPtr<Doc> child = NewDoc(documentClass, 0, site);
  site->AddChildDocument(child->AsDocument());
  return child;
}

CComPtr<IStorage> NewStorage() {
  CComPtr<IStorage> storage;
  ZELStgCreateStorage(ZEL::String(),
                      STGM_DELETEONRELEASE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0,
                      &storage.p);
  return storage;
}

}  // namespace doctest
