// Named window layouts: up to ten arrangements of the active document's windows, each a
// toolbar button of the "LAYOUT" group with a label of up to four characters and a tooltip
// of up to 80. They live in the user settings under "ZEL\Layouts\Layout_<index>\": the
// description ("Dialog") and the captured values ("Text", "VertSplitHex", "BinHex").
//
// Every write builds its values first, then replaces the layout's context (delete, set) with
// no failure point between and saves the store once; a failing save answers 1 and is shown
// to the user, the store's file keeping the layouts of its last save. Layout numbers are 1
// to 10; any other answers 1 and changes nothing. A tab or line feed in a tooltip or label
// becomes a space, so a description always reads back.
//
// The manager reaches the application through a LayoutHost; the program's host uses the
// framework (its layout dialog is a hook that answers IDCANCEL until one is installed).
// Threads: GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "dialogs/settings/layoutbutton.h"
#include "framework/application.h"
#include "framework/commands/commands.h"
#include "platform/com/atlbase.h"
#include "trevo/commands/doccommands.h"
#include "trevo/layouts/layoutrestore.h"
#include "utility/text/zelstring.h"

namespace Layout {

enum LayoutOptions : DWORD {
  WindowPositions = 1,
  Miniwindows = 2,
  ChannelHeights = 4,
  SplitBarPosition = 8,
  DisplayCompression = 16,
};
inline constexpr DWORD kAllOptions = 31;
inline constexpr int kMaxLayouts = 10;
inline constexpr DWORD kLayoutCommandStyle = 0x20008;
inline constexpr int kFirstButtonRank = 30;
inline constexpr size_t kMaxTooltip = 80;
inline constexpr size_t kMaxLabel = 4;
inline constexpr const char16_t *kLayoutsContext = u"ZEL\\Layouts\\";
inline constexpr int kButtonPicture = 81;
inline constexpr int kButtonSide = 24;


// "ZEL\Layouts\Layout_<index>" (no closing backslash).
ZEL::String LayoutKey(int index);

// Draws the first four characters of the label on the button picture (the "PNG" 81 of the
// program, else its bitmap 81, else a drawn window outline) and gives the bitmap to the
// command as its image: 0 drawn, 1 without a command. The font is the largest size below 10
// pixels whose text is narrower than 22, at least 1.
int DrawLayoutButtonImage(const ZEL::String &label, IVEKCommand *command);

// What the manager needs of the application.
class LayoutHost {
 public:
  virtual ~LayoutHost() = default;
  // The user settings store; null while there is none (no layouts are kept).
  virtual CComPtr<IXMLSettings> UserSettings() = 0;
  virtual IVEKCommandClass *CommandClass() = 0;
  // The layout dialog on the main window: IDOK with the record changed, or IDCANCEL.
  virtual int RunLayoutDialog(LayoutButtonInfo &info) = 0;
  // Tells the user that the settings could not be saved.
  virtual void ReportSaveFailure() = 0;
  // The command-change event: menus and toolbars rebuild.
  virtual void CommandsChanged() = 0;
  // Gives the command its button image with the label drawn on it.
  virtual void DrawButtonImage(const ZEL::String &label, IVEKCommand *command) = 0;
  // The values of the active document's arrangement for the options.
  virtual CapturedValues Capture(DWORD options) = 0;
  // Restores a stored layout onto the active document.
  virtual void Restore(const StoredLayout &layout) = 0;
  // Sends RestoreLayout with the number to the active document (a macro records it).
  virtual void SendRestoreMessage(DWORD number) = 0;
  // The tooltip of a layout left without one.
  virtual ZEL::String DefaultTooltip() = 0;
};

// The program's host, over the framework application.
LayoutHost &ProgramLayoutHost();
// The layout dialog hook of the program's host: null (the default) answers IDCANCEL.
using LayoutDialogHook = std::function<int(LayoutButtonInfo &)>;
void SetLayoutDialogHook(LayoutDialogHook hook);

class LayoutManager {
 public:
  // Reads the stored layouts and makes their buttons.
  explicit LayoutManager(IUnknown *commandHandler, LayoutHost *host = nullptr);
  virtual ~LayoutManager();
  LayoutManager(const LayoutManager &) = delete;
  LayoutManager &operator=(const LayoutManager &) = delete;

  // 0 when the description was found, 1 when it is missing, empty or damaged.
  int ReadLayoutInfo(int index, LayoutButtonInfo &info);
  void CreateLayoutCommand(const LayoutButtonInfo &info);
  void SortLayoutButtons();
  int NextLabelNumber();
  void EditLayoutButton(bool edit, DWORD commandId);
  // 0 done, 1 refused (or the store could not be saved).
  int AddLayout(const ZEL::String &tooltip, const ZEL::String &label, DWORD options);
  int EditLayout(DWORD number, const ZEL::String &tooltip, const ZEL::String &label, DWORD options);
  int DeleteLayout(DWORD commandId);
  int SaveLayout(DWORD commandId);
  void CmRestoreLayout(DWORD commandId);
  int DoRestoreLayout(DWORD number);
  int WriteLayout(const LayoutButtonInfo &info);

  size_t Slots() const { return m_commands.size(); }
  IVEKCommand *Command(size_t index) const {
    return index < m_commands.size() ? m_commands[index].p : nullptr;
  }

 private:
  int FirstEmptySlot() const;
  bool HasCommand(size_t index) const { return Command(index) != nullptr; }

  std::vector<CComPtr<IVEKCommand>> m_commands;
  IUnknown *m_handler;
  LayoutHost &m_host;
};

// The windows of the document shown by the top-most MDI child of client (the first one met
// from the top of the Z order), from the top down, then that document's floating view frames:
// windows emptied first. The walk stops at the first child that is no framework window. 1 when
// there is no client, else 0.
int CollectLayoutWindows(std::vector<WinInfo> &windows, HWND client);

}  // namespace Layout
