// What the data pad function tests share: a document host that writes its time texts as
// "record:tick flags format", recordings whose reads are counted, and a function made by its
// class object and fed a selection.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "analysis/datapad/datapadclasses.h"
#include "analysis/datapad/datapadfuncbase.h"
#include "data/pages/pageinterfaces.h"
#include "data/testing/recording_builder.h"
#include "messages/selection/automationselection.h"
#include "messages/testing/autodoc_stub.h"
#include "messages/testing/messages_fixtures.h"
#include "platform/com/oleauto.h"

namespace dptest {

// Gives an empty string for anything but a text, so a number or an empty result cannot be told
// from an empty text here.
inline std::string Utf8(const VARIANT &v) {
  if (v.vt != VT_BSTR || !v.bstrVal) return std::string();
  return ZEL::String(v.bstrVal).ToUtf8();
}

inline std::string Utf8(IZELString *s) {
  ZEL::String text;
  // Attach takes over the caller's reference, so the argument must not be released afterwards.
  text.Attach(s);
  return text.ToUtf8();
}

// The document's automation object: its Name property (dispid 3).
class NamedDocument final : public IDispatch {
 public:
  std::u16string name = u"Recording 1";
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IDispatch>(this, iid, out);
  }
  // Nothing is counted: the object belongs to the test that made it and must outlive the pointers
  // handed out.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetTypeInfoCount(UINT *) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *, VARIANT *result,
                      EXCEPINFO *, UINT *) override {
    // Answers a property read of dispid 3 that has a place for the result, and refuses every other
    // call.
    if (id != 3 || !(flags & DISPATCH_PROPERTYGET) || !result) return DISP_E_MEMBERNOTFOUND;
    result->vt = VT_BSTR;
    result->bstrVal = SysAllocString(name.c_str());
    return S_OK;
  }
};

class FakeHost final : public acttest::AutoDocStub {
 public:
  // Knobs for a test: timeFormat is what GetTimeFormat reports, and the flags below make the
  // format query or the time text fail.
  LONG timeFormat = 2;
  bool timeFormatFails = false;
  bool formatFails = false;
  NamedDocument *document = nullptr;

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IAutoTrevoDoc, IDispatch>(this, iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetTimeFormat(LONG *format) override {
    if (timeFormatFails) return E_FAIL;
    *format = timeFormat;
    return S_OK;
  }
  // No reference is added, since the document's count is a constant; without a document the call
  // fails and the pointer is null.
  STDMETHODIMP GetAutomationDocument(IUnknown **out) override {
    *out = document;
    return document ? S_OK : E_FAIL;
  }
  // "record:tick flags format" for a position of the recording's data.
  STDMETHODIMP GetPositionTimeOfKind(DWORD, const DataKindRecord *kind, ULONGLONG position,
                                     DWORD flags, DWORD format, VARIANT *time) override {
    if (formatFails) return E_FAIL;
    char text[96];
    // Position 0x0000000100000005 with flags 0x10 and format 2 gives 1:5 00000010 2, with a p in
    // front for page data. The tick goes through int, so a negative one prints with its sign.
    snprintf(text, sizeof text, "%s%u:%d %08X %u", kind->id == VEKIds::DataSpacePages ? "p" : "",
             unsigned(position >> 32), int(DWORD(position)), unsigned(flags), unsigned(format));
    time->vt = VT_BSTR;
    time->bstrVal = SysAllocString(ZEL::String::FromUtf8(text).c_str());
    return S_OK;
  }
};

// A recording whose range and value reads are counted; a hook may run at each range read.
class CountingData final : public ZELData::TrevoMemData {
 public:
  // Raised before the recording is asked, so failing reads count too. A test can compare the
  // counts around a Calc to see whether values were read again or kept.
  int rangeReads = 0;
  int valueReads = 0;
  // Runs after the count and before the enumerator is made, so it sees the raised count and can
  // change things in the middle of a calculation.
  std::function<void()> onRangeRead;

  STDMETHODIMP MakeFloatEnum(DWORD kind, DWORD channel, ULONGLONG start, LONG endTick,
                             const double *scaling, IEnumFloatEx **out) override {
    ++rangeReads;
    if (onRangeRead) onRangeRead();
    return TrevoMemData::MakeFloatEnum(kind, channel, start, endTick, scaling, out);
  }
  STDMETHODIMP GetValueAt(DWORD kind, ULONGLONG position, DWORD channel, const double *scaling,
                          double *value) override {
    ++valueReads;
    return TrevoMemData::GetValueAt(kind, position, channel, scaling, value);
  }
  using TrevoMemData::GetValueAt;
  using TrevoMemData::MakeFloatEnum;
};

// Units of a base in volts with an SI prefix index (9: milli) and an optional user unit.
inline UnitConvHandle Units(double scale, double offset, INT32 prefixIndex,
                            const char16_t *base = u"V") {
  UnitScaleInfo info = {scale, offset, 100, -100, 2, prefixIndex, 0};
  UnitConvHandle units;
  UnitConvHandle::Bind(units, info, ZEL::String(base), nullptr, ZEL::String());
  return units;
}

inline void SetUnits(CountingData *data, DWORD record, DWORD channel, const UnitConvHandle &u) {
  ZELData::RecordChannelBase *c = data->GetRecordChannel(0xC0000000, record, channel);
  // ASSERT leaves only this function: the test is marked as failed but goes on after the call.
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->SetUnitsConversion(0, u.Get()), S_OK);
}

// Units that give the stored values (volts, no prefix) to channel 0 of every record.
inline void IdentityUnits(CountingData *data) {
  // Records without channel 0 are passed over, because SetUnits would fail the test for them. With
  // scale 1 and offset 0 a stored 2.5 reads as 2.5 V.
  for (DWORD r = 0; r < data->RecordCount(); ++r)
    if (data->GetRecordChannel(0xC0000000, r, 0)) SetUnits(data, r, 0, Units(1, 0, 8));
}

// One channel (0) per record of the values; tick interval 1 ms unless given.
inline CComPtr<CountingData> Recording(const std::vector<std::vector<float>> &records,
                                       ZELData::Rational tick = {1, 1000}) {
  datatesting::RecordingBuilder builder;
  for (const auto &values : records) {
    datatesting::RecordShape shape;
    shape.channels = {{values}};
    shape.tickInterval = tick;
    builder.Add(shape);
  }
  CComPtr<CountingData> data;
  // Attach takes the reference the new object starts with; a plain assignment would add a second
  // that nobody releases.
  data.Attach(new CountingData());
  builder.AddTo(data.p);
  // Comes after AddTo, as the units are set on channels that must already exist.
  IdentityUnits(data);
  return data;
}

inline ULONGLONG At(DWORD record, LONG tick) { return datapad::PositionOf(record, tick); }

// A function of a class object, fed the data and a selection of channel 0.
class Cell {
 public:
  // EXPECT is used because ASSERT cannot stand in a constructor. The data and the channels are set
  // here, but no selection: call Select, and Mark when wanted, before Calc.
  Cell(size_t classIndex, IRecordData *data, IAutoTrevoDoc *host, LONG channel = 0) {
    CComPtr<IDataPadFunction> made;
    EXPECT_EQ(datapad::ClassObjects()[classIndex]->CreateFunction(host, channel, nullptr, &made.p),
              S_OK);
    function = made;
    made->QueryInterface(IID_IZELDataFunction, reinterpret_cast<void **>(&data_.p));
    data_->SetData(data);
    ZEL::Bitset channels;
    // Only bit 0 is set, also when the cell is made for another channel.
    channels.SetBit(0, true);
    data_->SetChannels(&channels);
  }
  void Select(ULONGLONG start, ULONGLONG end, SelectionDataKey key = {}) {
    data_->SetSelection(&key, start, end);
  }
  void Mark(ULONGLONG position, LONG channel, SelectionDataKey key = {}) {
    data_->SetMarker(&key, position, channel);
  }
  HRESULT Calc(LONG change = 0) {
    // Calculate writes a new value into result, so a string from the previous call is freed first.
    VariantClear(&result);
    return function->Calculate(change, channelArg, &result);
  }
  // A result of another type gives -12345.678, so a comparison with the expected number fails
  // instead of reading the wrong union member.
  double Number() const { return result.vt == VT_R8 ? result.dblVal : -12345.678; }
  std::string Text() const { return Utf8(result); }
  std::string Units() {
    IZELString *text = nullptr;
    function->GetUnitsText(&text);
    // Keeps a missing units text apart from an empty one; the string's reference passes to Utf8.
    return text ? Utf8(text) : std::string("<null>");
  }
  // Lends the pointer without a reference, so it is good only while the cell lives.
  IZELDataFunction *Face() { return data_; }
  ~Cell() { VariantClear(&result); }

  CComPtr<IDataPadFunction> function;
  VARIANT result{};
  LONG channelArg = 0;

 private:
  CComPtr<IZELDataFunction> data_;
};

// A document with a selection, a marker and its recording.
class SelectingHost final : public acttest::AutoDocStub {
 public:
  SelectingHost() {
    selection = new COMTrevoSelection();  // made with a count of 0
  }
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IAutoTrevoDoc>(this, iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetTimeFormat(LONG *format) override {
    *format = 2;
    return S_OK;
  }
  // Unlike the host itself, the selection is counted, so the caller gets a reference to release.
  STDMETHODIMP GetSelection(IAutoTrevoSelection **out) override {
    *out = selection;
    selection->AddRef();
    return S_OK;
  }
  // Without a recording the caller gets both a null pointer and E_FAIL.
  STDMETHODIMP GetSelectionRecordData(IRecordData **out, DWORD) override {
    *out = data;
    if (data) data->AddRef();
    return data ? S_OK : E_FAIL;
  }
  STDMETHODIMP GetMarkerRecord(TMarkerInfo *record) override {
    *record = TMarkerInfo{};
    return S_OK;
  }
  STDMETHODIMP QueryChannelTitle(LONG channel, IZELString **title) override {
    ZEL::String(channel == 0 ? u"Pressure" : u"Flow").GetInterface(title);
    return S_OK;
  }
  // Both ends get the same block, so a selection over several records has to be set on the
  // selection object.
  void Select(LONG block, LONG start, LONG end) {
    selection->SetSelectionRange(block, start, block, end);
    selection->SelectChannel(0, VARIANT_TRUE);
  }

  CComPtr<COMTrevoSelection> selection;
  CComPtr<CountingData> data;
};

// Class objects by table position.
enum ClassIndex : size_t {
  // The order must follow the table of ClassObjects, which Cell indexes with these values; a class
  // inserted there shifts all that follow. They are not function ids: kMedian is 1 here, while id
  // 1 makes the standard deviation.
  kMean, kMedian, kSD, kSE, kPoints, kMax, kTimeAtMax, kMin, kTimeAtMin, kMaxMinusMin, kRMS,
  kThird, kTime, kDate, kValue, kValueDelta, kStart, kEnd, kDuration, kPoints2, kCommentTime,
  kCommentNumber, kCommentNumbers, kCommentFull, kAvSlope, kMaxSlope, kTimeAtMaxSlope,
  kMinSlope, kTimeAtMinSlope, kIntegral, kIntMin, kIntStart, kIntBaseline, kBlockRange,
  kSampleInterval, kSamplingRate, kBlockNumber, kBlockDuration, kSamplesInBlock,
  kBlockStartTime, kBlockStartDate, kFilename
};

}  // namespace dptest

namespace dptest {

// Page data over a recording: every page comes from the given source record. Only what the
// block functions ask is answered.
class PagesOf final : public IZELPageData {
 public:
  // The source is kept without a reference and must outlive this object; it may not be null,
  // because GetSourceData adds a reference to it.
  PagesOf(IRecordData *source, LONG sourceRecord) : m_source(source), m_record(sourceRecord) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IZELPageData>(this, iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetSourceData(IRecordData **source) override {
    *source = m_source;
    // BlockInfoBase keeps the pointer in a CComPtr, which releases this reference later.
    m_source->AddRef();
    return S_OK;
  }
  // The position is ignored: with source record 2, BlockNumber shows 3 whichever page is selected,
  // and a negative record makes BlockInfoBase::Locate fail.
  STDMETHODIMP GetSourceRecord(ULONGLONG, LONG *record) override {
    *record = m_record;
    return S_OK;
  }
  // From here on each call refuses and leaves its out parameters as they were, so code that needs
  // more page data must check the result.
  STDMETHODIMP GetTriggerSource(ULONGLONG *) override { return E_NOTIMPL; }
  STDMETHODIMP SetTriggerSource(LONG, ULONGLONG) override { return E_NOTIMPL; }
  STDMETHODIMP GetPagifyKind(LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP GetTriggerWindow(double *, double *, LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP IsAveraged(SHORT *) override { return E_NOTIMPL; }
  STDMETHODIMP GetNumSubPages(LONG, LONG, LONG *, SHORT *) override { return E_NOTIMPL; }
  STDMETHODIMP GetPageChannel(LONG, LONG, IZELPageChannel **) override { return E_NOTIMPL; }
  STDMETHODIMP GetTriggerPosition(ULONGLONG, ULONGLONG *, double *) override { return E_NOTIMPL; }
  STDMETHODIMP GetPrePostTimes(DWORD, ULONGLONG, double *, double *, LONG *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetPageExtents(double *, double *) override { return E_NOTIMPL; }
  STDMETHODIMP Reserved1() override { return E_NOTIMPL; }
  STDMETHODIMP Reserved2() override { return E_NOTIMPL; }
  STDMETHODIMP GetPageName(LONG, ULONGLONG, ZEL::String *) override { return E_NOTIMPL; }
  STDMETHODIMP IsSubPageAccepted(ULONGLONG, SHORT *) override { return E_NOTIMPL; }
  STDMETHODIMP FindPage(ULONGLONG, ULONGLONG, ULONGLONG *) override { return E_NOTIMPL; }
  STDMETHODIMP Load(IBinInStream *) override { return E_NOTIMPL; }
  STDMETHODIMP Save(IBinOutStream *) override { return E_NOTIMPL; }
  STDMETHODIMP LoadPageLayout(IBinInStream *) override { return E_NOTIMPL; }
  STDMETHODIMP SavePageLayout(IBinOutStream *) override { return E_NOTIMPL; }
  STDMETHODIMP GetRejectionSettings(ZELData::SweepRejectionSettings *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP FindPageByName(const ZEL::String *, ULONGLONG, ULONGLONG *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetChangeFlags(DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP GetSettings(ZELData::PageTriggerSettings *) override { return E_NOTIMPL; }
  STDMETHODIMP GetPageDescription(DWORD, ULONGLONG, LONG, DWORD, ZEL::String *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetTriggerSettings(double *, double *, LONG *, ZEL::Bitset *,
                                  ZEL::String *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP SourcePositionToPage(DWORD, ULONGLONG, LONG, LONG[2], LONG *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP PagePositionToSource(ULONGLONG, LONG, LONG[2], LONG *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetReferencePage(ULONGLONG *, ZEL::Bitset *) override { return E_NOTIMPL; }
  STDMETHODIMP IsReferenceOn(SHORT *) override { return E_NOTIMPL; }
  STDMETHODIMP GetValueLessReference(DWORD, const PositionSpace *, ULONGLONG, LONG,
                                     const double *, double *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP MakeSampleEnumLessReference(DWORD, LONG, const PositionSpace *, ULONGLONG, LONG,
                                           const double *, IEnumFloatEx **) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP MakeDecimatedEnum(DWORD, LONG, const LONGLONG[2], const PositionSpace *,
                                 ULONGLONG, LONGLONG, const double *, DWORD,
                                 IEnumFloatPixEx **) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP IsPageFilling(LONG, SHORT *, SHORT *) override { return E_NOTIMPL; }

 private:
  IRecordData *m_source;
  LONG m_record;
};

// A data object of the page display: the recording's faces, and the page data's.
class PagedData final : public ZELData::TrevoMemData {
 public:
  explicit PagedData(IRecordData *source, LONG sourceRecord) : pages(source, sourceRecord) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    // The page face is a separate object: it does not lead back to the recording and does not keep
    // this object alive. Other interfaces come from the recording.
    if (iid == IID_IZELPageData) return pages.QueryInterface(iid, out);
    return TrevoMemData::QueryInterface(iid, out);
  }
  // Lives and ends with this object, whose holder must therefore stay until the page pointer is
  // dropped.
  PagesOf pages;
};

}  // namespace dptest
