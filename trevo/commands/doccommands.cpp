// The document's command declarations.
#include "trevo/commands/doccommands.h"

#include <string>

#include "framework/vekids.h"
#include "platform/owl/controls/commctrl.h"
#include "utility/text/resstring.h"

namespace Trevo {

namespace {

// One declared command: its id (a source, for the dynamic Save ids), menu path, text
// resource, toolbar group, image and flags. A null text id with a path "-" is a separator.
struct Declaration {
  // Called when the command is declared, not when the table is built, so the table can stay
  // constant although some ids are settled at run time. It is not called for separators.
  EventIdSource id;
  // Menu levels are divided by "|", and "^" attaches a tag such as DATA_10 to a level. A path that
  // ends in "|" declares a submenu: "Commands|Set Marker^MODIFY|" is the parent of "Commands|Set
  // Marker|Minimum Point".
  const char16_t *path;
  DWORD textId;
  const char16_t *toolbar;
  DWORD image;
  DWORD flags;
};

// Commands 1 to 37 in declaration order; the DVM channels, Start Sampling and the last two
// follow them.
const Declaration kLeading[] = {
    {&VEKIds::Space00668B09_1, u"File|&Save^SAVE_1", 12429, u"FILE_30", 24333, 0x2},
    {&VEKIds::Space00668B09_3, u"File|Save &As...^SAVE_2", 12432, u"", 0, 0x2},
    {&VEKConstId<VEKIds::CmdPrint>, u"File|Print...^PRINT_30", 12450, u"FILE_40", 24337, 0xA},
    {&VEKConstId<VEKIds::CmdPrintPreview>, u"File|Print Preview^PRINT_20", 12447, u"", 0, 0x2},
    {&VEKConstId<VEKIds::CmdPageSetup>, u"File|Page Setup^PRINT_10", 12444, u"", 0, 0x2},
    {&VEKConstId<VEKIds::CmdUndo>, u"Edit|Undo^UNDO", 12462, u"", 0, 0x2},
    {&VEKConstId<VEKIds::CmdRedo>, u"Edit|Redo^UNDO", 12465, u"", 0, 0x2},
    {&VEKConstId<0>, u"Edit|-", 0, u"", 0, 0},
    {&VEKConstId<VEKIds::CmdCutData>, u"Edit|Cut Trevo Data^DATA_10", 12468, u"", 0, 0x2},
    {&VEKConstId<VEKIds::CmdCopyData>, u"Edit|Copy Trevo Data^DATA_20", 12471, u"", 0, 0x2},
    {&VEKConstId<VEKIds::CmdPaste>, u"Edit|Paste^DATA_30", 12474, u"", 0, 0x2},
    {&VEKConstId<VEKIds::CmdPasteAtEnd>, u"Edit|Paste at End^DATA_40", 12477, u"", 0, 0x2},
    {&VEKConstId<VEKIds::CmdClear>, u"Edit|Clear^DATA_50", 12480, u"", 0, 0x2},
    {&VEKConstId<VEKIds::CmdSelectAll>, u"Edit|Select All^DATA_60", 12483, u"", 0, 0x2},
    {&VEKConstId<VEKIds::CmdClearChannel>, u"Edit|Clear Channel^CHANNEL", 12486, u"", 0, 0x2},
    {&VEKConstId<VEKIds::CmdCursorPreferences>, u"Edit|Preferences|Cursor", 12501, u"", 0, 0x2},
    {&VEKConstId<VEKIds::CmdChannelSettings>, u"Setup|Channel Settings^SETTINGS_20", 12510, u"", 0,
     0x2},
    {&VEKConstId<VEKIds::CmdDisplaySettings>, u"Setup|Display Settings^SETTINGS_30", 12507, u"", 0,
     0x2},
    {&VEKConstId<VEKIds::CmdAddComment>, u"Commands|Add Comment^MODIFY", 12522, u"COMMENTS_20", 73,
     0xA},
    {&VEKConstId<VEKIds::CmdListComments>, u"Commands|List Comments^MODIFY", 12726, u"COMMENTS_10", 72,
     0x208},
    {&VEKConstId<VEKIds::MenuSetMarker>, u"Commands|Set Marker^MODIFY|", 12525, u"", 0, 0x2},
    {&VEKConstId<VEKIds::CmdMarkerMinimum>, u"Commands|Set Marker|Minimum Point", 12528, u"", 0, 0x2},
    {&VEKConstId<VEKIds::CmdMarkerMaximum>, u"Commands|Set Marker|Maximum Point", 12531, u"", 0, 0x2},
    {&VEKConstId<VEKIds::CmdMarkerFirst>, u"Commands|Set Marker|First Point", 12534, u"", 0, 0x2},
    {&VEKConstId<VEKIds::CmdMarkerLast>, u"Commands|Set Marker|Last Point", 12537, u"", 0, 0x2},
    {&VEKConstId<VEKIds::CmdGotoStart>, u"Commands|Go to Start of Data^NAVIGATE", 12546, u"", 0, 0x2},
    {&VEKConstId<VEKIds::CmdGotoEnd>, u"Commands|Go to End of Data^NAVIGATE", 12549, u"", 0, 0x2},
    {&VEKConstId<VEKIds::CmdAutoScale>, u"Commands|Auto Scale^VIEW", 12555, u"COMMANDS_50", 12555,
     0xA},
    {&VEKConstId<VEKIds::CmdContinuousAutoScale>, u"Commands|Continuous Auto Scale^VIEW", 12558,
     u"COMMANDS_50", 12557, 0x50A},
    {&VEKConstId<VEKIds::CmdSetSelection>, u"Commands|Set Selection^SELECTION", 12552, u"", 0, 0x2},
    {&VEKConstId<VEKIds::CmdFind>, u"Commands|Find^SELECTION", 12561, u"COMMANDS_10", 63, 0xA},
    {&VEKConstId<VEKIds::CmdFindNext>, u"Commands|Find Next^SELECTION", 12564, u"COMMANDS_20", 64,
     0xA},
    {&VEKConstId<VEKIds::CmdZoomView>, u"Window|Zoom View^VIEWS_-9", 12618, u"WINDOW_20", 21, 0xA},
    {&VEKConstId<VEKIds::CmdCommentsView>, u"Window|Comments^VIEWS_-7", 12624, u"", 0, 0x2},
    {&VEKConstId<VEKIds::MenuDvm>, u"Window|DVM^DVM|", 12630, u"", 0, 0x2},
    {&VEKConstId<VEKIds::CmdDvmTime>, u"Window|DVM^DVM|Time", 12633, u"", 0, 0x2},
    {&VEKConstId<VEKIds::CmdDvmDate>, u"Window|DVM^DVM|Date", 12636, u"", 0, 0x2},
};

const Declaration kTrailing[] = {
    {&VEKConstId<VEKIds::CmdSend80000000>, u"", 12711, u"", 82, 0x500},
    {&VEKConstId<DocCmd::LastChannelCalculation>, u"", 12738, u"", 0, 0x50},
};

// This must stay equal to the path of the MenuDvm entry in kLeading, since the channel submenus
// are attached under it by text.
constexpr char16_t kDvmRoot[] = u"Window|DVM^DVM|";

// The texts of the DVM channel commands, loaded once.
struct DvmTexts {
  ZEL::String channels, channel, status;
  static const DvmTexts &Get() {
    // Loaded at the first call and kept until the program ends, so a later change of the resources
    // or language does not reach these texts.
    static const DvmTexts texts{ZEL::GetResString(nullptr, DocCmdText::DvmChannels, true),
                                ZEL::GetResString(nullptr, DocCmdText::DvmChannel, true),
                                ZEL::GetResString(nullptr, DocCmdText::DvmChannelStatus, true)};
    return texts;
  }
};

ZEL::String Text(const std::u16string &s) { return ZEL::String::FromStdWString(s); }

// Widens character by character, which is enough because to_string gives plain ASCII digits for an
// unsigned number.
std::u16string Digits(DWORD n) {
  std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

// Makes one command from its table row and hands the status and pointer to AddDocumentCommand,
// which drops a failure. One command that cannot be made therefore does not stop the ones after
// it.
void Declare(DocCommandGroup &holder, HMODULE module, const Declaration &d) {
  CComPtr<IVEKCommand> command;
  HRESULT hr;
  // A row without a text id takes the plain route, where the path alone is used; its id, toolbar,
  // image and flags are ignored.
  if (d.textId == 0) {
    hr = VEK::CreatePlainCommand(&command.p, ZEL::String(d.path));
  } else {
    const DWORD textId = d.textId;
    hr = VEK::CreateCommandWithText(&command.p, d.id(), module, &textId, ZEL::String(d.path),
                                    d.image, ZEL::String(d.toolbar), ZEL::String(), d.flags);
  }
  AddDocumentCommand(holder, hr, command);
}

void DeclareToolbarGroup(DocCommandGroup &holder, HMODULE module, const char16_t *name, UINT title,
                         LONG order) {
  IVEKCommandClass *commands = VEK::GetCommandClass();
  CComPtr<IVEKCommand> command;
  // Starts as a failure so that, without a command class, AddDocumentCommand sees an error and
  // adds nothing.
  HRESULT hr = E_FAIL;
  if (commands) {
    // These strings must outlive the call below, which receives interface pointers taken from
    // them.
    const ZEL::String n(name), t = ZEL::GetResString(module, title, true);
    hr = commands->CreateCommand(0, n.AsInterface(), t.AsInterface(), nullptr, 0, nullptr, nullptr,
                                 nullptr, nullptr, 0x38, nullptr, nullptr, order, &command.p);
  }
  AddDocumentCommand(holder, hr, command);
}

// Declares 64 channel commands in four submenus of 16. A submenu entry is added just before its
// first channel, so the parent is in the group before its children.
void DeclareDvmChannels(DocCommandGroup &holder) {
  const DvmTexts &texts = DvmTexts::Get();
  for (DWORD n = 1; n <= 64; ++n) {
    // Integer division gives the first channel of the block: 16 gives 15 / 16 = 0 and so 1, while
    // 17 gives 16 / 16 = 1 and so 17. DvmSubmenuLabel uses the same formula; if the block size
    // changes in one place, labels and submenus no longer agree.
    const DWORD first = ((n - 1) / 16) * 16 + 1;
    const ZEL::String label = DvmSubmenuLabel(n);
    // The array size counts the terminating zero, so one is taken off; otherwise a zero character
    // would sit in the middle of the path. For channel 20 the result is the DVM root, the label
    // ending in "17-32", and a closing "|" that marks a submenu.
    const std::u16string submenu =
        std::u16string(kDvmRoot, kDvmRoot + std::size(kDvmRoot) - 1) + label.ToStdWString() + u"|";
    // True for channels 1, 17, 33 and 49, so a block's submenu is made once.
    if (n == first) {
      CComPtr<IVEKCommand> menu;
      HRESULT hr = VEK::CreatePlainCommand(&menu.p, Text(submenu));
      // The pointer is tested beside the status because it is used here directly, before
      // AddDocumentCommand makes its own check.
      if (SUCCEEDED(hr) && menu) menu->SetMenu(Text(submenu).AsInterface(), label.AsInterface());
      AddDocumentCommand(holder, hr, menu);
    }
    // The loaded text is a pattern in which %1 stands for the channel number. The status text is
    // passed on unchanged and is the same for all 64 commands.
    const ZEL::String text =
        ZEL::String::ReplaceAll(texts.channel, ZEL::String(u"%1"), Text(Digits(n)));
    CComPtr<IVEKCommand> command;
    // Ids run without gaps from CmdWindowRangeFirst for channel 1 to CmdWindowRangeFirst + 63 for
    // channel 64, so the channel can be recovered from the id by subtraction. The whole range must
    // stay free of other commands.
    HRESULT hr = VEK::CreateCommandFromTexts(
        &command.p, VEKIds::CmdWindowRangeFirst + n - 1, Text(submenu + text.ToStdWString()), text,
        texts.status, 0, ZEL::String(), ZEL::String(), ZEL::String(), 0xA, nullptr);
    AddDocumentCommand(holder, hr, command);
  }
}

}  // namespace

ZEL::String DvmSubmenuLabel(DWORD channel) {
  // Channel 0 is treated as part of the first block. Without that case the unsigned subtraction
  // would wrap and the label would start at 4294967281 instead of 1.
  const DWORD first = channel ? ((channel - 1) / 16) * 16 + 1 : 1;
  return Text(DvmTexts::Get().channels.ToStdWString() + u" " + Digits(first) + u"-" +
              Digits(first + 15));
}

// The single gate through which this file's commands enter the group. It takes the result of the
// creating call along with the pointer, so callers need no error handling of their own; a failed
// status, a null command or a missing group returns false and leaves the holder unchanged.
bool AddDocumentCommand(DocCommandGroup &holder, HRESULT made, IVEKCommand *command) {
  if (FAILED(made) || !command || !holder.group) return false;
  holder.group->AddCommand(command);
  DWORD key = 0;
  // The flag is set by the first command that has a shortcut and is not cleared here, so it tells
  // whether the group has at least one key. A key of 0 counts as no shortcut.
  if (SUCCEEDED(command->GetShortcut(&key)) && key) holder.hasKeys = true;
  return true;
}

// Fills the group in a fixed order: toolbar groups, the leading table, the DVM channels, Start
// Sampling, the trailing table and the data pad commands. The DVM root comes from the leading
// table, so that loop has to run before the channels are declared.
void DeclareDocumentCommands(DocCommandGroup &holder, HMODULE module, DWORD controlsVersion) {
  // The two toolbar groups come before the commands that name them, as in COMMANDS_50 or
  // COMMENTS_20. The last argument, 20 or 40, is the group's order value.
  DeclareToolbarGroup(holder, module, u"COMMANDS", DocCmdText::CommandsToolbar, 20);
  DeclareToolbarGroup(holder, module, u"COMMENTS", DocCmdText::CommentsToolbar, 40);
  for (const Declaration &d : kLeading) Declare(holder, module, d);
  DeclareDvmChannels(holder);
  const bool withImage = controlsVersion >= kImageControlsVersion;
  // This row is built at run time because its image and flags depend on the controls version: from
  // kImageControlsVersion on it has image 41 and flag 0x400, below that both are 0. The temporary
  // row lives until Declare returns, which is long enough since Declare keeps no reference to it.
  Declare(
      holder, module,
      {&VEKConstId<VEKIds::CmdStartSampling>, u"Commands|Start Sampling^SELECTION",
       DocCmdText::StartSampling, u"SAMPLING_10", withImage ? 41u : 0u, withImage ? 0x400u : 0u});
  for (const Declaration &d : kTrailing) Declare(holder, module, d);
  Declare(holder, module,
          {&VEKConstId<DocCmd::MultipleAddToDataPad>,
           u"Commands|Multiple Add to Data Pad...^SELECTION", 12756, u"", 0, 0x2});
  Declare(holder, module,
          {&VEKConstId<VEKIds::CmdTimedAddToDataPad>, u"Setup|Timed Add to Data Pad...^SETTINGS_40", 12513,
           u"", 0, 0x2});
  Declare(holder, module,
          {&VEKConstId<DocCmd::AddToDataPad>, u"Commands|Add to Data Pad^SELECTION", 12750, u"", 0,
           0x2});
  Declare(holder, module,
          {&VEKConstId<DocCmd::DataPad>, u"Window|Data Pad^VIEWS_-5", 12753, u"", 0, 0x2});
}

}  // namespace Trevo
