// What the document's command handlers share: the data records of the messages they read and
// send (until the message classes carry them), the seams through which they reach actions,
// macro playback, dialogs, the clock and sound, and the pure steps they are built from.
//
// The program's seams do nothing: no action is made, no macro plays, every dialog answers
// Cancel. Tests install their own. Threads: GUI thread only; the installed seam is not owned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <locale>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "data/recording/datainterfaces.h"
#include "framework/sender.h"
#include "framework/vekids.h"
#include "messages/findmessage.h"
#include "messages/guidelinevalue.h"
#include "messages/macroplayer.h"
#include "messages/recordwriter.h"
#include "messages/selectionobject.h"
#include "platform/com/atlbase.h"
#include "platform/win/msgbox.h"
#include "printing/clipboard/textwriter.h"
#include "trevodoccore/autotrevodoc.h"
#include "trevodoccore/docdatafaces.h"
#include "trevodoccore/docfaces.h"
#include "trevodoccore/executor.h"
#include "utility/bitset.h"
#include "utility/zelstring.h"
#include "vekexe/shortcutkeys.h"

struct UnitsConversionRequest;
struct IUnitLibrary;

class DocDataInfo;
class DTrevoDocument;
struct RepeatSelectData;
class Menu;
namespace owl {
class TWindow;
}

namespace Trevo {

// ---------------------------------------------------------------------------------------
// Reading data records

// Walks a message's data record value by value, as its type signature lays it out. A value
// asked for past the record's end, or of a width that does not match, reads as absent.
class RecordReader {
 public:
  // Null or a record without values reads nothing.
  explicit RecordReader(const void *record);
  explicit RecordReader(IMessage *message);
  size_t Count() const { return m_digits.size(); }
  DWORD Digit(size_t i) const { return i < m_digits.size() ? m_digits[i] : 0; }
  // 32-bit values (digits 1, 2, 4).
  bool U32(size_t i, DWORD *value) const;
  LONG I32(size_t i, LONG fallback = 0) const;
  DWORD U32Or(size_t i, DWORD fallback = 0) const;
  // Digit 3.
  double F64(size_t i, double fallback = 0.0) const;
  // Digit 0xB.
  bool I64(size_t i, ULONGLONG *value) const;
  // Digit 7 (empty when absent or null).
  ZEL::String Text(size_t i) const;
  // The writable address of value i (the message's own copy); null when absent.
  BYTE *At(size_t i) const;

 private:
  const BYTE *m_base = nullptr;
  std::vector<DWORD> m_digits;
  std::vector<size_t> m_offsets;
};

// Bytes a value of a signature digit takes; 0 for an unknown digit.
size_t RecordValueSize(DWORD digit);

// ---------------------------------------------------------------------------------------
// Positions of recording data: record << 32 | tick

inline DWORD RecordOf(ULONGLONG position) { return DWORD(position >> 32); }
inline DWORD TickOf(ULONGLONG position) { return DWORD(position); }
inline ULONGLONG PositionOf(DWORD record, DWORD tick) { return ULONGLONG(record) << 32 | tick; }
inline ULONGLONG PositionOf(const TickPosition &p) {
  return PositionOf(DWORD(p.block), DWORD(p.offset));
}
inline TickPosition TickPositionOf(ULONGLONG p) { return {LONG(TickOf(p)), LONG(RecordOf(p))}; }
// Whether a channel has data in a record (no for a negative channel). The record count and
// lengths (NumRecords, RecordLength) are the text writer's.
bool HasChannelData(IRecordData *data, DWORD record, LONG channel);
// Where a view scrolls to show the selection: modes 0 and 1 its active point (the point its
// data face gives; the start when it offers none), 2 its start, 3 its end.
ULONGLONG SelectionScrollPosition(IAutoTrevoSelection *selection, LONG mode);

// ---------------------------------------------------------------------------------------
// Markers

inline constexpr DWORD kMarkerLastWord = 0x80000000;
// The marker message's record: position, channel, value (the float's bits), valid, notify,
// position space id and its two words.
inline constexpr DWORD kMarkerSignature = 0x1141112B;

#pragma pack(push, 4)
struct MarkerMessageRecord {
  DWORD signature = kMarkerSignature;
  ULONGLONG position = kNoPosition;
  LONG channel = -1;
  float value = 0.0f;
  DWORD valid = 0;
  DWORD notify = 0;
  DWORD spaceId = VEKIds::DataSpaceRecords;
  DWORD spaceWord1 = 0;
  DWORD spaceWord2 = 0;
};
#pragma pack(pop)
static_assert(sizeof(MarkerMessageRecord) == 40);

// The marker message's values as the data object's marker record (space words in kind.flags
// and reserved3, the value's bits in reserved1, notify in reserved2, the last word set).
TMarkerInfo MarkerInfoOf(const MarkerMessageRecord &record);
MarkerMessageRecord MarkerRecordOf(const TMarkerInfo &info);

// ---------------------------------------------------------------------------------------
// Guide lines

using ::kGuidelineValueKey;
inline constexpr ULONGLONG kGuidelineChannelMask = 0xC000000080000000ull;
// "Ch" + (channel + 1) + "Guideline" + number.
ZEL::String GuidelineVariableName(DWORD channel, DWORD number);

// The value face of a calculation variable that holds a number.
QV_DEFINE_IID(IZELCalcValueVariable, "{6F873B57-E22F-47A2-93F1-97580F15BFF7}");
struct IZELCalcValueVariable : IUnknown {
  STDMETHOD(SetValue)(double value) PURE;   // 3
  STDMETHOD(GetValue)(double *value) PURE;  // 4
};

// ---------------------------------------------------------------------------------------
// Comments

inline constexpr DWORD kCommentFlags = 0xF7F40000;
inline constexpr size_t kMaxCommentLength = 255;
// The end position of AddCommentAtEnd: record 0xFFFF, tick 0xFFFFFFFF.
inline constexpr ULONGLONG kEndPosition = 0x0000FFFFFFFFFFFFull;

// ---------------------------------------------------------------------------------------
// Find

// The find request is messages/findmessage.h's (kMsgFind and the kinds' faces).
inline constexpr DWORD kSelectionMessageFlags = 0x100021;

// The range SelectPeriod selects around a tick of a record of length ticks with a tick
// period: seconds are made whole ticks, held to the record first.
void PeriodRange(LONG mode, double seconds, double period, LONG length, LONG tick, LONG *start,
                 LONG *end);

// ---------------------------------------------------------------------------------------
// Macro playback

// The framework's macro player, as the handlers use it.
class MacroPlayerFace {
 public:
  virtual ~MacroPlayerFace() = default;
  virtual bool IsPlaying() = 0;
  // Holds playback for milliseconds, showing the text.
  virtual void Wait(int milliseconds, const ZEL::String &text) = 0;
  virtual void Stop() = 0;
  // Ends the current block of the running playback.
  virtual void BreakBlock() = 0;
  // Holds playback until sampling ends (the restarter's condition over the controller's idle
  // state, released by the document's events), showing the text.
  virtual void PauseUntilSamplingEnds(ISamplingController *controller, ISubject *events,
                                      const ZEL::String &text) = 0;
  // Runs the block once, nested at this point of the running playback.
  virtual void NestOnce(IUnknown *block) = 0;
  // Starts playback of the block into the target with the player's play flags.
  virtual void Play(IUnknown *block, IMessageHandler *target, DWORD flags = 0) = 0;
  // Pushes the block on the running playback under the condition, which decides before
  // each pass whether it runs again; false when the player took nothing.
  virtual bool PushBlock(IUnknown *block, IMacroBlockTerminationCondition *condition) {
    (void)block;
    (void)condition;
    return false;
  }
  // Points the running playback at the target, and lets a held playback go on.
  virtual void SetTarget(IMessageHandler *target) { (void)target; }
  virtual void Resume() {}
};

// ---------------------------------------------------------------------------------------
// Waits

enum MacroWaitMode : LONG { kWaitFor = 0, kWaitUntil = 1, kWaitUntilNext = 2 };
inline constexpr UINT kStringWaitSampling = 18692;
inline constexpr UINT kStringWaitFor = 18688;
inline constexpr UINT kStringWaitUntil = 18689;
inline constexpr UINT kStringWaitUntilNext = 18690;
// The seconds a wait lasts: now and midnight are seconds on the local clock's count.
// WaitUntil with a tolerance that is NaN or infinite has none. WaitUntilNext with an
// interval of 0 or less, or any value that is not finite, waits 0.
double MacroWaitSeconds(LONG mode, double value, double tolerance, double now, double midnight);
// Seconds to whole milliseconds, truncated toward zero and held to 0..INT_MAX.
int WaitMilliseconds(double seconds);

// The message box style of an icon index (0 exclamation, 1 information, 2 stop; another
// index none) and the OK-and-Cancel flag.
UINT MessageBoxStyle(LONG icon, bool okCancel);

// Whether a path names a regular file this process can read.
bool IsReadableRegularFile(const ZEL::String &path);

// ---------------------------------------------------------------------------------------
// Multiple add

inline constexpr DWORD kMsgMultiAddSettings = 0x800C005B;
inline constexpr UINT kStringMultiAddTitle = 19438;
// The layout codes of the repeat-select messages by mode (time, comments, event markers,
// pages).
inline constexpr DWORD kRepeatSelectLayout[4] = {0x11313, 0x1713172, 0x11312, 0x1331};

// The text before the first ";" (all of it when there is none); the text keeps what follows
// the ";" (empty when nothing does).
std::u16string SplitSettingsField(std::u16string &text);
// The field readers of the settings text: a number that does not read is 0; a quoted text is
// the one word of the field between its quotes, else empty.
LONG ReadIntField(const std::u16string &field);
long ReadLongField(const std::u16string &field);
double ReadNumberField(const std::u16string &field);
std::u16string ReadQuotedField(const std::u16string &field);
// Presets the settings from a settings text; stored settings stand in for a text without a
// ";" (null: none). Mode words are case-sensitive.
void ApplyMultiAddText(const std::u16string &text, const RepeatSelectData *stored,
                       RepeatSelectData *settings);

// ---------------------------------------------------------------------------------------
// Settings dialogs

inline constexpr UINT kStringDefaultsSaveError = 18532;
inline constexpr int kDialogSave = 101;
inline constexpr int kDialogRevert = 102;

// The modal command block of a dialog: the block message (0x80010014) the dialog-block
// service makes for the command, held as message, as the handler to which the dialog sends
// the messages it produces, and as the container listing them. Sending the block replays
// them into the document as one recorded step.
class ModalCommandGuard {
 public:
  ModalCommandGuard(DWORD commandId, bool showDialog);
  bool ShowDialog() const { return m_show; }
  // Where the dialog sends its messages; null when no collector could be made.
  IMessageHandler *Target() const { return m_target; }
  IMessage *Block() const { return m_block; }
  // The messages collected so far.
  DWORD Count() const;

 private:
  bool m_show;
  CComPtr<IMessageHandler> m_target;
  CComPtr<IMessageContainer> m_container;
  CComPtr<IMessage> m_block;
};

// ---------------------------------------------------------------------------------------
// Units conversion

inline constexpr DWORD kMsgCalcUserUnits = 0x800C0083;
inline constexpr UINT kStringNoUnitsForCalculation = 18607;
inline constexpr size_t kMaxUnitsPreview = 200000;

enum UnitsDataState : LONG {
  kUnitsNoSelection = 0,  // none, or a single point
  kUnitsSeveralRecords = 1,
  kUnitsNoData = 2,
  kUnitsPreview = 3
};

// What the document hands the Units Conversion dialog and reads back.
struct UnitsDialogParams {
  DWORD channel = 0;
  DWORD channelKind = 1;  // 1 raw, 2 calculated with user units; the dialog may answer 4
  ULONGLONG selectionStart = kNoPosition;
  std::vector<float> preview;
  bool hasData = false;
  bool editable = true;
  bool rawChannel = true;
  COLORREF colour = 0x00FF0000;  // pure blue
  LONG action = 0;               // out: 0 whole channel, 1 selection only, 2 setting only
  LONG dataState = kUnitsNoSelection;
  // Out, for a calculated channel: the conversion's text, prefixes and decimal places.
  ZEL::String conversionText, basePrefix, userPrefix;
  DWORD decimals = 0;
  DWORD enabled = 1;
  // In: a copy of the channel's current conversion; out, for a raw channel: the chosen
  // conversion (an IUnitsConversion), counted.
  CComPtr<IUnknown> conversion;
};

// The dialog's request from the document's parameters, and the results back.
void FillUnitsRequest(const UnitsDialogParams &params, IUnitLibrary *library,
                      UnitsConversionRequest &request);
void ReadUnitsRequest(const UnitsConversionRequest &request, UnitsDialogParams &params);

// The selected samples of a channel within one record [start, end): at most 200,000, read
// in chunks into a buffer that grows by half. The state of the preview.
LONG ReadUnitsPreview(IRecordData *data, DWORD channel, ULONGLONG start, ULONGLONG end,
                      std::vector<float> *samples);
// A copy of the channel's conversion that the dialog starts from. For a channel whose
// calculation keeps user units (calculated), the conversion that calculation keeps, when it
// keeps one. Otherwise, with a selection range (two positions), the conversion of the first
// of its records with data for the channel; without one, the channel settings'
// (IZELChannelSettings). The default when none is found.
CComPtr<IUnknown> CurrentUnitsConversion(IRecordData *data, IUnknown *channelSettings,
                                         DWORD channel, const ULONGLONG *range,
                                         bool calculated = false);

// ---------------------------------------------------------------------------------------
// Menus

// A copy of the text with every occurrence of the pattern replaced.
std::u16string ReplaceAll(std::u16string text, std::u16string_view pattern,
                          std::u16string_view replacement);
// The path of an entry: the menu's text and the entry's, each without "&", joined by "|".
std::u16string MenuDisplayPath(std::u16string_view menu, std::u16string_view entry);

// ---------------------------------------------------------------------------------------
// Export as text

inline constexpr UINT kStringExportTitle = 18718;
inline constexpr UINT kStringWriteError = 10800;
inline constexpr UINT kStringFormattingData = 25036;
inline constexpr UINT kStringRegionalSettings = 25037;
inline constexpr HRESULT kErrRegionalSettings = HRESULT(0xA0048210);
inline constexpr LONG kProgressRows = 128;

// The options and the line writer of text export are the clipboard text's too
// (printing/clipboard/textwriter.h, textexportwriter.h).

// The UTF-16 text of a wide stream handed on to a wchar_t stream, a surrogate pair as one
// character (an unpaired surrogate as U+FFFD). A failure or exception of the target fails
// the write.
class WcharStreamBridge final : public std::basic_streambuf<char16_t> {
 public:
  explicit WcharStreamBridge(std::wostream &out) : m_out(out) {}

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char16_t *text, std::streamsize n) override;

 private:
  std::wostream &m_out;
  char16_t m_high = 0;  // a high surrogate waiting for its low half
};

// The wide-to-8-bit conversion of a named locale; a character the code page cannot hold
// sets the failure flag.
class TranslationFailure_codecvt : public std::codecvt_byname<wchar_t, char, std::mbstate_t> {
 public:
  TranslationFailure_codecvt(const char *locale, bool *failed)
      : std::codecvt_byname<wchar_t, char, std::mbstate_t>(locale), m_failed(failed) {}

 protected:
  result do_out(std::mbstate_t &state, const wchar_t *from, const wchar_t *fromEnd,
                const wchar_t *&fromNext, char *to, char *toEnd, char *&toNext) const override;

 private:
  bool *m_failed;
};

// Progress of a long write: Check advances one step and answers true once cancelled.
class ProgressFace {
 public:
  virtual ~ProgressFace() = default;
  virtual bool Check() = 0;
};

// The rows in absolute ticks between two positions of the data.
LONGLONG ExportRowEstimate(IRecordData *data, ULONGLONG start, ULONGLONG end);

class HandlerServices;
// Writes the lines of the options' range (block headers, rows, annotations) in the
// document's time display flags: 0 all written and the stream good, 1 no records or the
// stream not good at the end, 2 cancelled in the progress window (checked every 128 lines).
// Numbers follow the classic locale with ignoreRegionalSettings, else the stream locale.
int WriteDataAsText(IRecordData *data, std::wostream &out, const DataExportOptions &options,
                    HandlerServices &services, DWORD timeFlags = 2);

// ---------------------------------------------------------------------------------------
// The seams

// Runs a modal dialog over the application's main window: its window object, or one made over
// the handle for the time the dialog runs; a null parent without a main window.
int RunOverMainWindow(IVEKApplication *app, const std::function<int(owl::TWindow *parent)> &run);

class HandlerServices {
 public:
  virtual ~HandlerServices() = default;
  // The installed seam; the program's when none is installed.
  static HandlerServices &Get();
  // Null restores the program's.
  static void Set(HandlerServices *services);

  // ---- Actions (E_NOTIMPL and none until they are built)
  // The undoable comment addition (kind 0: an ordinary comment).
  virtual HRESULT MakeAddComment(DocDataInfo &data, LONG channel, const ZEL::String &text,
                                 ULONGLONG position, DWORD kind, DWORD flags, IAction **action);
  // The undoable setting of a channel's calculation from a set-calculation message.
  virtual HRESULT MakeChannelCalc(DocDataInfo &data, IMessage *message, IAction **action);
  // A new number variable of the name (value 0) for the data; its observers are told when
  // its value changes.
  virtual HRESULT MakeCalcVariable(const ZEL::String &name, IUnknown *data,
                                   IZELCalcVariable **variable);

  // ---- Data
  // The data of a position space the data object does not answer (the page display's data
  // until it is built); null when none.
  virtual CComPtr<IRecordData> SpaceData(DocDataInfo &, DWORD /*spaceId*/, DWORD /*word*/) {
    return nullptr;
  }

  // ---- Macros
  // The program's player (trevo/app/macroplayerlink.h); null while there is none.
  virtual MacroPlayerFace *MacroPlayer();
  // Whether the process-wide macro recorder records.
  virtual bool RecorderIsRecording();
  // The macro library of the document's settings; null without one.
  virtual IUnknown *MacroLibrary(DocDataInfo &data);
  // The document's main data view's display face (not counted); null without one.
  virtual IDataDisplay *DataDisplay(DTrevoDocument &) { return nullptr; }
  // The document's script host: whether it records (-1: the document has no host, or one
  // without the recording face). The program's asks the document's component of class
  // VEKIds::SpaceFF44065D_0.
  virtual int ScriptHostRecording(DocDataInfo &data);
  // Tells the document's script host, when it has one, a find's result.
  virtual void SetFindResult(DocDataInfo &, bool) {}

  // ---- Sampling and the document manager
  // The sampling controller's idle tick.
  virtual void TickController(ISamplingController *controller) {
    controller->Tick(0x80000000, 0x80000000);
  }
  // The document manager's closing-normally flag.
  virtual bool ClosingNormally() { return false; }

  // ---- Clock and sound
  // The local clock as seconds since the program's day base, and its midnight.
  virtual void LocalSeconds(double *now, double *midnight);
  virtual DWORD TickCount();
  virtual void PlaySound(const ZEL::String &path);
  // A message box owned by the main window with the application's name as caption.
  virtual int MessageBox(const ZEL::String &text, UINT style);
  // A text of the string table.
  virtual ZEL::String LoadText(UINT id);

  // ---- Document services supplied from outside
  // The document's shortcut key manager, where its menus register their keys (not counted);
  // null without one.
  virtual IShortcutKeyManager *ShortcutService(DocDataInfo &) { return nullptr; }

  // ---- Default settings
  // Saves the document's settings as the defaults (the user's defaults file); negative on
  // failure.
  virtual HRESULT SaveDefaultSettings(DocDataInfo &data);
  // The defaults back to the program's own: the user's defaults file deleted.
  virtual void RevertDefaultSettings();

  // ---- Export
  // The progress window of an export, in steps; null shows none.
  virtual std::unique_ptr<ProgressFace> OpenProgress(DWORD steps, const ZEL::String &caption);
  // The export's options dialog over the process-wide options, with the document's
  // selection (Whole file / Current selection) and channel titles; IDOK to go on.
  virtual int RunTextOptionsDialog(DocDataInfo &data, const ZEL::String &title,
                                   DataExportOptions &options);
  // An error of a string-table text, owned by the application.
  virtual void ReportError(UINT id);

  // ---- Units
  // The data object's set-units operation: 0 the channel and its data, 1 the selection's
  // data, 2 the channel's setting only.
  virtual void SetUnitsConversion(DocDataInfo &data, LONG mode, DWORD channel,
                                  IUnknown *conversion);
  // The channel's calculation: false when it has none; its implementation flags (bit 30:
  // user units; bit 31 alone: a raw channel; 0 without an implementation face) and its class
  // id as the kind.
  virtual bool ChannelCalculation(DocDataInfo &data, DWORD channel, DWORD *flags, DWORD *kind);
  // User units of a calculated channel (mode 0): kept by the channel's calculation.
  virtual void SetCalcUserUnits(DocDataInfo &data, DWORD channel, IUnknown *conversion);
  // The Units Conversion dialog of the application's dialog service: 0 for OK.
  // The Units Conversion dialog through the application over the main window: 0 after OK
  // with the results in params (see FillUnitsRequest and ReadUnitsRequest).
  virtual int RunUnitsDialog(DocDataInfo &, UnitsDialogParams &, IMessageHandler *target);

  // ---- Dialogs (Cancel until they land)
  // Each runs modally over the main window; target is the block's collector. Display
  // Settings hands its messages to target on OK.
  virtual int RunDisplaySettingsDialog(DocDataInfo &, IMessageHandler *target);
  // The chosen style in *style on OK (1).
  virtual int RunCursorDialog(DWORD current, DWORD *style);
  // The menu and shortcut editor over the document's menu tree; outer receives the
  // collected messages on OK; document is asked for its shortcut key manager.
  virtual int RunEditMenuDialog(DocDataInfo &, const Menu &tree, IUnknown *outer,
                                IUnknown *document);
  // kDialogSave, kDialogRevert, or IDCANCEL / IDOK for nothing.
  virtual int RunDefaultSettingsDialog(const ZEL::String &title);
  // Find and Select over the main window: IDOK when the request was handed to target. A
  // caption replaces the dialog's title.
  virtual int RunFindDialog(DocDataInfo &, IMessageHandler *target, const ZEL::String &caption);
  // Timed Add to Data Pad over the main window; the dialog sends the options on OK.
  virtual int RunAutoAddDialog(DocDataInfo &);
  // Multiple Add to Data Pad: true for OK, the settings changed in place.
  virtual bool RunMultipleAddDialog(DocDataInfo &, RepeatSelectData &, bool recording);
};

}  // namespace Trevo
