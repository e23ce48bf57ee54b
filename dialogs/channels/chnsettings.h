// The Channel Settings dialog: a grid of the document's channels over a working copy of its
// channel settings, the columns that extensions add through ICSExtendDialog, the sample-rate
// column and the proxy through which the dialog's hardware messages go. Nothing reaches the
// document before OK; the opener sends the differences.
//
// Threads: GUI thread only.
#pragma once

#include <memory>
#include <vector>

#include "controls/edits/spinedit.h"
#include "controls/grid/gdialog.h"
#include "controls/grid/grid.h"
#include "controls/grid/gridcells.h"
#include "controls/ui/bmptxtbutton.h"
#include "data/settings/channelsettings.h"
#include "data/settings/csdialoginterfaces.h"
#include "platform/com/atlbase.h"
#include "platform/com/refcount.h"
#include "platform/owl/controls/control.h"
#include "platform/owl/controls/edit.h"
#include "platform/vek/vek.h"

namespace ChannelSettingsDlg {

// Control ids of the dialog and its cells.
inline constexpr int kGridId = 101, kTitleId = 102, kOnId = 103, kResetId = 105, kCountLabelId = 106,
                     kCountId = 107, kRangeId = 108, kSameRateId = 109, kDifferentRatesId = 110,
                     kDeviceInputId = 111, kUnitsId = 203, kColourId = 207, kStyleId = 208,
                     kFirstExtensionId = 500, kFirstColourId = 300,
                     kFirstStyleId = 400;
// The stored rate mode and the same-rate message.
inline constexpr DWORD kRateModeMessage = 0x800C0061, kSameRateMessage = 0x800C0062;

// A channel's list of sampling rates, an object of the acquisition hardware.
QV_DEFINE_IID(IChannelRateList, "{D0179392-3897-4BDB-BC56-FD8EB42A354B}");
struct DECLSPEC_NOVTABLE IChannelRateList : IUnknown {
  QV_DEVICE_SLOT(ListSlot3)
  STDMETHOD(GetCount)(LONG *count) PURE;        // 4
  STDMETHOD(Select)(LONG index) PURE;           // 5
  STDMETHOD(GetCurrent)(LONG *index) PURE;      // 6
  QV_DEVICE_SLOT(ListSlot7)
  STDMETHOD(GetCurrentRate)(double *rate) PURE;  // 8
  QV_DEVICE_SLOT(ListSlot9)
  STDMETHOD(GetRate)(LONG index, double *rate) PURE;  // 10
};

// A channel's list of input ranges, an object of the acquisition hardware.
QV_DEFINE_IID(IChannelRangeList, "{20343272-4A74-4A5B-860F-659243393DC4}");
struct DECLSPEC_NOVTABLE IChannelRangeList : IUnknown {
  QV_DEVICE_SLOT(ListSlot3)
  // The ranges' texts (string objects) in list order.
  STDMETHOD(EnumTexts)(DWORD reserved, IEnumUnknown **texts) PURE;  // 4
  STDMETHOD(Select)(LONG index) PURE;                               // 5
  STDMETHOD(GetCurrent)(LONG *index) PURE;                          // 6
};

// The id space of the link events: 1 a channel's range, 2 its units changed.
inline constexpr GUID GUID_LinkEventSpace = qv::MakeGuid("{C8233885-3A77-40B9-96D6-DF3F34ED855F}");
// A channel's hardware flag: its range cannot be changed.
inline constexpr DWORD kRangeReadOnly = 0x4000000;

// The working copy the dialog edits, owned by the opener. The hardware side (rate lists,
// on states, the device's refusals) is answered by the device behind the channel settings;
// without one no channel's hardware can change.
class ChnSettingsCopy {
 public:
  // settings: the clone the dialog edits (held); maxChannels: the largest count offered.
  ChnSettingsCopy(Trevo::ChannelSettings &settings, DWORD maxChannels);
  virtual ~ChnSettingsCopy() = default;

  TrevoDisplayInfo &Display() const { return *display; }
  IZELChannelSettings *Settings() const { return settings; }
  int MaxChannels() const { return maxChannels; }

  // The device's faces; without a device: no rate list, no hardware changes, channels on.
  virtual bool HasDevice() const { return device != nullptr; }
  virtual HRESULT GetRateList(LONG channel, IChannelRateList **list);
  virtual HRESULT GetRangeList(LONG channel, IChannelRangeList **list);
  // The device keeps every channel's units as they are.
  virtual bool UnitsReadOnly() { return false; }
  // Every channel's hardware state read again (the dialog's 3 s timer) or reset.
  virtual void RefreshDevice(UINT timerId);
  virtual void ResetDevice() {}
  // The device's channels and sub-objects; a channel's device flags (both bits 29 and 30:
  // it cannot share a rate; bit 30: it can); whether the device manager holds the rate
  // mode; the subject that reports the device's changes; the device's message handlers,
  // added to the dialog's proxy after its message list.
  virtual LONG DeviceChannelCount();
  virtual LONG DeviceObjectCount() { return 0; }
  virtual DWORD DeviceChannelFlags(LONG /*channel*/) { return 0; }
  virtual bool DeviceManagerHoldsRateMode() { return false; }
  virtual ISubject *DeviceSubject() { return nullptr; }
  virtual void AddDeviceHandlers(IMessageHandler * /*proxy*/) {}
  // With a device: as the device's object of the channel answers; yes when it has none.
  virtual bool CanChangeHardware(LONG channel);
  virtual bool GetChannelOn(LONG channel);
  // False when the device allows the change; else true with its reason.
  virtual bool RefusesChange(LONG channel, ZEL::String &reason);
  virtual void SetChannelOn(LONG channel, bool on);
  // The channel's input as the device names it: "name" or "name (detail)". False, text
  // untouched, without a device or its channel objects.
  bool GetDeviceInputText(LONG channel, ZEL::String &text) const;
  // The dialog opens (1), closes with OK (2) or otherwise (3).
  virtual void NotifyDialog(DWORD kind, ICSExtendDialog *dialog);

  // SetChannelOn after the device's consent; a refusal shows string 10011 and its reason.
  void SetChannelEnabled(LONG channel, bool on);
  // The channel's hardware flags from the channel settings; 0 when they give none.
  virtual DWORD GetHardwareFlags(LONG channel) const;
  // The channel's units conversion; the default one when it has none.
  CComPtr<IUnitsConversion> GetUnits(LONG channel) const;

  std::vector<CComPtr<ICSDialogControl>> extraControls;
  bool sameRate = true;
  // The input-amplifier provider: the channel settings' mapping face.
  CComPtr<IZELChannelMapping> inputAmps;
  // The document's automation face, from which the units dialog reads the channel's data;
  // may be null.
  CComPtr<IUnknown> document;
  // The device behind the channel settings; may be null.
  CComPtr<IChannelDevice> device;

 private:
  TrevoDisplayInfo *display;
  CComPtr<IZELChannelSettings> settings;
  int maxChannels;
};

// The root of the dialog's message tree: a message is offered to the children in order and
// stops at the first that takes it.
class MessageProxy final : public IMessageHandler {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **object) override;
  STDMETHODIMP_(ULONG) AddRef() override { return refs.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP_(int) HandleMessage(IMessage *message) override;
  STDMETHODIMP AddHandler(IMessageHandler *child) override;
  STDMETHODIMP RemoveHandler(IMessageHandler *child) override;
  STDMETHODIMP SetParent(IMessageHandler *) override { return E_NOTIMPL; }
  STDMETHODIMP GetTarget(IMessageHandler **) override { return E_NOTIMPL; }
  STDMETHODIMP_(bool) AcceptsMessage(IMessage *) override { return true; }

 private:
  qv::ObjectCount<ATL::CComSingleThreadModel, qv::DeleteAtZero<1>> refs;
  std::vector<CComPtr<IMessageHandler>> children;
};

// The sample-rate column: a menu of the channel's rates (at most 50, ids 100 + i, those below
// 0.999 per second in "Slow"). An entry whose rate is no positive finite number is listed
// greyed without a text and cannot be chosen.
class CSRateMenu final : public ICSDialogControl, public ICSDialogExclusiveMenu {
 public:
  static constexpr int kMaxEntries = 50, kFirstId = 100;
  CSRateMenu(MessageProxy *proxy, ChnSettingsCopy *copy);

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override;
  STDMETHODIMP_(ULONG) AddRef() override { return refs.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP GetTitle(IZELString **title) override;
  STDMETHODIMP GetWidth(HDC dc, LONG *width) override;
  STDMETHODIMP EndDialog(VARIANT_BOOL, IMessageHandler *) override { return S_OK; }
  STDMETHODIMP GetOrder(LONG *order) override;
  STDMETHODIMP GetKind(LONG *kind) override;
  STDMETHODIMP GetWidthMode(DWORD *mode) override;
  STDMETHODIMP SetParentWindow(HWND) override { return S_OK; }
  STDMETHODIMP IsEnabled(LONG channel, VARIANT_BOOL *enabled) override;
  STDMETHODIMP IsAffectedBy(DWORD event, LONG channel, VARIANT_BOOL *affected) override;

  STDMETHODIMP BuildMenu(LONG channel, HMENU menu) override;
  STDMETHODIMP GetCheckedId(LONG channel, LONG *id) override;
  STDMETHODIMP OnCommand(LONG channel, LONG id, LONG_PTR extra) override;
  STDMETHODIMP GetText(LONG channel, IZELString **text) override;

 private:
  friend struct qv::DeleteAtZero<1>;
  ~CSRateMenu() = default;
  qv::ObjectCount<ATL::CComSingleThreadModel, qv::DeleteAtZero<1>> refs;
  CComPtr<MessageProxy> proxy;
  ChnSettingsCopy *copy;
};

class ChnSettingsDlg;

// The Range combo box's content of one channel.
using GainComboBoxData = owl::TComboBoxData;

// One column of the grid.
struct ColumnInfo {
  int id = 0;
  CComPtr<ICSDialogControl> control;
  owl::TControl *cell = nullptr;
  int order = 0;
  ZEL::String title;
  int width = 0;  // > 0 average characters, < 0 pixels, 0 the control's own
  int drawFlag = 0;

  // The column of an extension control: its title and order, width and draw flag 0, and a
  // cell under parent with id for a button (kind 0) or a menu (kind 1); no cell for another
  // kind.
  static ColumnInfo FromControl(int id, ICSDialogControl *control, owl::TWindow *parent);
};

// The On cell.
class ChnSettingsCheckBox : public TGCheckBox {
 public:
  using TGCheckBox::TGCheckBox;
};

// The grid: row r is channel r.
class ChnSettingsGrid : public TGrid {
 public:
  ChnSettingsGrid(ChnSettingsDlg *dialog, ChnSettingsCopy *copy);
  ~ChnSettingsGrid() override;

  // A device event: its id and argument (a pointer to the channel, or to the link key).
  void DeviceEvent(DWORD event, const void *argument);
  // Hears no more device events (the dialog closes).
  void DetachDevice();

  void *GetCellBuffer(int row, int id) override;
  void *GetCellData(int row, int id) override;
  void StoreCell(int row, int id, void *data) override;
  void CellChanged(int row, int id, void *data) override;
  int GetCellState(int row, int id) override;
  // A kind-0 extension column's button: OnClick once with the dialog's timer paused; a kind-1
  // column's menu: built for the row, the choice handed to OnCommand.
  void ExtensionCommand(int index, HWND cell = nullptr);
  // Redraws the linked channels' range and units cells and the extension cells affected.
  void RefreshLinked(DWORD event, const std::vector<LONG> &channels);
  // The same for the channels the channel settings list under a link key, or under row's.
  void RefreshLinkedKey(DWORD event, ULONGLONG key, LONG row = -1);
  void RefreshLinkedTo(DWORD event, LONG row);
  // The Units cell's button: the units dialog over the row's conversion; after OK the new
  // conversion is stored for the row.
  void CmUnits();
  void NotifyControls(DWORD event, LONG channel);
  // The colour popup's choice id (300 + palette index) stored for the row; its Style cell
  // redrawn. False for an id outside the palette.
  bool ChooseColour(int row, int id);
  // The style popup's choice id (400 + width row + 256 x column; column 0 points, 1 joined)
  // stored for the row. False for an id outside the 6 x 2 choices.
  bool ChooseStyle(int row, int id);
  // The style popup's id of a record: its width's row (row 0 for a width not offered).
  static int StyleIdOf(const ChannelDisplayInfo &record);

 protected:
  void EvDrawItem(uint ctrlId, const DRAWITEMSTRUCT &drawInfo) override;
  void EvMeasureItem(uint ctrlId, MEASUREITEMSTRUCT &measureInfo) override;
  // The extension cells' clicks arrive here, and only here.
  owl::TResult EvCommand(uint id, HWND control, uint notifyCode) override;

 private:
  ChnSettingsDlg *dialog;
  ChnSettingsCopy *copy;
  owl::uint16 onValue = 0;
  char16_t titleBuffer[256] = {};
  char16_t inputBuffer[256] = {};
  ZEL::String cellText;
  ZEL::String unitsText;
  ChannelDisplayInfo displayRecord;
  std::vector<COLORREF> menuColours;
  COLORREF styleColour = RGB(0, 0, 255);
  bool storing = false;
  // Hands the device subject's events to DeviceEvent.
  class Observer final
      : public qv::RefCounted<ATL::CComSingleThreadModel, qv::FixedCount<2, 1>, IObserver> {
   public:
    explicit Observer(ChnSettingsGrid *grid) : grid(grid) {}
    STDMETHODIMP QueryInterface(REFIID iid, void **object) override;
    STDMETHODIMP AttachTo(ISubject *) override { return S_OK; }
    STDMETHODIMP OnObserverEvent(ISubject *, DWORD event, void *argument) override;

   private:
    ChnSettingsGrid *grid;
  } observer{this};
  CComPtr<ISubject> subject;
};

class ChnSettingsDlg
    : public TGDialog,
      public qv::RefCounted<ATL::CComSingleThreadModel, qv::FixedCount<>, ICSExtendDialog> {
 public:
  static constexpr UINT kTimerId = 1, kTimerPeriod = 3000;
  // registrar and handler are held; handler receives the kept messages on OK.
  ChnSettingsDlg(owl::TWindow *parent, ChnSettingsCopy *copy, ISettingsRegistrar *registrar,
                 IMessageHandler *handler, owl::TModule *module = nullptr);
  ~ChnSettingsDlg() override;

  // ICSExtendDialog; the dialog's life is the modal call.
  STDMETHODIMP QueryInterface(REFIID iid, void **object) override;
  STDMETHODIMP AddControl(LONG reserved, ICSDialogControl *control) override;
  STDMETHODIMP GetMessageList(LONG reserved, IMessageHandler **list) override;

  const std::vector<ColumnInfo> &Columns() const { return columns; }
  const std::vector<CComPtr<ICSDialogControl>> &Controls() const { return controls; }
  // The Range cell's list of row; null beyond the channels the dialog offers.
  GainComboBoxData *RangeData(int row);
  IMessageHandler *MessageList() const { return messageList; }
  ChnSettingsGrid *Grid() const { return grid; }
  MessageProxy *Proxy() const { return proxy; }
  TValidatedRangeSpinEdit *CountEdit() const { return countEdit; }
  bool TimerRunning() const { return timerId != 0; }
  void PauseTimer();
  void ResumeTimer();
  void Destroy(int retVal) override;

 protected:
  void SetupWindow() override;
  owl::TResult EvCommand(uint id, HWND control, uint notifyCode) override;
  void EvTimer(uint id) override;
  void EvVScroll(uint scrollCode, uint thumbPos, HWND control) override;

 private:
  void CmOk();
  void CmHelp();
  void CmReset();
  void CmRateMode();
  void NumChannelsChanged();
  void FitColumns();
  void Close(bool ok);
  void SendRateMode(IMessageHandler *target, DWORD flags);

  ChnSettingsCopy *copy;
  ChnSettingsGrid *grid = nullptr;
  ChnSettingsCheckBox *onBox = nullptr;
  TGEdit *titleEdit = nullptr;
  TGEdit *deviceInputEdit = nullptr;
  TGComboBox *rangeCombo = nullptr;
  TGButton *unitsButton = nullptr;
  ZELControls::TBmpTxtButton *helpButton = nullptr;
  std::vector<GainComboBoxData> rangeData;
  TGButton *colourCell = nullptr;
  TGButton *styleCell = nullptr;
  TValidatedRangeSpinEdit *countEdit = nullptr;
  owl::TRadioButton *sameRate = nullptr;
  owl::TRadioButton *differentRates = nullptr;
  UINT_PTR timerId = 0;
  CComPtr<IMessageHandler> commandHandler;
  CComPtr<IMessageHandler> messageList;
  CComPtr<MessageProxy> proxy;
  CComPtr<ISettingsRegistrar> registrar;
  std::vector<ColumnInfo> columns;
  std::vector<CComPtr<ICSDialogControl>> controls;
  DWORD flags = 0;
  bool setUpDone = false;
  bool closed = false;
  bool columnsFilled = false;
};

}  // namespace ChannelSettingsDlg
