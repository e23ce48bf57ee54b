// Message, command, event and class ids: the constant ids by name and one accessor per
// dynamic id, VEKIds::<Role>_<n> (Document, Framework, Channel) or
// VEKIds::Space<first 8 hex digits of the GUID>_<n>.
//
// A dynamic id is (space index << 16) | n, the space index being what the message factory
// (COMClassObjectAccessor<IMessageFactory>) assigns to the space's GUID. Each GUID's index
// is asked once per process and shared by every accessor of that space; each accessor then
// keeps its id. A lookup that fails (no factory, a failure, or index 0) caches nothing: the
// accessor answers 0, which no table row or handler matches, and asks again next time.
//
// Threads: accessors may be called from any thread; two first calls at once ask the factory
// once per space and answer the same id.
#pragma once

#include <atomic>

#include "platform/vek/vek_ids.h"

namespace VEK {
// The id space of a GUID in this process, asked of the message factory once per GUID;
// 0 while the factory cannot give it (asked again next time).
WORD IdSpaceOf(const GUID &space);
}  // namespace VEK

namespace vek_detail {
template <const GUID &Space, WORD N>
inline std::atomic<DWORD> g_dynamicId{0};
}  // namespace vek_detail

// The space accessor: (space of Space) << 16 | N, computed once per process; 0 while the
// space is unknown (asked again next time).
template <const GUID &Space, WORD N>
DWORD VEKDynamicId() {
  DWORD v = vek_detail::g_dynamicId<Space, N>.load(std::memory_order_acquire);
  if (v == 0) {
    WORD space = VEK::IdSpaceOf(Space);
    if (space != 0) {
      v = VEKMakeId(space, N);
      vek_detail::g_dynamicId<Space, N>.store(v, std::memory_order_release);
    }
  }
  return v;
}

// The fast-path copy for event-table code: the cached id when there is one, else the space
// accessor. Both read the same cache, so either may run first.
template <const GUID &Space, WORD N>
inline DWORD VEKDynamicIdFast() {
  DWORD v = vek_detail::g_dynamicId<Space, N>.load(std::memory_order_acquire);
  return v != 0 ? v : VEKDynamicId<Space, N>();
}

// A constant id as an id source of event tables and records.
template <DWORD Id>
constexpr DWORD VEKConstId() {
  return Id;
}

// Id spaces.
inline constexpr GUID GUID_VEKDocumentSpace =
    qv::MakeGuid("{3A7D80F0-59D6-11D3-80AE-005004AD3C53}");
inline constexpr GUID GUID_VEKMessageClassSpace =
    qv::MakeGuid("{34A74B90-0DBC-11D3-B870-008048C36FE8}");
inline constexpr GUID GUID_VEKChannelSpace = qv::MakeGuid("{4B0E4BC0-0DBD-11D3-B870-008048C36FE8}");
inline constexpr GUID GUID_VEKSpace4EC14960 =
    qv::MakeGuid("{4EC14960-9464-11D2-B7E7-008048C36FE8}");
inline constexpr GUID GUID_VEKSpace87D10242 =
    qv::MakeGuid("{87D10242-0F0D-11D3-B871-008048C36FE8}");
inline constexpr GUID GUID_VEKSpace87D10240 =
    qv::MakeGuid("{87D10240-0F0D-11D3-B871-008048C36FE8}");
inline constexpr GUID GUID_VEKSpaceA01E0F88 =
    qv::MakeGuid("{A01E0F88-E28D-4839-943D-043C2C336A03}");
inline constexpr GUID GUID_VEKSpaceFF44065D =
    qv::MakeGuid("{FF44065D-C18C-4217-9CCD-12303EE830ED}");
inline constexpr GUID GUID_VEKSpaceE5FDDFDD =
    qv::MakeGuid("{E5FDDFDD-9AF6-41B5-98CB-1F42E523A819}");
inline constexpr GUID GUID_VEKSpaceCC67F537 =
    qv::MakeGuid("{CC67F537-D32A-40C4-81B6-0BA26908ABED}");
inline constexpr GUID GUID_VEKSpaceC783D4E3 =
    qv::MakeGuid("{C783D4E3-486B-4B18-AEE6-6F6CBED516D5}");
inline constexpr GUID GUID_VEKSpace743AFA10 =
    qv::MakeGuid("{743AFA10-0E4F-11D3-B871-008048C36FE8}");
inline constexpr GUID GUID_VEKSpace00668B09 =
    qv::MakeGuid("{00668B09-832A-497D-A112-A01EF02CB23C}");
// The message boxes of the save dialog and of the message loop's OLE error box.
inline constexpr GUID GUID_VEKSpaceDB873D41 =
    qv::MakeGuid("{DB873D41-A619-4243-BC9B-8C27FF2186F4}");
// The channel-name reset messages.
inline constexpr GUID GUID_VEKSpace99359304 =
    qv::MakeGuid("{99359304-0B95-4A5E-8302-E6642598D42D}");
// The device manager's class and events (the global data flag's component; event 29: the
// settings went to the hardware).
inline constexpr GUID GUID_VEKDeviceSpace = qv::MakeGuid("{A34A93C5-FFD3-4A10-9AB6-74A61B28C5EA}");

// The class category every view class registers in.
inline constexpr GUID CATID_VEKViewClasses = qv::MakeGuid("{D6F52E80-B34D-11D3-80C7-005004AD3C53}");

namespace VEKIds {

// --- Dynamic ids ---------------------------------------------------------------------------

#define QV_VEKID(Name, Space, N) \
  inline DWORD Name() { return VEKDynamicId<Space, N>(); }

QV_VEKID(Document_0, GUID_VEKDocumentSpace, 0)
QV_VEKID(Document_1, GUID_VEKDocumentSpace, 1)
QV_VEKID(Document_2, GUID_VEKDocumentSpace, 2)
QV_VEKID(Document_3, GUID_VEKDocumentSpace, 3)
QV_VEKID(Document_4, GUID_VEKDocumentSpace, 4)
QV_VEKID(Document_5, GUID_VEKDocumentSpace, 5)
QV_VEKID(Document_6, GUID_VEKDocumentSpace, 6)
QV_VEKID(Document_7, GUID_VEKDocumentSpace, 7)
QV_VEKID(Document_8, GUID_VEKDocumentSpace, 8)
QV_VEKID(Document_9, GUID_VEKDocumentSpace, 9)
QV_VEKID(Document_10, GUID_VEKDocumentSpace, 10)
QV_VEKID(Document_11, GUID_VEKDocumentSpace, 11)
QV_VEKID(Document_13, GUID_VEKDocumentSpace, 13)
QV_VEKID(Document_14, GUID_VEKDocumentSpace, 14)
QV_VEKID(Document_15, GUID_VEKDocumentSpace, 15)
QV_VEKID(Document_16, GUID_VEKDocumentSpace, 16)
QV_VEKID(Document_25, GUID_VEKDocumentSpace, 25)
QV_VEKID(Document_28, GUID_VEKDocumentSpace, 28)
QV_VEKID(Document_29, GUID_VEKDocumentSpace, 29)
QV_VEKID(Document_35, GUID_VEKDocumentSpace, 35)
QV_VEKID(Document_36, GUID_VEKDocumentSpace, 36)
QV_VEKID(Document_37, GUID_VEKDocumentSpace, 37)
QV_VEKID(Document_39, GUID_VEKDocumentSpace, 39)
QV_VEKID(Document_56, GUID_VEKDocumentSpace, 56)

QV_VEKID(Framework_2, GUID_VEKFrameworkSpace, 2)
QV_VEKID(Framework_3, GUID_VEKFrameworkSpace, 3)
QV_VEKID(Framework_5, GUID_VEKFrameworkSpace, 5)
QV_VEKID(Framework_9, GUID_VEKFrameworkSpace, 9)
QV_VEKID(Framework_16, GUID_VEKFrameworkSpace, 16)
QV_VEKID(Framework_17, GUID_VEKFrameworkSpace, 17)
QV_VEKID(Framework_20, GUID_VEKFrameworkSpace, 20)
QV_VEKID(Framework_21, GUID_VEKFrameworkSpace, 21)
QV_VEKID(Framework_22, GUID_VEKFrameworkSpace, 22)

QV_VEKID(Channel_0, GUID_VEKChannelSpace, 0)
QV_VEKID(Channel_11, GUID_VEKChannelSpace, 11)
QV_VEKID(Channel_17, GUID_VEKChannelSpace, 17)
QV_VEKID(Channel_19, GUID_VEKChannelSpace, 19)

QV_VEKID(Space4EC14960_0, GUID_VEKSpace4EC14960, 0)
QV_VEKID(Space4EC14960_2, GUID_VEKSpace4EC14960, 2)
QV_VEKID(Space4EC14960_6, GUID_VEKSpace4EC14960, 6)
QV_VEKID(Space4EC14960_7, GUID_VEKSpace4EC14960, 7)
QV_VEKID(Space4EC14960_11, GUID_VEKSpace4EC14960, 11)

QV_VEKID(Space87D10242_1, GUID_VEKSpace87D10242, 1)
QV_VEKID(Space87D10242_7, GUID_VEKSpace87D10242, 7)
QV_VEKID(Space87D10242_10, GUID_VEKSpace87D10242, 10)
QV_VEKID(Space87D10242_11, GUID_VEKSpace87D10242, 11)
QV_VEKID(Space87D10242_12, GUID_VEKSpace87D10242, 12)
QV_VEKID(Space87D10242_13, GUID_VEKSpace87D10242, 13)
QV_VEKID(Space87D10242_14, GUID_VEKSpace87D10242, 14)
QV_VEKID(Space87D10242_15, GUID_VEKSpace87D10242, 15)
QV_VEKID(Space87D10242_16, GUID_VEKSpace87D10242, 16)
QV_VEKID(Space87D10242_17, GUID_VEKSpace87D10242, 17)

QV_VEKID(Space87D10240_2, GUID_VEKSpace87D10240, 2)
QV_VEKID(Space87D10240_8, GUID_VEKSpace87D10240, 8)
QV_VEKID(Space87D10240_11, GUID_VEKSpace87D10240, 11)
QV_VEKID(Space87D10240_48, GUID_VEKSpace87D10240, 48)
QV_VEKID(Space87D10240_56, GUID_VEKSpace87D10240, 56)
QV_VEKID(Space87D10240_57, GUID_VEKSpace87D10240, 57)

QV_VEKID(Space00668B09_1, GUID_VEKSpace00668B09, 1)
QV_VEKID(Space00668B09_3, GUID_VEKSpace00668B09, 3)

QV_VEKID(SpaceA01E0F88_0, GUID_VEKSpaceA01E0F88, 0)
QV_VEKID(SpaceFF44065D_0, GUID_VEKSpaceFF44065D, 0)
QV_VEKID(SpaceE5FDDFDD_0, GUID_VEKSpaceE5FDDFDD, 0)
QV_VEKID(SpaceCC67F537_0, GUID_VEKSpaceCC67F537, 0)
QV_VEKID(SpaceC783D4E3_0, GUID_VEKSpaceC783D4E3, 0)

#undef QV_VEKID

// Id n of the space {87D10240-0F0D-11D3-B871-008048C36FE8}; 0 while the space is unknown.
inline DWORD Space87D10240(WORD n) {
  WORD space = VEK::IdSpaceOf(GUID_VEKSpace87D10240);
  return space ? VEKMakeId(space, n) : 0;
}

// --- Constant ids --------------------------------------------------------------------------

// Framework messages, handled by the document.
inline constexpr DWORD OpenView = 0x80010000;
inline constexpr DWORD CloseView = 0x80010001;
inline constexpr DWORD CutMsg = 0x80010007;
inline constexpr DWORD CopyMsg = 0x80010008;
inline constexpr DWORD PasteMsg = 0x80010009;
inline constexpr DWORD PrintMsg = 0x8001000B;
inline constexpr DWORD PrintPreviewMsg = 0x8001000C;
inline constexpr DWORD PageSetupMsg = 0x8001000D;
inline constexpr DWORD SelectAllMsg = 0x8001000E;
inline constexpr DWORD PlayMacroOld = 0x8001000F;
inline constexpr DWORD ModalCommandBlock = 0x80010014;
inline constexpr DWORD OpenCloseWindow = 0x80010016;
inline constexpr DWORD SetMenuItemLockStateOld = 0x80010017;
inline constexpr DWORD SetMenuItemDisplayStateOld = 0x80010018;
inline constexpr DWORD SetMenuItemAccelOld = 0x80010019;
inline constexpr DWORD SetMenuItemToolBarStateOld = 0x8001001A;
inline constexpr DWORD CreateViewInstance = 0x8001001B;
inline constexpr DWORD SetMenuItemLockState = 0x8001001C;
inline constexpr DWORD SetMenuItemDisplayState = 0x8001001D;
inline constexpr DWORD SetMenuItemAccel = 0x8001001E;
inline constexpr DWORD SetMenuItemToolBarState = 0x8001001F;
inline constexpr DWORD OpenCloseSidebar = 0x80010020;
inline constexpr DWORD OpenViewEx = 0x80010021;
inline constexpr DWORD OpenCloseWindowEx = 0x80010022;
inline constexpr DWORD ClearEx = 0x80010024;
inline constexpr DWORD DockAll = 0x80010027;

// Macro blocks and framework document events.
inline constexpr DWORD MacroRepeatBlock = 0x80040002;
inline constexpr DWORD MacroRepeatMessageClass = 0x80000006;
inline constexpr DWORD FrameworkDocumentEvent0 = 0x80050000;
inline constexpr DWORD FrameworkDocumentEvent1 = 0x80050001;
// Sent before a save (and by a view to its document when the view closes), and when a
// document is being destroyed.
inline constexpr DWORD FrameworkDocumentEvent4 = 0x80050004;
inline constexpr DWORD FrameworkDocumentEvent8 = 0x80050008;

// A view of a document became current (the argument: the top-level document).
inline constexpr DWORD ContextChanged = 0x80060002;

// An event of the application's components that the document only answers.
inline constexpr DWORD Event800A0002 = 0x800A0002;

// Message-box ids: the question a box asks.
inline constexpr DWORD BoxOpenFailed = 0x800B0006;
inline constexpr DWORD BoxSettingsUnreadable = 0x800B0021;

// Document messages.
inline constexpr DWORD SetSelectionOld = 0x800C0001;
inline constexpr DWORD SetCursorStyle = 0x800C0002;
inline constexpr DWORD AddCommentAtEnd = 0x800C0003;
inline constexpr DWORD AddCommentAtInsertionPoint = 0x800C0004;
inline constexpr DWORD ShowLinesBetweenBlocks = 0x800C0005;
inline constexpr DWORD ShowComments = 0x800C0006;
inline constexpr DWORD SetDrawCommentLines = 0x800C0007;
inline constexpr DWORD TruthDisplaySetting = 0x800C0008;
inline constexpr DWORD ShowGraticule = 0x800C0009;
inline constexpr DWORD SetGraticuleColor = 0x800C000A;
inline constexpr DWORD Display = 0x800C000B;
inline constexpr DWORD NumericDisplaySetting = 0x800C000C;
inline constexpr DWORD ColourDisplaySetting = 0x800C000D;
inline constexpr DWORD SetGraticuleStyle = 0x800C000E;
inline constexpr DWORD DataOperationMode1 = 0x800C000F;
inline constexpr DWORD DataOperationMode0 = 0x800C0010;
inline constexpr DWORD SetTimeMode = 0x800C0011;
inline constexpr DWORD OpenDisplaySettingsDialog = 0x800C0014;
inline constexpr DWORD OpenCursorPreferencesDialog = 0x800C0016;
inline constexpr DWORD OpenUnitsConversionDialog = 0x800C0017;
inline constexpr DWORD OpenMenuPrefsDialog = 0x800C0018;
inline constexpr DWORD AcceptedWithoutAction = 0x800C0019;
inline constexpr DWORD ClearUndoHistory = 0x800C001A;
inline constexpr DWORD UndoMsg = 0x800C001E;
inline constexpr DWORD RedoMsg = 0x800C001F;
inline constexpr DWORD SetChannelCalculation = 0x800C0023;
inline constexpr DWORD MultiAddIntervalBlock = 0x800C0024;
inline constexpr DWORD RepeatWhileSelectionInBlock = 0x800C0025;
inline constexpr DWORD RepeatSelectBlock = 0x800C0026;
inline constexpr DWORD WaitWhileSampling = 0x800C0027;
inline constexpr DWORD Find = 0x800C0028;
inline constexpr DWORD FindNext = 0x800C0029;
inline constexpr DWORD OpenNewDocumentSettingsDialog = 0x800C002B;
inline constexpr DWORD GotoStart = 0x800C002C;
inline constexpr DWORD GotoEnd = 0x800C002D;
inline constexpr DWORD SetLeftXCompression = 0x800C0030;
inline constexpr DWORD SetRightXCompression = 0x800C0031;
inline constexpr DWORD PositionSplitBar = 0x800C0032;
inline constexpr DWORD SetChannelHeights = 0x800C0033;
inline constexpr DWORD SaveUnderNewName = 0x800C0037;
inline constexpr DWORD MessageBox = 0x800C0038;
inline constexpr DWORD Wait = 0x800C0039;
inline constexpr DWORD PlaySoundFile = 0x800C003A;
inline constexpr DWORD SetMarkerAtSelection = 0x800C0041;
inline constexpr DWORD OpenFindDialog = 0x800C0043;
inline constexpr DWORD DisplayDate = 0x800C0044;
inline constexpr DWORD MarkerMsg = 0x800C0045;
inline constexpr DWORD PreviousSelection = 0x800C0046;
inline constexpr DWORD NextSelection = 0x800C0047;
inline constexpr DWORD DisplayInSweepMode = 0x800C0049;
inline constexpr DWORD SetChannelDataRange = 0x800C004A;
inline constexpr DWORD SetDrawCommentText = 0x800C004B;
inline constexpr DWORD SetCommentText = 0x800C004E;
inline constexpr DWORD Save = 0x800C004F;
inline constexpr DWORD AutoScaleMsg = 0x800C0050;
inline constexpr DWORD OpenAutoAddToDataPadDialog = 0x800C0052;
inline constexpr DWORD ShowCommentAdvanced = 0x800C0056;
inline constexpr DWORD RepeatSelectSettings = 0x800C0057;
inline constexpr DWORD OpenFileAppendDialog = 0x800C0059;
inline constexpr DWORD MultiAddSettings = 0x800C005B;
inline constexpr DWORD RepeatSelectEachBlock = 0x800C005D;
inline constexpr DWORD OpenImportMacrosDialog = 0x800C005E;
inline constexpr DWORD ToggleLineAndDotLineType = 0x800C005F;
inline constexpr DWORD AddCommentAtPosition = 0x800C0064;
inline constexpr DWORD OpenAddCommentDialog = 0x800C0065;
inline constexpr DWORD SetMarker = 0x800C0067;
inline constexpr DWORD SetSelection = 0x800C0068;
inline constexpr DWORD ShowChannelSamplesAsDots = 0x800C0069;
inline constexpr DWORD CloseMiniWindows = 0x800C006A;
inline constexpr DWORD AddChannel = 0x800C006B;
inline constexpr DWORD MultipleAddSettingsText = 0x800C006C;
inline constexpr DWORD SmartTile = 0x800C006D;
inline constexpr DWORD TileMiniWindows = 0x800C006E;
inline constexpr DWORD ActivateNextDocument = 0x800C006F;
inline constexpr DWORD RestoreLayout = 0x800C0070;
inline constexpr DWORD RemoveLayout = 0x800C0073;
inline constexpr DWORD RefreshLayout = 0x800C0074;
inline constexpr DWORD EditLayout = 0x800C0075;
inline constexpr DWORD AddLayout = 0x800C0076;
inline constexpr DWORD SetTimedAddToDataPadOptions = 0x800C0078;
inline constexpr DWORD OpenAddCommentDialogViewSpecific = 0x800C007F;
inline constexpr DWORD SetBackgroundColor = 0x800C0080;
inline constexpr DWORD SetChannelTraceColor = 0x800C0081;
inline constexpr DWORD SetCalcUserUnits = 0x800C0083;
inline constexpr DWORD SetGuidelinesInfo = 0x800C0084;
inline constexpr DWORD SetGuidelineRegionInfo = 0x800C0085;
inline constexpr DWORD SetGuidelineValue = 0x800C0086;
inline constexpr DWORD ContinuousAutoScaleMsg = 0x800C0087;
inline constexpr DWORD SetPSDPlotChannelHeights = 0x800C008A;
inline constexpr DWORD ExportResampledData = 0x800C008B;
inline constexpr DWORD OpenGuideLinesDialog = 0x800C008D;
inline constexpr DWORD ShowSidebar = 0x800C0097;
inline constexpr DWORD SetChannelDataYRangeRelative = 0x800C009A;
inline constexpr DWORD ChannelUseStepInterpolation = 0x800C009C;
inline constexpr DWORD FileSaveAsDialog = 0x800C009D;
inline constexpr DWORD FileSaveSelectionDialog = 0x800C009E;
inline constexpr DWORD FileSaveSettingsDialog = 0x800C009F;
inline constexpr DWORD FileExportDialog = 0x800C00A0;
inline constexpr DWORD SaveAsSilent = 0x800C00A1;

// Data spaces: positions counted in records (blocks of samples) or on pages.
inline constexpr DWORD DataSpaceRecords = 0x801E0000;
inline constexpr DWORD DataSpacePages = 0x801E0001;

// Framework commands and the top-level menus.
inline constexpr DWORD CmdUndo = 0x800E0000;
inline constexpr DWORD CmdRedo = 0x800E0001;
inline constexpr DWORD MenuFile = 0x800E000B;
inline constexpr DWORD MenuEdit = 0x800E000C;
inline constexpr DWORD MenuSetup = 0x800E000D;
inline constexpr DWORD MenuCommands = 0x800E000E;
inline constexpr DWORD MenuWindow = 0x800E000F;
inline constexpr DWORD MenuHelp = 0x800E0010;
inline constexpr DWORD CmdPrint = 0x80170000;
inline constexpr DWORD CmdPrintPreview = 0x80170001;
inline constexpr DWORD CmdPageSetup = 0x80170002;
inline constexpr DWORD CmdCutData = 0x80170003;
inline constexpr DWORD CmdCopyData = 0x80170004;
inline constexpr DWORD CmdPaste = 0x80170005;
inline constexpr DWORD CmdPasteAtEnd = 0x80170006;
inline constexpr DWORD CmdClear = 0x80170007;
inline constexpr DWORD CmdSelectAll = 0x80170008;
inline constexpr DWORD CmdAutoScale = 0x80170009;
inline constexpr DWORD CmdContinuousAutoScale = 0x8017000A;

// Document commands.
inline constexpr DWORD CmdSaveSelection = 0x80150000;
inline constexpr DWORD CmdAppend = 0x80150001;
inline constexpr DWORD CmdClearChannel = 0x8015000C;
inline constexpr DWORD CmdDefaultSettings = 0x8015000D;
inline constexpr DWORD CmdMenuPreferences = 0x8015000E;
inline constexpr DWORD CmdControlsPreferences = 0x8015000F;
inline constexpr DWORD CmdCursorPreferences = 0x80150010;
inline constexpr DWORD CmdDisplaySettings = 0x80150011;
inline constexpr DWORD CmdChannelSettings = 0x80150012;
inline constexpr DWORD CmdAddComment = 0x80150019;
inline constexpr DWORD CmdMarkerMinimum = 0x8015001A;
inline constexpr DWORD CmdMarkerMaximum = 0x8015001B;
inline constexpr DWORD CmdMarkerFirst = 0x8015001C;
inline constexpr DWORD CmdMarkerLast = 0x8015001D;
inline constexpr DWORD CmdGotoStart = 0x8015001F;
inline constexpr DWORD CmdGotoEnd = 0x80150020;
inline constexpr DWORD CmdFind = 0x80150021;
inline constexpr DWORD CmdFindNext = 0x80150022;
inline constexpr DWORD CmdOpenView21 = 0x80150023;
inline constexpr DWORD CmdZoomView = 0x80150024;
inline constexpr DWORD CmdCommentsView = 0x80150026;
inline constexpr DWORD CmdRangeFirst = 0x80150028;
inline constexpr DWORD CmdRangeLast = 0x80150128;
inline constexpr DWORD MenuDvm = 0x80150129;
inline constexpr DWORD CmdDvmTime = 0x8015012A;
inline constexpr DWORD CmdDvmDate = 0x8015012B;
inline constexpr DWORD CmdWindowRangeFirst = 0x8015012C;
inline constexpr DWORD CmdWindowRangeLast = 0x8015022C;
inline constexpr DWORD CmdMacroWait = 0x80150230;
inline constexpr DWORD CmdMacroPlaySound = 0x80150231;
inline constexpr DWORD CmdMacroMessage = 0x80150232;
inline constexpr DWORD CmdMacroRepeatSelectEvery = 0x80150233;
inline constexpr DWORD CmdMacroRepeatSelect = 0x80150234;
inline constexpr DWORD CmdMacroBeginRepeat = 0x80150235;
inline constexpr DWORD CmdMacroEndBlock = 0x80150236;
inline constexpr DWORD CmdMacroRepeatWhileSelectionIn = 0x80150237;
inline constexpr DWORD CmdMacroWaitWhileSampling = 0x80150238;
inline constexpr DWORD CmdMacroSend = 0x80150239;
inline constexpr DWORD MenuPreferences = 0x8015023E;
inline constexpr DWORD MenuSetMarker = 0x80150241;
inline constexpr DWORD CmdTimedAddToDataPad = 0x80150243;
inline constexpr DWORD CmdSetSelection = 0x80150245;
inline constexpr DWORD CmdStartSampling = 0x80150246;
inline constexpr DWORD CmdMacroRepeatSelectEachBlock = 0x80150247;
inline constexpr DWORD CmdImportMacros = 0x80150248;
inline constexpr DWORD CmdSend80000000 = 0x80150249;
inline constexpr DWORD CmdListComments = 0x8015024A;
inline constexpr DWORD CmdSaveSettings = 0x8015024B;
inline constexpr DWORD CmdExport = 0x8015024D;
inline constexpr DWORD CmdOpenView22 = 0x8015024E;

}  // namespace VEKIds
