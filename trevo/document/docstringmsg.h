// A document message that carries one text (the play-sound step of a macro sends one holding
// a wave file's path), and the making of a message from a bare id through the framework.
//
// Threads: GUI thread, as every message; MakeMessageById may be called from any thread.
#pragma once

#include "messages/messagebases.h"
#include "messages/persistclass.h"

// Class id: number 14 of the space {34A74B90-...}. Form: base header, then the counted text.
class SetDocumentStringMsg : public ActiveDocSpecificMessageBase {
 public:
  explicit SetDocumentStringMsg(DWORD id = 0, DWORD flags = 0,
                                const ZEL::String &value = ZEL::String())
      : ActiveDocSpecificMessageBase(id, flags), text(value) {}

  // The id, flags 0 and the text (shared).
  IMessage *NewCopy() const override;
  void WriteBase(IBinOutStream *out) override;
  // The text is kept only when the base header and the whole text were read.
  void ReadBase(IBinInStream *in) override;
  DWORD ClassId() const override { return MsgTypeId<14>::Id(); }
  // "String,String," then the text with every comma written ";;".
  ZEL::String ParamText() const override;

  ZEL::String text;
};

// The persist class of SetDocumentStringMsg (on the registration list).
IPersistClassObject *SetDocumentStringMsgClass();

// A message of the id with the flags, made by the framework's id-message maker (class
// 0x80000005, looked up once it is there). Out is null and a failure answered when it
// cannot be made.
HRESULT MakeMessageById(DWORD id, DWORD flags, IMessage **out);
