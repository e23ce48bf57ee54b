// What the document's command handlers share: the data records of the messages they read and
// send (until the message classes carry them), the commands' part of the program's host
// (actions, macro playback, dialogs, the clock and sound), and the pure steps they are built
// from.
//
// The program's host reaches actions, the macro player and the dialogs through CommandHost
// below; tests install a fake host. Threads: GUI thread only.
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
#include "framework/messagerecord.h"
#include "messages/selectionobject.h"
#include "platform/com/atlbase.h"
#include "platform/win/msgbox.h"
#include "printing/clipboard/textwriter.h"
#include "trevodoccore/autotrevodoc.h"
#include "trevodoccore/docdatafaces.h"
#include "trevodoccore/docfaces.h"
#include "trevodoccore/executor.h"
#include "trevo/document/docservices.h"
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

// Writes the lines of the options' range (block headers, rows, annotations) in the
// document's time display flags: 0 all written and the stream good, 1 no records or the
// stream not good at the end, 2 cancelled in the progress window (checked every 128 lines).
// Numbers follow the classic locale with ignoreRegionalSettings, else the stream locale.
int WriteDataAsText(IRecordData *data, std::wostream &out, const DataExportOptions &options,
                    Host &services, DWORD timeFlags = 2);

// ---------------------------------------------------------------------------------------
// The commands' part of the program's host

// Runs a modal dialog over the application's main window: its window object, or one made over
// the handle for the time the dialog runs; a null parent without a main window.
int RunOverMainWindow(IVEKApplication *app, const std::function<int(owl::TWindow *parent)> &run);

// What the program's host (trevo/app/programhost.h) answers from here: actions by class, the
// macro recorder, dialogs over the main window, the clock and sound, saving the defaults,
// export and units.
class CommandHost : public Host {
 public:
  HRESULT MakeAddComment(DocDataInfo &data, LONG channel, const ZEL::String &text,
                         ULONGLONG position, DWORD kind, DWORD flags, IAction **action) override;
  HRESULT MakeChannelCalc(DocDataInfo &data, IMessage *message, IAction **action) override;
  HRESULT MakeCalcVariable(const ZEL::String &name, IUnknown *data,
                           IZELCalcVariable **variable) override;
  bool RecorderIsRecording() override;
  IUnknown *MacroLibrary(DocDataInfo &data) override;
  int ScriptHostRecording(DocDataInfo &data) override;
  void LocalSeconds(double *now, double *midnight) override;
  DWORD TickCount() override;
  void PlaySound(const ZEL::String &path) override;
  int MessageBox(const ZEL::String &text, UINT style) override;
  ZEL::String LoadText(UINT id) override;
  HRESULT SaveDefaultSettings(DocDataInfo &data) override;
  std::unique_ptr<ProgressFace> OpenProgress(DWORD steps, const ZEL::String &caption) override;
  int RunTextOptionsDialog(DocDataInfo &data, const ZEL::String &title,
                           DataExportOptions &options) override;
  void ReportError(UINT id) override;
  void SetUnitsConversion(DocDataInfo &data, LONG mode, DWORD channel,
                          IUnknown *conversion) override;
  bool ChannelCalculation(DocDataInfo &data, DWORD channel, DWORD *flags, DWORD *kind) override;
  void SetCalcUserUnits(DocDataInfo &data, DWORD channel, IUnknown *conversion) override;
  int RunUnitsDialog(DocDataInfo &, UnitsDialogParams &, IMessageHandler *target) override;
  int RunDisplaySettingsDialog(DocDataInfo &, IMessageHandler *target) override;
  int RunCursorDialog(DWORD current, DWORD *style) override;
  int RunEditMenuDialog(DocDataInfo &, const Menu &tree, IUnknown *outer,
                        IUnknown *document) override;
  int RunDefaultSettingsDialog(const ZEL::String &title) override;
  int RunFindDialog(DocDataInfo &, IMessageHandler *target, const ZEL::String &caption) override;
  int RunAutoAddDialog(DocDataInfo &) override;
  bool RunMultipleAddDialog(DocDataInfo &, RepeatSelectData &, bool recording) override;
  void TickController(ISamplingController *controller) override;
};

}  // namespace Trevo
