// The commands a recording document brings into the menus and toolbars: saving, printing,
// editing, settings, comments, the marker, navigation, scaling, find, the view windows, the
// digital readouts and sampling. They are declared once per process into the document
// class's command group; the document's user-interface handler carries them out by id.
//
// Threads: GUI thread only.
#pragma once

#include <cstddef>

#include "framework/commands.h"
#include "platform/com/atlbase.h"
#include "utility/zelstring.h"

namespace Trevo {

// Command ids of the document (the Save and Save As ids are VEKIds::Space00668B09_1 and _3).
namespace DocCmd {
inline constexpr DWORD Undo = 0x800E0000;
inline constexpr DWORD Redo = 0x800E0001;
inline constexpr DWORD SaveSelection = 0x80150000;
inline constexpr DWORD Append = 0x80150001;
inline constexpr DWORD ClearChannel = 0x8015000C;
inline constexpr DWORD DefaultSettings = 0x8015000D;
inline constexpr DWORD MenuPreferences = 0x8015000E;
inline constexpr DWORD ControlsPreferences = 0x8015000F;
inline constexpr DWORD Cursor = 0x80150010;
inline constexpr DWORD DisplaySettings = 0x80150011;
inline constexpr DWORD ChannelSettings = 0x80150012;
inline constexpr DWORD AddComment = 0x80150019;
inline constexpr DWORD MarkerMinimum = 0x8015001A;
inline constexpr DWORD MarkerMaximum = 0x8015001B;
inline constexpr DWORD MarkerFirst = 0x8015001C;
inline constexpr DWORD MarkerLast = 0x8015001D;
inline constexpr DWORD GotoStart = 0x8015001F;
inline constexpr DWORD GotoEnd = 0x80150020;
inline constexpr DWORD Find = 0x80150021;
inline constexpr DWORD FindNext = 0x80150022;
inline constexpr DWORD OpenView21 = 0x80150023;
inline constexpr DWORD ZoomView = 0x80150024;
inline constexpr DWORD Comments = 0x80150026;
inline constexpr DWORD IgnoredFirst = 0x80150028;
inline constexpr DWORD IgnoredEnd = 0x80150129;
inline constexpr DWORD DvmMenu = 0x80150129;
inline constexpr DWORD DvmTime = 0x8015012A;
inline constexpr DWORD DvmDate = 0x8015012B;
inline constexpr DWORD DvmChannelFirst = 0x8015012C;  // channel 1
inline constexpr DWORD DvmChannelLast = 0x8015016B;   // channel 64
// The handler's channel range reaches this id (inclusive).
inline constexpr DWORD DvmChannelHandledLast = 0x8015022C;
inline constexpr DWORD MacroWait = 0x80150230;
inline constexpr DWORD MacroPlaySound = 0x80150231;
inline constexpr DWORD MacroMessageBox = 0x80150232;
inline constexpr DWORD MacroRepeatSelectEvery = 0x80150233;
inline constexpr DWORD MacroRepeatInBlock = 0x80150234;
inline constexpr DWORD MacroBeginRepeat = 0x80150235;
inline constexpr DWORD MacroEndBlock = 0x80150236;
inline constexpr DWORD MacroRepeatInSelection = 0x80150237;
inline constexpr DWORD MacroWaitWhileSampling = 0x80150238;
inline constexpr DWORD MacroStopSampling = 0x80150239;
inline constexpr DWORD SetMarkerMenu = 0x80150241;
inline constexpr DWORD AutoAdd = 0x80150243;
inline constexpr DWORD SetSelection = 0x80150245;
inline constexpr DWORD StartSampling = 0x80150246;
inline constexpr DWORD MacroRepeatEachBlock = 0x80150247;
inline constexpr DWORD ImportMacros = 0x80150248;
inline constexpr DWORD ToggleRecording = 0x80150249;
inline constexpr DWORD ListComments = 0x8015024A;
inline constexpr DWORD SaveSettings = 0x8015024B;
inline constexpr DWORD LastChannelCalculation = 0x8015024C;
inline constexpr DWORD Export = 0x8015024D;
inline constexpr DWORD OpenView22 = 0x8015024E;
// Adds a row for the current selection to the document's data pad.
inline constexpr DWORD AddToDataPad = 0x8015024F;
// Opens the document's data pad window.
inline constexpr DWORD DataPad = 0x80150250;
// Opens the Multiple Add to Data Pad dialog.
inline constexpr DWORD MultipleAddToDataPad = 0x80150251;
inline constexpr DWORD Print = 0x80170000;
inline constexpr DWORD PrintPreview = 0x80170001;
inline constexpr DWORD PageSetup = 0x80170002;
inline constexpr DWORD Cut = 0x80170003;
inline constexpr DWORD Copy = 0x80170004;
inline constexpr DWORD Paste = 0x80170005;
inline constexpr DWORD PasteAtEnd = 0x80170006;
inline constexpr DWORD Clear = 0x80170007;
inline constexpr DWORD SelectAll = 0x80170008;
inline constexpr DWORD AutoScale = 0x80170009;
inline constexpr DWORD ContinuousAutoScale = 0x8017000A;

// ---- The Macro menu
inline constexpr DWORD MacroRecord = 0x80150280;
inline constexpr DWORD MacroStopRecording = 0x80150281;
inline constexpr DWORD MacroDelete = 0x80150282;
// The commands of stored macros: a macro saved from a recording takes the first free one.
inline constexpr DWORD MacroCommandFirst = 0x80160000;
inline constexpr DWORD MacroCommandLast = 0x8016FFFF;
}  // namespace DocCmd

// Texts of the document's commands read outside their own resources.
namespace DocCmdText {
inline constexpr UINT MarkerNotInBlock = 47;
inline constexpr UINT DvmChannel = 56;  // "Channel %1"
inline constexpr UINT DvmChannelStatus = 9749;
inline constexpr UINT DvmChannels = 9750;  // "Channels"
inline constexpr UINT Stop = 10802;
inline constexpr UINT CommandsToolbar = 12404;
inline constexpr UINT CommentsToolbar = 12406;
inline constexpr UINT StartSampling = 12705;  // "Start  "
inline constexpr UINT NoSamplingDevice = 22029;
inline constexpr UINT ToggleRecording = 22030;
inline constexpr UINT StartStopSampling = 22032;
}  // namespace DocCmdText

// The common-controls version from which Start Sampling shows its image.
inline constexpr DWORD kImageControlsVersion = 0x60000;

// The document class's command group and whether a command added to it has a key.
struct DocCommandGroup {
  bool hasKeys = false;
  CComPtr<IVEKCommandGroup> group;
};

// Adds a made command to the group and notes its key. A make that failed, or made no
// command, adds nothing; false then.
bool AddDocumentCommand(DocCommandGroup &holder, HRESULT made, IVEKCommand *command);

// Declares every command of the document, in order, with the texts, images and keys of the
// module (null: the program). Start Sampling has its image only from controls version 6.
void DeclareDocumentCommands(DocCommandGroup &holder, HMODULE module, DWORD controlsVersion);

// Declares the Macro menu: recording, the Macro Commands submenu of recorded steps, import
// and delete, and the group under which the stored macros are listed ("Macro|^MACROS").
void DeclareMacroCommands(DocCommandGroup &holder, HMODULE module);

// The DVM submenu label of a channel (1 to 64): "Channels 1-16" and so on.
ZEL::String DvmSubmenuLabel(DWORD channel);

}  // namespace Trevo
