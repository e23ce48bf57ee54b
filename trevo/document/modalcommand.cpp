// The modal command block of a dialog.
#include "trevo/document/modalcommand.h"

#include <mutex>

#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "messages/dialogblock.h"

namespace Trevo {

namespace {

// The dialog-block service, asked once per process under a lock; the library's own class
// stands in where the class registry has none registered.
IDialogBlockMessageService *BlockService() {
  static std::mutex lock;
  static IDialogBlockMessageService *service = nullptr;
  std::lock_guard hold(lock);
  if (service) return service;
  IDialogBlockMessageService *found = nullptr;
  if (IVEKClassRegistry *classes = VEK::GetClassRegistry())
    classes->GetClassObject(VEKClassIds::DialogBlockService, IID_IDialogBlockMessageService,
                            reinterpret_cast<void **>(&found));
  if (!found)
    DialogBlockServiceClass()->QueryInterface(IID_IDialogBlockMessageService,
                                              reinterpret_cast<void **>(&found));
  service = found;  // a static class object: the reference is never given back
  return service;
}

}  // namespace

ModalCommandGuard::ModalCommandGuard(DWORD commandId, bool showDialog) : m_show(showDialog) {
  IDialogBlockMessageService *service = BlockService();
  if (!service ||
      FAILED(service->CreateBlockMessage(VEKIds::ModalCommandBlock, showDialog ? 1 : 0, commandId,
                                         &m_block.p)) ||
      !m_block)
    return;
  m_block->QueryInterface(IID_IMessageHandler, reinterpret_cast<void **>(&m_target.p));
  m_block->QueryInterface(IID_IMessageContainer, reinterpret_cast<void **>(&m_container.p));
}

DWORD ModalCommandGuard::Count() const {
  DWORD count = 0;
  if (m_container) m_container->GetCount(&count);
  return count;
}

}  // namespace Trevo
