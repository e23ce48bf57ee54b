// The script command "SetSelection" (category "Selection", id 0x800C0068): a recorded
// selection message written as script that builds an automation Selection object
// ("ZELTrevo.Selection") and assigns it to the document's "SelectionObject". It builds no
// message from automation arguments (0x80004001): scripts set a selection through the object.
//
// The class object is made on first use of SelectionMessageClassObject(), which pushes it at
// the head of the list that RegisterMessageClassObjects walks; start-up calls it just before
// the walk.
//
// Threads: GUI thread.
#pragma once

#include "messages/classobjectroot.h"

namespace ZEL {

class SelectionMsgIdMessageClassObject final : public MsgIdMessageClassObjectRoot<0> {
 public:
  SelectionMsgIdMessageClassObject();

  STDMETHODIMP CreateMessage(DWORD reserved, DISPPARAMS *params, IMessage **message) override;
  // "' Begin SetSelection", the object made, its range set, one SetChannelRange per selected
  // channel (bands / 32000), the assignment and "' End SetSelection" and an empty line; with
  // kScriptNoBlockComments no comment lines. E_INVALIDARG for a missing writer or a message
  // that is no SelectionMessage2.
  STDMETHODIMP MessageToScript(DWORD reserved, IMessage *message, IScriptWriter *writer,
                               DWORD flags) override;
  // The example: a range of zeros and channels 0 to 3 at the full band.
  STDMETHODIMP WriteCall(DWORD reserved, IScriptWriter *writer, DWORD flags) override;
  STDMETHODIMP WriteHelp(DWORD reserved, IHelpWriter *writer, DWORD flags) override;
};

// The one class object, made on first use.
SelectionMsgIdMessageClassObject &SelectionMessageClassObject();

}  // namespace ZEL
