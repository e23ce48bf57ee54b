/*
 * Runs the modal dialog that ties a channel's base units to user units by two points, or by one
 * point and a difference. A band dragged over the sample trace yields statistics that the pick
 * buttons or a double-click turn into edit text. Edits flow through EditChanged, ReadControls and
 * Check, which fill request.definition and values; RefreshEdits then prints values back and
 * ShowConversion passes the definition to the drag scale. The scale in turn reports its mapping to
 * the pane, so that trace and scale line up. The setUp and updating flags keep the dialog's own
 * writes from counting as typing.
 */
#include "analysis/units/unitconvertdialog.h"

#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>

#include "analysis/units/units_res.h"
#include "controls/scales/dragscaleclass.h"
#include "controls/ui/helpbutton.h"
#include "controls/ui/settingswarning.h"
#include "data/units/units_res.h"
#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "platform/controls/commctrl.h"
#include "platform/controls/stdctrl.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/loaders.h"
#include "platform/owl/controls/edit.h"
#include "platform/owl/controls/validate.h"
#include "platform/owl/windows/windowev.h"
#include "platform/vek/vek_ids.h"
#include "platform/win/dialog.h"
#include "platform/win/input.h"
#include "platform/win/msgbox.h"
#include "platform/win/window.h"
#include "trevodoccore/autotrevodoc.h"
#include "utility/text/numtext.h"
#include "utility/text/resstring.h"

namespace ZELUnits {

namespace {

ZEL::String Res(UINT id) {
  ZEL::String text;
  ZEL::LoadResString(text, nullptr, id, true);
  return text;
}

// Six significant digits in general notation, as a stream writes a double.
ZEL::String Number(double v) {
  // The classic locale keeps the decimal point a dot and leaves out digit grouping, whatever the
  // global locale is. 1234567 comes out as 1.23457e+06.
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << v;
  return ZEL::String::FromUtf8(out.str());
}

// Prints a set number of decimals, so Fixed(2.5, 3) gives 2.500. Decimals outside 0 to 15 are
// pulled to the nearer end.
ZEL::String Fixed(double v, int decimals) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out.setf(std::ios::fixed);
  out.precision(std::clamp(decimals, 0, 15));
  out << v;
  return ZEL::String::FromUtf8(out.str());
}

// RefreshEdits and ShowConversion test this first and throw BadArithmetic, so an infinite or NaN
// gain reaches neither the edits nor the scale.
bool Finite(const UnitConvData &d) {
  return std::isfinite(d.userGain) && std::isfinite(d.userOffset) &&
         std::isfinite(d.userPrefixedGain);
}

// Puts the delta sign in front unless the text already starts with it, so a stored text that has
// the sign is not given a second one.
ZEL::String WithDelta(const ZEL::String &text) {
  if (text.c_str()[0] == UnitConvertDialog::kDelta) return text;
  ZEL::String out;
  out += UnitConvertDialog::kDelta;
  out += text;
  return out;
}

// The owner of a dialog run over a window of any kind.
struct Owner {
  // Uses the TWindow already tied to the handle when there is one, and otherwise wraps the handle
  // in an alias owned by this struct. The struct must therefore outlive any dialog that has window
  // as its parent.
  explicit Owner(HWND parent) {
    window = owl::TWindow::GetWindowPtr(parent);
    if (!window && parent) {
      alias = std::make_unique<owl::TWindow>(parent);
      window = alias.get();
    }
  }
  std::unique_ptr<owl::TWindow> alias;
  owl::TWindow *window = nullptr;
};

// The lookup runs once, on the first call, and its result is kept even when it is null. The static
// holds the reference and callers borrow the pointer, so they must not release it.
IGenericClassObject *CollectorClass() {
  static CComPtr<IGenericClassObject> cls = [] {
    CComPtr<IGenericClassObject> c;
    if (IVEKClassRegistry *registry = VEK::GetClassRegistry())
      registry->GetClassObject(VEKClassIds::MessageCollector, IID_IGenericClassObject,
                               reinterpret_cast<void **>(&c.p));
    return c;
  }();
  return cls;
}

// Cached like CollectorClass, but when the registry yields nothing the class built into
// ZELControls takes its place. The constructor asks it for the label height and CDragScale::Create
// for the scale itself.
IDragScaleClassObject *ScaleClass() {
  static CComPtr<IDragScaleClassObject> cls = [] {
    CComPtr<IDragScaleClassObject> c;
    if (IVEKClassRegistry *registry = VEK::GetClassRegistry())
      registry->GetClassObject(VEKIds::Framework_9(), IID_IDragScaleClassObject,
                               reinterpret_cast<void **>(&c.p));
    if (!c) c = ZELControls::GetDragScaleClass();
    return c;
  }();
  return cls;
}

}  // namespace

// ---- The data pane

DEFINE_RESPONSE_TABLE1(UnitConvertDataPane, owl::TWindow)
  EV_WM_LBUTTONDOWN,
  EV_WM_LBUTTONUP,
  EV_WM_LBUTTONDBLCLK,
  EV_WM_MOUSEMOVE,
  EV_WM_SIZE,
  EV_WM_CAPTURECHANGED,
END_RESPONSE_TABLE;

UnitConvertDataPane::UnitConvertDataPane(UnitConvertDialog *dialog,
                                         std::shared_ptr<const std::vector<float>> samples,
                                         int count)
    : owl::TWindow(dialog, nullptr), dialog(dialog), samples(std::move(samples)), count(count) {
  // The parameter samples has been moved from by now, so the member must be named through this.
  // Clamping count to the vector's size lets DrawTrace and ComputeStatistics index up to count - 1
  // without a further check.
  if (!this->samples) this->count = 0;
  else this->count = std::clamp(count, 0, int(this->samples->size()));
  // Position and size are placeholders; the dialog's SetupWindow moves the pane into its frame,
  // and EvSize then records the real client size.
  Attr.Style = WS_CHILD | WS_VISIBLE;
  Attr.X = 0;
  Attr.Y = 0;
  Attr.W = 10;
  Attr.H = 10;
}

UnitConvertDataPane::~UnitConvertDataPane() = default;

STDMETHODIMP UnitConvertDataPane::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IDragScaleObserver>(this, iid, out);
}

// Takes the mapping used by YOf, y = (v + mapOffset) * mapScale. The two geometry values serve as
// they come unless the scale can convert 0 and 1 to pixels, in which case the mapping is worked
// out from those.
STDMETHODIMP UnitConvertDataPane::OnScaleChanged(int, int, const double *geometry) {
  if (!geometry) return E_POINTER;
  mapScale = geometry[0];
  mapOffset = geometry[1];
  // The scale reports its pixels from its own top; the pane lies lower by the scale's
  // overhang, so the map is taken from two of the scale's pixels in pane coordinates.
  IDragScale *scale = dialog ? dialog->Scale() : nullptr;
  HWND scaleWindow = dialog ? dialog->dragScale.Handle() : nullptr;
  double p0 = 0, p1 = 0;
  if (scale && scaleWindow && GetHandle() && SUCCEEDED(scale->DataValueToPixel(0, &p0)) &&
      SUCCEEDED(scale->DataValueToPixel(1, &p1)) && p1 != p0 && std::isfinite(p1 - p0)) {
    POINT origin{0, 0};
    ::MapWindowPoints(scaleWindow, GetHandle(), &origin, 1);
    // Solving YOf for two known points gives the scale as p1 - p0 and the offset as pane pixel of
    // 0 over scale. With p0 = 100, p1 = 99.5 and origin.y = -8, the scale is -0.5 and the offset
    // 92 / -0.5 = -184; value 0 then lands on -184 * -0.5 = 92, which is 100 - 8.
    mapScale = p1 - p0;
    mapOffset = (p0 + origin.y) / mapScale;
  }
  if (GetHandle()) ::InvalidateRect(GetHandle(), nullptr, TRUE);
  return S_OK;
}

void UnitConvertDataPane::GetWindowClass(WNDCLASSW &wc) {
  owl::TWindow::GetWindowClass(wc);
  // Windows sends WM_LBUTTONDBLCLK only to window classes with this style; without it
  // EvLButtonDblClk would not run.
  wc.style |= CS_DBLCLKS;
}

// Four samples or fewer count as nothing to draw. Painting, selecting and the statistics all ask
// this first, which also keeps a null samples pointer from being used, since count is then 0.
bool UnitConvertDataPane::Drawable() const { return count > 4 && TraceWidth() > 0; }

double UnitConvertDataPane::SamplesPerPixel() const {
  return TraceWidth() > 0 ? double(count) / TraceWidth() : 0;
}

// Clamps while the value is still a double, because converting an infinite or too large double to
// int is undefined. NaN needs its own test, as clamp would let it through.
int UnitConvertDataPane::YOf(double v, double scale, double offset) {
  double y = (v + offset) * scale;
  if (!(y == y)) y = 0;  // NaN
  return int(std::clamp(y, double(-kMaxY), double(kMaxY)));
}

// With more samples than pixels, each column gets one vertical line from its lowest to its highest
// value, so short peaks stay visible. Otherwise the samples are joined by a polyline.
void UnitConvertDataPane::DrawTrace(HDC dc, const float *v, int n, int width, double scale,
                                    double offset) {
  if (n <= 0 || width <= 0 || !v) return;
  if (n > width) {
    // Column c holds the samples i with trunc(i x width / n) = c.
    const long long ln = n, lw = width;
    for (long long c = 0; c < lw; ++c) {
      // Both bounds are c * n / width rounded up, so neighbouring columns share no sample and
      // leave none out. For n = 10 and width = 4 the columns hold samples 0-2, 3-4, 5-7 and 8-9.
      // The products are 64-bit because c * n can exceed an int.
      const long long first = (c * ln + lw - 1) / lw, end = ((c + 1) * ln + lw - 1) / lw;
      if (first >= end) continue;
      float lo = v[first], hi = v[first];
      for (long long i = first + 1; i < end; ++i) {
        lo = v[i] < lo ? v[i] : lo;
        hi = v[i] > hi ? v[i] : hi;
      }
      const int a = YOf(lo, scale, offset), b = YOf(hi, scale, offset);
      // The sign of scale decides which of the two values lies higher on screen, hence the
      // sorting. LineTo leaves out its end point, so starting at bottom + 1 draws at least one
      // pixel even when top equals bottom.
      const int top = std::min(a, b), bottom = std::max(a, b);
      ::MoveToEx(dc, int(c), bottom + 1, nullptr);
      ::LineTo(dc, int(c), top);
    }
    return;
  }
  // Here n is at most width, so the step is one pixel or more. Five samples over 100 pixels land
  // on x = 0, 20, 40, 60 and 80.
  const double step = double(width) / n;  // pixels per sample
  std::vector<POINT> points;
  points.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    const double x = i * step;
    if (x > width) break;
    points.push_back(POINT{int(x), YOf(v[i], scale, offset)});
  }
  if (points.size() > 1) ::Polyline(dc, points.data(), int(points.size()));
}

// Picks the picture from request.dataState: plain grey without a selection, a centred message for
// data that can't be shown, or else trace, band and markers. The band is inverted after the trace
// so that the trace shows through it.
void UnitConvertDataPane::Paint(owl::TDC &tdc, bool, owl::TRect &) {
  HDC dc = static_cast<HDC>(tdc.GetHandle());
  RECT all{0, 0, clientWidth, clientHeight};
  const INT32 state = dialog ? dialog->Request().dataState : UnitsConversionRequest::kNoSelection;
  if (state == UnitsConversionRequest::kNoSelection) {
    HBRUSH grey = ::CreateSolidBrush(RGB(192, 192, 192));
    ::FillRect(dc, &all, grey);
    ::DeleteObject(grey);
    return;
  }
  if (state == UnitsConversionRequest::kNotContinuous ||
      state == UnitsConversionRequest::kNoData) {
    ::FillRect(dc, &all, ::GetSysColorBrush(COLOR_BTNFACE));
    const ZEL::String text = Res(state == UnitsConversionRequest::kNotContinuous
                                     ? IDS_UNITS_NOT_CONTINUOUS
                                     : IDS_UNITS_NO_DATA);
    // The font belongs to the dialog, so it is selected out again below but not deleted.
    HFONT font = dialog ? HFONT(::SendMessageW(dialog->GetHandle(), WM_GETFONT, 0, 0)) : nullptr;
    HGDIOBJ old = font ? ::SelectObject(dc, font) : nullptr;
    ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
    ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
    // Centred as a block: measure the wrapped text, then place it.
    RECT measure = all;
    ::DrawTextW(dc, text.c_str(), -1, &measure, DT_CENTER | DT_WORDBREAK | DT_CALCRECT);
    RECT place = all;
    place.top = std::max(LONG(0), LONG((clientHeight - (measure.bottom - measure.top)) / 2));
    ::DrawTextW(dc, text.c_str(), -1, &place, DT_CENTER | DT_VCENTER | DT_WORDBREAK);
    if (old) ::SelectObject(dc, old);
    return;
  }
  if (state != UnitsConversionRequest::kDataPresent || !Drawable()) return;
  HPEN pen = ::CreatePen(PS_SOLID, 1, dialog->Request().traceColour);
  HGDIOBJ oldPen = ::SelectObject(dc, pen);
  DrawTrace(dc, samples->data(), count, TraceWidth(), mapScale, mapOffset);
  ::SelectObject(dc, oldPen);
  ::DeleteObject(pen);
  // The painted band is the one later moves invert back.
  inverted.rect = owl::TRect(0, 0, 0, 0);
  // The trace has just been drawn without a band, so the record of what is inverted on screen must
  // start empty. If it kept the old rectangle, the next ShowBand would work from a band that is no
  // longer there.
  inverted.shown = false;
  if (band.end != band.start) {
    const RECT r = BandRect();
    ::InvertRect(dc, &r);
    inverted.rect = owl::TRect(r);
    inverted.shown = true;
  }
  DrawMarkers(dc);
}

// Puts the edges in order, since dragging to the left leaves end below start. Equal edges mean no
// band and give an empty rectangle.
RECT UnitConvertDataPane::BandRect() const {
  if (band.end == band.start) return RECT{0, 0, 0, 0};
  return RECT{std::min(band.start, band.end), 2, std::max(band.start, band.end), clientHeight - 2};
}

// Clears the strip at the right edge before anything else, so old marks vanish even when there is
// no band to replace them. Each mark is centred on the pixel row of its value.
void UnitConvertDataPane::DrawMarkers(HDC dc) {
  RECT strip{clientWidth - (kMarkerStrip - 1), 0, clientWidth, clientHeight};
  ::FillRect(dc, &strip, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
  if (band.end == band.start) return;
  HDC memory = ::CreateCompatibleDC(dc);
  const struct {
    int image;
    double value;
  } marks[] = {{IDB_UNITS_MARK_MAX, stats.maximum},
               {IDB_UNITS_MARK_MIN, stats.minimum},
               {IDB_UNITS_MARK_MEAN, stats.mean}};
  for (const auto &m : marks) {
    HBITMAP image = ::LoadBitmapW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(m.image));
    if (!image) continue;
    HGDIOBJ old = ::SelectObject(memory, image);
    // SRCAND keeps the strip white wherever the bitmap is white, so marks that overlap don't blank
    // each other out.
    const int y = YOf(m.value, mapScale, mapOffset) - kMarkerSize / 2;
    ::BitBlt(dc, clientWidth - kMarkerSize, y, kMarkerSize, kMarkerSize, memory, 0, 0, SRCAND);
    ::SelectObject(memory, old);
    ::DeleteObject(image);
  }
  ::DeleteDC(memory);
}

// Moves the inverted band to where band now is. A pending paint has to run first: it draws the new
// band and records it in inverted, and MoveTo must start from that record, not from one the paint
// is about to replace.
void UnitConvertDataPane::ShowBand() {
  if (!GetHandle()) return;
  // A pending paint draws the band itself.
  if (::GetUpdateRect(GetHandle(), nullptr, FALSE)) ::UpdateWindow(GetHandle());
  inverted.MoveTo(owl::TRect(BandRect()));
}

void UnitConvertDataPane::ShowBandAndMarkers() {
  ShowBand();
  if (!GetHandle()) return;
  if (HDC dc = ::GetDC(GetHandle())) {
    DrawMarkers(dc);
    ::ReleaseDC(GetHandle(), dc);
  }
}

void UnitConvertDataPane::SetBand(int startX, int endX) {
  band = Band{startX, endX};
  ComputeStatistics();
  ShowBandAndMarkers();
}

// Turns the band's pixels into sample numbers and scans them, both ends included. With 1000
// samples over 200 pixels there are 5 samples per pixel, so a band from 10 to 20 covers samples 50
// to 100 and the mean divides by 51.
void UnitConvertDataPane::ComputeStatistics() {
  stats = Statistics{};
  if (!Drawable()) return;
  const double s = SamplesPerPixel();
  int first = int(band.start * s), last = int(band.end * s);
  if (first > last) std::swap(first, last);
  first = std::clamp(first, 0, count - 1);
  // A band that reaches the right edge computes to last = count, one past the final sample, so the
  // clamp is needed here.
  last = std::clamp(last, 0, count - 1);
  const float *v = samples->data();
  double lo = v[first], hi = v[first], sum = 0;
  for (int i = first; i <= last; ++i) {
    lo = std::min(lo, double(v[i]));
    hi = std::max(hi, double(v[i]));
    sum += v[i];
  }
  stats = Statistics{first, last, lo, hi, sum / (last - first + 1)};
}

void UnitConvertDataPane::EvSize(owl::uint sizeType, const owl::TSize &size) {
  owl::TWindow::EvSize(sizeType, size);
  clientWidth = size.cx;
  clientHeight = size.cy;
}

void UnitConvertDataPane::EvLButtonDown(owl::uint, const owl::TPoint &p) {
  if (!Drawable() || dialog->Request().dataState != UnitsConversionRequest::kDataPresent) return;
  // A double-click starts with an ordinary press, which replaces the band. The old band is saved
  // so that EvLButtonDblClk can bring it back.
  bandBeforePress = band;
  ::SetCapture(GetHandle());
  selecting = true;
  const int start = std::clamp(int(p.x), 0, TraceWidth());
  band = Band{start, start + 1};
  ShowBand();
}

void UnitConvertDataPane::FollowCursor(int x) {
  int end = std::clamp(x, 0, TraceWidth());
  // Equal edges stand for no band, so a press without movement is kept one pixel wide.
  if (end == band.start) end = band.start + 1;
  band.end = end;
  ShowBand();
}

void UnitConvertDataPane::EvMouseMove(owl::uint modKeys, const owl::TPoint &p) {
  owl::TWindow::EvMouseMove(modKeys, p);
  if (selecting) FollowCursor(p.x);
}

void UnitConvertDataPane::EvLButtonUp(owl::uint, const owl::TPoint &p) {
  if (!selecting) return;
  FollowCursor(p.x);
  FinishSelection();
}

// Ends the drag when another window takes the capture, as no button release would then arrive. The
// band keeps its last extent and its statistics are brought up to date.
void UnitConvertDataPane::EvCaptureChanged(HWND gaining) {
  owl::TWindow::EvCaptureChanged(gaining);
  if (selecting && gaining != GetHandle()) {
    selecting = false;
    ComputeStatistics();
    ShowBandAndMarkers();
  }
}

void UnitConvertDataPane::FinishSelection() {
  // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; with selecting still
  // set, EvCaptureChanged would finish the selection a second time.
  selecting = false;
  if (::GetCapture() == GetHandle()) ::ReleaseCapture();
  ComputeStatistics();
  ShowBandAndMarkers();
}

void UnitConvertDataPane::EvLButtonDblClk(owl::uint, const owl::TPoint &p) {
  if (!Drawable() || !dialog ||
      dialog->Request().dataState != UnitsConversionRequest::kDataPresent)
    return;
  if (selecting) FinishSelection();
  const int lo = std::min(bandBeforePress.start, bandBeforePress.end),
            hi = std::max(bandBeforePress.start, bandBeforePress.end);
  // A double-click inside the earlier band means that band, not the one-pixel band its first press
  // made. With an earlier band of 40 to 90, a double-click at 60 restores 40 to 90, while one at
  // 20 picks from the new band at 20.
  if (bandBeforePress.start != 0 && p.x >= lo && p.x < hi) SetBand(bandBeforePress.start, bandBeforePress.end);
  dialog->PickFromBand();
}

// ---- The drag scale

CDragScale::~CDragScale() {
  if (scale) scale->Release();
}

// Creates the scale with the same inset at both ends. Failing to get its window handle does not
// fail the call: the scale can still be used, and window is simply not filled in.
bool CDragScale::Create(HWND parent, int inset) {
  IDragScaleClassObject *cls = ScaleClass();
  if (!cls || FAILED(cls->CreateDragScale(parent, inset, inset, 0, 0, &scale)) || !scale)
    return false;
  CComPtr<IOleWindow> face;
  if (SUCCEEDED(scale->QueryInterface(IID_IOleWindow, reinterpret_cast<void **>(&face.p))) && face)
    face->GetWindow(&window);
  return true;
}

// ---- The dialog

DEFINE_RESPONSE_TABLE1(UnitConvertDialog, owl::TDialog)
  EV_COMMAND(IDOK, CmOk),
  EV_COMMAND(ZELControls::kHelpButtonId, CmHelp),
  EV_COMMAND(UnitConvertDialog::kPreviewId, CmPreview),
  EV_CHILD_NOTIFY(UnitConvertDialog::kPick1Id, BN_CLICKED, CmPick1),
  EV_CHILD_NOTIFY(UnitConvertDialog::kPick2Id, BN_CLICKED, CmPick2),
  EV_CHILD_NOTIFY(UnitConvertDialog::kPickDeltaId, BN_CLICKED, CmPickDelta),
  EV_CHILD_NOTIFY(UnitConvertDialog::kMethodId, CBN_SELCHANGE, MethodChanged),
  EV_CHILD_NOTIFY(UnitConvertDialog::kOnId, BN_CLICKED, CmOn),
  EV_CHILD_NOTIFY(UnitConvertDialog::kOffId, BN_CLICKED, CmOff),
  EV_CHILD_NOTIFY(UnitConvertDialog::kBlocksId, BN_CLICKED, CmNothing),
  EV_CHILD_NOTIFY(UnitConvertDialog::kAllDataId, BN_CLICKED, CmNothing),
  EV_CHILD_NOTIFY(UnitConvertDialog::kRaw1Id, EN_KILLFOCUS, Raw1Lost),
  EV_CHILD_NOTIFY(UnitConvertDialog::kRaw2Id, EN_KILLFOCUS, Raw2Lost),
  EV_CHILD_NOTIFY(UnitConvertDialog::kRaw1Id, EN_CHANGE, EditChanged),
  EV_CHILD_NOTIFY(UnitConvertDialog::kRaw2Id, EN_CHANGE, EditChanged),
  EV_CHILD_NOTIFY(UnitConvertDialog::kUser1Id, EN_CHANGE, EditChanged),
  EV_CHILD_NOTIFY(UnitConvertDialog::kUser2Id, EN_CHANGE, EditChanged),
END_RESPONSE_TABLE;

// Creates the child controls and settles the starting mode; nothing that needs a window handle
// happens before SetupWindow. The original copy is taken before any control can change the
// definition, because CmOk compares against it.
UnitConvertDialog::UnitConvertDialog(owl::TWindow *parent, UnitsConversionRequest &request,
                                     IMessageHandler *handler, owl::TResId resource,
                                     IUnknown *document, owl::TModule *module, int)
    : owl::TDialog(parent, resource, module), request(request), handler(handler),
      document(document) {
  Window = this;
  if (IGenericClassObject *cls = CollectorClass())
    cls->CreateInstance(nullptr, IID_IMessageHandler, reinterpret_cast<void **>(&collector.p));
  original.Assign(request.definition);
  pane = new UnitConvertDataPane(this, request.samples, request.sampleCount);
  // The units control is given the address of unitCallbacks, so the callback is set first and the
  // struct has to stay in place while the control exists.
  unitCallbacks.onChange = [this](ZELControls::UnitsControl &c) { UnitChanged(c); };
  units = new ZELControls::UnitsControl(&unitCallbacks, request.library, this, handler);
  raw1Error = new ZELControls::ErrorProvider(this, kRaw1ErrorId);
  raw2Error = new ZELControls::ErrorProvider(this, kRaw2ErrorId);
  user1Error = new ZELControls::ErrorProvider(this, kUser1ErrorId);
  user2Error = new ZELControls::ErrorProvider(this, kUser2ErrorId);
  helpButton = ZELControls::MakeHelpButton(this);
  pick1 = new TSICNButton(this, kPick1Id, IDB_UNITS_PICK);
  pick2 = new TSICNButton(this, kPick2Id, IDB_UNITS_PICK);
  pickDelta = new TSICNButton(this, kPickDeltaId, IDB_UNITS_PICK_DELTA);
  auto *decimals = new owl::TEdit(this, kDecimalsId);
  decimals->SetValidator(new ZELControls::ZELRangeValidator(0, 6));
  int labelHeight = 0;
  if (IDragScaleClassObject *cls = ScaleClass()) cls->GetDefaultLabelHeight(&labelHeight);
  // SetupWindow uses this to let the scale reach past the pane at both ends, which leaves room for
  // labels centred on the end values. It stays 0 when there is no scale class.
  halfFont = labelHeight / 2;
  // A mode the caller doesn't allow falls back to new data only, so that SetupWindow won't tick a
  // button it then disables for that reason.
  if (request.mode == UnitsConversionRequest::kAllAndNewData && !request.allDataAllowed)
    request.mode = UnitsConversionRequest::kNewDataOnly;
  if (request.mode == UnitsConversionRequest::kSelectedBlocks && !request.selectedBlocksAllowed)
    request.mode = UnitsConversionRequest::kNewDataOnly;
}

UnitConvertDialog::~UnitConvertDialog() {
  // The scale has held the pane as its observer since SetupWindow. The link must be cut here,
  // while both exist: dragScale releases its reference when the members are destroyed, after this
  // body.
  if (dragScale.Face()) dragScale.Face()->Unadvise(pane);
}

ZELControls::ErrorProvider *UnitConvertDialog::Indicator(int id) const {
  switch (id) {
    case kRaw1ErrorId: return raw1Error;
    case kRaw2ErrorId: return raw2Error;
    case kUser1ErrorId: return user1Error;
    case kUser2ErrorId: return user2Error;
    default: return nullptr;
  }
}

bool UnitConvertDialog::Checked(int id) const {
  return ::IsDlgButtonChecked(GetHandle(), id) == BST_CHECKED;
}

void UnitConvertDialog::Check(int id, bool on) {
  ::CheckDlgButton(GetHandle(), id, on ? BST_CHECKED : BST_UNCHECKED);
}

ZEL::String UnitConvertDialog::EditText(int id) const {
  HWND edit = ::GetDlgItem(GetHandle(), id);
  const int n = ::GetWindowTextLengthW(edit);
  std::u16string text(size_t(n) + 1, u'\0');
  ::GetWindowTextW(edit, text.data(), n + 1);
  // The buffer has one extra character for the terminator that GetWindowTextW writes, and it is
  // cut off again here.
  text.resize(size_t(n));
  return ZEL::String::FromStdWString(text);
}

void UnitConvertDialog::SetEdit(int id, const ZEL::String &text) {
  // The former flag is restored instead of clearing it, because RefreshEdits sets updating itself
  // and then calls this several times. Clearing it would let the later writes trigger EditChanged.
  const bool was = updating;
  updating = true;
  ::SetDlgItemTextW(GetHandle(), id, text.c_str());
  updating = was;
}

// Multiplies the plain value by the factor of the base unit's prefix and appends the unit text.
// With a factor of 1000, a plain 0.0125 is shown as 12.5.
ZEL::String UnitConvertDialog::BaseText(double plainValue, bool delta) const {
  const UnitConvData &d = request.definition;
  ZEL::String text;
  if (delta) text += kDelta;
  text += Number(ZEL::SIPrefixIndexFactor(d.base.prefixIndex) * plainValue);
  text += u" ";
  text += d.base.unit.text;
  return text;
}

void UnitConvertDialog::SetupWindow() {
  owl::TDialog::SetupWindow();
  ZELControls::PositionWindow(*this, WindowLocation::Mode, &(this->WindowLocation::Point),
                              WindowLocation::Flags);
  UnitConvData &d = request.definition;
  // Caption.
  ZEL::String caption = ZEL::String::ReplaceAll(Res(IDS_UNITS_DIALOG_CAPTION), u"%1",
                                                Number(double(request.channel) + 1));
  if (request.IsCalculated()) {
    caption += u" ";
    caption += Res(IDS_UNITS_CALCULATED);
  }
  SetCaption(caption.c_str());
  ZELControls::SetupHelpButton(*helpButton);
  // Method.
  HWND method = GetDlgItem(kMethodId);
  ::SendMessageW(method, CB_RESETCONTENT, 0, 0);
  ::SendMessageW(method, CB_ADDSTRING, 0, LPARAM(Res(IDS_UNITS_METHOD_TWO_POINT).c_str()));
  ::SendMessageW(method, CB_ADDSTRING, 0, LPARAM(Res(IDS_UNITS_METHOD_DELTA).c_str()));
  ::SendMessageW(method, CB_SETCURSEL, d.deltaMode ? 1 : 0, 0);
  // Mode.
  Check(kNewDataId, request.mode == UnitsConversionRequest::kNewDataOnly);
  Check(kAllDataId, request.mode == UnitsConversionRequest::kAllAndNewData);
  Check(kBlocksId, request.mode == UnitsConversionRequest::kSelectedBlocks);
  ::EnableWindow(GetDlgItem(kNewDataId), request.newDataAllowed);
  ::EnableWindow(GetDlgItem(kAllDataId), request.allDataAllowed);
  ::EnableWindow(GetDlgItem(kBlocksId), request.selectedBlocksAllowed);
  // Decimal places.
  ::SendDlgItemMessageW(GetHandle(), kDecimalsSpinId, UDM_SETRANGE32, 0, 6);
  for (int id : {kRaw1Id, kRaw2Id, kUser1Id, kUser2Id})
    ::SendDlgItemMessageW(GetHandle(), id, EM_LIMITTEXT, kValueLimit - 1, 0);
  // The pane inside the frame, the scale on its left reaching half a font height further.
  RECT frame{};
  ::GetWindowRect(GetDlgItem(kPaneFrameId), &frame);
  ::MapWindowPoints(nullptr, GetHandle(), reinterpret_cast<POINT *>(&frame), 2);
  // The pane gives up h + 2 pixels at the top and bottom, and the scale takes them back. With h =
  // 6, a frame from 50 to 250 gives a pane from 58 to 242 and a scale from 50 to 250.
  const int h = halfFont;
  frame.top += h + 2;
  frame.bottom -= h + 2;
  ::MoveWindow(pane->GetHandle(), frame.left, frame.top, frame.right - frame.left,
               frame.bottom - frame.top, TRUE);
  if (dragScale.Create(GetHandle(), h + 2)) {
    const int width = CDragScale::kWidth;
    const RECT place{frame.left - width - 2, frame.top - h - 2, frame.left - 2,
                     frame.bottom + h + 2};
    dragScale.Face()->SetRect(&place);
    CComPtr<IUnitsConversion> conversion;
    if (SUCCEEDED(d.CreateConversion(&conversion.p)) && conversion)
      dragScale.Face()->SetUnitsConversion(conversion);
    // The pane is registered before the range is set, so that it is already listening when the
    // mapping changes.
    dragScale.Face()->Advise(pane);
    const double range[2] = {32000, -32000};
    dragScale.Face()->SetDisplayRange(range);
  }
  // Must come before the edits are filled: it calls RefreshEdits, which writes text from values
  // although no Check has computed them yet. The stored texts below then replace that output.
  ApplyLayout(d.deltaMode != 0);
  // Edits.
  SetEdit(kRaw1Id, d.raw1);
  SetEdit(kUser1Id, d.user1);
  SetEdit(kRaw2Id, d.deltaMode ? WithDelta(d.raw2) : d.raw2);
  SetEdit(kUser2Id, d.deltaMode ? WithDelta(d.user2) : d.user2);
  if (request.dataState != UnitsConversionRequest::kDataPresent)
    for (int id : {kPick1Id, kPick2Id, kPickDeltaId}) ::EnableWindow(GetDlgItem(id), FALSE);
  const ZEL::UnitInfo unit(d.userUnitFlag != 0, d.userPrefixIndex, d.userUnit.unit);
  SetEdit(kDecimalsId, Number(d.userDecimals));
  Check(kOnId, d.userEnabled != 0);
  Check(kOffId, d.userEnabled == 0);
  const ZEL::String label = unit.GetText(true);
  ::SetDlgItemTextW(GetHandle(), kUnit1LabelId, label.c_str());
  ::SetDlgItemTextW(GetHandle(), kUnit2LabelId, label.c_str());
  units->SelectUnit(unit);
  // Set last, so that the writes above and any callback from SelectUnit pass through EditChanged
  // without effect and can't switch the user units on.
  setUp = true;
}

// Switches between second point and difference. EditChanged runs first because it parses the edits
// under the chosen method and fills values; RefreshEdits then reprints them with or without the
// delta sign.
void UnitConvertDialog::ApplyLayout(bool delta) {
  deltaLayout = delta;
  ::ShowWindow(GetDlgItem(kPick2Id), delta ? SW_HIDE : SW_SHOW);
  ::ShowWindow(GetDlgItem(kPickDeltaId), delta ? SW_SHOW : SW_HIDE);
  ::SetDlgItemTextW(GetHandle(), kRow2LabelId,
                    Res(delta ? IDS_UNITS_DIFFERENCE_LABEL : IDS_UNITS_POINT2_LABEL).c_str());
  EditChanged();
  RefreshEdits();
}

void UnitConvertDialog::MethodChanged() {
  // Index 1 is the difference method, by the order in which SetupWindow fills the list;
  // ReadControls relies on the same order.
  ApplyLayout(::SendDlgItemMessageW(GetHandle(), kMethodId, CB_GETCURSEL, 0, 0) == 1);
}

// Copies every calibration control into request.definition and returns the verdict of Check. The
// unit and its prefix are stored before UpdatePrefixedGain is called, and the method before Check,
// which reads deltaMode.
bool UnitConvertDialog::ReadControls() {
  UnitConvData &d = request.definition;
  const ZEL::UnitInfo &unit = units->GetCurrentUnit();
  d.userUnit = ZEL::PrefixedUnit(unit.name, ZEL::SIPrefixIndexChar(unit.prefixIndex));
  d.userPrefixIndex = unit.prefixIndex;
  d.userUnitFlag = unit.unitFlag ? -1 : 0;
  d.UpdatePrefixedGain();
  d.raw1 = EditText(kRaw1Id);
  d.raw2 = EditText(kRaw2Id);
  d.user1 = EditText(kUser1Id);
  d.user2 = EditText(kUser2Id);
  d.userDecimals = 0;
  {
    const ZEL::String text = EditText(kDecimalsId);
    const WCHAR *p = text.c_str();
    // Reads leading digits only: 12a gives 12 and an empty field gives 0. The loop stops once v
    // reaches 100000, so v can't pass 999999 and the int can't overflow.
    int v = 0;
    while (*p >= u'0' && *p <= u'9' && v < 100000) v = v * 10 + (*p++ - u'0');
    d.userDecimals = v;
  }
  d.userEnabled = Checked(kOnId) ? -1 : 0;
  d.deltaMode = ::SendDlgItemMessageW(GetHandle(), kMethodId, CB_GETCURSEL, 0, 0) == 1;
  return Check();
}

// Parses the four texts into values, in the order raw 1, raw 2, user 1, user 2, computes the gain
// and shows errors beside the edits. With user units off it clears the indicators and accepts
// anything, leaving values as they were.
bool UnitConvertDialog::Check() {
  ZELControls::ErrorProvider *all[4] = {raw1Error, raw2Error, user1Error, user2Error};
  if (!Checked(kOnId)) {
    for (auto *e : all) e->SetError(ZEL::String(), ZEL::String(), false);
    return true;
  }
  UnitConvData &d = request.definition;
  ZEL::String message, caption;
  DWORD failure = 0;
  const bool delta = d.deltaMode != 0;
  const HRESULT parsed =
      d.ParseCalibration(delta, d.raw1, d.raw2, d.user1, d.user2, &values[0], &values[1],
                         &values[2], &values[3], &message, &caption, &failure, 0);
  HRESULT gained = S_OK;
  if (parsed == S_OK)
    gained = d.ComputeGain(delta, values[0], values[1], values[2], values[3], &message, &caption,
                           &failure);
  // When parsing failed, gained is still S_OK, so this clears all four indicators before the table
  // below marks the ones concerned. When only the gain failed, all four show the same message.
  for (auto *e : all) e->SetError(caption, message, gained != S_OK);
  if (parsed != S_OK) {
    const ZEL::String title = Res(IDS_UNITS_INVALID_SETTINGS);
    struct Row {
      DWORD flag;
      UINT text;
      ZELControls::ErrorProvider *a, *b;
    };
    const Row rows[] = {
        {0x1, IDS_UNITS_FIRST_BASE_INVALID, raw1Error, nullptr},
        {0x2, IDS_UNITS_SECOND_BASE_INVALID, raw2Error, nullptr},
        {0x4, IDS_UNITS_FIRST_UNITS_INVALID, user1Error, nullptr},
        {0x8, IDS_UNITS_SECOND_UNITS_INVALID, user2Error, nullptr},
        {0x10, IDS_UNITS_FIRST_BASE_RANGE, raw1Error, nullptr},
        {0x20, IDS_UNITS_SECOND_BASE_RANGE, raw2Error, nullptr},
        {0x40, IDS_UNITS_FIRST_UNITS_RANGE, user1Error, nullptr},
        {0x80, IDS_UNITS_SECOND_UNITS_RANGE, user2Error, nullptr},
        {0x100, IDS_UNITS_BASE_EQUAL, raw1Error, raw2Error},
        {0x200, IDS_UNITS_ZERO_DELTA, raw2Error, nullptr},
        {0x400, IDS_UNITS_CONVERT_EQUAL, user1Error, user2Error},
    };
    // Several bits can be set at once, and a later row overwrites an earlier one on the same edit.
    // With 0x101, raw1Error ends up with the equal-values text of 0x100, and raw2Error shows it
    // too.
    for (const Row &r : rows) {
      if (!(failure & r.flag)) continue;
      const ZEL::String text = Res(r.text);
      r.a->SetError(title, text, true);
      if (r.b) r.b->SetError(title, text, true);
    }
    if (failure & 0x800)
      for (auto *e : all) e->SetError(title, Res(IDS_UNITS_SCALING_RANGE), true);
  }
  return parsed == S_OK && gained == S_OK;
}

// Prints values back into the edits, the user pair multiplied by its prefix factor. Edits whose
// error indicator is shown are skipped, so the user's faulty text stays there to be corrected.
// Returns false after a message if a number isn't finite.
bool UnitConvertDialog::RefreshEdits() {
  const UnitConvData &d = request.definition;
  try {
    if (!Finite(d)) throw BadArithmetic();
    const double u = ZEL::SIPrefixIndexFactor(d.userPrefixIndex);
    const double shown[4] = {u * values[2], u * values[3], 0, 0};
    // All values are tested before updating is set, so the throw can't leave the flag on and
    // silence later edits.
    for (double v : {shown[0], shown[1], values[0], values[1]})
      if (!std::isfinite(v)) throw BadArithmetic();
    const bool was = updating;
    updating = true;
    if (!raw1Error->IsShown()) SetEdit(kRaw1Id, BaseText(values[0], false));
    if (!user1Error->IsShown()) SetEdit(kUser1Id, Number(shown[0]));
    if (!raw2Error->IsShown()) SetEdit(kRaw2Id, BaseText(values[1], deltaLayout));
    if (!user2Error->IsShown()) {
      ZEL::String text;
      if (deltaLayout) text += kDelta;
      text += Number(shown[1]);
      SetEdit(kUser2Id, text);
    }
    updating = was;
  } catch (const BadArithmetic &) {
    BadArithmeticMessage();
    return false;
  }
  return true;
}

// Builds a conversion from the definition and hands it to the scale. A missing scale is not a
// failure, so OK and preview still work without one.
bool UnitConvertDialog::ShowConversion() {
  try {
    if (!Finite(request.definition)) throw BadArithmetic();
    CComPtr<IUnitsConversion> conversion;
    if (FAILED(request.definition.CreateConversion(&conversion.p)) || !conversion) return false;
    if (dragScale.Face()) dragScale.Face()->SetUnitsConversion(conversion);
  } catch (const BadArithmetic &) {
    BadArithmeticMessage();
    return false;
  }
  return true;
}

void UnitConvertDialog::BadArithmeticMessage() {
  ::MessageBoxW(GetHandle(), Res(IDS_UNITS_BAD_ARITHMETIC).c_str(),
                Res(IDS_UNITS_BAD_ARITHMETIC_CAPTION).c_str(), MB_OK | MB_ICONSTOP);
}

// Shared by the edits, the unit control and the method list. A change made while user units are
// off switches them on, on the view that someone who edits a calibration wants it applied. It
// doesn't reprint the edits, which would disturb typing.
void UnitConvertDialog::EditChanged() {
  if (!setUp || updating) return;
  if (!Checked(kOnId)) {
    Check(kOnId, true);
    Check(kOffId, false);
    request.definition.userEnabled = -1;
  }
  ReadControls();
}

void UnitConvertDialog::UnitChanged(ZELControls::UnitsControl &control) {
  // The unit control can report a change before the dialog has a window, and then there are no
  // labels to set.
  if (!GetHandle()) return;
  const ZEL::String label = control.GetCurrentUnit().GetText(true);
  ::SetDlgItemTextW(GetHandle(), kUnit1LabelId, label.c_str());
  ::SetDlgItemTextW(GetHandle(), kUnit2LabelId, label.c_str());
  EditChanged();
}

// Rewrites the first base value in standard form when its edit loses focus. The other texts are
// passed empty and may set failure bits of their own, so only 0x1 is looked at. Delta is false
// because this value is absolute under both methods.
void UnitConvertDialog::Raw1Lost() {
  if (!setUp) return;
  double v[4] = {0, 0, 0, 0};
  DWORD failure = 0;
  request.definition.ParseCalibration(false, EditText(kRaw1Id), ZEL::String(), ZEL::String(),
                                      ZEL::String(), &v[0], &v[1], &v[2], &v[3], nullptr,
                                      nullptr, &failure, 0);
  if (!(failure & 0x1) && std::isfinite(v[0])) SetEdit(kRaw1Id, BaseText(v[0], false));
}

// Works like Raw1Lost for the second base value, with bit 0x2 and v[1]. The current layout is
// passed on, since the text may be a difference.
void UnitConvertDialog::Raw2Lost() {
  if (!setUp) return;
  double v[4] = {0, 0, 0, 0};
  DWORD failure = 0;
  request.definition.ParseCalibration(deltaLayout, ZEL::String(), EditText(kRaw2Id),
                                      ZEL::String(), ZEL::String(), &v[0], &v[1], &v[2], &v[3],
                                      nullptr, nullptr, &failure, 0);
  if (!(failure & 0x2) && std::isfinite(v[1])) SetEdit(kRaw2Id, BaseText(v[1], deltaLayout));
}

// The scale changes only if the settings are valid; otherwise the indicators set by Check explain
// why nothing happened. CmOff needs no such test, as Check accepts everything when user units are
// off.
void UnitConvertDialog::CmOn() {
  if (ReadControls()) ShowConversion();
}

void UnitConvertDialog::CmOff() {
  ReadControls();
  ShowConversion();
}

// Passes the collected messages to the handler and closes the delivery. Without a collector, which
// the constructor may have failed to create, it does nothing.
void UnitConvertDialog::Deliver() {
  CComPtr<IMessageCollector> face;
  if (!collector || FAILED(collector->QueryInterface(IID_IMessageCollector,
                                                     reinterpret_cast<void **>(&face.p))) ||
      !face)
    return;
  if (handler) face->DeliverTo(handler);
  face->FinishDelivery();
}

void UnitConvertDialog::CmPreview() {
  Check(kOnId, true);
  Check(kOffId, false);
  // The order matters: ReadControls computes the values that RefreshEdits prints and the gain that
  // ShowConversion uses. Messages go out only when all three succeed.
  if (ReadControls() && RefreshEdits() && ShowConversion()) Deliver();
}

void UnitConvertDialog::CmOk() {
  UnitConvData &d = request.definition;
  if (!d.IsEqual(original)) {
    d.tag |= kTagChanged;
    d.tag &= ~kTagUnchanged;
  }
  request.mode = Checked(kNewDataId)   ? UnitsConversionRequest::kNewDataOnly
                 : Checked(kAllDataId) ? UnitsConversionRequest::kAllAndNewData
                                       : UnitsConversionRequest::kSelectedBlocks;
  // Enabled user units must pass the same three steps as a preview, or the dialog stays open with
  // a warning. With user units off there is no calibration to check, and it closes directly.
  if (d.userEnabled) {
    if (ReadControls() && RefreshEdits() && ShowConversion()) {
      Deliver();
      CloseWindow(IDOK);
    } else {
      ShowSettingsWarning();
    }
    return;
  }
  CloseWindow(IDOK);
}

void UnitConvertDialog::ShowSettingsWarning() {
  ZELControls::DialogSettingsWarningDlg warning(this);
  warning.Execute();
}

void UnitConvertDialog::CmHelp() { ZELControls::ShowDialogHelp(u"UnitsConversionDlg1"); }

void UnitConvertDialog::CmPick1() { PickPoint(1); }
void UnitConvertDialog::CmPick2() {
  if (!deltaLayout) PickPoint(2);
}

void UnitConvertDialog::PickFromBand() {
  HWND focus = ::GetFocus();
  // After a first pick PickPoint moves the focus to the first user edit, so a double-click made
  // from there fills the second point. This lets two double-clicks with a typed value between them
  // enter both points. The difference layout has no second point.
  const bool second = !deltaLayout && (focus == GetDlgItem(kRaw2Id) || focus == GetDlgItem(kUser1Id));
  PickPoint(second ? 2 : 1);
}

// Writes the band's mean into a base edit, then selects the matching user edit so that typing
// replaces its text. SetEdit suppresses EditChanged, so for point 2 ApplyLayout does the parsing
// and reprinting.
void UnitConvertDialog::PickPoint(int point) {
  UnitConvData copy = request.definition;
  copy.userEnabled = 0;
  const double mean = double(float(pane->BandStatistics().mean));
  // Converts a raw sample mean to the plain base value: a mean of 1000 with offset 24 and scale
  // 0.5 gives 1024 * 0.5 = 512. BaseText applies the prefix factor afterwards.
  const double plain = (mean + copy.base.offset) * copy.base.scale;
  const int edit = point == 1 ? kRaw1Id : kRaw2Id;
  SetEdit(edit, BaseText(plain, false));
  const int next = point == 1 ? kUser1Id : kUser2Id;
  ::SetFocus(GetDlgItem(next));
  ::SendDlgItemMessageW(GetHandle(), next, EM_SETSEL, 0, -1);
  if (point == 2) ApplyLayout(false);
  NotifyPick(point - 1);
}

// Tells the document which samples a pick used, with point counted from 0. A document without
// ISubject gets no notice, and the pick itself still stands.
void UnitConvertDialog::NotifyPick(int point) {
  CComPtr<ISubject> subject;
  if (!document ||
      FAILED(document->QueryInterface(IID_ISubject, reinterpret_cast<void **>(&subject.p))) ||
      !subject)
    return;
  const auto &s = pane->BandStatistics();
  // Each position holds the record in the upper 32 bits and the tick in the lower; the DWORD casts
  // keep a negative tick from spreading its sign into the record. With record 2, firstTick 100 and
  // samples 50 to 99, the range is ticks 150 to 200 of record 2, the end being one past the last
  // sample.
  const LONGLONG base = LONGLONG(ULONGLONG(DWORD(request.firstRecord)) << 32);
  UnitsPickEvent args{request.channel, request.channelKind, point,
                      base | LONGLONG(DWORD(request.firstTick + s.first)),
                      base | LONGLONG(DWORD(request.firstTick + s.last + 1))};
  subject->Notify(VEKIds::Document_39(), &args);
}

// Fills the second base edit with the band's maximum minus its minimum, or with an out-of-range
// text if either lies outside the range. The text is set directly and not through SetEdit, so
// EditChanged runs and parses it at once.
void UnitConvertDialog::CmPickDelta() {
  UnitConvData copy = request.definition;
  copy.userEnabled = 0;
  const auto &s = pane->BandStatistics();
  ZEL::String text;
  text += kDelta;
  if (copy.InRange(float(s.minimum)) && copy.InRange(float(s.maximum))) {
    text += Fixed((s.maximum - s.minimum) * copy.base.prefixedScale, copy.Decimals(0));
    text += u" ";
    text += copy.base.unit.text;
  } else {
    text += Res(IDS_UNITS_OUT_OF_RANGE);
  }
  ::SetDlgItemTextW(GetHandle(), kRaw2Id, text.c_str());
  ::SetFocus(GetDlgItem(kUser2Id));
}

// Draws two one-pixel frames around the pane, at 1 and 2 pixels outside its edge. They belong to
// the dialog's surface, as the pane can't paint beyond its own client area.
void UnitConvertDialog::Paint(owl::TDC &dc, bool erase, owl::TRect &rect) {
  owl::TDialog::Paint(dc, erase, rect);
  if (!pane || !pane->GetHandle()) return;
  RECT r{};
  ::GetWindowRect(pane->GetHandle(), &r);
  ::MapWindowPoints(nullptr, GetHandle(), reinterpret_cast<POINT *>(&r), 2);
  const owl::TRect inner(r.left - 1, r.top - 1, r.right + 1, r.bottom + 1);
  const owl::TRect outer(r.left - 2, r.top - 2, r.right + 2, r.bottom + 2);
  ZEL::DrawFrame3D(dc, inner, owl::TColor(::GetSysColor(COLOR_BTNTEXT)),
                   owl::TColor(::GetSysColor(COLOR_BTNFACE)));
  ZEL::DrawFrame3D(dc, outer, owl::TColor(::GetSysColor(COLOR_BTNSHADOW)),
                   owl::TColor(::GetSysColor(COLOR_BTNHIGHLIGHT)));
}

// ---- Running it

HRESULT RunUnitsConversionDialog(HWND window, UnitsConversionRequest *request,
                                  IMessageHandler *handler, IUnknown *document) {
  // Returns E_FAIL for a missing argument, 2 if the document lacks IAutoTrevoDoc, 0 after OK and 1
  // for any other way of closing.
  if (!window || !request || !handler) return E_FAIL;
  CComPtr<IUnknown> doc;
  if (!document ||
      FAILED(document->QueryInterface(IID_IAutoTrevoDoc, reinterpret_cast<void **>(&doc.p))) ||
      !doc)
    return 2;
  // Declared before the dialog so that it is destroyed after it, since the dialog's parent may be
  // the alias that owner holds.
  Owner owner(window);
  UnitConvertDialog dialog(owner.window, *request, handler, owl::TResId(u"UnitCvtDlg"), document);
  return dialog.Execute() == IDOK ? 0 : 1;
}

}  // namespace ZELUnits
