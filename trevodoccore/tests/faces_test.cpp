// What the core document, the document manager's base, actions and the null sampling
// controller answer: one table per class, with the IIDs each refuses.
#include "platform/testing/com_faces.h"
#include "trevodoccore/autotrevodoc.h"
#include "trevodoccore/corequorvanedocument.h"
#include "trevodoccore/executor.h"
#include "trevodoccore/tests/doc_fixtures.h"
#include "trevodoccore/tests/testmanager.h"

namespace {

using namespace doctest;
using qv::testing::ExpectFaces;

// The reference QueryInterface adds is written straight into the raw pointer inside the smart
// pointer, which releases it when the returned holder goes out of scope. The check is an EXPECT
// because an ASSERT returns without a value and so cannot stand in a function that returns one.
template <class I>
CComPtr<I> FaceOf(IUnknown *object) {
  CComPtr<I> face;
  EXPECT_EQ(object->QueryInterface(__uuidof(I), reinterpret_cast<void **>(&face.p)), S_OK);
  return face;
}

// Fills in Action's overrides with constants; only its interface answers are asked for below, so
// neither doing nor undoing is run.
class NamedAction final : public Action {
 public:
  STDMETHODIMP GetTypeId(LONG *id) override {
    *id = 1;
    return S_OK;
  }

 protected:
  bool DoImpl(bool &) override { return true; }
  bool UndoImpl(bool &) override { return true; }
  LONG FlagsImpl() override { return 0; }
  ZEL::String NameImpl() override { return ZEL::String(u"Named"); }
};

class CoreFaces : public DocTest {};

TEST_F(CoreFaces, DocumentAnswersItsOwnFacesBeforeTheFileDocuments) {
  DocHolder holder;
  TestDoc *doc = holder.doc;
  IPersistStorageDocument *persist = doc;
  CComPtr<IAutoTrevoDoc> automation = FaceOf<IAutoTrevoDoc>(persist);
  CComPtr<IDocument> document = FaceOf<IDocument>(persist);
  CComPtr<IVEKCommandHandler> commands = FaceOf<IVEKCommandHandler>(persist);
  // Compared as bare addresses, so that no conversion between the two types can make them look
  // alike: the IDocument answered must be a different subobject from the VEKDocument base.
  EXPECT_NE(static_cast<void *>(document.p), static_cast<void *>(static_cast<VEKDocument *>(doc)));
  // Each pair gives an IID and the exact address it must answer, and the last list holds the IIDs
  // to be refused. IDispatch shares the automation pointer, and ICustomDocument is answered by the
  // ICustomDocument2 base.
  ExpectFaces(persist,
              {QV_FACE(IUnknown, persist), QV_FACE(IPersist, persist),
               QV_FACE(IPersistStorageDocument, persist),
               QV_FACE(IUndoHistory, static_cast<IUndoHistory *>(doc)),
               QV_FACE(IDispatch, automation.p), QV_FACE(IAutoTrevoDoc, automation.p),
               QV_FACE(IDocument, document.p), QV_FACE(IVEKCommandHandler, commands.p),
               QV_FACE(IFileDocument, static_cast<IFileDocument *>(doc)),
               QV_FACE(ICustomDocument2, static_cast<ICustomDocument2 *>(doc)),
               QV_FACE(ICustomDocument, static_cast<ICustomDocument2 *>(doc)),
               QV_FACE(IMessageHandler, static_cast<IMessageHandler *>(doc)),
               QV_FACE(IObserver, static_cast<IObserver *>(doc))},
              {&IID_IViewClass, &IID_ICustomDocClass, &IID_IDocManager});

  ISamplingController *controller = doc->SamplingController();
  ExpectFaces(controller,
              {QV_FACE(IUnknown, controller), QV_FACE(ISamplingController, controller)},
              {&IID_IDocument});
  // The controller is borrowed from the document, so the pair must balance: 2 after the added
  // reference, 1 after giving it back.
  EXPECT_EQ(controller->AddRef(), 2u);
  EXPECT_EQ(controller->Release(), 1u);
}

TEST_F(CoreFaces, ManagerAndActionsAnswerTheirFaces) {
  TestManager manager;
  IDocManager *face = &manager;
  ExpectFaces(face,
              {QV_FACE(IUnknown, face), QV_FACE(IDocManager, face),
               QV_FACE(IVEKCommandHandler, static_cast<IVEKCommandHandler *>(&manager)),
               QV_FACE(ISubject, static_cast<ISubject *>(&manager)),
               QV_FACE(IObserver, static_cast<IObserver *>(&manager)),
               QV_FACE(ITrevoDocManager, static_cast<ITrevoDocManager *>(&manager))},
              {&IID_IDocument, &IID_IMessageHandler});

  // The holder adds its own reference and drops it when the test ends.
  CComPtr<NamedAction> action(new NamedAction());
  IAction *actionFace = action;
  ExpectFaces(actionFace,
              {QV_FACE(IUnknown, actionFace), QV_FACE(IAction, actionFace),
               QV_FACE(IActionExtraStateContainer,
                       static_cast<IActionExtraStateContainer *>(action.p))},
              {&IID_IUndoHistory});
}

}  // namespace
