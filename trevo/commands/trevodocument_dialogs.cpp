// The document's settings dialogs in their modal command blocks, the block's replay, and
// the document's menu shortcuts.
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "framework/commands/commands.h"
#include "framework/commands/menutree.h"
#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "messages/dialogblock.h"
#include "platform/commdlg/commdlg.h"
#include "platform/owl/docview/docmanag.h"
#include "trevo/commands/dialoghandlers.h"
#include "trevo/commands/macrohandlers.h"
#include "trevo/commands/menuhandlers.h"
#include "trevo/document/docdatainfo.h"
#include "trevo/document/docservices.h"
#include "trevo/document/trevodocument.h"
#include "utility/text/resstring.h"
#include "utility/xzel.h"

using Trevo::Host;

namespace {

// Hands each message it is offered to the data object's message entry.
class DocumentEntry final : public MessageHandler {
 public:
  // The pointer is borrowed and no reference is taken, so an entry must not outlive the data
  // object it was built with. A null pointer is allowed and makes HandleMessage do nothing.
  explicit DocumentEntry(DocDataInfo *data) : m_data(data) {}
  // Answers 1 whatever the data object made of the message, because the result of
  // HandleDocumentMessage is dropped here.
  STDMETHODIMP_(int) HandleMessage(IMessage *message) override {
    if (m_data) m_data->HandleDocumentMessage(message, 0, 0);
    return 1;
  }

 private:
  DocDataInfo *m_data;
};

}  // namespace

// Bit 0 of mMacroFlags suppresses dialogs: flags of 0 or 2 show them, 1 or 3 do not. The handlers
// pass the answer to their ModalCommandGuard and then ask the guard, not this method, whether to
// open the dialog.
bool DTrevoDocument::ShowsDialogs() const { return (mMacroFlags & 1) == 0; }

void DTrevoDocument::SendBlock(const Trevo::ModalCommandGuard &guard) { SendOwn(guard.Block()); }

// Replays a recorded block in two passes: the block's messages are first copied to a local list,
// then each is handed to the data object through one shared DocumentEntry. The answer is 1 on
// every path, so a caller cannot tell an empty or unreadable block from one that ran.
int DTrevoDocument::OnModalCommandBlock(IMessage *message) {
  if (!mDataInfo || !message) return 1;
  CComPtr<IMessageContainer> block;
  CComPtr<IUnknown> items;
  CComPtr<IEnumUnknown> each;
  // Each interface pointer is tested as well as the result code, so a call that succeeds but
  // yields nothing also ends the replay before a message has run.
  if (FAILED(message->QueryInterface(IID_IMessageContainer, reinterpret_cast<void **>(&block.p))) ||
      !block || FAILED(block->EnumMessages(&items.p)) || !items ||
      FAILED(items->QueryInterface(IID_IEnumUnknown, reinterpret_cast<void **>(&each.p))))
    return 1;
  // The block's own list, taken before any of its messages runs.
  std::vector<CComPtr<IMessage>> messages;
  // Next writes straight into item.p, so the loop step has to release the previous item first;
  // without that its reference would leak. An item that does not offer IMessage is left out and
  // the others still run.
  for (CComPtr<IUnknown> item; each->Next(1, &item.p, nullptr) == S_OK; item.Release()) {
    CComPtr<IMessage> m;
    if (SUCCEEDED(item->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&m.p))) && m)
      messages.push_back(m);
  }
  // Held while the block's messages run, so that the hardware takes them as one batch.
  CComPtr<IUnknown> batch;
  Controller()->GetGuard(&batch.p);
  CComPtr<DocumentEntry> entry = new DocumentEntry(mDataInfo);
  IMessageRouter *router = VEK::GetMessageRouter();
  for (const CComPtr<IMessage> &m : messages) {
    // Without a router the messages go straight to the entry, so a replay does not depend on one
    // being present.
    if (router)
      router->Deliver(m, entry);
    else
      entry->HandleMessage(m);
  }
  return 1;
}

// ---------------------------------------------------------------------------------------
// The dialogs

int DTrevoDocument::OnDisplaySettingsDialog() {
  // Needs a visible application even for a replay with dialogs off: when it is hidden, neither a
  // block nor an undo step is made.
  if (!mDataInfo || !Trevo::Host::Get().IsApplicationVisible()) return 1;
  Trevo::ModalCommandGuard guard(VEKIds::OpenDisplaySettingsDialog, ShowsDialogs());
  // A copy by value, taken before the dialog runs. Display() points at the live settings, so
  // keeping only the pointer would leave nothing to compare with or return to once the dialog has
  // changed them.
  const std::optional<TrevoDisplayInfo> before =
      Display() ? std::optional<TrevoDisplayInfo>(*Display()) : std::nullopt;
  const DocDataInfo::StoredSettings stored = mDataInfo->TakeStoredDisplaySettings();
  if (guard.ShowDialog())
    Trevo::Host::Get().RunDisplaySettingsDialog(*mDataInfo, guard.Target());
  // Whatever the dialog answered: a cancelled dialog records an empty step.
  SendBlock(guard);
  // What the dialog changed, one undo takes back.
  if (before && Display())
    mDataInfo->RecordDisplayStep(*before, stored, ZEL::String(u"Display Settings"));
  return 1;
}

// Works like the display settings dialog, with the same copy before and undo step after, but this
// method itself turns the dialog's answer into a message.
int DTrevoDocument::OnCursorDialog() {
  if (!mDataInfo) return 1;
  Trevo::ModalCommandGuard guard(VEKIds::OpenCursorPreferencesDialog, ShowsDialogs());
  DWORD style = Display() ? Display()->cursorStyle : 0;
  const std::optional<TrevoDisplayInfo> before =
      Display() ? std::optional<TrevoDisplayInfo>(*Display()) : std::nullopt;
  const DocDataInfo::StoredSettings stored = mDataInfo->TakeStoredDisplaySettings();
  // The style goes in as the dialog's starting value and comes back through the same variable. It
  // is used only on IDOK, and then as a SetCursorStyle message to the guard's target. With dialogs
  // off the dialog is skipped by the short circuit and no style message is built.
  if (guard.ShowDialog() && Trevo::Host::Get().RunCursorDialog(style, &style) == IDOK) {
    Trevo::RecordWriter record;
    record.U32(style);
    const MessageIdRecord id{VEKIds::SetCursorStyle, 0, nullptr, record.Data()};
    SendIdMessage(guard.Target(), id, 0);
  }
  SendBlock(guard);
  // The step needs both states, so none is recorded when the display was absent before the dialog
  // or is absent now.
  if (before && Display()) mDataInfo->RecordDisplayStep(*before, stored, ZEL::String(u"Cursor"));
  return 1;
}

// The tree offered for editing is built by the same steps as in BuildMenus, so both start from the
// same commands with this document's menu settings applied. Separators are tidied once, after the
// last command is in. The block is sent even when the dialog was not shown.
int DTrevoDocument::OnEditMenuDialog() {
  if (!mDataInfo) return 1;
  Menu tree;
  ForEachDocumentCommand([&tree](IVEKCommand *command) { tree.AddCommand(command); });
  tree.TidySeparators();
  Trevo::ModalCommandGuard guard(VEKIds::OpenMenuPrefsDialog, ShowsDialogs());
  if (guard.ShowDialog())
    Trevo::Host::Get().RunEditMenuDialog(*mDataInfo, tree, guard.Block(),
                                             mDataInfo->Identity());
  SendBlock(guard);
  return 1;
}

// Uses no modal guard, so unlike the neighbouring dialogs it sends no block and ignores
// ShowsDialogs.
int DTrevoDocument::OnDefaultSettingsDialog() {
  Host &services = Trevo::Host::Get();
  if (!mDataInfo || Controller()->CanChangeSettings() == 0) return 1;
  Trevo::MacroPlayerFace *player = services.MacroPlayer();
  // Refused while the controller is not idle or a macro is playing. The player may be absent,
  // which counts as not playing.
  if (Controller()->IsIdle(0, 0) == 0 || (player && player->IsPlaying())) return 1;
  const LPCWSTR title = GetTitle();
  const int answer = services.RunDefaultSettingsDialog(ZEL::String(title ? title : u""));
  // Only the save and revert answers have an effect; with any other the method just returns. A
  // failed save is reported to the user, but the handler still answers 1.
  if (answer == Trevo::kDialogSave) {
    const HRESULT hr = services.SaveDefaultSettings(*mDataInfo);
    if (FAILED(hr)) {
      // The code's own text; its number where the code has none.
      ZEL::String reason = ZEL::GetErrorText(nullptr, hr);
      if (reason.IsEmpty()) {
        // The fallback is ten characters long, for example 0x80004005 for E_FAIL, so with its
        // terminator it fits the 16-byte buffer.
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", unsigned(hr));
        reason = ZEL::String::FromUtf8(code);
      }
      const std::u16string text =
          services.LoadText(Trevo::kStringDefaultsSaveError).ToStdWString() + u"\r\n" +
          reason.ToStdWString();
      services.MessageBox(ZEL::String(text.c_str()), MB_ICONEXCLAMATION);
    }
  } else if (answer == Trevo::kDialogRevert) {
    services.RevertDefaultSettings();
  }
  return 1;
}

int DTrevoDocument::OnFindDialog() {
  if (!mDataInfo) return 1;
  Trevo::ModalCommandGuard guard(VEKIds::OpenFindDialog, ShowsDialogs());
  // Only an accepted find is replayed and recorded.
  if (guard.ShowDialog() &&
      Trevo::Host::Get().RunFindDialog(*mDataInfo, guard.Target(), ZEL::String()) == IDOK)
    SendBlock(guard);
  return 1;
}

// Runs the dialog directly: there is no guard, so no block is sent from here, and a hidden
// application makes it a no-op.
int DTrevoDocument::OnAutoAddToDataPadDialog() {
  if (mDataInfo && Trevo::Host::Get().IsApplicationVisible())
    Trevo::Host::Get().RunAutoAddDialog(*mDataInfo);
  return 1;
}

// ---------------------------------------------------------------------------------------
// Menus

void DTrevoDocument::ForEachDocumentCommand(const std::function<void(IVEKCommand *)> &take) {
  // Offers the callback each command that belongs in this document's menus, with the user's menu
  // settings already applied. BuildMenus and OnEditMenuDialog both rely on this one filter, so a
  // change here alters the registered shortcuts and the edit dialog together.
  IVEKCommandClass *commands = VEK::GetCommandClass();
  CComPtr<IVEKEnumCommand> all;
  if (!mDataInfo || !commands || FAILED(commands->EnumCommands(nullptr, &all.p)) || !all) return;
  Trevo::SettingsDocument *settings = mDataInfo->SettingsDoc();
  for (;;) {
    CComPtr<IVEKCommand> command;
    ULONG got = 0;
    // Commands are fetched one at a time, and anything but S_OK with exactly one command ends the
    // walk, an error included.
    if (all->Next(1, &command.p, &got) != S_OK || got != 1) break;
    DWORD flags = 0, id = 0;
    CComPtr<IZELString> second, placement;
    VARIANT_BOOL image = VARIANT_FALSE;
    command->GetInfo(&flags, &second.p, &placement.p, &image);
    command->GetId(&id);
    CComPtr<IUnknown> owner;
    // Only document-bound commands are asked for their owner. For the rest owner stays null, so
    // they pass the ownership test below in every document.
    if (flags & VEKCommandFlags::DocumentBound) command->GetOwner(0, &owner.p);
    const bool noSecond = ZEL::String::FromInterface(second).ToStdWString().empty();
    // A command is skipped when it is flagged out of the menus, or when its id is 0 while its
    // second string has text. An id of 0 with an empty second string passes, and so does any other
    // id whatever the string holds.
    if ((flags & VEKCommandFlags::NotInMenus) || !(id != 0 || noSecond)) continue;
    if (owner) {
      // COM guarantees a stable pointer only for IUnknown, so the owner is asked for that
      // interface before it is compared with the document's identity. Comparing the raw owner
      // pointer could miss a match.
      CComPtr<IUnknown> ownerIdentity;
      owner->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&ownerIdentity.p));
      if (ownerIdentity.p != mDataInfo->Identity()) continue;
    }
    // Apply takes the address of the pointer and may put another command there, so the reference
    // is detached first, and hold then adopts whichever pointer comes back without adding a
    // reference. The command is released once the callback returns, so a callback that keeps it
    // needs a reference of its own.
    IVEKCommand *taken = command.Detach();
    if (settings) settings->Rep().menuSettings.Apply(&taken);
    CComPtr<IVEKCommand> hold;
    hold.Attach(taken);
    take(hold);
  }
}

// ---------------------------------------------------------------------------------------
// Menu settings and the file messages

namespace {
// Tells StoreMenuSetting which of the four overrides a message changes.
enum class MenuSetting { Lock, Display, Accel, ToolBar };

// Common end of the four menu item messages. Without a data object or a settings document nothing
// is stored and no command event is fired. For all but the shortcut, state is a plain switch where
// any nonzero value means on.
void StoreMenuSetting(DocDataInfo *data, MenuSetting what, DWORD id, DWORD state,
                      const ZEL::String &path, const ZEL::String &text) {
  Trevo::SettingsDocument *settings = data ? data->SettingsDoc() : nullptr;
  if (!settings) return;
  CommandOverrideMap &menus = settings->Rep().menuSettings;
  switch (what) {
    case MenuSetting::Lock:
      menus.SetLocked(id, state != 0, path, text);
      return;  // the menus look the same
    case MenuSetting::Display:
      menus.SetShownInMenus(id, state != 0, path, text);
      break;
    case MenuSetting::Accel:
      // The high word of state moves up to bit 32 and the low word stays in place: 0x00020041
      // becomes 0x0000000200000041. The cast has to come before the left shift, since shifting a
      // 32-bit value by 32 is undefined.
      menus.SetShortcut(id, ULONGLONG(state >> 16) << 32 | (state & 0xFFFF), path, text);
      break;
    case MenuSetting::ToolBar:
      menus.SetShownOnToolbar(id, state != 0, path, text);
      break;
  }
  // Reached for the display, shortcut and toolbar settings; the lock case has already returned.
  VEK::FireCommandEvent(FALSE);
}
}  // namespace

int DTrevoDocument::OnSetMenuItemLockState(DWORD id, DWORD state, ZEL::String path,
                                           ZEL::String text) {
  StoreMenuSetting(mDataInfo, MenuSetting::Lock, id, state, path, text);
  return 1;
}

int DTrevoDocument::OnSetMenuItemDisplayState(DWORD id, DWORD state, ZEL::String path,
                                              ZEL::String text) {
  StoreMenuSetting(mDataInfo, MenuSetting::Display, id, state, path, text);
  return 1;
}

int DTrevoDocument::OnSetMenuItemAccel(DWORD id, DWORD state, ZEL::String path,
                                       ZEL::String text) {
  StoreMenuSetting(mDataInfo, MenuSetting::Accel, id, state, path, text);
  return 1;
}

int DTrevoDocument::OnSetMenuItemToolBarState(DWORD id, DWORD state, ZEL::String path,
                                              ZEL::String text) {
  StoreMenuSetting(mDataInfo, MenuSetting::ToolBar, id, state, path, text);
  return 1;
}

// The four old forms carry only id and state. Each passes empty path and text to its newer
// counterpart, so both forms store through the same code.
int DTrevoDocument::OnSetMenuItemLockStateOld(DWORD id, DWORD state) {
  return OnSetMenuItemLockState(id, state, ZEL::String(), ZEL::String());
}

int DTrevoDocument::OnSetMenuItemDisplayStateOld(DWORD id, DWORD state) {
  return OnSetMenuItemDisplayState(id, state, ZEL::String(), ZEL::String());
}

int DTrevoDocument::OnSetMenuItemAccelOld(DWORD id, DWORD state) {
  return OnSetMenuItemAccel(id, state, ZEL::String(), ZEL::String());
}

int DTrevoDocument::OnSetMenuItemToolBarStateOld(DWORD id, DWORD state) {
  return OnSetMenuItemToolBarState(id, state, ZEL::String(), ZEL::String());
}

int DTrevoDocument::OnFileSaveAs() {
  if (owl::TDocManager *manager = GetDocManagerPtr()) manager->CmFileSaveAs();
  return 1;
}

int DTrevoDocument::OnFileDialogMessage() { return 1; }

namespace {
constexpr UINT kImportMacrosCaption = 12852, kImportMacrosFailed = 12853;
}  // namespace

// Answers 1 only when there is no data object. Every other way out gives 0, whether the user
// cancelled, the import failed or it succeeded.
int DTrevoDocument::OnImportMacrosDialog() {
  if (!mDataInfo) return 1;
  // Label and pattern pairs, each string ended by a null. The list itself must end with two nulls:
  // the last one written here and the literal's own terminator.
  static const char16_t kFilter[] =
      u"Quorvane Files (*.zeltvo;*.zeldat;*.zelset)\0*.zeltvo;*.zeldat;*.zelset\0"
      u"All Files (*.*)\0*.*\0";
  // The buffer must start zeroed, because the dialog reads it as the initial file name. Its size
  // is passed in characters, not bytes, and includes the terminator.
  std::vector<WCHAR> file(1024, 0);
  const ZEL::String caption = ZEL::GetResString(nullptr, kImportMacrosCaption, true);
  HWND owner = nullptr;
  if (IVEKApplication *app = mDataInfo->Application()) app->GetMainWindow(&owner);
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = kFilter;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = DWORD(file.size());
  ofn.lpstrTitle = caption.c_str();
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  if (!GetOpenFileNameW(&ofn) || !file[0]) return 0;
  const HRESULT hr = mDataInfo->ImportMacrosAsking(ZEL::String(file.data()), owner);
  if (FAILED(hr)) Trevo::Host::Get().ShowMessage(kImportMacrosFailed, MB_OK | MB_ICONWARNING);
  return 0;
}

// The document takes on the new path only after the file has been written. A failed result or an
// XZEL leaves the current path and title alone and gives false.
bool DTrevoDocument::SaveAs(const ZEL::String &path, ILockBytesProvider *options, DWORD) {
  if (!mDataInfo || path.IsEmpty()) return false;
  try {
    if (FAILED(mDataInfo->SaveAsNativeFile(path, false, options))) return false;
  } catch (const XZEL &) {
    return false;  // reported by the commit
  }
  MovedToSavedFile(path);
  return true;
}

void DTrevoDocument::MovedToSavedFile(const ZEL::String &path) {
  if (!mDataInfo) return;
  // A changed title is announced as Document+37 to the manager that holds the document (its
  // document buttons show the name).
  const std::u16string before(GetTitle() ? GetTitle() : u"");
  SetDocPath(path.c_str());
  // Both titles are held as copies, because GetTitle returns a bare pointer and the SetDocPath
  // call in between can change the title.
  const std::u16string after(GetTitle() ? GetTitle() : u"");
  if (after != before)
    if (auto *manager = dynamic_cast<ISubject *>(GetDocManagerPtr())) {
      // The second element points into the local string, so it is valid only while Notify runs; a
      // receiver that wants to keep the name must copy it. With no manager, or one that is not an
      // ISubject, nothing is announced.
      ULONG_PTR record[2] = {ULONG_PTR(mDataInfo->DocumentInterface()), ULONG_PTR(after.c_str())};
      manager->Notify(mDataInfo->DocumentEventId(37), record);
    }
}

// Registers the shortcuts of the document's menu entries with the shortcut service. The menu tree
// is only a means to find their names and paths and is destroyed on return.
void DTrevoDocument::BuildMenus() {
  IShortcutKeyManager *service =
      mDataInfo ? Trevo::Host::Get().ShortcutService(*mDataInfo) : nullptr;
  if (!service) return;
  auto menu = std::make_unique<Menu>();
  ForEachDocumentCommand([&menu](IVEKCommand *command) { menu->AddCommand(command); });
  menu->TidySeparators();
  const ZEL::String category(u"Menus");
  // Looks exactly two levels deep: named menus at the top and the entries directly inside them.
  // Anything that is not a MenuEntry, or has no text, is passed over and not searched further.
  for (MenuItem *item = menu->First(); item; item = Menu::Next(item)) {
    auto *top = dynamic_cast<Menu *>(item);
    if (!top || top->GetText(false).ToStdWString().empty()) continue;
    for (MenuItem *child = top->First(); child; child = Menu::Next(child)) {
      auto *entry = dynamic_cast<MenuEntry *>(child);
      if (!entry) continue;
      const std::u16string text = entry->GetText(false).ToStdWString();
      if (text.empty()) continue;
      const ZEL::String path(
          Trevo::MenuDisplayPath(top->GetText(false).ToStdWString(), text).c_str());
      const DWORD shortcut = entry->GetAccelerator().Packed();
      const DWORD id = DWORD(entry->GetCommandId());
      if (shortcut >= 2) {
        // Who holds the key; the answer is not used.
        CComPtr<IZELString> t1, t2, t3;
        service->FindHolder(0, shortcut, id, category.AsInterface(),
                            entry->mCommandPath.AsInterface(), id, &t1.p, &t2.p, &t3.p);
      }
      // Runs for every named entry, also when the packed shortcut is below 2 and the query above
      // was skipped. The service gets both the entry's command path and the readable path built
      // from the menu texts.
      service->RegisterKey(0, shortcut, id, category.AsInterface(),
                           entry->mCommandPath.AsInterface(), path.AsInterface());
    }
  }
}
