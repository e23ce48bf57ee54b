// The document class's command group: the document's and the macros' commands, declared once.
#include "trevo/docmanager/documentclass.h"

#include "framework/vekids.h"
#include "platform/owl/controls/commctrl.h"
#include "trevo/commands/doccommands.h"

namespace Trevo {

void DocumentClass::RegisterCommands() {
  if (m_commandsRegistered) return;
  m_commandsRegistered = true;
  if (!m_commandGroup.group)
    VEK::CreateCommandGroup(&m_commandGroup.group.p, &GUID_VEKDocumentSpace, CommandRoute(), nullptr);
  const owl::TCommCtrl *controls = owl::TCommCtrl::Dll();
  DeclareDocumentCommands(m_commandGroup, nullptr, controls ? controls->GetCtrlVersion() : 0);
  DeclareMacroCommands(m_commandGroup, nullptr);
}

}  // namespace Trevo
