// The dialog-block service (class 0x80000018) and the block message it makes (0x80010014):
// a block message whose handler face collects the messages a settings dialog sends, so that
// the dialog's effect is sent, recorded and replayed as one step. The block's messages are
// listed through its container face (IMessageContainer).
//
// Form of the block message: the block-message form (framework/messaging/messages.h), then u32 command
// id and u32 show-dialog flag. The service's class object is also the message's persist
// class, so a recorded block reads back from a stored macro.
//
// Threads: as any message; the class object is static and counts nothing.
#pragma once

#include "framework/messaging/messages.h"
#include "framework/vekids.h"
#include "messages/persistclass.h"
#include "platform/vek/vek.h"

namespace VEKClassIds {
inline constexpr DWORD DialogBlockService = 0x80000018;
}  // namespace VEKClassIds


QV_DEFINE_IID(IDialogBlockMessageService, "{21AA9ECA-84CC-4FDE-8884-48AF5A06DE6D}");
struct IDialogBlockMessageService : IUnknown {
  // A new, empty block message of the id for the command, with one reference.
  STDMETHOD(CreateBlockMessage)
  (DWORD id, DWORD flag, DWORD commandId, IMessage **message) PURE;  // 3
};

class DialogBlockMessage final : public BlockMessageBase, public IMessageHandler {
 public:
  explicit DialogBlockMessage(DWORD id = VEKIds::ModalCommandBlock, DWORD flag = 0, DWORD commandId = 0);
  DialogBlockMessage(const DialogBlockMessage &other) = default;

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return BlockMessageBase::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return BlockMessageBase::Release(); }

  // IMessageHandler: every message offered joins the block (1); a null one is refused (0).
  STDMETHODIMP_(int) HandleMessage(IMessage *message) override;
  STDMETHODIMP AddHandler(IMessageHandler *) override { return E_NOTIMPL; }
  STDMETHODIMP RemoveHandler(IMessageHandler *) override { return E_NOTIMPL; }
  STDMETHODIMP SetParent(IMessageHandler *) override { return E_NOTIMPL; }
  STDMETHODIMP GetTarget(IMessageHandler **target) override;
  STDMETHODIMP_(bool) AcceptsMessage(IMessage *) override { return true; }

  IMessage *NewCopy() const override;
  DWORD ClassId() const override { return VEKClassIds::DialogBlockService; }

  DWORD CommandId() const { return m_commandId; }
  DWORD Flag() const { return m_flag; }
  // The block's container; null when the container class could not make one.
  CComPtr<IMessageContainer> Container() const;

 protected:
  HRESULT SaveOwn(IBinOutStream *out) override;
  HRESULT ReadOwn(IBinInStream *in) override;
  void CommitOwn() override;

 private:
  DWORD m_flag;
  DWORD m_commandId;
  DWORD m_pendingFlag = 0;
  DWORD m_pendingCommand = 0;
};

// The class object of class 0x80000018, on the registration list: IGenericClassObject and
// IPersistClassObject (an empty block message; one read from a stream) with the service face.
IPersistClassObject *DialogBlockServiceClass();
