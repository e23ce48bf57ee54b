// The modal command block of a dialog, which records what the dialog sends as one step.
#pragma once

#include "framework/messaging/messages.h"
#include "platform/com/atlbase.h"

namespace Trevo {

// The modal command block of a dialog: the block message (0x80010014) the dialog-block
// service makes for the command, held as message, as the handler to which the dialog sends
// the messages it produces, and as the container listing them. Sending the block replays
// them into the document as one recorded step.
class ModalCommandGuard {
 public:
  ModalCommandGuard(DWORD commandId, bool showDialog);
  bool ShowDialog() const { return m_show; }
  // Where the dialog sends its messages; null when no collector could be made.
  IMessageHandler *Target() const { return m_target; }
  IMessage *Block() const { return m_block; }
  // The messages collected so far.
  DWORD Count() const;

 private:
  bool m_show;
  CComPtr<IMessageHandler> m_target;
  CComPtr<IMessageContainer> m_container;
  CComPtr<IMessage> m_block;
};

}  // namespace Trevo
