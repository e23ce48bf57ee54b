// The core document as a framework file document: the faces it answers itself, the ones its
// framework document aggregate answers, and the observer face reaching its event table.
// Each test runs in a process of its own (ctest), so the aggregate class one test registers
// is not seen by another.
#include <gtest/gtest.h>

#include "framework/documents/documentagg.h"
#include "framework/vekcore.h"
#include "trevodoccore/autotrevodoc.h"
#include "trevodoccore/corequorvanedocument.h"
#include "trevodoccore/tests/doc_fixtures.h"

namespace {

using doctest::TestDoc;

// A test document that uses the framework aggregate it holds.
class FrameworkDoc final : public TestDoc {
 public:
  IDocument *GetAggDocument() override { return CoreQuorvaneDocument::GetAggDocument(); }
};

void *Ask(IUnknown *from, const IID &iid, HRESULT *hr = nullptr) {
  void *out = reinterpret_cast<void *>(1);
  const HRESULT r = from->QueryInterface(iid, &out);
  if (hr) *hr = r;
  if (SUCCEEDED(r)) static_cast<IUnknown *>(out)->Release();
  return out;
}

class CoreIdentity : public ::testing::Test {
 protected:
  void SetUp() override { VEK::LoadFramework(); }
};

TEST_F(CoreIdentity, FrameworkFacesWithoutAnAggregateClass) {
  FrameworkDoc *doc = new FrameworkDoc();
  IUnknown *identity = static_cast<IUnknown *>(Ask(doc->DocumentInterface(), IID_IUnknown));
  EXPECT_EQ(identity, static_cast<IUnknown *>(static_cast<IPersistStorageDocument *>(doc)));
  const struct {
    const char *name;
    IID iid;
    void *face;
  } faces[] = {
      {"IFileDocument", IID_IFileDocument, static_cast<IFileDocument *>(doc)},
      {"ICustomDocument", IID_ICustomDocument, static_cast<ICustomDocument2 *>(doc)},
      {"ICustomDocument2", IID_ICustomDocument2, static_cast<ICustomDocument2 *>(doc)},
      {"IObserver", IID_IObserver, static_cast<IObserver *>(doc)},
      {"IDocument", IID_IDocument, doc->DocumentInterface()},
      {"IVEKCommandHandler", IID_IVEKCommandHandler, doc->CommandInterface()},
      {"IAutoTrevoDoc", IID_IAutoTrevoDoc, doc->CoreAutomationInterface()},
      {"IDispatch", IID_IDispatch, doc->CoreAutomationInterface()},
      {"IPersistStorageDocument", IID_IPersistStorageDocument,
       static_cast<IPersistStorageDocument *>(doc)},
      {"IUndoHistory", IID_IUndoHistory, static_cast<IUndoHistory *>(doc)},
  };
  // One identity; every face reaches every other one (symmetric and transitive).
  for (const auto &f : faces) {
    EXPECT_EQ(Ask(identity, f.iid), f.face) << f.name;
    EXPECT_EQ(Ask(static_cast<IUnknown *>(f.face), IID_IUnknown), identity) << f.name;
    for (const auto &g : faces)
      EXPECT_EQ(Ask(static_cast<IUnknown *>(f.face), g.iid), g.face) << f.name << " to " << g.name;
  }
  EXPECT_EQ(doc->AutomationFace(), doc->CoreAutomationInterface());
  // No aggregate: nothing answers its faces, and forwarding finds none.
  HRESULT hr = S_OK;
  EXPECT_EQ(Ask(identity, IID_ISubject, &hr), nullptr);
  EXPECT_EQ(hr, E_NOINTERFACE);
  EXPECT_EQ(doc->GetAggDocument(), nullptr);
  EXPECT_EQ(doc->SitePart(), nullptr);
  EXPECT_EQ(doc->DocumentInterface()->Activate(), E_FAIL);
  EXPECT_EQ(doc->Release(), 0u);
}

TEST_F(CoreIdentity, TheAggregateAnswersForTheDocument) {
  ASSERT_EQ(VEK::RegisterDocumentAggregateClasses(nullptr), S_OK);
  FrameworkDoc *doc = new FrameworkDoc();
  IUnknown *identity = static_cast<IUnknown *>(Ask(doc->DocumentInterface(), IID_IUnknown));
  ASSERT_NE(doc->GetAggDocument(), nullptr);
  EXPECT_NE(static_cast<void *>(doc->GetAggDocument()), doc->DocumentInterface());
  // Construction took the site's storage part without keeping a reference: the test's own
  // reference is the only one.
  CComPtr<IDocumentSite> site;
  ASSERT_EQ(identity->QueryInterface(IID_IDocumentSite, reinterpret_cast<void **>(&site.p)), S_OK);
  CComPtr<IPersistStorageDocument> part;
  site->GetPersistStorageDocument(0, &part.p);
  EXPECT_EQ(doc->SitePart(), part.p);
  EXPECT_NE(static_cast<void *>(doc->SitePart()), static_cast<IPersistStorageDocument *>(doc));
  part.Release();
  site.Release();
  EXPECT_EQ(doc->AddRef(), 2u);
  EXPECT_EQ(doc->Release(), 1u);
  // The aggregate's faces lead back to the document's identity and its own faces.
  for (const IID &iid : {IID_ISubject, IID_IDocumentSite}) {
    HRESULT hr = E_FAIL;
    IUnknown *face = static_cast<IUnknown *>(Ask(identity, iid, &hr));
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(Ask(face, IID_IUnknown), identity);
    EXPECT_EQ(Ask(face, IID_IPersistStorageDocument), Ask(identity, IID_IPersistStorageDocument));
    EXPECT_EQ(Ask(face, IID_IDocument), static_cast<void *>(doc->DocumentInterface()));
    EXPECT_EQ(Ask(face, IID_IAutoTrevoDoc), static_cast<void *>(doc->CoreAutomationInterface()));
  }
  // Forwarded slots reach it: the aggregate's top document is the document's own face.
  CComPtr<IDocument> top;
  EXPECT_EQ(doc->GetAggDocument()->GetTopDocument(&top.p), S_OK);
  EXPECT_EQ(top.p, doc->DocumentInterface());
  DWORD views = 7;
  EXPECT_EQ(doc->DocumentInterface()->GetViewCount(&views), S_OK);
  EXPECT_EQ(views, 0u);
  EXPECT_EQ(doc->DocumentInterface()->Activate(), doc->GetAggDocument()->Activate());
  top.Release();
  EXPECT_EQ(doc->Release(), 0u);
}

TEST_F(CoreIdentity, TheObserverFaceReachesTheEventTable) {
  FrameworkDoc *doc = new FrameworkDoc();
  LONG status = 0;
  LONG result = 5;
  AppMessageBoxRequest box{};
  box.boxId = LONG(0x800B000F);  // the calculation box, logged instead of shown
  box.status = &status;
  box.result = &result;
  IObserver *observer = static_cast<IObserver *>(doc);
  EXPECT_EQ(observer->OnObserverEvent(nullptr, kEventAppMessageBox, &box), S_OK);
  EXPECT_TRUE(doc->CalculationMessageSeen());
  EXPECT_EQ(result, 0);
  doc->Release();
}

// The core's own IAutoTrevoDoc slots answer; the data object's are not the core's.
TEST_F(CoreIdentity, TheAutomationFaceLeavesTheDataObjectsSlotsUnanswered) {
  FrameworkDoc *doc = new FrameworkDoc();
  IAutoTrevoDoc *face = doc->CoreAutomationInterface();
  LONG count = 7;
  CComPtr<IRecordData> data;
  EXPECT_EQ(face->GetNumDataChannels(&count), E_NOTIMPL);
  EXPECT_EQ(count, 7);
  EXPECT_EQ(face->GetRecordData(&data.p), E_NOTIMPL);
  EXPECT_EQ(face->AddCommentEx(0, 0, 0, nullptr, 0, 0), E_NOTIMPL);
  EXPECT_EQ(face->CloseDocument(0), E_NOTIMPL);  // the document stays open
  EXPECT_EQ(face->ClearChannel(), 0);
  DWORD flags = 5;
  EXPECT_EQ(face->GetStateFlags(&flags), S_FALSE);
  EXPECT_EQ(flags, 0u);
  EXPECT_EQ(doc->AddRef(), 2u);
  doc->Release();
  doc->Release();
}

}  // namespace
