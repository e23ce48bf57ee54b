/*
 * Turns menu and toolbar commands of a document into messages, and answers whether those commands
 * are enabled and how they read. An event table binds a command id to a handler and mostly also to
 * an enabler. Handlers either send a message to the target given by SetTarget, address the active
 * view through the document, or call a DocUserInterfaceHost for dialogs, macro recording and
 * document state. DocumentHost is the implementation over a real document, and
 * InstallDocUserInterface joins the two and hands the result to the document. A null host or main
 * component is allowed: handlers then do nothing or fall back to neutral answers.
 */
#include "trevo/commands/docuserinterface.h"

#include <cstring>
#include <string>

#include "analysis/datapad/datapadview.h"
#include "analysis/selection/setselectiondialog.h"
#include "dialogs/macro/macrodialogs.h"
#include "dialogs/macro/macrolibrarydialogs.h"
#include "dialogs/settings/deletedata.h"
#include "dialogs/settings/preferences.h"
#include "framework/messaging/messages.h"
#include "framework/owlapp.h"
#include "framework/views/placement.h"
#include "framework/vekids.h"
#include "messages/docmessages.h"
#include "messages/macro/macro.h"
#include "messages/macro/macrolibrary.h"
#include "messages/macro/macrorecorder.h"
#include "messages/values/valuemessages.h"
#include "platform/commdlg/commdlg.h"
#include "platform/owl/gdi/printer.h"
#include "platform/vek/vek_ids.h"
#include "platform/win/menu.h"
#include "trevo/commands/commandhost.h"
#include "trevo/commands/macrohandlers.h"
#include "trevo/commands/menuhandlers.h"
#include "trevo/document/docdatainfo.h"
#include "trevo/document/docservices.h"
#include "trevo/document/docstringmsg.h"
#include "trevo/document/settingsdocument.h"
#include "trevo/document/trevodocument.h"
#include "utility/text/resstring.h"
#include "views/comments/commentsgrid.h"

namespace Trevo {

namespace {

// Number n of the device-message space {87D10240-...}.
template <WORD N>
DWORD DeviceId() {
  return VEKDynamicIdFast<GUID_VEKSpace87D10240, N>();
}
template <WORD N>
DWORD FrameworkId() {
  return VEKDynamicIdFast<GUID_VEKFrameworkSpace, N>();
}

// Answers of a missing main component: no device.
class NoMainComponent final : public MainComponentFace {
 public:
  // Nonzero keeps the timed data pad command off, because EnableAutoAdd enables it only for 0.
  LONG AutoAddState() override { return 1; }
  // Nonzero makes StartStopSampling return before it sends anything, and makes StartSamplingState
  // disable the command.
  LONG SamplingUnavailable() override { return 1; }
  // False leaves the commands guarded by NotSampling enabled, so append, import, export and saving
  // settings stay usable without a main component.
  bool Sampling() override { return false; }
  // Zero alone is enough to disable the default settings command, whatever the host answers.
  LONG DefaultsEditable() override { return 0; }
  LONG RecordingState() override { return 0; }
};

MainComponentFace &Main(MainComponentFace *main) {
  static NoMainComponent none;
  return main ? *main : none;
}

// A null enabler is accepted and still gives S_OK. True is written as 0xFFFF, all sixteen bits
// set, which is the COM value VARIANT_TRUE (-1); a plain 1 would fail a comparison with
// VARIANT_TRUE.
HRESULT EnableIf(IVEKCommandEnabler *e, bool on) {
  if (e) e->Enable(on ? VARIANT_BOOL(0xFFFF) : VARIANT_BOOL(0));
  return S_OK;
}

ZEL::String Text(UINT id) { return ZEL::GetResString(nullptr, id, true); }

// Ids of string resources, loaded through Text. DefaultMacroName puts a number in place of %1 in
// the first one.
constexpr UINT kDefaultMacroName = 12849;  // "Macro %1"
// This text also takes a %1, which ConfirmReplaceMacro replaces with the macro's name.
constexpr UINT kReplaceMacroQuestion = 12850;
constexpr UINT kSaveMacroCaption = 12851;

// The digits and the minus sign that std::to_string produces are plain ASCII, so widening them one
// by one to UTF-16 is exact.
std::u16string Decimal(LONG n) {
  const std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

// The running-number walk over the comments of FillCommentList and ShowListedComment.
template <class Take>
void WalkComments(DocUserInterfaceHost &host, Take take) {
  // Counts the comments visited, from 0, apart from the comment's own number. FillCommentList uses
  // j as the menu item id and ShowListedComment looks for the same j, so both have to walk in the
  // same order with the same limit.
  DWORD j = 0;
  host.ForEachComment([&](LONG number, const ZEL::String &text) {
    // Tested before take is called, so the last j handed out is kMaxListedComments - 1. With a
    // limit of 3, take would see 0, 1 and 2, and the fourth comment would end the walk.
    if (j + 1 > kMaxListedComments) return false;
    // The result is kept until j has been advanced; false from take ends the walk early, which
    // ShowListedComment uses once it has its match.
    const bool more = take(j, number, text);
    ++j;
    return more;
  });
}

}  // namespace

// clang-format off
VEK_BEGIN_EVENT_TABLE(TrevoDocUserInterface, MessageHandler)
  VEKEnableRow<&TrevoDocUserInterface::EnableIfComments>(VEKConstId<VEKIds::CmdListComments>),
  VEKCommandRow<&TrevoDocUserInterface::Save>(&VEKIds::Space00668B09_1),
  VEKCommandRow<&TrevoDocUserInterface::SaveAs>(&VEKIds::Space00668B09_3),
  VEKCommandRow<&TrevoDocUserInterface::OpenAppend>(VEKConstId<VEKIds::CmdAppend>),
  VEKEnableRow<&TrevoDocUserInterface::NotSampling>(VEKConstId<VEKIds::CmdAppend>),
  VEKCommandRow<&TrevoDocUserInterface::ImportMacros>(VEKConstId<VEKIds::CmdImportMacros>),
  VEKEnableRow<&TrevoDocUserInterface::NotSampling>(VEKConstId<VEKIds::CmdImportMacros>),
  VEKCommandRow<&TrevoDocUserInterface::SaveSelection>(VEKConstId<VEKIds::CmdSaveSelection>),
  VEKEnableRow<&TrevoDocUserInterface::EnableIfRecordingRange>(VEKConstId<VEKIds::CmdSaveSelection>),
  VEKCommandRow<&TrevoDocUserInterface::SaveSettings>(VEKConstId<VEKIds::CmdSaveSettings>),
  VEKEnableRow<&TrevoDocUserInterface::NotSampling>(VEKConstId<VEKIds::CmdSaveSettings>),
  VEKCommandRow<&TrevoDocUserInterface::Export>(VEKConstId<VEKIds::CmdExport>),
  VEKEnableRow<&TrevoDocUserInterface::NotSampling>(VEKConstId<VEKIds::CmdExport>),
  VEKCommandRow<&TrevoDocUserInterface::Print>(VEKConstId<VEKIds::CmdPrint>),
  VEKEnableRow<&TrevoDocUserInterface::CanPrint>(VEKConstId<VEKIds::CmdPrint>),
  VEKCommandRow<&TrevoDocUserInterface::PrintPreview>(VEKConstId<VEKIds::CmdPrintPreview>),
  VEKCommandRow<&TrevoDocUserInterface::PageSetup>(VEKConstId<VEKIds::CmdPageSetup>),
  VEKEnableRow<&TrevoDocUserInterface::CanPrint>(VEKConstId<VEKIds::CmdPageSetup>),
  VEKCommandRow<&TrevoDocUserInterface::Undo>(VEKConstId<VEKIds::CmdUndo>),
  VEKEnableRow<&TrevoDocUserInterface::Disable>(VEKConstId<VEKIds::CmdUndo>),
  VEKCommandRow<&TrevoDocUserInterface::Redo>(VEKConstId<VEKIds::CmdRedo>),
  VEKEnableRow<&TrevoDocUserInterface::Disable>(VEKConstId<VEKIds::CmdRedo>),
  VEKCommandRow<&TrevoDocUserInterface::ControlsPreferences>(VEKConstId<VEKIds::CmdControlsPreferences>),
  VEKCommandRow<&TrevoDocUserInterface::MenuPreferences>(VEKConstId<VEKIds::CmdMenuPreferences>),
  VEKCommandRow<&TrevoDocUserInterface::Cursor>(VEKConstId<VEKIds::CmdCursorPreferences>),
  VEKCommandRow<&TrevoDocUserInterface::DefaultSettings>(VEKConstId<VEKIds::CmdDefaultSettings>),
  VEKEnableRow<&TrevoDocUserInterface::EnableDefaultSettings>(VEKConstId<VEKIds::CmdDefaultSettings>),
  VEKCommandRow<&TrevoDocUserInterface::Cut>(VEKConstId<VEKIds::CmdCutData>),
  VEKEnableRow<&TrevoDocUserInterface::Disable>(VEKConstId<VEKIds::CmdCutData>),
  VEKCommandRow<&TrevoDocUserInterface::Copy>(VEKConstId<VEKIds::CmdCopyData>),
  VEKEnableRow<&TrevoDocUserInterface::Disable>(VEKConstId<VEKIds::CmdCopyData>),
  VEKCommandRow<&TrevoDocUserInterface::Paste>(VEKConstId<VEKIds::CmdPaste>),
  VEKEnableRow<&TrevoDocUserInterface::Disable>(VEKConstId<VEKIds::CmdPaste>),
  VEKCommandRow<&TrevoDocUserInterface::ClearSelectionData>(VEKConstId<VEKIds::CmdClear>),
  VEKEnableRow<&TrevoDocUserInterface::Disable>(VEKConstId<VEKIds::CmdClear>),
  VEKCommandRow<&TrevoDocUserInterface::SelectAll>(VEKConstId<VEKIds::CmdSelectAll>),
  VEKEnableRow<&TrevoDocUserInterface::Disable>(VEKConstId<VEKIds::CmdSelectAll>),
  VEKCommandRow<&TrevoDocUserInterface::DisplaySettings>(VEKConstId<VEKIds::CmdDisplaySettings>),
  VEKCommandRow<&TrevoDocUserInterface::ChannelSettings>(VEKConstId<VEKIds::CmdChannelSettings>),
  VEKEnableRow<&TrevoDocUserInterface::EnableChannelSettings>(VEKConstId<VEKIds::CmdChannelSettings>),
  VEKCommandRow<&TrevoDocUserInterface::AutoAdd>(VEKConstId<VEKIds::CmdTimedAddToDataPad>),
  VEKEnableRow<&TrevoDocUserInterface::EnableAutoAdd>(VEKConstId<VEKIds::CmdTimedAddToDataPad>),
  VEKCommandRangeRow<&TrevoDocUserInterface::MarkerAtSelection>(VEKConstId<VEKIds::CmdMarkerMinimum>, VEKConstId<VEKIds::CmdMarkerMinimum + 1>),
  VEKEnableRow<&TrevoDocUserInterface::EnableMarker>(VEKConstId<VEKIds::CmdMarkerMinimum>),
  VEKCommandRangeRow<&TrevoDocUserInterface::MarkerAtSelection>(VEKConstId<VEKIds::CmdMarkerMaximum>, VEKConstId<VEKIds::CmdMarkerMaximum + 1>),
  VEKEnableRow<&TrevoDocUserInterface::EnableMarker>(VEKConstId<VEKIds::CmdMarkerMaximum>),
  VEKCommandRangeRow<&TrevoDocUserInterface::MarkerAtSelection>(VEKConstId<VEKIds::CmdMarkerFirst>, VEKConstId<VEKIds::CmdMarkerFirst + 1>),
  VEKEnableRow<&TrevoDocUserInterface::EnableMarker>(VEKConstId<VEKIds::CmdMarkerFirst>),
  VEKCommandRangeRow<&TrevoDocUserInterface::MarkerAtSelection>(VEKConstId<VEKIds::CmdMarkerLast>, VEKConstId<VEKIds::CmdMarkerLast + 1>),
  VEKEnableRow<&TrevoDocUserInterface::EnableMarker>(VEKConstId<VEKIds::CmdMarkerLast>),
  VEKCommandRow<&TrevoDocUserInterface::OpenSetSelectionWindow>(VEKConstId<VEKIds::CmdSetSelection>),
  VEKEnableRow<&TrevoDocUserInterface::Enable>(VEKConstId<VEKIds::CmdSetSelection>),
  VEKCommandRow<&TrevoDocUserInterface::AddToDataPad>(VEKConstId<DocCmd::AddToDataPad>),
  VEKEnableRow<&TrevoDocUserInterface::EnableIfRecords>(VEKConstId<DocCmd::AddToDataPad>),
  VEKCommandRow<&TrevoDocUserInterface::MultipleAddToDataPad>(VEKConstId<DocCmd::MultipleAddToDataPad>),
  VEKEnableRow<&TrevoDocUserInterface::EnableIfRecords>(VEKConstId<DocCmd::MultipleAddToDataPad>),
  VEKCommandRow<&TrevoDocUserInterface::Find>(VEKConstId<VEKIds::CmdFind>),
  VEKEnableRow<&TrevoDocUserInterface::EnableIfRecords>(VEKConstId<VEKIds::CmdFind>),
  VEKCommandRow<&TrevoDocUserInterface::FindNext>(VEKConstId<VEKIds::CmdFindNext>),
  VEKEnableRow<&TrevoDocUserInterface::CanFindNext>(VEKConstId<VEKIds::CmdFindNext>),
  VEKCommandRow<&TrevoDocUserInterface::GotoStart>(VEKConstId<VEKIds::CmdGotoStart>),
  VEKEnableRow<&TrevoDocUserInterface::Disable>(VEKConstId<VEKIds::CmdGotoStart>),
  VEKCommandRow<&TrevoDocUserInterface::GotoEnd>(VEKConstId<VEKIds::CmdGotoEnd>),
  VEKEnableRow<&TrevoDocUserInterface::Disable>(VEKConstId<VEKIds::CmdGotoEnd>),
  VEKCommandRangeRow<&TrevoDocUserInterface::OpenDvmWindow>(VEKConstId<VEKIds::CmdWindowRangeFirst>, VEKConstId<VEKIds::CmdWindowRangeLast + 1>),
  VEKEnableRangeRow<&TrevoDocUserInterface::EnableChannelRange>(VEKConstId<VEKIds::CmdWindowRangeFirst>, VEKConstId<VEKIds::CmdWindowRangeLast + 1>),
  VEKCommandRangeRow<&TrevoDocUserInterface::Nothing>(VEKConstId<VEKIds::CmdRangeFirst>, VEKConstId<VEKIds::MenuDvm>),
  VEKCommandRangeRow<&TrevoDocUserInterface::OpenDvmWindow>(VEKConstId<VEKIds::CmdDvmTime>, VEKConstId<VEKIds::CmdDvmTime + 1>),
  VEKCommandRangeRow<&TrevoDocUserInterface::OpenDvmWindow>(VEKConstId<VEKIds::CmdDvmDate>, VEKConstId<VEKIds::CmdDvmDate + 1>),
  VEKCommandRow<&TrevoDocUserInterface::AutoScale>(VEKConstId<VEKIds::CmdAutoScale>),
  VEKEnableRow<&TrevoDocUserInterface::Disable>(VEKConstId<VEKIds::CmdAutoScale>),
  VEKCommandRow<&TrevoDocUserInterface::ContinuousAutoScale>(VEKConstId<VEKIds::CmdContinuousAutoScale>),
  VEKEnableRow<&TrevoDocUserInterface::Disable>(VEKConstId<VEKIds::CmdContinuousAutoScale>),
  VEKCommandRow<&TrevoDocUserInterface::StartStopSampling>(VEKConstId<VEKIds::CmdStartSampling>),
  VEKEnableRow<&TrevoDocUserInterface::StartSamplingState>(VEKConstId<VEKIds::CmdStartSampling>),
  VEKCommandRow<&TrevoDocUserInterface::ToggleRecording>(VEKConstId<VEKIds::CmdSend80000000>),
  VEKEnableRow<&TrevoDocUserInterface::ToggleRecordingState>(VEKConstId<VEKIds::CmdSend80000000>),
  VEKCommandRow<&TrevoDocUserInterface::OpenView21>(VEKConstId<VEKIds::CmdOpenView21>),
  VEKCommandRow<&TrevoDocUserInterface::OpenComments>(VEKConstId<VEKIds::CmdCommentsView>),
  VEKCommandRow<&TrevoDocUserInterface::OpenZoom>(VEKConstId<VEKIds::CmdZoomView>),
  VEKCommandRow<&TrevoDocUserInterface::OpenDataPad>(VEKConstId<DocCmd::DataPad>),
  VEKCommandRow<&TrevoDocUserInterface::OpenView22>(VEKConstId<VEKIds::CmdOpenView22>),
  VEKEnableRow<&TrevoDocUserInterface::Enable>(VEKConstId<VEKIds::CmdOpenView22>),
  VEKCommandRow<&TrevoDocUserInterface::BeginRepeatBlock>(VEKConstId<VEKIds::CmdMacroBeginRepeat>),
  VEKEnableRow<&TrevoDocUserInterface::RecordingMacro>(VEKConstId<VEKIds::CmdMacroBeginRepeat>),
  VEKCommandRow<&TrevoDocUserInterface::EndMacroBlock>(VEKConstId<VEKIds::CmdMacroEndBlock>),
  VEKEnableRow<&TrevoDocUserInterface::RecordingMacro>(VEKConstId<VEKIds::CmdMacroEndBlock>),
  VEKCommandRow<&TrevoDocUserInterface::StopSamplingStep>(VEKConstId<VEKIds::CmdMacroSend>),
  VEKEnableRow<&TrevoDocUserInterface::RecordingMacro>(VEKConstId<VEKIds::CmdMacroSend>),
  VEKCommandRow<&TrevoDocUserInterface::AddMessageStep>(VEKConstId<VEKIds::CmdMacroMessage>),
  VEKEnableRow<&TrevoDocUserInterface::RecordingMacro>(VEKConstId<VEKIds::CmdMacroMessage>),
  VEKCommandRow<&TrevoDocUserInterface::RepeatInSelectionStep>(VEKConstId<VEKIds::CmdMacroRepeatWhileSelectionIn>),
  VEKEnableRow<&TrevoDocUserInterface::RecordingMacro>(VEKConstId<VEKIds::CmdMacroRepeatWhileSelectionIn>),
  VEKCommandRow<&TrevoDocUserInterface::AddRepeatSelectStep>(VEKConstId<VEKIds::CmdMacroRepeatSelectEvery>),
  VEKEnableRow<&TrevoDocUserInterface::RecordingMacro>(VEKConstId<VEKIds::CmdMacroRepeatSelectEvery>),
  VEKCommandRow<&TrevoDocUserInterface::RepeatInBlockStep>(VEKConstId<VEKIds::CmdMacroRepeatSelect>),
  VEKEnableRow<&TrevoDocUserInterface::RecordingMacro>(VEKConstId<VEKIds::CmdMacroRepeatSelect>),
  VEKCommandRow<&TrevoDocUserInterface::AddPlaySoundStep>(VEKConstId<VEKIds::CmdMacroPlaySound>),
  VEKEnableRow<&TrevoDocUserInterface::RecordingMacro>(VEKConstId<VEKIds::CmdMacroPlaySound>),
  VEKCommandRow<&TrevoDocUserInterface::AddWaitStep>(VEKConstId<VEKIds::CmdMacroWait>),
  VEKEnableRow<&TrevoDocUserInterface::RecordingMacro>(VEKConstId<VEKIds::CmdMacroWait>),
  VEKCommandRow<&TrevoDocUserInterface::WaitWhileSamplingStep>(VEKConstId<VEKIds::CmdMacroWaitWhileSampling>),
  VEKEnableRow<&TrevoDocUserInterface::RecordingMacro>(VEKConstId<VEKIds::CmdMacroWaitWhileSampling>),
  VEKEnableRow<&TrevoDocUserInterface::RecordingMacro>(VEKConstId<VEKIds::CmdMacroRepeatSelectEachBlock>),
  VEKCommandRow<&TrevoDocUserInterface::RepeatEachBlockStep>(VEKConstId<VEKIds::CmdMacroRepeatSelectEachBlock>),
  // The Macro menu's own commands.
  VEKCommandRow<&TrevoDocUserInterface::RecordMacro>(VEKConstId<DocCmd::MacroRecord>),
  VEKEnableRow<&TrevoDocUserInterface::EnableRecordMacro>(VEKConstId<DocCmd::MacroRecord>),
  VEKCommandRow<&TrevoDocUserInterface::StopRecordingMacro>(VEKConstId<DocCmd::MacroStopRecording>),
  VEKEnableRow<&TrevoDocUserInterface::RecordingMacro>(VEKConstId<DocCmd::MacroStopRecording>),
  VEKCommandRow<&TrevoDocUserInterface::DeleteMacro>(VEKConstId<DocCmd::MacroDelete>),
  VEKEnableRow<&TrevoDocUserInterface::EnableIfMacros>(VEKConstId<DocCmd::MacroDelete>),
  VEKCommandRow<&TrevoDocUserInterface::FillCommentList>(VEKConstId<VEKIds::CmdListComments>, kRowMenuPrepare),
  VEKCommandRow<&TrevoDocUserInterface::ShowListedComment>(VEKConstId<VEKIds::CmdListComments>, kRowMenuChoice),
VEK_END_EVENT_TABLE(TrevoDocUserInterface, MessageHandler)
    // clang-format on

    TrevoDocUserInterface::TrevoDocUserInterface(DocUserInterfaceHost *host,
                                                 MainComponentFace *mainComponent)
    : m_host(host), m_main(mainComponent) {}

// Takes over the host and keeps a plain pointer to it in m_host, which all the other code uses
// whether the host is owned or borrowed. Since m_host reads m_ownedHost here, the class must
// declare m_ownedHost first: members are initialised in order of declaration, not in the order of
// this list. The main component starts out null, so Main answers with its neutral object.
TrevoDocUserInterface::TrevoDocUserInterface(std::unique_ptr<DocUserInterfaceHost> host)
    : m_ownedHost(std::move(host)), m_host(m_ownedHost.get()), m_main(nullptr) {}

// IVEKCommandHandler is the interface listed for lookup; another one this class should answer to
// has to be added to the list.
STDMETHODIMP TrevoDocUserInterface::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IVEKCommandHandler>(this, iid, out);
}

// ---------------------------------------------------------------------------------------
// Sending

HRESULT TrevoDocUserInterface::SendId(DWORD id, DWORD extraFlags) {
  // For messages that consist of an id alone: the flags inside the record are 0, and the caller's
  // flags travel separately as extraFlags.
  return SendById({id, 0, nullptr}, extraFlags);
}

// Sends an id together with a block of values. The record holds only the pointer, so the caller's
// RecordWriter has to live until the call returns, as the local ones here do. The parameter form
// of the send is chosen only when there is an object to pass along.
HRESULT TrevoDocUserInterface::SendRecord(DWORD id, const void *record, DWORD extraFlags,
                                          IUnknown *parameter) {
  const MessageIdRecord r{id, 0, nullptr, record};
  if (parameter) return SendIdMessageWithParam(GetRawTarget(), r, parameter, extraFlags);
  return SendIdMessage(GetRawTarget(), r, extraFlags);
}

// Goes to the document's message entry rather than to the raw target, with the id of the active
// view as the value that picks the receiver. Without a host or a document entry the command
// quietly does nothing. The result of the send is dropped, so S_OK does not mean that a view
// handled the message.
HRESULT TrevoDocUserInterface::ToActiveView(DWORD id, DWORD flags, const void *record) {
  IMessageHandler *document = m_host ? m_host->DocumentTarget() : nullptr;
  if (!document) return S_OK;
  SendIdMessageWithValue(document, {id, flags, nullptr, record}, m_host->ActiveViewId(), 0);
  return S_OK;
}

HRESULT TrevoDocUserInterface::SendNew(IMessage *message) {
  // Messages arrive here straight from new, with nobody holding a reference. This pointer takes
  // one for the length of the send and releases it on return, so a caller must not touch the
  // message afterwards unless it holds a reference of its own.
  CComPtr<IMessage> hold(message);
  SendMessage(GetRawTarget(), message);
  return S_OK;
}

// The view class is passed as a value of the OpenView message, so all the view commands share this
// one message and differ only in the class id.
HRESULT TrevoDocUserInterface::OpenView(DWORD viewClass) {
  RecordWriter values;
  values.U32(viewClass, 4);
  SendRecord(VEKIds::OpenView, values.Data(), 0x80000);
  return S_OK;
}

// Builds the message that opens a tool window, identified by a window id and an instance number.
// The instance tells apart windows of the same kind, such as those of different channels, and is 0
// where there is just one.
HRESULT TrevoDocUserInterface::OpenWindow(DWORD windowId, DWORD instance, DWORD extraFlags) {
  // The key may be null when the host cannot make one; the message is still sent, with a null
  // parameter. Holding it in a smart pointer keeps it alive until the send is over.
  CComPtr<IUnknown> key = m_host ? m_host->WindowKey(windowId, instance) : nullptr;
  RecordWriter values;
  values.U32(windowId, 4).U32(instance, 1).U32(1, 1);
  const MessageIdRecord r{VEKIds::OpenCloseWindow, 0, nullptr, values.Data()};
  SendIdMessageWithParam(GetRawTarget(), r, key, extraFlags);
  return S_OK;
}

// Opens a macro block that needs no settings from a dialog: the message is made from its id and
// given to the recorder, not sent. If it cannot be made, or there is no host, no block is opened
// and the command still reports S_OK. EndMacroBlock closes the block again.
HRESULT TrevoDocUserInterface::BeginBlockOf(DWORD messageId) {
  CComPtr<IMessage> block;
  if (SUCCEEDED(MakeMessageById(messageId, 0, &block.p)) && block && m_host)
    m_host->BeginRecorderBlock(block);
  return S_OK;
}

bool TrevoDocUserInterface::Sampling() { return Main(m_main).Sampling(); }

// ---------------------------------------------------------------------------------------
// Commands

// Saves in place: the document's Save message.
HRESULT TrevoDocUserInterface::Save() { return SendId(VEKIds::Save, 0), S_OK; }
// The comma operator drops the result of the send and returns S_OK, so a failed or unhandled
// message is not reported to whoever ran the command. The other one-line senders follow the same
// pattern.
HRESULT TrevoDocUserInterface::SaveAs() {
  return SendId(VEKIds::FileSaveAsDialog, 0x400004), S_OK;
}
HRESULT TrevoDocUserInterface::OpenAppend() {
  return SendId(VEKIds::OpenFileAppendDialog, 0), S_OK;
}
HRESULT TrevoDocUserInterface::ImportMacros() {
  return SendId(VEKIds::OpenImportMacrosDialog, 0), S_OK;
}
HRESULT TrevoDocUserInterface::SaveSelection() {
  return SendId(VEKIds::FileSaveSelectionDialog, 0x400004), S_OK;
}
HRESULT TrevoDocUserInterface::SaveSettings() {
  return SendId(VEKIds::FileSaveSettingsDialog, 0x400004), S_OK;
}
HRESULT TrevoDocUserInterface::Export() {
  return SendId(VEKIds::FileExportDialog, 0x400004), S_OK;
}
// Printing depends on the view that is active, so this and its two neighbours go through
// ToActiveView instead of SendId.
HRESULT TrevoDocUserInterface::Print() { return ToActiveView(VEKIds::PrintMsg); }
HRESULT TrevoDocUserInterface::PrintPreview() { return ToActiveView(VEKIds::PrintPreviewMsg); }
HRESULT TrevoDocUserInterface::PageSetup() { return ToActiveView(VEKIds::PageSetupMsg); }
HRESULT TrevoDocUserInterface::Undo() { return SendId(VEKIds::UndoMsg, 0), S_OK; }
HRESULT TrevoDocUserInterface::Redo() { return SendId(VEKIds::RedoMsg, 0), S_OK; }
HRESULT TrevoDocUserInterface::ControlsPreferences() {
  if (m_host) m_host->RunControlsDialog();
  return S_OK;
}
HRESULT TrevoDocUserInterface::MenuPreferences() {
  return SendId(VEKIds::OpenMenuPrefsDialog, 4), S_OK;
}
HRESULT TrevoDocUserInterface::Cursor() { return SendId(VEKIds::OpenCursorPreferencesDialog, 4), S_OK; }
HRESULT TrevoDocUserInterface::DefaultSettings() {
  return SendId(VEKIds::OpenNewDocumentSettingsDialog, 4), S_OK;
}
HRESULT TrevoDocUserInterface::Cut() { return ToActiveView(VEKIds::CutMsg); }
HRESULT TrevoDocUserInterface::Copy() { return ToActiveView(VEKIds::CopyMsg); }
HRESULT TrevoDocUserInterface::Paste() { return ToActiveView(VEKIds::PasteMsg); }
HRESULT TrevoDocUserInterface::SelectAll() { return ToActiveView(VEKIds::SelectAllMsg); }

// Asks first and sends nothing unless the dialog ends with 1, the value of IDOK. The option chosen
// in it travels as the integer 1 or 0 to the active view.
HRESULT TrevoDocUserInterface::ClearSelectionData() {
  bool flag = false;
  if (!m_host || m_host->RunDeleteDataDialog(&flag) != 1) return S_OK;
  RecordWriter values;
  values.I32(flag ? 1 : 0);
  return ToActiveView(VEKIds::ClearEx, 0, values.Data());
}

HRESULT TrevoDocUserInterface::DisplaySettings() {
  return SendId(VEKIds::OpenDisplaySettingsDialog, 4), S_OK;
}
HRESULT TrevoDocUserInterface::ChannelSettings() { return SendId(DeviceId<53>(), 0x400004), S_OK; }
HRESULT TrevoDocUserInterface::AutoAdd() { return SendId(VEKIds::OpenAutoAddToDataPadDialog, 0x400004), S_OK; }

// One handler serves the four marker commands; the id that came in becomes a marker number counted
// from 1. CmdMarkerMinimum itself gives 1, and an id two above it gives 3. The marker ids must
// therefore keep their distance from CmdMarkerMinimum if they are ever renumbered.
HRESULT TrevoDocUserInterface::MarkerAtSelection(DWORD id) {
  RecordWriter values;
  values.I32(LONG(id - VEKIds::CmdMarkerMinimum + 1));
  SendRecord(VEKIds::SetMarkerAtSelection, values.Data(), 0);
  return S_OK;
}

HRESULT TrevoDocUserInterface::OpenSetSelectionWindow() {
  return OpenWindow(SetSelection::kDialogViewType, 0, 0x100024);
}
HRESULT TrevoDocUserInterface::Find() { return SendId(VEKIds::OpenFindDialog, 0x400004), S_OK; }
// Message 1 of the data pad's id space, which the data object's rows turn into a row.
HRESULT TrevoDocUserInterface::AddToDataPad() {
  return SendId(VEKIds::Space87D10242_1(), 0), S_OK;
}
HRESULT TrevoDocUserInterface::MultipleAddToDataPad() {
  return SendId(VEKIds::RepeatSelectSettings, 0x400004), S_OK;
}
HRESULT TrevoDocUserInterface::FindNext() { return SendId(VEKIds::FindNext, 0), S_OK; }
HRESULT TrevoDocUserInterface::GotoStart() { return SendId(VEKIds::GotoStart, 0), S_OK; }
HRESULT TrevoDocUserInterface::GotoEnd() { return SendId(VEKIds::GotoEnd, 0), S_OK; }

// Opens the window for the time, the date or one channel, in the view or the frame variant as the
// host decides. Time and date have ids of their own and are tested first; what remains is taken as
// part of the channel range.
HRESULT TrevoDocUserInterface::OpenDvmWindow(DWORD id) {
  const bool view = m_host && m_host->DvmTargetsView();
  if (id == VEKIds::CmdDvmTime)
    return OpenWindow(view ? DocUiMsg::DvmTimeOfView : DocUiMsg::DvmTimeOfFrame, 0, 0x100020);
  if (id == VEKIds::CmdDvmDate)
    return OpenWindow(view ? DocUiMsg::DvmDateOfView : DocUiMsg::DvmDateOfFrame, 0, 0x100020);
  // The distance from the start of the range is the instance: the first id opens instance 0, the
  // third opens instance 2. An id below CmdWindowRangeFirst would wrap to a huge number, so the
  // event table must not route one here.
  return OpenWindow(view ? DocUiMsg::DvmChannelOfView : DocUiMsg::DvmChannelOfFrame,
                    id - VEKIds::CmdWindowRangeFirst, 0x100020);
}
// Accepts the commands of its range and does nothing with them, so they count as handled.
HRESULT TrevoDocUserInterface::Nothing(DWORD) { return S_OK; }

HRESULT TrevoDocUserInterface::AutoScale() {
  RecordWriter values;
  values.I32(-1);
  return ToActiveView(VEKIds::AutoScaleMsg, 0x40, values.Data());
}
HRESULT TrevoDocUserInterface::ContinuousAutoScale() {
  RecordWriter values;
  values.I32(-1);
  return ToActiveView(VEKIds::ContinuousAutoScaleMsg, 0x40, values.Data());
}

HRESULT TrevoDocUserInterface::StartStopSampling() {
  MainComponentFace &main = Main(m_main);
  // Checked again here although StartSamplingState disables the command for the same reason, since
  // the state can change between the two calls. With no main component this is where the command
  // ends.
  if (main.SamplingUnavailable() != 0) return S_OK;
  // A single command does both: message 49 goes out while sampling runs and message 47 while it
  // does not. StopSamplingStep sends the same message 49.
  SendNew((new ActiveDocSpecificMessage(main.Sampling() ? DeviceId<49>() : DeviceId<47>()))
              ->AsMessage());
  // Comes after the send, so the host hears of the toggle only once the message has been delivered
  // to the target.
  if (m_host) m_host->NotifySamplingToggled();
  return S_OK;
}

HRESULT TrevoDocUserInterface::ToggleRecording() {
  // Only state 1 asks for recording to be turned off. With any other state, including the 0 of a
  // missing main component, the message carries true.
  const LONG state = Main(m_main).RecordingState();
  return SendNew((new BoolMessage(DeviceId<50>(), state != 1))->AsMessage());
}

HRESULT TrevoDocUserInterface::OpenView21() { return OpenView(FrameworkId<21>()); }
HRESULT TrevoDocUserInterface::OpenComments() { return OpenView(FrameworkId<5>()); }
HRESULT TrevoDocUserInterface::OpenZoom() { return OpenView(FrameworkId<3>()); }
HRESULT TrevoDocUserInterface::OpenDataPad() { return OpenView(datapad::DataPadViewClassId()); }
HRESULT TrevoDocUserInterface::OpenView22() { return OpenView(FrameworkId<22>()); }

HRESULT TrevoDocUserInterface::BeginRepeatBlock() {
  // The number the dialog starts with. Cancel leaves the handler before a block is made.
  DWORD count = 2;
  if (!m_host || m_host->RunMacroRepeatDialog(&count) != 1) return S_OK;
  CComPtr<IMessage> block;
  // Attach takes the pointer without counting it, so the AddRef on the next line supplies the one
  // reference that block gives back at the end. Without it the final release would not be matched.
  block.Attach(static_cast<IMessage *>(new MacroRepeatMessage(count)));
  block.p->AddRef();
  m_host->BeginRecorderBlock(block);
  return S_OK;
}

// Closes the block opened by one of the handlers that call BeginRecorderBlock. Blocks go to the
// recorder directly, while single steps are sent as ordinary messages.
HRESULT TrevoDocUserInterface::EndMacroBlock() {
  if (m_host) m_host->EndRecorderBlock();
  return S_OK;
}

// ---- The Macro menu

HRESULT TrevoDocUserInterface::RecordMacro() {
  // Refuses while the recorder is already recording or a macro is playing. This repeats the test
  // of EnableRecordMacro, so a command that arrives with an outdated menu state does not start a
  // second recording.
  if (m_host && !m_host->RecorderBusy() && !m_host->MacroPlayerBusy()) m_host->StartRecording();
  return S_OK;
}

// The name asked for until it is new or its macro may be replaced; Cancel goes on recording.
HRESULT TrevoDocUserInterface::StopRecordingMacro() {
  if (!m_host || !m_host->RecordingMacro()) return S_OK;
  // Read once before the loop. The proposed name and the test for a taken name use this same list,
  // so the first proposal is free.
  const std::vector<ZEL::String> names = m_host->MacroNames();
  ZEL::String name = DefaultMacroName(names);
  for (;;) {
    // The name is passed in and out. When the user declines to replace a macro, the dialog opens
    // again with the name just typed, not with the default. Leaving here skips StopRecording, so
    // the recording continues.
    if (m_host->RunSaveMacroDialog(&name) != 1) return S_OK;
    bool taken = false;
    for (const ZEL::String &n : names) taken = taken || n == name;
    // A new name ends the loop at once, and the question is asked only for a taken one. The old
    // macro is not deleted yet; StopRecording does that.
    if (!taken || m_host->ConfirmReplaceMacro(name)) break;
  }
  m_host->StopRecording(name);
  return S_OK;
}

HRESULT TrevoDocUserInterface::DeleteMacro() {
  if (!m_host) return S_OK;
  const std::vector<ZEL::String> names = m_host->MacroNames();
  // Stays -1 until the dialog writes a choice. The range test below keeps an unset or outside
  // index from reaching the list, so confirming without a choice deletes nothing.
  int index = -1;
  if (names.empty() || m_host->RunDeleteMacroDialog(names, &index) != 1) return S_OK;
  if (index >= 0 && size_t(index) < names.size()) m_host->DeleteMacro(names[size_t(index)]);
  return S_OK;
}

// Sends the stop message without looking at the state, unlike StartStopSampling, so the step can
// go into a macro while nothing is being sampled.
HRESULT TrevoDocUserInterface::StopSamplingStep() {
  return SendNew((new ActiveDocSpecificMessage(DeviceId<49>()))->AsMessage());
}

// Collects the text, icon and Cancel option in a dialog and sends them as a message box message.
// SendNew takes care of the new object's lifetime, so nothing is released here.
HRESULT TrevoDocUserInterface::AddMessageStep() {
  MacroMessageData data;
  if (!m_host || m_host->RunMacroMessageDialog(&data) != 1) return S_OK;
  auto *box = new MessageBoxMsg(VEKIds::MessageBox, 0x400002);
  box->text = data.text;
  box->icon = DWORD(data.icon);
  box->boxFlags = data.showCancel ? 1 : 0;
  return SendNew(box->AsMessage());
}

HRESULT TrevoDocUserInterface::RepeatInSelectionStep() {
  return BeginBlockOf(VEKIds::RepeatWhileSelectionInBlock);
}
HRESULT TrevoDocUserInterface::RepeatInBlockStep() { return BeginBlockOf(VEKIds::RepeatSelectBlock); }
HRESULT TrevoDocUserInterface::RepeatEachBlockStep() {
  return BeginBlockOf(VEKIds::RepeatSelectEachBlock);
}

HRESULT TrevoDocUserInterface::AddRepeatSelectStep() {
  RepeatSelectData data;
  if (!m_host || m_host->RunRepeatSelectDialog(&data) != 1) return S_OK;
  auto *block = new RepeatSelectIntervalMsg(VEKIds::MultiAddIntervalBlock, 0);
  // The cast limits the assignment to the settings part of the message. Its id and flags, set by
  // the constructor just above, stay as they are.
  static_cast<RepeatSelectData &>(*block) = data;
  CComPtr<IMessage> hold;
  hold.Attach(static_cast<IMessage *>(block));
  // Provides the reference that hold releases, since Attach does not count. The recorder must take
  // its own if it keeps the block beyond the call.
  hold.p->AddRef();
  m_host->BeginRecorderBlock(hold);
  return S_OK;
}

HRESULT TrevoDocUserInterface::AddPlaySoundStep() {
  ZEL::String path;
  // An empty path is treated like Cancel, so no step is sent that names no file.
  if (!m_host || m_host->RunSoundFileDialog(&path) != 1 || path.IsEmpty()) return S_OK;
  return SendNew((new SetDocumentStringMsg(VEKIds::PlaySoundFile, 2, path))->AsMessage());
}

HRESULT TrevoDocUserInterface::AddWaitStep() {
  MacroWaitData data;
  if (!m_host || m_host->RunMacroWaitDialog(&data) != 1) return S_OK;
  auto *wait = new MacroWaitMsg(VEKIds::Wait, 2);
  wait->SetData(data);
  // Copied byte by byte instead of assigned, so the bit pattern arrives in runTime unchanged; an
  // assignment would convert the integer to a number. It is written after SetData so that the
  // dialog's values cannot overwrite it.
  const ULONGLONG bits = 0x7FF8700000000000ull;
  std::memcpy(&wait->runTime, &bits, sizeof bits);
  return SendNew(wait->AsMessage());
}

HRESULT TrevoDocUserInterface::WaitWhileSamplingStep() {
  return SendId(VEKIds::WaitWhileSampling, 2), S_OK;
}

HRESULT TrevoDocUserInterface::FillCommentList(void *menu) {
  HMENU popup = static_cast<HMENU>(menu);
  if (!popup || !m_host) return S_OK;
  // Runs from the last position to the first. Deleting moves later items down by one, so a forward
  // loop would skip every second item. The list is emptied because the menu is filled afresh each
  // time it is prepared.
  for (int i = GetMenuItemCount(popup); i > 0; --i) DeleteMenu(popup, UINT(i - 1), MF_BYPOSITION);
  WalkComments(*m_host, [&](DWORD j, LONG number, const ZEL::String &text) {
    // The visible text carries the comment's own number, while the item id is the running number
    // j. A comment numbered 7 that comes first in the walk reads "7: ..." but has id 0.
    const std::u16string item = Decimal(number) + u": " + text.ToStdWString();
    AppendMenuW(popup, MF_STRING, j, item.c_str());
    return true;
  });
  return S_OK;
}

// Turns the chosen item id back into a comment number by repeating the walk of FillCommentList.
// The menu stores no comment numbers, so the order of the comments has to be the same as when the
// list was filled.
HRESULT TrevoDocUserInterface::ShowListedComment(void *, DWORD item) {
  if (item >= kMaxListedComments || !m_host) return S_OK;
  bool found = false;
  LONG number = 0;
  WalkComments(*m_host, [&](DWORD j, LONG n, const ZEL::String &) {
    if (j != item) return true;
    found = true;
    number = n;
    return false;
  });
  // Reached when fewer comments exist than the item id needs; without this test a message for
  // comment number 0 would go out.
  if (!found) return S_OK;
  return SendNew((new ShowCommentNameMessage(comments::kShowCommentMsg, DWORD(number)))->AsMessage());
}

// ---------------------------------------------------------------------------------------
// Enablers

HRESULT TrevoDocUserInterface::EnableIfComments(IVEKCommandEnabler *e) {
  return EnableIf(e, m_host && m_host->CommentCount() >= 1);
}
HRESULT TrevoDocUserInterface::NotSampling(IVEKCommandEnabler *e) {
  return EnableIf(e, !Sampling());
}
// Saving a selection requires more than a selection: the host must confirm a range within the
// records.
HRESULT TrevoDocUserInterface::EnableIfRecordingRange(IVEKCommandEnabler *e) {
  return EnableIf(e, m_host && m_host->SelectionIsRecordingRange());
}
HRESULT TrevoDocUserInterface::CanPrint(IVEKCommandEnabler *e) {
  return EnableIf(e, m_host && m_host->CanPrint());
}
HRESULT TrevoDocUserInterface::Disable(IVEKCommandEnabler *e) { return EnableIf(e, false); }
HRESULT TrevoDocUserInterface::Enable(IVEKCommandEnabler *e) { return EnableIf(e, true); }
// All four conditions must hold. The host is tested before it is used, so a null host disables the
// command instead of being called.
HRESULT TrevoDocUserInterface::EnableDefaultSettings(IVEKCommandEnabler *e) {
  return EnableIf(e, Main(m_main).DefaultsEditable() != 0 && m_host && !m_host->BusySampling() &&
                         !m_host->MacroPlayerBusy());
}
HRESULT TrevoDocUserInterface::EnableChannelSettings(IVEKCommandEnabler *e) {
  return EnableIf(e, m_host && !m_host->BusySampling() && !m_host->MacroPlayerBusy());
}
HRESULT TrevoDocUserInterface::EnableAutoAdd(IVEKCommandEnabler *e) {
  return EnableIf(e, Main(m_main).AutoAddState() == 0);
}
// Recording a macro is enough by itself, so a marker step can be recorded even when nothing is
// selected at that moment.
HRESULT TrevoDocUserInterface::EnableMarker(IVEKCommandEnabler *e) {
  return EnableIf(e, m_host && (m_host->SelectionValid() || m_host->RecordingMacro()));
}
HRESULT TrevoDocUserInterface::EnableIfRecords(IVEKCommandEnabler *e) {
  return EnableIf(e, m_host && m_host->RecordCount() != 0);
}
// Requires both data to search and an earlier search to repeat.
HRESULT TrevoDocUserInterface::CanFindNext(IVEKCommandEnabler *e) {
  return EnableIf(e, m_host && m_host->RecordCount() != 0 && m_host->HasFindToRepeat());
}
// Enables the whole channel range without looking at the id, so a channel's window can be opened
// whatever the channel's state.
HRESULT TrevoDocUserInterface::EnableChannelRange(DWORD, IVEKCommandEnabler *e) {
  return EnableIf(e, true);
}
HRESULT TrevoDocUserInterface::RecordingMacro(IVEKCommandEnabler *e) {
  return EnableIf(e, m_host && m_host->RecordingMacro());
}

HRESULT TrevoDocUserInterface::EnableRecordMacro(IVEKCommandEnabler *e) {
  return EnableIf(e, m_host && !m_host->RecorderBusy() && !m_host->MacroPlayerBusy());
}
HRESULT TrevoDocUserInterface::EnableIfMacros(IVEKCommandEnabler *e) {
  return EnableIf(e, m_host && !m_host->MacroNames().empty());
}

// Gives the command its text and then disables it in every case; the handler itself is not
// affected by this. The early return for a null enabler spares the resource lookup.
HRESULT TrevoDocUserInterface::ToggleRecordingState(IVEKCommandEnabler *e) {
  if (!e) return S_OK;
  const ZEL::String text = Text(DocCmdText::ToggleRecording);
  e->SetText(text.AsInterface());
  return EnableIf(e, false);
}

HRESULT TrevoDocUserInterface::StartSamplingState(IVEKCommandEnabler *e) {
  MainComponentFace &main = Main(m_main);
  // Read once, so that the enabling, the device word and the text below agree with one another.
  const LONG unavailable = main.SamplingUnavailable();
  const bool notSampling = !main.Sampling();
  // Called before the null check further down, which works because EnableIf accepts null. The
  // update of the device word therefore also happens when there is no enabler to fill.
  EnableIf(e, unavailable == 0);
  // Writes the top bit back only if it is already set, so of the bits set before just this one is
  // handed to SetDeviceWord. It happens only while sampling is possible but not running.
  if (notSampling && unavailable == 0 && m_host && (m_host->DeviceWord() & 0x80000000))
    m_host->SetDeviceWord(0x80000000);
  if (!e) return S_OK;
  DWORD flags = 0;
  // flags starts at 0, so an enabler that leaves it unwritten is treated as one without bit 0x8.
  e->GetFourth(0, &flags);
  // An enabler with this bit gets a text covering both directions and no state, while the others
  // get a state and a text naming the action a click would perform. With no main component, the
  // first kind shows the no-device text and the second shows the start text, and both are
  // disabled.
  if (flags & 0x8) {
    // Built on first use and kept for the life of the program, since nothing in it depends on the
    // document.
    static const ZEL::String noDevice = ZEL::String::ReplaceAll(
        Text(DocCmdText::NoSamplingDevice), ZEL::String(u"%1"), ZEL::String(u"Tarnivox"));
    const ZEL::String text = unavailable ? noDevice : Text(DocCmdText::StartStopSampling);
    e->SetText(text.AsInterface());
  } else if (notSampling) {
    e->SetState(0, 3);
    const ZEL::String text = Text(DocCmdText::StartSampling);
    e->SetText(text.AsInterface());
  } else {
    e->SetState(1, 3);
    const ZEL::String text = Text(DocCmdText::Stop);
    e->SetText(text.AsInterface());
  }
  return S_OK;
}

ZEL::String DefaultMacroName(const std::vector<ZEL::String> &names) {
  const ZEL::String form = Text(kDefaultMacroName);
  // Starts one past the number of macros and counts up until the name is free. With "Macro 1" and
  // "Macro 3" present, it tries 3, finds it taken and returns "Macro 4"; the gap at 2 is not
  // filled. The list is finite, so the loop ends as long as the resource text contains %1 and the
  // tries differ.
  for (size_t n = names.size() + 1;; ++n) {
    const ZEL::String name =
        ZEL::String::ReplaceAll(form, ZEL::String(u"%1"), ZEL::String::FromUtf8(std::to_string(n)));
    bool taken = false;
    for (const ZEL::String &other : names) taken = taken || other == name;
    if (!taken) return name;
  }
}

// Returns the lowest command id in the macro range that is not in use. If the first and third ids
// are taken, it gives the second, so ids of deleted macros are used again. The result 0 means that
// the range is full.
DWORD FirstFreeMacroCommand(const std::vector<DWORD> &used) {
  for (DWORD id = DocCmd::MacroCommandFirst; id <= DocCmd::MacroCommandLast; ++id) {
    bool taken = false;
    for (DWORD u : used) taken = taken || u == id;
    if (!taken) return id;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------
// The program's host

namespace {

// Answers the host questions from one document's data, and uses the shared recorder, player and
// application where the state is not the document's own. Each lookup checks for missing objects
// and turns a failed call into a plain no, zero or null, so the enablers need no error handling.
class DocumentHost final : public DocUserInterfaceHost {
 public:
  explicit DocumentHost(DocDataInfo *document) : m_doc(document) {}

  // The document's message entry, so that a macro being recorded sees what goes to the view.
  IMessageHandler *DocumentTarget() override {
    // Needs an actual document behind the data, not just the data object; otherwise ToActiveView
    // gets null and sends nothing.
    return m_doc && m_doc->Document() ? m_doc->HandlerInterface() : nullptr;
  }
  ULONGLONG ActiveViewId() override {
    IDocument *document = m_doc ? m_doc->GetAggDocument() : nullptr;
    CComPtr<IDocView> view;
    ULONGLONG id = 0;
    if (document && SUCCEEDED(document->GetActiveView(&view.p)) && view &&
        FAILED(view->GetViewId(&id)))
      id = 0;
    // Zero stands for no active view: no document, no view or a failed query. The explicit reset
    // above discards whatever a failed GetViewId may have written.
    return id;
  }
  bool DvmTargetsView() override { return false; }
  bool SelectionValid() override {
    IAutoTrevoSelection *selection = m_doc ? m_doc->SelectionObject() : nullptr;
    VARIANT_BOOL has = VARIANT_FALSE;
    return selection && SUCCEEDED(selection->HasSelection(&has)) && has != VARIANT_FALSE;
  }
  bool SelectionIsRecordingRange() override {
    IAutoTrevoSelection *selection = m_doc ? m_doc->SelectionObject() : nullptr;
    VARIANT_BOOL range = VARIANT_FALSE;
    DataSpaceId space{};
    // SelectionValid comes first on purpose: it is true only for a selection that exists, so the
    // calls on the pointer after it cannot meet null. The selection must then be a range, and lie
    // in the records space with word 0.
    return SelectionValid() && SUCCEEDED(selection->IsRangeSelection(&range)) &&
           range != VARIANT_FALSE && SUCCEEDED(selection->GetDataSpace(&space)) &&
           space.id == VEKIds::DataSpaceRecords && space.word == 0;
  }
  // Asks this document, whereas RecorderBusy asks the shared recorder. Stopping and adding steps
  // depend on the first, starting a new recording on the second.
  bool RecordingMacro() override {
    IAutoTrevoDoc *face = Face();
    VARIANT_BOOL on = VARIANT_FALSE;
    return face && SUCCEEDED(face->IsRecordingMacro(&on)) && on != VARIANT_FALSE;
  }
  // A printer object without an error in its data.
  bool CanPrint() override {
    OwlApp *app = VEK::GetOwlApp();
    owl::TPrinter *printer = app ? app->GetPrinter() : nullptr;
    return printer && printer->GetSetup().Error == 0;
  }
  bool BusySampling() override {
    IAutoTrevoDoc *face = Face();
    VARIANT_BOOL busy = VARIANT_FALSE;
    // Compares with S_OK exactly, so a success code such as S_FALSE counts as not busy.
    return face && face->IsBusySampling(0, &busy) == S_OK && busy != VARIANT_FALSE;
  }
  bool MacroPlayerBusy() override {
    MacroPlayerFace *player = Trevo::Host::Get().MacroPlayer();
    return player && player->IsPlaying();
  }
  DWORD RecordCount() override {
    IAutoTrevoDoc *face = Face();
    CComPtr<IRecordData> data;
    // A failed call and a missing data object both count as no records, which disables searching
    // and adding to the data pad.
    if (!face || FAILED(face->GetRecordData(&data.p)) || !data) return 0;
    return NumRecords(data);
  }
  DWORD CommentCount() override { return 0; }
  void ForEachComment(const std::function<bool(LONG, const ZEL::String &)> &) override {}
  bool HasFindToRepeat() override { return false; }
  DWORD DeviceWord() override { return 0; }
  void SetDeviceWord(DWORD) override {}
  void NotifySamplingToggled() override {}
  // The macro-step dialogs, over the application's main window.
  int RunMacroRepeatDialog(DWORD *count) override {
    // The dialog edits an int, so the count goes through a copy that is written back only on OK.
    // Cancel leaves the caller's value untouched.
    int n = int(*count);
    const int result = RunOverMainWindow<RepeatMacroDlg>(&n);
    if (result == IDOK) *count = DWORD(n);
    return result;
  }
  int RunMacroMessageDialog(MacroMessageData *data) override {
    return RunOverMainWindow<MacroMessageDlg>(data);
  }
  int RunMacroWaitDialog(MacroWaitData *data) override {
    return RunOverMainWindow<MacroWaitDlg>(data);
  }
  int RunSoundFileDialog(ZEL::String *path) override {
    // The filter is a list of strings that ends with an empty one. The written \0 ends the pattern
    // and the literal's own terminator supplies the second null that the Windows dialog looks for.
    static const char16_t kFilter[] = u"Wave Files\0*.wav\0";
    // Zero-filled because the dialog reads the buffer as the initial file name; a first character
    // of 0 means none.
    std::vector<WCHAR> file(1024, 0);
    HWND owner = nullptr;
    if (IVEKApplication *app = m_doc ? m_doc->Application() : nullptr) app->GetMainWindow(&owner);
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = kFilter;
    ofn.lpstrFile = file.data();
    // Counted in characters, terminator included, not in bytes.
    ofn.nMaxFile = DWORD(file.size());
    ofn.lpstrDefExt = u"*.wav";
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    // A zero result covers Cancel as well as an error, such as a path too long for the buffer.
    // Both are reported as Cancel and leave path unchanged.
    if (!GetOpenFileNameW(&ofn)) return IDCANCEL;
    *path = ZEL::String(file.data());
    return IDOK;
  }
  // The macro block's selections: recorded, so the dialog keeps its own caption and OK.
  int RunRepeatSelectDialog(RepeatSelectData *data) override {
    IUnknown *document = Face();
    return Trevo::RunOverMainWindow(
        m_doc ? m_doc->Application() : nullptr, [&](owl::TWindow *parent) {
          return ::RunMultipleAddDialog(parent, document, 0, data, true, nullptr);
        });
  }
  int RunDeleteDataDialog(bool *resetStartTime) override {
    return RunOverMainWindow<DeleteDataDialog>(resetStartTime);
  }
  // Writes the two preferences straight into the document's settings registrar.
  int RunControlsDialog() override {
    // Both pointers live until the modal dialog has returned, which matters because the lambda
    // uses them by reference. If the document provides no sink, registrar stays null and is passed
    // on like that.
    CComPtr<IUnknown> sink;
    CComPtr<ISettingsRegistrar> registrar;
    if (IAutoTrevoDoc *face = Face()) face->GetSettingsMessageSink(&sink.p);
    if (sink) sink->QueryInterface(IID_ISettingsRegistrar, reinterpret_cast<void **>(&registrar.p));
    IUnknown *document = m_doc ? m_doc->Identity() : nullptr;
    return Trevo::RunOverMainWindow(m_doc ? m_doc->Application() : nullptr,
                                    [&](owl::TWindow *parent) {
                                      ControlsDlg dialog(parent, registrar, document);
                                      return dialog.Execute();
                                    });
  }
  // ---- The recorder and the Macro menu
  void BeginRecorderBlock(IMessage *block) override {
    if (block) MacroRecorder::Instance()->BeginBlock(block);
  }
  void EndRecorderBlock() override { MacroRecorder::Instance()->EndBlock(); }
  bool RecorderBusy() override { return MacroRecorder::Instance()->Recording(); }
  bool StartRecording() override {
    // The library is checked before the recorder is started: without one a finished macro would
    // have nowhere to go. The status changes only after the recorder has accepted the start.
    if (!Library() || StartMacroRecording(MacroRecorder::Instance()) != S_OK) return false;
    Trevo::Host::Get().SetMacroStatus(3);
    return true;
  }
  // Ends the recording and stores the macro under the name. The steps depend on their order: the
  // old macro of that name goes first, then the ids in use are gathered, then the new macro is
  // stored with a free id.
  void StopRecording(const ZEL::String &name) override {
    MacroLibrary *library = Library();
    // Done before the ids are collected, so the id of the replaced macro is free again and can be
    // given to the new one. An empty name deletes nothing.
    if (!name.IsEmpty() && library) library->DeleteByName(name);
    std::vector<DWORD> used;
    for (size_t i = 0; library && i < library->Count(); ++i)
      used.push_back(library->At(i).GetCommandId());
    const HRESULT hr =
        StopMacroRecording(MacroRecorder::Instance(), library, name, FirstFreeMacroCommand(used));
    // Reset whether or not the macro could be stored, since the recording is over in both cases.
    Trevo::Host::Get().SetMacroStatus(0);
    // The count is tested as well because the next step takes the element at Count() - 1, which
    // would wrap around for an empty library.
    if (hr != S_OK || !library || library->Count() == 0) return;
    CComPtr<IMacroMenuItem> item;
    // Takes the last entry as the one just stored, so this depends on the library adding new
    // macros at the end.
    IMacro *macro = library->At(library->Count() - 1).Get();
    if (macro && SUCCEEDED(macro->QueryInterface(IID_IMacroMenuItem,
                                                 reinterpret_cast<void **>(&item.p))))
      item->SetPlacement((u"Macro|" + name.ToStdWString()).c_str(), name.c_str());
    MacrosChanged();
  }
  std::vector<ZEL::String> MacroNames() override {
    std::vector<ZEL::String> names;
    if (MacroLibrary *library = Library())
      for (size_t i = 0; i < library->Count(); ++i) names.push_back(library->At(i).GetName());
    return names;
  }
  void DeleteMacro(const ZEL::String &name) override {
    MacroLibrary *library = Library();
    // An unknown name returns early, so the document is not marked as changed when nothing was
    // removed.
    if (!library || library->IndexOfName(name) < 0) return;
    library->DeleteByName(name);
    MacrosChanged();
  }
  int RunSaveMacroDialog(ZEL::String *name) override {
    return RunOverMainWindow<MacroSaveDlg>(name);
  }
  // Only Yes counts as consent. No, or a message box that could not be shown, returns false and
  // sends StopRecordingMacro back to its name dialog.
  bool ConfirmReplaceMacro(const ZEL::String &name) override {
    const ZEL::String text =
        ZEL::String::ReplaceAll(Text(kReplaceMacroQuestion), ZEL::String(u"%1"), name);
    return Trevo::RunOverMainWindow(
               m_doc ? m_doc->Application() : nullptr, [&](owl::TWindow *parent) {
                 return ::MessageBoxW(parent ? parent->GetHandle() : nullptr, text.c_str(),
                                      Text(kSaveMacroCaption).c_str(),
                                      MB_YESNO | MB_ICONQUESTION);
               }) == IDYES;
  }
  int RunDeleteMacroDialog(const std::vector<ZEL::String> &names, int *index) override {
    return Trevo::RunOverMainWindow(m_doc ? m_doc->Application() : nullptr,
                                    [&](owl::TWindow *parent) {
                                      MacroDeleteDlg dialog(parent, names, index);
                                      return dialog.Execute();
                                    });
  }
  // Makes the key that goes with an open-window message, from the window id and the instance, so
  // two channels get different keys. The result is null if there is no factory or the factory
  // fails, which OpenWindow tolerates.
  CComPtr<IUnknown> WindowKey(DWORD windowId, DWORD instance) override {
    CComPtr<IUnknown> key;
    if (IKeyFactory *factory = VEK::GetKeyFactory()) {
      CComPtr<ISettingsRegistrarKey> made;
      if (SUCCEEDED(factory->CreateKeyWith2(VEKIds::OpenCloseWindow, windowId, instance,
                                            &VEKPlacement::WindowKeySpace, &made.p)) &&
          made)
        key = static_cast<IUnknown *>(made.p);
    }
    return key;
  }

 private:
  IAutoTrevoDoc *Face() { return m_doc ? m_doc->AutoInterface() : nullptr; }
  // Points into the document's settings and is not owned here. It is fetched anew for each
  // operation and can be null, so callers test it before use.
  MacroLibrary *Library() {
    SettingsDocument *settings = m_doc ? m_doc->SettingsDoc() : nullptr;
    return settings ? &settings->Rep().macros : nullptr;
  }
  // The document's macros changed: it is dirty and the menu lists them anew.
  void MacrosChanged() {
    if (!m_doc) return;
    m_doc->SetDirty(true);
    Trevo::Host::Get().MacrosChanged(*m_doc);
  }
  // Runs the dialog modally over the main window.
  template <class Dialog, class Record>
  int RunOverMainWindow(Record *record) {
    // The dialog is created on the stack with the main window as parent and writes its values
    // through record. Execute returns only when the dialog is closed, so a pointer to a caller's
    // local variable is fine. Handlers compare the returned value with 1, that is IDOK.
    return Trevo::RunOverMainWindow(m_doc ? m_doc->Application() : nullptr,
                                    [record](owl::TWindow *parent) {
                                      Dialog dialog(parent, record);
                                      return dialog.Execute();
                                    });
  }
  // A plain pointer that is neither counted nor deleted, so the host must not be used after the
  // document data is gone. It may be null, and the methods check for that.
  DocDataInfo *m_doc;
};

}  // namespace

// The way for other code to get a DocumentHost, whose class is local to this namespace block. A
// null document is accepted and gives a host with neutral answers about the document.
std::unique_ptr<DocUserInterfaceHost> MakeDocUserInterfaceHost(DocDataInfo *document) {
  return std::make_unique<DocumentHost>(document);
}

void InstallDocUserInterface(DocDataInfo *document, IMessageHandler *documentTarget) {
  if (!document) return;
  // The smart pointer holds a reference during the setup and drops it on return; from then on the
  // object lives by the reference the document holds. The interface owns its host, so both go
  // together.
  CComPtr<TrevoDocUserInterface> ui = new TrevoDocUserInterface(MakeDocUserInterfaceHost(document));
  // The target is set before the document receives the interface, so no command can arrive while
  // there is nowhere to send it.
  ui->SetTarget(documentTarget, false);
  document->SetUserInterface(static_cast<IVEKCommandHandler *>(ui.p));
}

// The entry through CommandHost. It takes the data by reference, so the null check in
// InstallDocUserInterface matters only for direct callers.
void CommandHost::InstallUserInterface(DocDataInfo &data, IMessageHandler *documentTarget) {
  InstallDocUserInterface(&data, documentTarget);
}

}  // namespace Trevo
