// The Macro menu's declarations.
#include "trevo/commands/doccommands.h"

#include "framework/messaging/eventtable.h"
#include "framework/vekids.h"
#include "utility/text/resstring.h"

namespace Trevo {

namespace {

// Builds the Macro menu by turning two constant tables of ids, paths and text ids into commands
// and adding them to the caller's group. DeclareMacroCommands drives it: first the top submenu,
// then its groups and recording commands, then the Macro Commands submenu and last the steps, so a
// submenu is added before the entries whose paths lie beneath it. DeclareOne and DeclareSubmenu
// both pass the creation's HRESULT along with the command to AddDocumentCommand, which decides
// whether it is added. Nothing is kept between calls, and table order is the order of addition.
struct MacroDeclaration {
  DWORD id;
  const char16_t *path;
  DWORD textId;  // 0: a plain entry (a group or a separator)
};

// "Macro" sits after Setup and Commands. Its groups: recording, the steps, the library, then
// the stored macros.
constexpr char16_t kMacroTop[] = u"Macro^CONTAINER_30|";
constexpr DWORD kMacroTopText = 12800;
// The "|" at the end makes this a submenu. The steps' own paths repeat the name without the
// "^STEPS" part: "Macro|Macro Commands|Wait".
constexpr char16_t kMacroSteps[] = u"Macro|Macro Commands^STEPS|";
constexpr DWORD kMacroStepsText = 12807;

const MacroDeclaration kMacroMenu[] = {
    {0, u"Macro|^RECORD", 0},
    {0, u"Macro|-", 0},
    {0, u"Macro|^STEPS", 0},
    {0, u"Macro|-", 0},
    {0, u"Macro|^LIBRARY", 0},
    {0, u"Macro|-", 0},
    {0, u"Macro|^MACROS", 0},
    {DocCmd::MacroRecord, u"Macro|Record Macro^RECORD_10", 12801},
    {DocCmd::MacroStopRecording, u"Macro|Stop Recording^RECORD_20", 12804},
};

// The recorded steps, as the Macro Commands submenu lists them.
const MacroDeclaration kMacroSteps_[] = {
    {VEKIds::CmdMacroBeginRepeat, u"Macro|Macro Commands|Begin Repeat", 12810},
    {VEKIds::CmdMacroEndBlock, u"Macro|Macro Commands|End Repeat", 12813},
    {VEKIds::CmdMacroRepeatWhileSelectionIn, u"Macro|Macro Commands|Repeat While In Block", 12816},
    {VEKIds::CmdMacroRepeatSelectEachBlock, u"Macro|Macro Commands|Repeat While In Selection", 12819},
    {VEKIds::CmdMacroRepeatSelect, u"Macro|Macro Commands|Repeat Select Each Block", 12822},
    {VEKIds::CmdMacroRepeatSelectEvery, u"Macro|Macro Commands|Repeat Select Every", 12825},
    {0, u"Macro|Macro Commands|-", 0},
    {VEKIds::CmdMacroWait, u"Macro|Macro Commands|Wait", 12828},
    {VEKIds::CmdMacroWaitWhileSampling, u"Macro|Macro Commands|Wait While Sampling", 12831},
    {VEKIds::CmdMacroSend, u"Macro|Macro Commands|Stop Sampling", 12834},
    {VEKIds::CmdMacroMessage, u"Macro|Macro Commands|Message", 12837},
    {VEKIds::CmdMacroPlaySound, u"Macro|Macro Commands|Play Sound", 12840},
    {VEKIds::CmdImportMacros, u"Macro|Import Macros^LIBRARY_10", 12843},
    {DocCmd::MacroDelete, u"Macro|Delete Macro^LIBRARY_20", 12846},
};

void DeclareOne(DocCommandGroup &holder, HMODULE module, const MacroDeclaration &d) {
  CComPtr<IVEKCommand> command;
  HRESULT hr;
  // The text id chooses the kind, not the command id. A plain entry takes only its path, so an id
  // given in a row with text id 0 would be dropped.
  if (d.textId == 0) {
    hr = VEK::CreatePlainCommand(&command.p, ZEL::String(d.path));
  } else {
    const DWORD textId = d.textId;
    hr = VEK::CreateCommandWithText(&command.p, d.id, module, &textId, ZEL::String(d.path), 0,
                                    ZEL::String(), ZEL::String(), 0x2);
  }
  AddDocumentCommand(holder, hr, command);
}

// A submenu: its path, with the text of the resource.
void DeclareSubmenu(DocCommandGroup &holder, HMODULE module, const char16_t *path, DWORD textId) {
  CComPtr<IVEKCommand> menu;
  HRESULT hr = VEK::CreatePlainCommand(&menu.p, ZEL::String(path));
  // The text is set only on a command that was really made. hr keeps the creation's result, so the
  // outcome of SetMenu does not decide whether the submenu is added.
  if (SUCCEEDED(hr) && menu)
    menu->SetMenu(ZEL::String(path).AsInterface(),
                  ZEL::GetResString(module, textId, true).AsInterface());
  AddDocumentCommand(holder, hr, menu);
}

}  // namespace

void DeclareMacroCommands(DocCommandGroup &holder, HMODULE module) {
  DeclareSubmenu(holder, module, kMacroTop, kMacroTopText);
  for (const MacroDeclaration &d : kMacroMenu) DeclareOne(holder, module, d);
  DeclareSubmenu(holder, module, kMacroSteps, kMacroStepsText);
  for (const MacroDeclaration &d : kMacroSteps_) DeclareOne(holder, module, d);
}

}  // namespace Trevo
