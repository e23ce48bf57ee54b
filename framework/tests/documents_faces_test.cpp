// What a program document, its document class and the class of document-class aggregates
// answer: their own faces first, then the aggregate's, and the IIDs none of them has.
#include "framework/documents/docclass.h"
#include "framework/tests/documents_fixtures.h"
#include "platform/testing/com_faces.h"

namespace {

using namespace doctest;
using qv::testing::ExpectFaces;

const GUID kFacesPart = qv::MakeGuid("{6C1D2E40-0A11-4B52-9C3D-100000000011}");

// The returned pointer owns the reference taken by the query. A failed query is recorded as a test
// failure without stopping the caller.
template <class I>
CComPtr<I> FaceOf(IUnknown *object) {
  CComPtr<I> face;
  EXPECT_EQ(object->QueryInterface(__uuidof(I), reinterpret_cast<void **>(&face.p)), S_OK);
  return face;
}

// In these ExpectFaces calls the first list pairs an interface with the exact pointer expected for
// it, and the second names IIDs that must be refused. The document and its class each refuse the
// other's main interface, so neither leaks through the aggregate.
TEST_F(DocumentTest, DocumentAnswersItsFacesThenItsAggregates) {
  DocClass cls("Faces", kFacesPart);
  CComPtr<Doc> doc = NewDoc(static_cast<ICustomDocClass *>(&cls));
  ICustomDocument2 *outer = doc;
  // The expected site pointer comes from a query of its own, so the check below shows that
  // repeated queries give the same pointer.
  CComPtr<IDocumentSite> site = FaceOf<IDocumentSite>(outer);
  ExpectFaces(outer,
              {QV_FACE(IUnknown, outer), QV_FACE(ICustomDocument2, outer),
               QV_FACE(ICustomDocument, outer),
               QV_FACE(IMessageHandler, static_cast<IMessageHandler *>(doc.p)),
               QV_FACE(IObserver, static_cast<IObserver *>(doc.p)),
               QV_FACE(IVEKCommandHandler, static_cast<IVEKCommandHandler *>(doc.p)),
               QV_FACE(IFileDocument, static_cast<IFileDocument *>(doc.p)),
               QV_FACE(IDocument, doc->AsDocument()), QV_FACE(IDocumentSite, site.p)},
              {&IID_IViewClass, &IID_ICustomDocClass});

  ICustomDocClass *classFace = &cls;
  CComPtr<IDocClassBaseClass> aggregateClass;
  // Relies on SetUp, which registers the aggregate classes before the test body runs.
  ASSERT_EQ(VEK::GetClassRegistry()->GetClassObject(0x80000012, IID_IDocClassBaseClass,
                                                    reinterpret_cast<void **>(&aggregateClass.p)),
            S_OK);
  ExpectFaces(classFace,
              {QV_FACE(IUnknown, classFace), QV_FACE(IVEKClassObject, classFace),
               QV_FACE(ICustomDocClass, classFace),
               QV_FACE(IVEKCommandHandler, static_cast<IVEKCommandHandler *>(&cls)),
               QV_FACE(IObserver, static_cast<IObserver *>(&cls)),
               QV_FACE(IMessageHandler, static_cast<IMessageHandler *>(&cls))},
              {&IID_ICustomDocument, &IID_IDocClassBaseClass});

  // The reverse of the check above: cls answers IVEKClassObject and refuses IDocClassBaseClass,
  // while the class of aggregates does the opposite.
  ExpectFaces(aggregateClass,
              {QV_FACE(IUnknown, aggregateClass.p), QV_FACE(IDocClassBaseClass, aggregateClass.p)},
              {&IID_IVEKClassObject, &IID_ICustomDocClass});
}

}  // namespace
