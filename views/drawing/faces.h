// The automation faces through which extension views draw: the view position
// (IViewPosInformation) and the channel trace (IChannelData), each a reference-counted object
// that carries its own display settings.
//
// Threads: GUI thread only. A face made over a view position must not outlive it.
// Extensions pass back only objects this program made: faces ask for a private identity
// first and refuse anything else with E_INVALIDARG.
#pragma once

#include <cstddef>

#include "framework/refcount.h"
#include "views/drawing/channeldata.h"
#include "views/drawing/timescale.h"
#include "views/drawing/viewpos.h"

QV_DEFINE_IID(IViewPosInformation, "{CA723213-20F1-11D2-B337-008048C36FE8}");
struct DECLSPEC_NOVTABLE IViewPosInformation : public IUnknown {
  STDMETHOD(SetRange)(ULONGLONG start, ULONGLONG end, BOOL fit) PURE;  // 3
  STDMETHOD(GetRange)(ULONGLONG *start, ULONGLONG *end) PURE;          // 4
  STDMETHOD(SetTicksPerPixel)(double ticksPerPixel) PURE;              // 5
  STDMETHOD(FitToWidth)(int width) PURE;                               // 6
  STDMETHOD(GetTicksPerPixel)(double *ticksPerPixel) PURE;             // 7
  STDMETHOD(GetWidth)(int *width) PURE;                                // 8
  STDMETHOD(PositionToPixel)(ULONGLONG position, double *x) PURE;      // 9
  STDMETHOD(PositionToPixelAndValue)
  (int channel, ULONGLONG position, DWORD kind, double *x, double *value) PURE;  // 10
  STDMETHOD(PixelToValue)
  (int channel, int *x, DWORD kind, ULONGLONG *position, double *value) PURE;   // 11
  STDMETHOD(PixelToPosition)(int *x, ULONGLONG *position) PURE;                 // 12
  STDMETHOD(PixelToPositionAndGap)(int x, ULONGLONG *position, int *gap) PURE;  // 13
};

// What SetDisplay reads; filled by the calling view.
struct ChannelDataDisplay {
  DWORD unused;
  INT32 channel;
  DWORD entryValue;
  COLORREF graticuleColour;
  DWORD graticuleStyle;
  DWORD lineWidth;
  DWORD channelKind;
  WORD points;
  WORD showComments;
  WORD commentLines;
  WORD linesBetweenBlocks;
  WORD showRecordScales;
  WORD drawGraticule;
};
static_assert(offsetof(ChannelDataDisplay, channel) == 4);
static_assert(offsetof(ChannelDataDisplay, entryValue) == 8);
static_assert(offsetof(ChannelDataDisplay, graticuleColour) == 12);
static_assert(offsetof(ChannelDataDisplay, graticuleStyle) == 16);
static_assert(offsetof(ChannelDataDisplay, lineWidth) == 20);
static_assert(offsetof(ChannelDataDisplay, channelKind) == 24);
static_assert(offsetof(ChannelDataDisplay, points) == 28);
static_assert(offsetof(ChannelDataDisplay, showComments) == 30);
static_assert(offsetof(ChannelDataDisplay, commentLines) == 32);
static_assert(offsetof(ChannelDataDisplay, linesBetweenBlocks) == 34);
static_assert(offsetof(ChannelDataDisplay, showRecordScales) == 36);
static_assert(offsetof(ChannelDataDisplay, drawGraticule) == 38);
static_assert(sizeof(ChannelDataDisplay) == 40);

QV_DEFINE_IID(IChannelData, "{DAE89DF3-C537-4394-93DD-56105700106E}");
struct DECLSPEC_NOVTABLE IChannelData : public IUnknown {
  STDMETHOD(DrawInRect)(HDC dc, const RECT *rect) PURE;                                   // 3
  STDMETHOD(SetXOffset)(int offset) PURE;                                                 // 4
  STDMETHOD(Draw)(HDC dc, DWORD flag) PURE;                                               // 5
  STDMETHOD(SetDisplay)(const ChannelDataDisplay *display) PURE;                          // 6
  STDMETHOD(Unimplemented)() PURE;                                                        // 7
  STDMETHOD(SetScaling)(const double *scaling) PURE;                                      // 8
  STDMETHOD(ValueToPixel)(double value, int *y) PURE;                                     // 9
  STDMETHOD(PixelToValue)(int y, double *value) PURE;                                     // 10
  STDMETHOD(PositionToPoint)(ULONGLONG position, POINT *point, double value) PURE;        // 11
  STDMETHOD(PointAtPixel)(int x, POINT *point, ULONGLONG *position, double *value) PURE;  // 12
  STDMETHOD(DisplayValueAtPixel)
  (int x, POINT *point, ULONGLONG *position, double *value) PURE;                       // 13
  STDMETHOD(SetTimeOffset)(double seconds) PURE;                                        // 14
  STDMETHOD(GetUnitsConversion)(int edge, IUnitsConversion **conversion, void *) PURE;  // 15
};

QV_DEFINE_IID(ITrevoTimeScale, "{819E8267-C02B-4A52-899E-7CE2CFB5C1BC}");
QV_DEFINE_IID(ITrevoTimeScaleAlias, "{266D22A4-7719-4C7C-9F6B-99DC290718F2}");
struct DECLSPEC_NOVTABLE ITrevoTimeScale : public IUnknown {
  STDMETHOD(DrawInRect)(HDC dc, const RECT *rect) PURE;                                // 3
  STDMETHOD(SetXOffset)(int offset) PURE;                                              // 4
  STDMETHOD(Draw)(HDC dc, DWORD flag) PURE;                                            // 5
  STDMETHOD(SetTimeDisplayMode)(int mode) PURE;                                        // 6
  STDMETHOD(SetTimeOffset)(double seconds) PURE;                                       // 7
  STDMETHOD(PositionToSeconds)(ULONGLONG position, double *seconds) PURE;              // 8
  STDMETHOD(PositionToText)(ULONGLONG position, DWORD flags, ZEL::String *text) PURE;  // 9
  STDMETHOD(DrawCommentLines)(HDC dc, int x1, int x2, int y1, int y2) PURE;            // 10
  STDMETHOD(SetShowComments)(BOOL show) PURE;                                          // 11
};

namespace TrevoDraw {

// The time-scale measures of dc (the screen when null) copied into the caller's record: as
// many bytes as its size field declares, never more than the record; its size and reserved
// fields keep what the caller put there. A size under 8 (or negative) copies nothing.
HRESULT GetTimeScaleMetrics(HDC dc, TimeScaleMetrics *metrics);

// Answered only by this program's view positions: the object behind the face.
QV_DEFINE_IID(IViewPosIdentity, "{4F1C2E7A-9B3D-4C61-8A52-6E0D7B9C1F34}");
struct DECLSPEC_NOVTABLE IViewPosIdentity : public IUnknown {
  virtual FloatingViewPos *ViewPosition() = 0;
};

// The view position behind an extension's face; null for an object this program did not make.
FloatingViewPos *ViewPosOf(IUnknown *face);
// The data behind an ITrevoData2; null for a foreign object.
ZELData::TrevoMemData *DataOf(IUnknown *data);

// What the class objects make: a view position over the data (measured on dc, the screen when
// null) and a channel trace over a view position. E_INVALIDARG for objects this program did
// not make; the face goes out with one reference.
HRESULT CreateViewPos(IUnknown *data, HDC dc, IViewPosInformation **out);
HRESULT CreateChannelData(IUnknown *viewPos, int channel, IChannelData **out);
HRESULT CreateTimeScale(IUnknown *viewPos, ITrevoTimeScale **out);

class COMViewPos final : public IViewPosInformation,
                         public IViewPosIdentity,
                         public FloatingViewPos {
 public:
  COMViewPos(ZELData::TrevoMemData *data, HDC dc);
  STDMETHODIMP QueryInterface(REFIID iid, void **object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  FloatingViewPos *ViewPosition() override { return this; }

  STDMETHODIMP SetRange(ULONGLONG start, ULONGLONG end, BOOL fit) override;
  STDMETHODIMP GetRange(ULONGLONG *start, ULONGLONG *end) override;
  STDMETHODIMP SetTicksPerPixel(double ticksPerPixel) override;
  STDMETHODIMP FitToWidth(int width) override;
  STDMETHODIMP GetTicksPerPixel(double *ticksPerPixel) override;
  STDMETHODIMP GetWidth(int *width) override;
  STDMETHODIMP PositionToPixel(ULONGLONG position, double *x) override;
  STDMETHODIMP PositionToPixelAndValue(int channel, ULONGLONG position, DWORD kind, double *x,
                                       double *value) override;
  STDMETHODIMP PixelToValue(int channel, int *x, DWORD kind, ULONGLONG *position,
                            double *value) override;
  STDMETHODIMP PixelToPosition(int *x, ULONGLONG *position) override;
  STDMETHODIMP PixelToPositionAndGap(int x, ULONGLONG *position, int *gap) override;

 private:
  friend struct qv::DeleteOnce<>;
  ~COMViewPos() = default;
  VEKObjectCount m_refs;  // parked while the object is destroyed
};

class COMChannelData final : public TrevoDisplayInfo,
                             public ChannelDisplayInfo,
                             public IChannelData,
                             public ChannelData {
 public:
  COMChannelData(FloatingViewPos *viewPos, int channel);
  // IUnknown of the face, also answered for the drawing object inside it.
  STDMETHODIMP QueryInterface(REFIID iid, void **object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP DrawInRect(HDC dc, const RECT *rect) override;
  STDMETHODIMP SetXOffset(int offset) override;
  STDMETHODIMP Draw(HDC dc, DWORD flag) override;
  STDMETHODIMP SetDisplay(const ChannelDataDisplay *display) override;
  STDMETHODIMP Unimplemented() override { return E_NOTIMPL; }
  STDMETHODIMP SetScaling(const double *scaling) override;
  STDMETHODIMP ValueToPixel(double value, int *y) override;
  STDMETHODIMP PixelToValue(int y, double *value) override;
  STDMETHODIMP PositionToPoint(ULONGLONG position, POINT *point, double value) override;
  STDMETHODIMP PointAtPixel(int x, POINT *point, ULONGLONG *position, double *value) override;
  STDMETHODIMP DisplayValueAtPixel(int x, POINT *point, ULONGLONG *position,
                                   double *value) override;
  STDMETHODIMP SetTimeOffset(double seconds) override;
  STDMETHODIMP GetUnitsConversion(int edge, IUnitsConversion **conversion, void *) override;

  ULONG RefCount() const { return m_refs.Count(); }

 private:
  friend struct qv::DeleteOnce<>;
  ~COMChannelData() override = default;
  VEKObjectCount m_refs;  // parked while the object is destroyed
  int m_rectHeight = 0;  // of the rectangle DrawInRect was given
};

class COMTimeScale final : public TrevoDisplayInfo, public TrevoTimeScale, public ITrevoTimeScale {
 public:
  explicit COMTimeScale(FloatingViewPos *viewPos);
  STDMETHODIMP QueryInterface(REFIID iid, void **object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP DrawInRect(HDC dc, const RECT *rect) override;
  STDMETHODIMP SetXOffset(int offset) override;
  STDMETHODIMP Draw(HDC dc, DWORD flag) override;
  STDMETHODIMP SetTimeDisplayMode(int mode) override;
  STDMETHODIMP SetTimeOffset(double seconds) override;
  STDMETHODIMP PositionToSeconds(ULONGLONG position, double *seconds) override;
  STDMETHODIMP PositionToText(ULONGLONG position, DWORD flags, ZEL::String *text) override;
  STDMETHODIMP DrawCommentLines(HDC dc, int x1, int x2, int y1, int y2) override;
  STDMETHODIMP SetShowComments(BOOL show) override;

 private:
  friend struct qv::DeleteOnce<>;
  ~COMTimeScale() override = default;
  // The formatter set for a position; false when its tick lies beyond its segment.
  bool FormatterAt(ULONGLONG position, ZEL::TimeHMS &formatter) const;
  VEKObjectCount m_refs;  // parked while the object is destroyed
  int m_rectHeight = 0;
};

}  // namespace TrevoDraw
