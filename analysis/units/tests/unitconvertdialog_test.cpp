// The Units Conversion dialog driven by input over a request, a library and a document that
// records the pick events; the data pane's drawing on a memory device.
#include "analysis/units/unitconvertdialog.h"

#include <cmath>
#include <functional>
#include <locale>
#include <memory>
#include <sstream>

#include "analysis/units/tests/fixture.h"
#include "analysis/units/unitdialogs.h"
#include "framework/vekids.h"
#include "platform/gdi/gdi.h"
#include "platform/win/msgbox.h"

namespace {

using namespace unitstest;
using ZELUnits::UnitConvertDataPane;
using ZELUnits::UnitConvertDialog;
using D = UnitConvertDialog;

// The real dialog with one step replaced. The constructors are inherited, so it opens from a
// request as usual, but an OK on invalid settings only raises the counter and returns to the test,
// which can then look at both the count and the window that is still open.
class Dialog : public UnitConvertDialog {
 public:
  using UnitConvertDialog::UnitConvertDialog;
  int warnings = 0;

 protected:
  void ShowSettingsWarning() override { ++warnings; }
};

// The document: answers ISubject and keeps the events it is told.
class Document final : public ISubject {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<ISubject>(this, iid, out);
  }
  // The counts are constant because the fixture holds this object as a member: no Release may
  // delete it, and it outlives the dialogs the tests hold as locals.
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP Notify(DWORD id, void *args) override {
    ids.push_back(id);
    // The event is copied here, so the sender may keep it on its stack. The cast does not look at
    // id, so a notification sent to this object must carry a UnitsPickEvent. Both vectors grow
    // together, so one index names the same notification in each.
    events.push_back(*static_cast<ZELUnits::UnitsPickEvent *>(args));
    return S_OK;
  }
  STDMETHODIMP Attach(IObserver *) override { return E_NOTIMPL; }
  STDMETHODIMP Detach(IObserver *) override { return E_NOTIMPL; }
  STDMETHODIMP AttachForEvent(IObserver *, DWORD, DWORD) override { return E_NOTIMPL; }
  std::vector<DWORD> ids;
  std::vector<ZELUnits::UnitsPickEvent> events;
};

// Writes a number as the tests expect it in a value field: six significant digits, the stream's
// default, and a decimal point whatever the global locale. 0.1234567 becomes "0.123457".
std::u16string Num(double v) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << v;
  return ZEL::String::FromUtf8(out.str()).ToStdWString();
}

// Samples that rise by ten: Ramp(4) is 0, 10, 20, 30. As no two are equal, a band of several
// samples has a mean that depends on where it lies.
std::shared_ptr<const std::vector<float>> Ramp(int n) {
  auto v = std::make_shared<std::vector<float>>(size_t(n));
  for (int i = 0; i < n; ++i) (*v)[size_t(i)] = float(i * 10);
  return v;
}

// Fills a valid request before each test. The dialog writes its results back into the same
// request, so tests change the fields before Open() and read them again afterwards. A loop that
// opens the dialog several times must reset what the previous pass left behind.
class UnitConvertTest : public UnitsDialogTest {
 protected:
  void SetUp() override {
    UnitsDialogTest::SetUp();
    request.library = library;
    request.definition.userUnit = ZEL::PrefixedUnit(u"mmHg", 0);
    // Index 8 is the entry without a prefix letter and has to agree with the prefix 0 given to the
    // unit above.
    request.definition.userPrefixIndex = 8;
    request.selectedBlocksAllowed = true;
    // Neither start is zero, so a pick event that left out the record or the first tick would not
    // match. A band that begins at sample 30 must start at (2 << 32) | 130.
    request.firstTick = 100;
    request.firstRecord = 2;
    UseSamples(1000);
  }
  // Keeps the vector, its count and the state in step. It sets the state to present, so a test
  // that wants another state must assign it after this call.
  void UseSamples(int n) {
    request.samples = Ramp(n);
    request.sampleCount = n;
    request.dataState = UnitsConversionRequest::kDataPresent;
  }
  // Creates the dialog modeless, so the test keeps control and sends the input itself, and drains
  // the queue so that the first input meets a finished window. The caller owns the result.
  std::unique_ptr<Dialog> Open() {
    auto d = std::make_unique<Dialog>(nullptr, request, handler.p, owl::TResId(u"UnitCvtDlg"),
                                      &document);
    EXPECT_TRUE(d->Create());
    d->ShowWindow(SW_SHOW);
    qv::testing::PumpUntilIdle();
    return d;
  }
  static void Type(HWND h, std::initializer_list<std::pair<int, std::u16string>> edits) {
    for (const auto &[id, text] : edits) TypeInto(h, id, text);
  }
  static HWND PaneOf(Dialog &d) { return d.Pane()->GetHandle(); }
  // Presses at from, moves by way of the midpoint and releases at to, all at y = 20. The band
  // covers the pixels from <= x < to: Drag(pane, 20, 60) passes 40 and leaves 60 outside.
  static void Drag(HWND pane, int from, int to) {
    using qv::win::MouseEvent;
    qv::testing::MouseAt(MouseEvent::LeftDown, pane, POINT{from, 20});
    qv::testing::MouseAt(MouseEvent::Move, pane, POINT{(from + to) / 2, 20});
    qv::testing::MouseAt(MouseEvent::Move, pane, POINT{to, 20});
    qv::testing::MouseAt(MouseEvent::LeftUp, pane, POINT{to, 20});
    qv::testing::PumpUntilIdle();
  }
  // Sends two full clicks at one point and drains the queue only after both, because Windows makes
  // a double click of the second press only when it follows soon enough and close enough to the
  // first.
  static void DoubleClick(HWND pane, int x) {
    using qv::win::MouseEvent;
    for (int i = 0; i < 2; ++i) {
      qv::testing::MouseAt(MouseEvent::LeftDown, pane, POINT{x, 20});
      qv::testing::MouseAt(MouseEvent::LeftUp, pane, POINT{x, 20});
    }
    qv::testing::PumpUntilIdle();
  }

  UnitsConversionRequest request;
  Document document;
};

TEST_F(UnitConvertTest, CaptionNamesTheChannelAndACalculatedOne) {
  struct Case {
    INT32 channel, kind;
    std::u16string caption;
  };
  // Channels count from zero, so 4 reads "Channel 5". The last two kinds both contain the bit 4,
  // yet only 0x104 is titled as calculated: that bit alone does not decide the caption.
  const Case cases[] = {
      {0, 1, u"Units Conversion for Channel 1"},
      {4, 2, u"Units Conversion for Channel 5 (Calculated Data)"},
      {4, 0x104, u"Units Conversion for Channel 5 (Calculated Data)"},
      {4, 0x20000004, u"Units Conversion for Channel 5"},
  };
  for (const Case &c : cases) {
    request.channel = c.channel;
    request.channelKind = c.kind;
    auto d = Open();
    char16_t caption[128] = {};
    ::GetWindowTextW(d->GetHandle(), caption, 128);
    EXPECT_EQ(std::u16string(caption), c.caption);
    d->Destroy();
  }
}

TEST_F(UnitConvertTest, ModesNotAllowedFallBackToNewDataOnly) {
  struct Case {
    INT32 mode;
    bool all, blocks;
    int checked;
  };
  // A mode that is not allowed falls to new data, not to the other allowed choice: mode 1 without
  // blocks does not become "all data", although that is allowed in the first row. With both
  // allowed, 1 keeps the blocks and 0 keeps all data.
  const Case cases[] = {{1, true, false, D::kNewDataId},
                        {0, false, true, D::kNewDataId},
                        {1, true, true, D::kBlocksId},
                        {0, true, true, D::kAllDataId}};
  for (const Case &c : cases) {
    request.mode = c.mode;
    request.allDataAllowed = c.all;
    request.selectedBlocksAllowed = c.blocks;
    auto d = Open();
    HWND h = d->GetHandle();
    for (int id : {D::kNewDataId, D::kAllDataId, D::kBlocksId})
      EXPECT_EQ(Checked(h, id), id == c.checked) << c.mode << " " << id;
    EXPECT_EQ(Enabled(h, D::kBlocksId), c.blocks);
    EXPECT_EQ(Enabled(h, D::kAllDataId), c.all);
    d->Destroy();
  }
}

TEST_F(UnitConvertTest, TypingInAnyValueTurnsTheConversionOn) {
  for (int id : {D::kRaw1Id, D::kRaw2Id, D::kUser1Id, D::kUser2Id}) {
    // The request is shared by the passes and the previous one left it switched on (-1), so
    // without this reset the Off check below would fail from the second field on.
    request.definition.userEnabled = 0;
    auto d = Open();
    HWND h = d->GetHandle();
    EXPECT_TRUE(Checked(h, D::kOffId));
    TypeInto(h, id, u"7");
    EXPECT_TRUE(Checked(h, D::kOnId)) << id;
    EXPECT_FALSE(Checked(h, D::kOffId));
    EXPECT_EQ(request.definition.userEnabled, -1);
    d->Destroy();
  }
}

TEST_F(UnitConvertTest, ZeroToOneVoltIsZeroToHundredAndOkDeliversTheChangedDefinition) {
  auto d = Open();
  HWND h = d->GetHandle();
  // The points (0, 0) and (1, 100) give a gain of (100 - 0) / (1 - 0) = 100 and an offset of 0,
  // the values checked after OK.
  Type(h, {{D::kRaw1Id, u"0"}, {D::kRaw2Id, u"1"}, {D::kUser1Id, u"0"}, {D::kUser2Id, u"100"}});
  for (int id : {D::kRaw1ErrorId, D::kRaw2ErrorId, D::kUser1ErrorId, D::kUser2ErrorId})
    EXPECT_FALSE(d->Indicator(id)->IsShown()) << id;
  ClickCentre(h, D::kPreviewId);
  EXPECT_EQ(Text(h, D::kRaw2Id), u"1 V") << "refreshed with the base unit";
  EXPECT_EQ(Text(h, D::kUser2Id), u"100");
  ZEL::String unit;
  double conversion[2] = {};
  d->Scale()->GetUnits(conversion, &unit.Out());
  EXPECT_EQ(unit.ToStdWString(), u"mmHg") << "the drag scale shows user units";
  ClickCentre(h, IDOK);
  EXPECT_FALSE(::IsWindow(h));
  EXPECT_EQ(d->warnings, 0);
  EXPECT_DOUBLE_EQ(request.definition.userGain, 100);
  EXPECT_DOUBLE_EQ(request.definition.userOffset, 0);
  // Only the two top bits of the tag are compared; the others may hold anything.
  EXPECT_EQ(request.definition.tag & 0xC0000000u, D::kTagChanged);
  EXPECT_EQ(request.mode, UnitsConversionRequest::kAllAndNewData);
}

TEST_F(UnitConvertTest, EqualBaseValuesMarkBothAndOkWarnsAndStays) {
  auto d = Open();
  HWND h = d->GetHandle();
  // Equal base values leave no slope: (100 - 0) / (1 - 1) would divide by zero. The two base
  // fields are marked together, since either could be the one to correct, while the user values
  // stay unmarked.
  Type(h, {{D::kRaw1Id, u"1"}, {D::kRaw2Id, u"1"}, {D::kUser1Id, u"0"}, {D::kUser2Id, u"100"}});
  for (int id : {D::kRaw1ErrorId, D::kRaw2ErrorId}) {
    ZELControls::ErrorProvider *e = d->Indicator(id);
    EXPECT_TRUE(e->IsShown()) << id;
    EXPECT_EQ(e->text.ToStdWString(), u"The base values cannot be equal.");
    EXPECT_EQ(e->title.ToStdWString(), u"Invalid Settings");
  }
  EXPECT_FALSE(d->Indicator(D::kUser1ErrorId)->IsShown());
  ClickCentre(h, IDOK);
  EXPECT_EQ(d->warnings, 1);
  EXPECT_TRUE(::IsWindow(h)) << "stays open";
}

TEST_F(UnitConvertTest, OffClosesAtOnceWithTheModeOfTheRadios) {
  auto d = Open();
  HWND h = d->GetHandle();
  // The bad text comes first, so there is an error to clear. It stays in the field after Off is
  // chosen, and OK still closes without a warning, because the values are not checked while the
  // conversion is off.
  TypeInto(h, D::kRaw1Id, u"abc");
  EXPECT_TRUE(d->Indicator(D::kRaw1ErrorId)->IsShown());
  ClickBox(h, D::kOffId);
  EXPECT_FALSE(d->Indicator(D::kRaw1ErrorId)->IsShown()) << "off checks nothing";
  ClickBox(h, D::kBlocksId);
  ClickCentre(h, IDOK);
  EXPECT_FALSE(::IsWindow(h));
  EXPECT_EQ(d->warnings, 0);
  EXPECT_EQ(request.definition.userEnabled, 0);
  EXPECT_EQ(request.mode, UnitsConversionRequest::kSelectedBlocks);
}

TEST_F(UnitConvertTest, PointAndDifferenceSwapsTheButtonAndMarksTheSecondRow) {
  auto d = Open();
  HWND h = d->GetHandle();
  EXPECT_TRUE(Visible(h, D::kPick2Id));
  EXPECT_FALSE(Visible(h, D::kPickDeltaId));
  EXPECT_EQ(Text(h, D::kRow2LabelId), u"Point &2:");
  Type(h, {{D::kRaw1Id, u"0"}, {D::kRaw2Id, u"1"}, {D::kUser1Id, u"0"}, {D::kUser2Id, u"100"}});
  ::SetFocus(::GetDlgItem(h, D::kMethodId));
  qv::testing::PressKey(VK_DOWN);
  EXPECT_TRUE(d->DeltaLayout());
  EXPECT_FALSE(Visible(h, D::kPick2Id));
  EXPECT_TRUE(Visible(h, D::kPickDeltaId));
  EXPECT_EQ(Text(h, D::kRow2LabelId), u"&Difference:");
  // Only the first character is compared: the test is about the delta mark, not about how the
  // converted number is formatted.
  EXPECT_EQ(Text(h, D::kRaw2Id).substr(0, 1), u"\u0394");
  EXPECT_EQ(Text(h, D::kUser2Id).substr(0, 1), u"\u0394");
  EXPECT_EQ(request.definition.deltaMode, 1);
}

TEST_F(UnitConvertTest, FourSamplesIgnoreBandsAndDoubleClicks) {
  UseSamples(4);
  auto d = Open();
  HWND h = d->GetHandle();
  // The text is saved after opening, since the dialog fills the field itself. Neither the drag nor
  // the double click may change it, and a band end of 0 means that no band was taken.
  const std::u16string before = Text(h, D::kRaw1Id);
  Drag(PaneOf(*d), 10, 40);
  EXPECT_EQ(d->Pane()->CurrentBand().end, 0);
  DoubleClick(PaneOf(*d), 20);
  EXPECT_EQ(Text(h, D::kRaw1Id), before);
  EXPECT_TRUE(document.events.empty());
}

TEST_F(UnitConvertTest, APaneWithoutATraceAreaDrawsNothingAndTakesNoBand) {
  auto d = Open();
  HWND pane = PaneOf(*d);
  // Both widths leave no room for a trace. SamplesPerPixel() must then answer 0 and not divide by
  // a width that is zero or negative, and the forced redraw at the end runs the paint code in that
  // state.
  for (int width : {18, 10}) {
    ::MoveWindow(pane, 60, 60, width, 100, TRUE);
    qv::testing::PumpUntilIdle();
    EXPECT_FALSE(d->Pane()->Drawable()) << width;
    EXPECT_EQ(d->Pane()->SamplesPerPixel(), 0.0) << width;
    Drag(pane, 2, 8);
    EXPECT_EQ(d->Pane()->CurrentBand().end, 0) << width;
    ::RedrawWindow(pane, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  }
}

// Dragging a band inverts only the strips where the old and the new band differ: what lies
// outside the band is not repainted, and a repaint draws the band where the drag left it.
TEST_F(UnitConvertTest, ADraggedBandInvertsOnlyWhatChanges) {
  auto d = Open();
  HWND pane = PaneOf(*d);
  HDC dc = ::GetDC(pane);
  // A pixel set straight on the window lasts only until the next paint of that spot. At x = 5,
  // outside the band, it tells whether the drag inverted strips in place or repainted the pane.
  const COLORREF mark = RGB(1, 2, 3);
  ::SetPixel(dc, 5, 30, mark);
  // The columns on both sides of each band edge, and one in the middle: 20 and 59 are the first
  // and last inside, 19 and 60 the nearest outside.
  const int xs[] = {19, 20, 40, 59, 60};
  COLORREF before[5];
  for (int i = 0; i < 5; ++i) before[i] = ::GetPixel(dc, xs[i], 30);
  Drag(pane, 20, 60);
  EXPECT_EQ(::GetPixel(dc, 5, 30), mark) << "the pane was repainted";
  for (int i = 0; i < 5; ++i) {
    // Inverting flips all 24 colour bits, so white 0xFFFFFF turns to 0 and a second inversion
    // restores it. That is why taking the band away later must give back exactly the colours in
    // before.
    const bool inside = xs[i] >= 20 && xs[i] < 60;
    EXPECT_EQ(::GetPixel(dc, xs[i], 30), inside ? (before[i] ^ 0xFFFFFF) : before[i]) << xs[i];
  }
  COLORREF dragged[5];
  for (int i = 0; i < 5; ++i) dragged[i] = ::GetPixel(dc, xs[i], 30);
  ::RedrawWindow(pane, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  // Shows that the redraw really happened; without it the comparison below could pass on pixels
  // that were never painted again.
  EXPECT_NE(::GetPixel(dc, 5, 30), mark);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(::GetPixel(dc, xs[i], 30), dragged[i]) << xs[i];
  // A new press takes the old band away before it shows the new one.
  Drag(pane, 80, 100);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(::GetPixel(dc, xs[i], 30), before[i]) << xs[i];
  ::ReleaseDC(pane, dc);
}

TEST_F(UnitConvertTest, DoubleClicksInABandAlternateBetweenThePoints) {
  auto d = Open();
  HWND h = d->GetHandle();
  HWND pane = PaneOf(*d);
  Drag(pane, 20, 60);
  const auto stats = d->Pane()->BandStatistics();
  EXPECT_LT(stats.first, stats.last);
  // Starts from the first point's field. The first double click fills raw 1 and moves the focus to
  // user 1; the second fills raw 2 and moves it to user 2.
  ClickCentre(h, D::kRaw1Id);
  DoubleClick(pane, 40);
  // The base offset is added before the scale is applied, and the mean is narrowed to float first.
  // With a mean of 150, an offset of -50 and a scale of 0.01 the field would read "1 V".
  const double plain = (double(float(stats.mean)) + request.definition.base.offset) *
                       request.definition.base.scale;
  EXPECT_EQ(Text(h, D::kRaw1Id), Num(plain) + u" V");
  EXPECT_EQ(::GetFocus(), ::GetDlgItem(h, D::kUser1Id));
  // A press normally replaces the band. The double click has to put it back, or the next one would
  // have no band to take its mean from.
  EXPECT_EQ(d->Pane()->CurrentBand().start, 20) << "the band is current again";
  DoubleClick(pane, 40);
  EXPECT_EQ(Text(h, D::kRaw2Id), Num(plain) + u" V");
  EXPECT_EQ(::GetFocus(), ::GetDlgItem(h, D::kUser2Id));
  ASSERT_EQ(document.events.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(document.ids[size_t(i)], VEKIds::Document_39());
    const auto &e = document.events[size_t(i)];
    EXPECT_EQ(e.point, i);
    EXPECT_EQ(e.channel, 0);
    // A position holds the record in the upper 32 bits and the tick in the lower, and the end is
    // one past the last sample. For samples 40 to 119 the lower halves are 140 and 220.
    EXPECT_EQ(e.start, (2LL << 32) | (100 + stats.first));
    EXPECT_EQ(e.end, (2LL << 32) | (100 + stats.last + 1));
  }
}

TEST_F(UnitConvertTest, ADifferenceOutsideTheRangeIsSaidSo) {
  // The length must stay 1000, because only the vector is replaced and sampleCount keeps the value
  // from SetUp(). The first half is 0 and the second 40000.
  auto big = std::make_shared<std::vector<float>>(1000, 0.f);
  for (size_t i = 500; i < 1000; ++i) (*big)[i] = 40000.f;  // beyond the +-32767 limits
  request.samples = big;
  request.definition.deltaMode = 1;
  auto d = Open();
  HWND h = d->GetHandle();
  const int w = d->Pane()->TraceWidth();
  // A quarter of the width reaches about sample 250, still among the zeros, so the difference is
  // 0. The later drag across nearly the whole width ends among the 40000s, and the field then
  // holds a text in place of a number.
  Drag(PaneOf(*d), 2, w / 4);
  ClickCentre(h, D::kPickDeltaId);
  EXPECT_EQ(Text(h, D::kRaw2Id), u"\u03940.000 V");
  Drag(PaneOf(*d), 2, w - 2);
  ClickCentre(h, D::kPickDeltaId);
  EXPECT_EQ(Text(h, D::kRaw2Id), u"\u0394Out of Range");
  EXPECT_EQ(::GetFocus(), ::GetDlgItem(h, D::kUser2Id));
}

TEST_F(UnitConvertTest, ScaleFactorsBeyondTheDoublesShowTheStopBox) {
  std::vector<qv::win::MessageBoxRequest> boxes;
  // The service is global and this one refers to the local vector, so it must be removed before
  // the test ends.
  qv::win::SetMessageBoxService([&](const qv::win::MessageBoxRequest &r) {
    boxes.push_back(r);
    return IDOK;
  });
  request.definition.userUnit = ZEL::PrefixedUnit(u"g", u'a');
  request.definition.userPrefixIndex = 2;
  auto d = Open();
  HWND h = d->GetHandle();
  // The points ask for a slope of 1e300 / 1e-20 = 1e320, above the largest double of about
  // 1.8e308.
  Type(h, {{D::kRaw1Id, u"0"}, {D::kRaw2Id, u"1e-20"}, {D::kUser1Id, u"0"},
           {D::kUser2Id, u"1e300"}});
  ClickCentre(h, D::kPreviewId);
  // Removed before the ASSERT: a failing ASSERT leaves the test at once and would keep a service
  // that refers to a destroyed vector.
  qv::win::SetMessageBoxService(nullptr);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes[0].text, u"The specified parameters resulted in out of range scale factors.");
  EXPECT_EQ(boxes[0].caption, u"Unit Conversion Dialog");
  EXPECT_EQ(boxes[0].type & MB_ICONMASK, UINT(MB_ICONSTOP));
  EXPECT_TRUE(::IsWindow(h));
}

TEST_F(UnitConvertTest, DataStatesWithoutDataDisableThePicks) {
  for (INT32 state : {UnitsConversionRequest::kNoSelection, UnitsConversionRequest::kNotContinuous,
                      UnitsConversionRequest::kNoData}) {
    // The 1000 samples stay in the request, so it is the state, not a missing buffer, that must
    // disable the buttons and make the pane ignore the drag.
    request.dataState = state;
    auto d = Open();
    for (int id : {D::kPick1Id, D::kPick2Id, D::kPickDeltaId})
      EXPECT_FALSE(Enabled(d->GetHandle(), id)) << state << " " << id;
    Drag(PaneOf(*d), 10, 40);
    EXPECT_EQ(d->Pane()->CurrentBand().end, 0) << state;
    d->Destroy();
  }
}

TEST_F(UnitConvertTest, ShowingRefusesMissingArgumentsAndADocumentOfAnotherKind) {
  owl::TWindow owner(static_cast<owl::TWindow *>(nullptr), u"Owner");
  ASSERT_TRUE(owner.Create());
  HWND w = owner.GetHandle();
  IMessageHandler *h = handler.p;
  EXPECT_EQ(ZELUnits::RunUnitsConversionDialog(nullptr, &request, h, &document), E_FAIL);
  EXPECT_EQ(ZELUnits::RunUnitsConversionDialog(w, nullptr, h, &document), E_FAIL);
  EXPECT_EQ(ZELUnits::RunUnitsConversionDialog(w, &request, nullptr, &document), E_FAIL);
  // The fixture's document answers only ISubject, which is not enough here. That case and a null
  // document return 2, the value of IDCANCEL, whereas a missing owner, request or handler is
  // E_FAIL.
  EXPECT_EQ(ZELUnits::RunUnitsConversionDialog(w, &request, h, &document), 2)
      << "not a document: nothing shown";
  EXPECT_EQ(ZELUnits::RunUnitsConversionDialog(w, &request, h, nullptr), 2);
  owner.Destroy();
}

// ---- The trace

struct Canvas {
  explicit Canvas(int w, int h) : width(w), height(h) {
    dc = ::CreateCompatibleDC(nullptr);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    // The negative height makes the bitmap top-down.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    bitmap = ::CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    old = ::SelectObject(dc, bitmap);
    // A new DIB section is filled with zeros, which is black. Without the white fill every pixel
    // would count as part of the trace.
    RECT r{0, 0, w, h};
    ::FillRect(dc, &r, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    ::SelectObject(dc, ::GetStockObject(BLACK_PEN));
  }
  ~Canvas() {
    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
  }
  bool Black(int x, int y) const { return ::GetPixel(dc, x, y) == RGB(0, 0, 0); }
  int BlackInColumn(int x) const {
    int n = 0;
    for (int y = 0; y < height; ++y) n += Black(x, y);
    return n;
  }
  int width, height;
  HDC dc;
  HBITMAP bitmap;
  // The bitmap the device context came with. It is selected back before the cleanup, because GDI
  // does not delete a bitmap that is still selected.
  HGDIOBJ old;
};

TEST(DataPaneTrace, ManySamplesAreOneLinePerColumnFewAPolyline) {
  {
    // 1000 samples in 500 pixels: columns of two samples, 0 and 100 alternating.
    std::vector<float> v(1000);
    for (size_t i = 0; i < v.size(); ++i) v[i] = (i % 2) ? 100.f : 0.f;
    Canvas c(520, 200);
    UnitConvertDataPane::DrawTrace(c.dc, v.data(), 1000, 500, 1.0, 0.0);
    for (int x : {0, 1, 250, 499}) {
      // From the largest y + 1 towards the smallest, the end point left out.
      EXPECT_TRUE(c.Black(x, 101)) << x;
      EXPECT_TRUE(c.Black(x, 1)) << x;
      // The line runs from y = 100 + 1 = 101 up to 0 with the end left out, so it covers y = 1 to
      // 101, which is 101 pixels.
      EXPECT_EQ(c.BlackInColumn(x), 101) << x;
    }
    EXPECT_EQ(c.BlackInColumn(500), 0) << "nothing beyond the trace area";
  }
  {
    // 100 samples in 500 pixels: a polyline with 5 pixels per sample.
    std::vector<float> v(100);
    for (size_t i = 0; i < v.size(); ++i) v[i] = float(i);
    Canvas c(520, 200);
    UnitConvertDataPane::DrawTrace(c.dc, v.data(), 100, 500, 1.0, 10.0);
    // Sample i lies at x = 5 * i and y = (i + 10) * 1: sample 50 is at (250, 60).
    for (int i : {0, 1, 50, 98}) EXPECT_TRUE(c.Black(5 * i, i + 10)) << i;
    EXPECT_EQ(c.BlackInColumn(500), 0);
  }
}

TEST(DataPaneTrace, YIsClampedAndTruncated) {
  EXPECT_EQ(UnitConvertDataPane::YOf(1e9, 1.0, 0), 16000);
  EXPECT_EQ(UnitConvertDataPane::YOf(-1e9, 1.0, 0), -16000);
  EXPECT_EQ(UnitConvertDataPane::YOf(2.9, 1.0, 0), 2);
  // The offset is added before scaling: (10 - 4) * -0.5 = -3. Scaling first would give -9.
  EXPECT_EQ(UnitConvertDataPane::YOf(10, -0.5, -4), -3);
}

// ---- Pictures

TEST_F(UnitConvertTest, LooksAsReferenced) {
  request.traceColour = RGB(0, 0, 255);
  for (UINT dpi : {96u, 144u}) {
    UseMonitor(dpi);
    auto d = Open();
    // The drag is scaled with the monitor so that the band covers the same part of the picture: 20
    // to 60 at 96 dpi becomes 30 to 90 at 144.
    Drag(PaneOf(*d), 20 * int(dpi) / 96, 60 * int(dpi) / 96);
    const std::string name = dpi == 96 ? "unitconvert_data" : "unitconvert_data_144";
    EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                  d->GetHandle(), QV_ANALYSIS_units_DATA "/" + name + ".png", name),
              "");
    d->Destroy();
  }
  UseMonitor(96);
  {
    request.definition.deltaMode = 1;
    auto d = Open();
    Type(d->GetHandle(), {{D::kRaw1Id, u"1"}, {D::kRaw2Id, u"\u03940"}});
    EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                  d->GetHandle(), QV_ANALYSIS_units_DATA "/unitconvert_delta.png",
                  "unitconvert_delta"),
              "");
    d->Destroy();
  }
  request.definition.deltaMode = 0;
  request.dataState = UnitsConversionRequest::kNotContinuous;
  auto d = Open();
  EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                d->GetHandle(), QV_ANALYSIS_units_DATA "/unitconvert_nodata.png",
                "unitconvert_nodata"),
            "");
}

}  // namespace

// ---- The units control's Define and Delete items, running the real dialogs

namespace {

// The timer callback is a plain function pointer and cannot capture, so the pending step, its
// caption and its timer live in these globals. There is room for one step at a time.
std::function<void()> g_whileModal;
const char16_t *g_modalCaption = nullptr;
UINT_PTR g_modalTimer = 0;

// From here on Dialog alone means this function; it hides the class of the same name above.
HWND Dialog(const char16_t *caption) {
  return qv::testing::FindWindowByText(nullptr, nullptr, caption);
}

// Runs step once from inside the modal loop that the next step opens, once the dialog of
// that caption is there (however long it takes to come up).
// A step whose dialog never came up is dropped: DisarmModalStep.
void DisarmModalStep() {
  if (g_modalTimer) ::KillTimer(nullptr, g_modalTimer);
  g_modalTimer = 0;
  g_whileModal = nullptr;
}
// Arms the step before the input that opens the dialog, since that input does not return until the
// dialog has closed. The timer belongs to no window, so the dialog's own message loop runs the
// callback. The caption is kept as a pointer and must outlive the wait, as a literal does.
void ArmModalStep(const char16_t *caption, std::function<void()> step) {
  DisarmModalStep();
  g_whileModal = std::move(step);
  g_modalCaption = caption;
  g_modalTimer = ::SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
    if (!Dialog(g_modalCaption)) return;
    ::KillTimer(nullptr, id);
    g_modalTimer = 0;
    // The timer is stopped and the globals are cleared before the step runs. The step pumps
    // messages itself, so a timer still active could start it a second time from within.
    auto step = std::move(g_whileModal);
    g_whileModal = nullptr;
    if (step) step();
  });
}

}  // namespace

TEST_F(UnitConvertTest, DefineAndDeleteItemsRunTheUnitDialogs) {
  ZELUnits::InstallUnitDialogs();
  auto d = Open();
  HWND h = d->GetHandle();
  HWND combo = ::GetDlgItem(h, ZELControls::UnitsControl::kControlId);
  auto *units = dynamic_cast<ZELControls::UnitsControl *>(owl::TWindow::GetWindowPtr(combo));
  ASSERT_NE(units, nullptr);
  // Define Unit...: the item above the last one, chosen by keys in the closed list.
  bool defined = false;
  ArmModalStep(u"Define Unit", [&] {
    // An ASSERT in this function leaves only the function, not the test. defined then stays false
    // and the check after the key presses reports the failure.
    HWND define = Dialog(u"Define Unit");
    ASSERT_NE(define, nullptr);
    TypeInto(define, ZELUnits::AddUnitDlg::kNameId, u"Pa");
    ClickCentre(define, IDOK);
    defined = true;
  });
  ::SetFocus(combo);
  const int from = int(::SendMessageW(combo, CB_GETCURSEL, 0, 0));
  ASSERT_GE(from, 0);
  // Moves down one item per key until the Define item opens its dialog. The flag ends the loop,
  // because by then the new unit is selected and the list has changed.
  for (int i = from; i < units->GetDefineItem() && !defined; ++i) qv::testing::PressKey(VK_DOWN);
  EXPECT_TRUE(defined) << "the Define Unit dialog ran";
  EXPECT_EQ(units->GetCurrentUnit(), ZEL::UnitInfo(0, 8, u"Pa"));
  EXPECT_EQ(Text(h, D::kUnit1LabelId), u"Pa") << "the dialog follows the new unit";
  EXPECT_EQ(Units().size(), 18u) << "added to the library";
  // Delete Unit...: the last item; the new unit's row deleted and OK'd.
  bool deleted = false;
  ArmModalStep(u"Delete Unit", [&] {
    HWND del = Dialog(u"Delete Unit");
    ASSERT_NE(del, nullptr);
    HWND list = ::GetDlgItem(del, ZELUnits::UnitList::kId);
    const int n = int(::SendMessageW(list, LB_GETCOUNT, 0, 0));
    int row = -1;
    for (int i = 0; i < n; ++i) {
      char16_t b[32] = {};
      ::SendMessageW(list, LB_GETTEXT, WPARAM(i), LPARAM(b));
      if (std::u16string(b) == u"Pa") row = i;
    }
    ASSERT_GE(row, 0);
    ::SendMessageW(list, LB_SETTOPINDEX, WPARAM(row), 0);
    // The row was scrolled to the top just before, as the rectangle of a row out of view lies
    // outside the list and the click would miss it.
    RECT r{};
    ::SendMessageW(list, LB_GETITEMRECT, WPARAM(row), LPARAM(&r));
    qv::testing::ClickAt(list, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    ClickCentre(del, ZELUnits::DeleteUnitsDlg::kDeleteId);
    ClickCentre(del, IDOK);
    deleted = true;
  });
  ::SetFocus(combo);
  qv::testing::PressKey(VK_END);
  EXPECT_TRUE(deleted) << "the Delete Unit dialog ran";
  // If the dialog never opened, the timer would still hold a step that refers to the local
  // deleted.
  DisarmModalStep();
  EXPECT_EQ(Units().size(), 17u);
  // The hooks are global; left in place, they would open the modal dialogs in later tests too.
  ZELControls::SetAddUnitDialogHook(nullptr);
  ZELControls::SetDeleteUnitsDialogHook(nullptr);
}
