// What this library's messages, class objects, macros and helpers answer: one table per
// class, each face with the pointer it must be, and the IIDs the class refuses.
#include "messages/selection/automationselection.h"
#include "framework/vekids.h"
#include "messages/channelmessages.h"
#include "messages/dialogblock.h"
#include "messages/docmessages.h"
#include "messages/macro/macro.h"
#include "messages/macro/macrolibrary.h"
#include "messages/messagebases.h"
#include "messages/persistclass.h"
#include "messages/script/scripttextwriter.h"
#include "messages/selection/selectionmessage.h"
#include "messages/selection/selectionobject.h"
#include "messages/startupclasses.h"
#include "messages/testing/messages_fixtures.h"
#include "platform/testing/com_faces.h"

namespace {

using qv::testing::ExpectFaces;
using ZELTarnivox::IID_IParamMessage;
using ZELTarnivox::IParamMessage;
using ZELTarnivox::SetParamMessage;

// Builds objects, takes an interface pointer from each and hands ExpectFaces two lists: interfaces
// with the address a query must give, and IIDs that must be refused. Addresses matter because an
// object with several interface bases has several of them, and COM callers compare IUnknown
// pointers to tell objects apart. Expected pointers come from casts where the concrete class is at
// hand, otherwise from an earlier query. Several long-lived objects are also checked for a
// constant reference count through what AddRef and Release return.
class MessagesFaces : public msgtest::MessageTest {};

TEST_F(MessagesFaces, MessagesPutTheirOwnFaceBeforeTheMessageFaces) {
  // CComPtr's constructor adds the reference that its destructor gives back, so a freshly built
  // message can be passed straight in.
  CComPtr<SetChanCalcMsg> calc(new SetChanCalcMsg());
  // The conversion picks the ISettingsMessage base, and the table requires IUnknown, IMessage and
  // IPersistObject to come back at that same address. The other two faces get their addresses from
  // casts of the concrete pointer.
  ISettingsMessage *calcMessage = calc;
  ExpectFaces(calcMessage,
              {QV_FACE(IUnknown, calcMessage), QV_FACE(IMessage, calcMessage),
               QV_FACE(IPersistObject, calcMessage), QV_FACE(ISettingsMessage, calcMessage),
               QV_FACE(ISetChanCalcMsg, static_cast<ISetChanCalcMsg *>(calc.p)),
               QV_FACE(IModifyMessageEx, static_cast<IModifyMessageEx *>(calc.p))},
              {&IID_IParamMessage, &IID_IViewSpecificMessage, &IID_IMessageHandler,
               &IID_IMessageDescription});

  CComPtr<ModifyUnitsLibraryMsg> units(new ModifyUnitsLibraryMsg(0x1234, 0));
  ISettingsMessage *unitsMessage = units;
  // This message has the same faces as the one above except for its own interface, so
  // ISetChanCalcMsg stands among the refusals to keep the two classes apart.
  ExpectFaces(unitsMessage,
              {QV_FACE(IUnknown, unitsMessage), QV_FACE(IMessage, unitsMessage),
               QV_FACE(IPersistObject, unitsMessage), QV_FACE(ISettingsMessage, unitsMessage),
               QV_FACE(ISetModifyUnitsLibraryMsg, static_cast<ISetModifyUnitsLibraryMsg *>(units.p)),
               QV_FACE(IModifyMessageEx, static_cast<IModifyMessageEx *>(units.p))},
              {&IID_ISetChanCalcMsg, &IID_IParamMessage, &IID_IViewSpecificMessage});

  CComPtr<SetParamMessage> param(new SetParamMessage(0x800C0053, 0, 7, 8, 0.5));
  ISettingsMessage *paramMessage = param;
  // IModifyMessage is expected at the address of the IModifyMessageEx base. IPersistObject is in
  // neither list, so the table says nothing about it for this class.
  ExpectFaces(paramMessage,
              {QV_FACE(IUnknown, paramMessage), QV_FACE(IMessage, paramMessage),
               QV_FACE(IParamMessage, static_cast<IParamMessage *>(param.p)),
               QV_FACE(IModifyMessage, static_cast<IModifyMessageEx *>(param.p))},
              {&IID_ISetChanCalcMsg, &IID_IViewSpecificMessage});

  CComPtr<ViewSpecificMessage> view(new ViewSpecificMessage(0x1234, 0, 0x80000001, 3));
  // The cast names the base through which ISettingsMessage is reached, and so fixes the address
  // that IUnknown and IMessage are compared with.
  ISettingsMessage *viewMessage = static_cast<ActiveDocSpecificMessageBase *>(view.p);
  ExpectFaces(viewMessage,
              {QV_FACE(IUnknown, viewMessage), QV_FACE(IMessage, viewMessage),
               QV_FACE(IViewSpecificMessage, static_cast<IViewSpecificMessage *>(view.p))},
              {&IID_IParamMessage, &IID_ISetChanCalcMsg});

  CComPtr<IAutoTrevoSelection> selection;
  // Attach takes the pointer over without another AddRef, unlike the constructor used for the
  // messages above, so the result of Create has to carry a reference of its own.
  selection.Attach(SelectionMessage2::Create(0x100021));
  CComPtr<IMessage> selectionMessage;
  ASSERT_EQ(selection->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&selectionMessage.p)),
            S_OK);
  // The object's identity lies with its IMessage face: IUnknown must equal that pointer, while
  // IAutoTrevoSelection must still give the one Create returned.
  ExpectFaces(selectionMessage,
              {QV_FACE(IUnknown, selectionMessage.p), QV_FACE(IMessage, selectionMessage.p),
               QV_FACE(IAutoTrevoSelection, selection.p)},
              {&IID_IParamMessage, &IID_IZELTrevoSelection});
}

TEST_F(MessagesFaces, DialogBlockAndItsServiceClass) {
  CComPtr<DialogBlockMessage> block(new DialogBlockMessage(VEKIds::ModalCommandBlock, 0, 7));
  IMessage *blockMessage = block->AsMessage();
  CComPtr<IMessageContainer> container;
  // The container pointer comes from a query rather than a cast, so the table below compares later
  // answers with what the object itself handed out.
  ASSERT_EQ(blockMessage->QueryInterface(IID_IMessageContainer,
                                         reinterpret_cast<void **>(&container.p)),
            S_OK);
  ExpectFaces(blockMessage,
              {QV_FACE(IUnknown, blockMessage), QV_FACE(IMessage, blockMessage),
               QV_FACE(IMessageHandler, static_cast<IMessageHandler *>(block.p)),
               QV_MEMBER_FACE(IMessageContainer, container.p)},
              {&IID_IParamMessage, &IID_IDialogBlockMessageService});

  CComPtr<IDialogBlockMessageService> service;
  ASSERT_EQ(VEK::GetClassRegistry()->GetClassObject(VEKClassIds::DialogBlockService,
                                                    IID_IDialogBlockMessageService,
                                                    reinterpret_cast<void **>(&service.p)),
            S_OK);
  CComPtr<IPersistClassObject> serviceClass;
  // Asking the service for its class face gives a second pointer to the same object. The table
  // starts from the class face and must lead back to the service pointer.
  ASSERT_EQ(service->QueryInterface(IID_IPersistClassObject,
                                    reinterpret_cast<void **>(&serviceClass.p)),
            S_OK);
  ExpectFaces(serviceClass,
              {QV_FACE(IUnknown, serviceClass.p), QV_FACE(IVEKClassObject, serviceClass.p),
               QV_FACE(IGenericClassObject, serviceClass.p),
               QV_FACE(IPersistClassObject, serviceClass.p),
               QV_FACE(IDialogBlockMessageService, service.p)},
              {&IID_IMessageClass, &IID_IMessage});
  // Two smart pointers hold this object here, so a counting AddRef would answer at least 3. An
  // answer of 1 from both calls shows a constant count: references do not control its lifetime.
  EXPECT_EQ(serviceClass->AddRef(), 1u);
  EXPECT_EQ(serviceClass->Release(), 1u);
}

TEST_F(MessagesFaces, PersistClassesAndTheIdMessageClass) {
  size_t n = 0;
  // The function returns an array and stores its length in n. The entries are used as raw
  // pointers, without taking references.
  IPersistClassObject *const *all = GenericMessagePersistClasses(&n);
  for (size_t i = 0; i < n; ++i) {
    IPersistClassObject *c = all[i];
    // IMessageClass is refused here but answered by the id message class below, which is how a
    // caller can tell the two kinds of class object apart.
    ExpectFaces(c,
                {QV_FACE(IUnknown, c), QV_FACE(IGenericClassObject, c),
                 QV_FACE(IPersistClassObject, c)},
                {&IID_IVEKClassObject, &IID_IMessageClass});
    EXPECT_EQ(c->AddRef(), 1u);
    EXPECT_EQ(c->Release(), 1u);
  }
  IMessageClass *idClass = IdMessageClass();
  // One address serves for the four faces. IMessage is refused because this is the class object,
  // not a message.
  ExpectFaces(idClass,
              {QV_FACE(IUnknown, idClass), QV_FACE(IGenericClassObject, idClass),
               QV_FACE(IPersistClassObject, idClass), QV_FACE(IMessageClass, idClass)},
              {&IID_IVEKClassObject, &IID_IMessage});
  EXPECT_EQ(idClass->AddRef(), 1u);
  EXPECT_EQ(idClass->Release(), 1u);

  IGenericClassObject *site = OleSiteClass();
  // This class object answers the generic class face but refuses the persistent one, unlike the
  // classes checked above.
  ExpectFaces(site, {QV_FACE(IUnknown, site), QV_FACE(IGenericClassObject, site)},
              {&IID_IVEKClassObject, &IID_IPersistClassObject});
}

TEST_F(MessagesFaces, MacroObjectHandsItsContainerFaceToTheContainer) {
  CComPtr<IMacro> macro;
  ASSERT_EQ(MacroClass()->CreateInstance(nullptr, IID_IMacro, reinterpret_cast<void **>(&macro.p)),
            S_OK);
  CComPtr<IMessageContainer> container;
  ASSERT_EQ(macro->QueryInterface(IID_IMessageContainer, reinterpret_cast<void **>(&container.p)),
            S_OK);
  CComPtr<IMacroMenuItem> item;
  CComPtr<IPersistObject> persist;
  ASSERT_EQ(macro->QueryInterface(IID_IMacroMenuItem, reinterpret_cast<void **>(&item.p)), S_OK);
  ASSERT_EQ(macro->QueryInterface(IID_IPersistObject, reinterpret_cast<void **>(&persist.p)), S_OK);
  // The menu item and persistence faces must lie at other addresses than IMacro, so a pointer to
  // one of them cannot be reinterpreted as IMacro; a query is needed.
  EXPECT_NE(static_cast<void *>(item.p), static_cast<void *>(macro.p));
  EXPECT_NE(static_cast<void *>(persist.p), static_cast<void *>(macro.p));
  ExpectFaces(macro,
              {QV_FACE(IUnknown, macro.p), QV_FACE(IMacro, macro.p),
               QV_FACE(IMacroMenuItem, item.p), QV_FACE(IPersistObject, persist.p),
               QV_MEMBER_FACE(IMessageContainer, container.p)},
              {&IID_IMessage, &IID_IMacroLibrary});
  // The container's faces are the macro's: its IUnknown is the macro's, and the macro's
  // persistence face answers, not the container's.
  CComPtr<IUnknown> back;
  // COM identity requires the same IUnknown pointer from whichever face is asked. If the container
  // answered with its own, a caller would take macro and container for two objects.
  ASSERT_EQ(container->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&back.p)), S_OK);
  EXPECT_EQ(static_cast<void *>(back.p), static_cast<void *>(macro.p));
  CComPtr<IPersistObject> containerPersist;
  ASSERT_EQ(container->QueryInterface(IID_IPersistObject,
                                      reinterpret_cast<void **>(&containerPersist.p)),
            S_OK);
  EXPECT_EQ(containerPersist.p, persist.p);

  // The library lives on the stack, so its scope ends it, not a Release. The constant answers of 1
  // below fit that.
  MacroLibrary library;
  IMacroLibrary *libraryFace = &library;
  ExpectFaces(libraryFace, {QV_FACE(IUnknown, libraryFace), QV_FACE(IMacroLibrary, libraryFace)},
              {&IID_IMacro, &IID_IMessageContainer});
  EXPECT_EQ(libraryFace->AddRef(), 1u);
  EXPECT_EQ(libraryFace->Release(), 1u);
}

TEST_F(MessagesFaces, WritersSelectionsAndTheirEnumerators) {
  CComPtr<ZEL::HelpTextWriter> help = ZEL::HelpTextWriter::Create();
  IHelpWriter *helpFace = help;
  ExpectFaces(helpFace, {QV_FACE(IUnknown, helpFace), QV_FACE(IHelpWriter, helpFace)},
              {&IID_IMessage, &IID_IMacro});

  CComPtr<COMTrevoSelection> selection;
  // Storing into p directly bypasses the smart pointer's own AddRef, so the next line adds the
  // reference that its destructor will release.
  selection.p = new COMTrevoSelection();
  selection.p->AddRef();
  IZELTrevoSelection *zel = selection;
  // IDispatch and IUnknown are expected at the IZELTrevoSelection address; the automation and
  // persistence faces have addresses taken from casts.
  ExpectFaces(zel,
              {QV_FACE(IUnknown, zel), QV_FACE(IDispatch, zel), QV_FACE(IZELTrevoSelection, zel),
               QV_FACE(IAutoTrevoSelection, static_cast<IAutoTrevoSelection *>(selection.p)),
               QV_FACE(IPersistObject, static_cast<IPersistObject *>(selection.p))},
              {&IID_IMessage, &IID_IEnumSelectedChannels});

  CComPtr<IEnumSelectedChannels> channels;
  // A selection to which nothing was added must still hand out an enumerator.
  ASSERT_EQ(selection->EnumChannels(&channels.p), S_OK);
  // The enumerator refuses the selection's interface, so it is an object with an identity of its
  // own, not another face of the selection. It refuses the general IEnumUnknown as well.
  ExpectFaces(channels,
              {QV_FACE(IUnknown, channels.p), QV_FACE(IEnumSelectedChannels, channels.p)},
              {&IID_IAutoTrevoSelection, &IID_IEnumUnknown});
}

}  // namespace
