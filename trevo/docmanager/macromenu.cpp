/*
 * Builds the menu entries for one macro library at a time in a command group that is made once and
 * refilled on each change. ShowMacroMenu does the work; FollowMacroMenu and ForgetMacroMenu only
 * decide whether it has to run, by comparing the library with the one last shown.
 */
#include "trevo/docmanager/macromenu.h"

#include <algorithm>
#include <string>

#include "messages/macro/macro.h"
#include "messages/macro/macrolibrary.h"
#include "platform/com/atlbase.h"
#include "trevo/docmanager/documentclass.h"

namespace Trevo {

namespace {

struct MacroMenu {
  CComPtr<IVEKCommandGroup> group;
  // Only compared, never dereferenced. ForgetMacroMenu must run before the library is destroyed,
  // or a new one at the same address would pass for already listed.
  const MacroLibrary *shown = nullptr;
};

MacroMenu &Menu() {
  static MacroMenu menu;
  return menu;
}

// "^" introduces the group suffix that MacroMenuPath appends, so one in a user's text must not
// survive.
std::u16string Cleaned(std::u16string text) {
  std::replace(text.begin(), text.end(), u'^', u'_');
  return text;
}

// An ampersand of a name shows as itself.
ZEL::String MenuText(const std::u16string &name) {
  // "R&D" becomes "R&&D", since a single ampersand in a menu text marks the access key.
  std::u16string shown;
  for (char16_t c : name) {
    if (c == u'&') shown += u'&';
    shown += c;
  }
  return ZEL::String(shown.c_str());
}

}  // namespace

ZEL::String MacroMenuPath(const ZEL::String &placement, const ZEL::String &name) {
  std::u16string path = Cleaned(placement.ToStdWString());
  // A placement that is empty, has no bar or ends in one names no item, so the macro's name is
  // used: "a|b" gives "Macro|a_b^MACROS". "Macro|Sub|x" and "Tools|x" are kept as they are.
  if (path.empty() || path.back() == u'|' || path.find(u'|') == std::u16string::npos) {
    std::u16string item = Cleaned(name.ToStdWString());
    std::replace(item.begin(), item.end(), u'|', u'_');
    path = u"Macro|" + item;
  }
  const size_t bar = path.find(u'|');
  if (path.compare(0, bar, u"Macro") == 0 && path.find(u'|', bar + 1) == std::u16string::npos)
    path += u"^MACROS";
  return ZEL::String(path.c_str());
}

void ShowMacroMenu(const MacroLibrary *library) {
  MacroMenu &menu = Menu();
  if (!menu.group) {
    // Without the document class (no program) the entries are listed but reach no document.
    auto *documentClass = dynamic_cast<DocumentClass *>(TrevoDocumentClass::GetInstance());
    IVEKCommandHandler *route = documentClass ? documentClass->CommandRoute() : nullptr;
    if (FAILED(VEK::CreateCommandGroup(&menu.group.p, &kMacroMenuSpace, route, nullptr)) ||
        !menu.group)
      return;
  } else {
    menu.group->RemoveAllCommands();
  }
  menu.shown = library;
  // A null library adds nothing, which leaves the group empty.
  for (size_t i = 0; library && i < library->Count(); ++i) {
    IMacro *macro = library->At(i).Get();
    const DWORD id = library->At(i).GetCommandId();
    if (!macro || id == 0) continue;
    const ZEL::String name = library->At(i).GetName();
    BSTR path = nullptr, item = nullptr;
    ZEL::String placement, text;
    if (SUCCEEDED(macro->GetMenuPlacement(&path, &item))) {
      placement = ZEL::String::FromBSTR(&path);
      text = ZEL::String::FromBSTR(&item);
    }
    if (text.IsEmpty()) text = name;
    CComPtr<IVEKCommand> command;
    if (SUCCEEDED(VEK::CreateCommandFromTexts(&command.p, id, MacroMenuPath(placement, name),
                                              MenuText(text.ToStdWString()), name, 0,
                                              ZEL::String(), ZEL::String(), ZEL::String(),
                                              VEKCommandFlags::InMenus, nullptr)) &&
        command)
      menu.group->AddCommand(command);
  }
  VEK::FireCommandEvent(TRUE);
}

void FollowMacroMenu(const MacroLibrary *library) {
  // Compares addresses only, so after a change inside the listed library ShowMacroMenu has to be
  // called directly.
  if (!Menu().group || Menu().shown != library) ShowMacroMenu(library);
}

void ForgetMacroMenu(const MacroLibrary *library) {
  // The null test matters because shown is null too when nothing is listed.
  if (library && Menu().shown == library) ShowMacroMenu(nullptr);
}

}  // namespace Trevo
