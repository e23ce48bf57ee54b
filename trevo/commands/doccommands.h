// The commands a recording document brings into the menus and toolbars: saving, printing,
// editing, settings, comments, the marker, navigation, scaling, find, the view windows, the
// digital readouts and sampling. They are declared once per process into the document
// class's command group; the document's user-interface handler carries them out by id.
//
// Threads: GUI thread only.
#pragma once

#include <cstddef>

#include "framework/commands/commands.h"
#include "framework/vekids.h"
#include "platform/com/atlbase.h"
#include "trevo/document/documentids.h"
#include "utility/text/zelstring.h"

namespace Trevo {

// Command ids of the document (the Save and Save As ids are VEKIds::Space00668B09_1 and _3).
namespace DocCmd {
// The layouts' commands (FirstLayout, LastLayout) are the document's (trevo/document/documentids.h).
inline constexpr DWORD DvmChannelLast = 0x8015016B;   // channel 64
// The handler's channel range reaches this id (inclusive).
inline constexpr DWORD LastChannelCalculation = 0x8015024C;
// Adds a row for the current selection to the document's data pad.
inline constexpr DWORD AddToDataPad = 0x8015024F;
// Opens the document's data pad window.
inline constexpr DWORD DataPad = 0x80150250;
// Opens the Multiple Add to Data Pad dialog.
inline constexpr DWORD MultipleAddToDataPad = 0x80150251;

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
