// The Units Conversion dialog of one channel: the user unit, its decimal places and a
// straight line from base to user units given by two calibration points (or a point and a
// difference), with the channel's selected samples drawn in a data pane beside a drag scale
// from which base values can be picked. The dialog edits a UnitsConversionRequest and
// changes no channel itself; on Preview and OK its message collector delivers to the
// dialog's message handler. GUI thread only; run modally by RunUnitsConversionDialog.
#pragma once

#include <exception>
#include <memory>
#include <vector>

#include "analysis/units/unitsrequest.h"
#include "controls/edits/errorprovider.h"
#include "controls/edits/unitscontrol.h"
#include "controls/scales/comdragscale.h"
#include "controls/ui/bmptxtbutton.h"
#include "controls/ui/dialoggeometry.h"
#include "controls/ui/placement.h"
#include "controls/ui/sicnbutton.h"
#include "platform/com/atlbase.h"
#include "platform/com/refcount.h"
#include "platform/owl/dialogs/dialog.h"
#include "platform/vek/vek.h"

namespace ZELUnits {

// A conversion whose arithmetic left the finite numbers (a gain or offset that is infinite
// or NaN); floating-point faults do not trap here, so the dialog tests for it.
struct BadArithmetic : std::exception {
  const char *what() const noexcept override { return "units arithmetic out of range"; }
};

class UnitConvertDialog;

// The argument of the document event (id 39 of the document's id space) a pick fires: the
// picked band as positions (record << 32 | tick), the end one past the last sample.
struct UnitsPickEvent {
  INT32 channel;
  INT32 channelKind;
  INT32 point;  // 0 the first point, 1 the second
  LONGLONG start;
  LONGLONG end;
};

// The samples of the selection as a trace, the band the user drags over it, and markers at
// the band's maximum, minimum and mean. It follows the raw-to-pixel map of the drag scale.
class UnitConvertDataPane
    : public owl::TWindow,
      public qv::RefCounted<ATL::CComSingleThreadModel, qv::FixedCount<>, IDragScaleObserver> {
 public:
  static constexpr int kMarkerStrip = 18;  // pixels on the right kept for the markers
  static constexpr int kMarkerSize = 16;
  static constexpr int kMaxY = 16000;

  struct Band {
    int start = 0, end = 0;
  };
  struct Statistics {
    int first = 0, last = 0;
    double minimum = 0, maximum = 0, mean = 0;
  };

  UnitConvertDataPane(UnitConvertDialog *dialog, std::shared_ptr<const std::vector<float>> samples,
                      int count);
  ~UnitConvertDataPane() override;

  // IUnknown: the dialog's window tree owns the pane; the count never deletes it.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  // IDragScaleObserver
  STDMETHODIMP OnDragStart(int, int) override { return S_OK; }
  STDMETHODIMP OnUserRescale(int, int) override { return S_OK; }
  STDMETHODIMP OnScaleChanged(int id, int reserved, const double *geometry) override;
  STDMETHODIMP OnAutoScale(int) override { return E_NOTIMPL; }
  STDMETHODIMP GetDataRange(int, double *, short *) override { return E_NOTIMPL; }

  // More than 4 samples and a trace area at least one pixel wide.
  bool Drawable() const;
  int TraceWidth() const { return clientWidth - kMarkerStrip; }
  // Samples per pixel of the trace area (0 when it has no width).
  double SamplesPerPixel() const;
  const Band &CurrentBand() const { return band; }
  const Statistics &BandStatistics() const { return stats; }
  double MapScale() const { return mapScale; }
  double MapOffset() const { return mapOffset; }
  // Makes [startX, endX) the band and recomputes its statistics.
  void SetBand(int startX, int endX);

  // The trace of count samples into a width-pixel area with y = (v + offset) x scale,
  // clamped to +-16000: one vertical line per column when there are more samples than
  // pixels, else a polyline. The pen is the caller's.
  static void DrawTrace(HDC dc, const float *samples, int count, int width, double scale,
                        double offset);
  static int YOf(double v, double scale, double offset);

 protected:
  void GetWindowClass(WNDCLASSW &wc) override;
  LPCWSTR GetClassName() override { return u"UnitConvertDataPane"; }
  void Paint(owl::TDC &dc, bool erase, owl::TRect &rect) override;
  void EvLButtonDown(owl::uint modKeys, const owl::TPoint &p) override;
  void EvLButtonDblClk(owl::uint modKeys, const owl::TPoint &p) override;
  void EvSize(owl::uint sizeType, const owl::TSize &size) override;
  void EvMouseMove(owl::uint modKeys, const owl::TPoint &p) override;
  void EvLButtonUp(owl::uint modKeys, const owl::TPoint &p) override;
  void EvCaptureChanged(HWND gaining) override;

 private:
  void ComputeStatistics();
  RECT BandRect() const;
  void DrawMarkers(HDC dc);
  // Moves the inverted band to the current one, inverting only where the two differ.
  void ShowBand();
  // Shows the band and its markers.
  void ShowBandAndMarkers();
  void FollowCursor(int x);
  void FinishSelection();

  UnitConvertDialog *dialog;
  std::shared_ptr<const std::vector<float>> samples;
  int count;
  double mapScale = 1.0, mapOffset = 0;
  Band band, bandBeforePress;
  Statistics stats;
  int clientWidth = 0, clientHeight = 0;
  ZELControls::InvertedBandRect inverted{this};
  bool selecting = false;
  DECLARE_RESPONSE_TABLE(UnitConvertDataPane);
};

// The drag scale beside the pane: the framework's drag-scale control made through its class
// object, released when the holder goes.
class CDragScale {
 public:
  static constexpr int kWidth = 48;
  CDragScale() = default;
  ~CDragScale();
  CDragScale(const CDragScale &) = delete;
  CDragScale &operator=(const CDragScale &) = delete;

  bool Create(HWND parent, int inset);
  IDragScale *Face() const { return scale; }
  HWND Handle() const { return window; }

 private:
  IDragScale *scale = nullptr;
  HWND window = nullptr;
};

class UnitConvertDialog : public owl::TDialog, public WindowLocation {
 public:
  // Template ids.
  static constexpr int kMethodId = 132, kOnId = 101, kOffId = 102;
  static constexpr int kPick1Id = 118, kPick2Id = 119, kPickDeltaId = 120;
  static constexpr int kRaw1Id = 113, kUser1Id = 111, kRaw2Id = 112, kUser2Id = 110;
  static constexpr int kRow2LabelId = 133, kUnit1LabelId = 134, kUnit2LabelId = 135;
  static constexpr int kRaw1ErrorId = 1128, kRaw2ErrorId = 1129, kUser1ErrorId = 1126,
                       kUser2ErrorId = 1127;
  static constexpr int kDecimalsId = 108, kDecimalsSpinId = 131, kPaneFrameId = 122;
  static constexpr int kAllDataId = 103, kNewDataId = 121, kBlocksId = 104;
  static constexpr int kPreviewId = 105;
  static constexpr int kValueLimit = 20;
  static constexpr DWORD kTagChanged = 0x40000000, kTagUnchanged = 0x80000000;
  static constexpr WCHAR kDelta = u'\u0394';

  UnitConvertDialog(owl::TWindow *parent, UnitsConversionRequest &request, IMessageHandler *handler,
                    owl::TResId resource, IUnknown *document, owl::TModule *module = nullptr,
                    int flags = 0);
  ~UnitConvertDialog() override;

  UnitsConversionRequest &Request() { return request; }
  UnitConvertDataPane *Pane() const { return pane; }
  IDragScale *Scale() const { return dragScale.Face(); }
  bool DeltaLayout() const { return deltaLayout; }
  ZELControls::ErrorProvider *Indicator(int id) const;
  // Half the height of the shared scale font.
  int HalfFontHeight() const { return halfFont; }

  // Reading the controls into the request; true when the check passed.
  bool ReadControls();
  // Rewrites the edits whose indicators are hidden; false after a bad arithmetic.
  bool RefreshEdits();
  // Gives the drag scale a conversion made from the request's definition.
  bool ShowConversion();
  // The picks a double-click in the pane makes.
  void PickFromBand();

 protected:
  void SetupWindow() override;
  void CmOk() override;
  void Paint(owl::TDC &dc, bool erase, owl::TRect &rect) override;
  // The invalid-settings warning; modal.
  virtual void ShowSettingsWarning();

 private:
  friend class UnitConvertDataPane;
  bool Check();
  void ApplyLayout(bool delta);
  void EditChanged();
  void UnitChanged(ZELControls::UnitsControl &control);
  void MethodChanged();
  void CmOn();
  void CmOff();
  void CmPreview();
  void CmHelp();
  void CmPick1();
  void CmPick2();
  void CmPickDelta();
  void CmNothing() {}
  void Raw1Lost();
  void Raw2Lost();
  void EditChanged113() { EditChanged(); }
  void PickPoint(int point);
  void Deliver();
  void BadArithmeticMessage();
  void SetEdit(int id, const ZEL::String &text);
  ZEL::String EditText(int id) const;
  ZEL::String BaseText(double plainValue, bool delta) const;
  bool Checked(int id) const;
  void Check(int id, bool on);
  void NotifyPick(int point);

  UnitsConversionRequest &request;
  UnitConvData original;
  CComPtr<IMessageHandler> handler;
  CComPtr<IUnknown> document;
  CComPtr<IUnknown> collector;
  UnitConvertDataPane *pane;
  CDragScale dragScale;
  ZELControls::UnitsControlCallbacks unitCallbacks;
  ZELControls::UnitsControl *units;
  ZELControls::ErrorProvider *raw1Error, *raw2Error, *user1Error, *user2Error;
  ZELControls::TBmpTxtButton *helpButton;
  TSICNButton *pick1, *pick2, *pickDelta;
  double values[4] = {0, 0, 1.0, 1.0};  // first base, second base, first user, second user
  bool deltaLayout = false, setUp = false, updating = false;
  int halfFont = 0;
  DECLARE_RESPONSE_TABLE(UnitConvertDialog);
};

// Runs the dialog modally: E_FAIL without a window, request or handler; 2 when the document
// is not a document; 0 after OK, 1 otherwise.
HRESULT RunUnitsConversionDialog(HWND window, UnitsConversionRequest *request,
                                  IMessageHandler *handler, IUnknown *document);

}  // namespace ZELUnits
