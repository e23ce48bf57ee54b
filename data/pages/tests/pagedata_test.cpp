// The page data object through its faces: the query protocol and counting, the class object's
// three ways of making one, registration with the source and detaching, sampling's part in
// dropping pages, the copy of a page range and the face operations over the base.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "data/blocks/blockdata.h"
#include "data/enums/enumfamily.h"
#include "data/pages/pagedata.h"
#include "data/pages/pagify.h"
#include "data/pages/tests/page_recording.h"
#include "data/recording/recordchannel.h"
#include "data/recording/subrange.h"
#include "data/recording/trevomemdata.h"
#include "framework/vekids.h"
#include "storage/heap.h"
#include "platform/testing/com_faces.h"

namespace {

using namespace ZELData;
using pagetest::kTick;
using pagetest::TestRecording;

// The reference is given back before returning, so the pointer is borrowed: it stays good as long
// as something else holds the object. An unsupported face records a failed expectation and gives
// null.
template <class T>
T *Face(IUnknown *object) {
  T *face = nullptr;
  EXPECT_EQ(object->QueryInterface(__uuidof(T), reinterpret_cast<void **>(&face)), S_OK);
  if (face) face->Release();
  return face;
}

// One record's channel 0 as a record channel over one block of the format.
class SampleChannel final : public ZELData::RecordChannelBlockOwner {
 public:
  // Puts all values into one block with room for 16000 samples, converted to the format first:
  // four bytes a value for floats, two for the 16-bit format, where fractions are cut off. The
  // number of values must stay within that room.
  SampleChannel(DWORD code, const std::vector<double> &values)
      : RecordChannelBlockOwner(nullptr, 3, 0, nullptr, nullptr, code, ZELData::RateRecord{1, 1, 0},
                                kTickRate, DWORD(values.size()), 16000) {
    IZELBlockDataCpp *block = nullptr;
    CreateBlockData(code, ZELData::BlockHeader{0, 0, 0}, &block);
    IZELBlockDataCpp *same = nullptr;
    block->AllocateInHeap(&StdHeap::Instance(), 16000, &same);
    std::vector<BYTE> raw;
    for (double v : values) {
      BYTE b[4];
      size_t n = 2;
      if (code == ZELData::kFormatFloat) {
        const float f = float(v);
        std::memcpy(b, &f, n = 4);
      } else {
        const int16_t i = int16_t(v);
        std::memcpy(b, &i, n);
      }
      raw.insert(raw.end(), b, b + n);
    }
    DWORD appended = 0;
    // An empty vector may give a null data pointer, so an empty record appends nothing and keeps
    // its empty block.
    if (!values.empty())
      block->AppendSamples(0, DWORD(values.size()), code == ZELData::kFormatFloat ? 4 : 2,
                           raw.data(), VARIANT_FALSE, &appended);
    // Once filled, the block is unlocked and handed to the channel, which holds it from then on;
    // the reference taken at creation goes back.
    block->Unlock();
    AppendBlock(block);
    block->Release();
  }

 private:
  static constexpr LONGLONG kTickRate[2] = {1, 1};
};

// A recording that keeps its data sinks (counted, as the recording data does) and makes an
// empty data object for copies.
class SinkRecording final : public TestRecording, public IRecordDataServices {
 public:
  // Each record starts out as 100 ticks with one sample per tick. Without services the object
  // denies IRecordDataServices, which is how the tests get a source that cannot make copies or
  // describe values.
  explicit SinkRecording(int records, bool withServices = true) : m_services(withServices) {
    lengths.assign(size_t(records), 100);
    periods.assign(size_t(records), kTick);
    samplePeriods.assign(size_t(records), kTick);
  }
  ~SinkRecording() override {
    // Sinks still registered at the end are let go here, as RemoveDataSink was not called for
    // them.
    for (IUnknown *s : sinks) s->Release();
    for (auto &[record, channel] : m_channels) channel->Release();
  }
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (m_services && iid == __uuidof(IRecordDataServices)) {
      *out = static_cast<IRecordDataServices *>(this);
      AddRef();
      return S_OK;
    }
    return TestRecording::QueryInterface(iid, out);
  }
  // Both base classes declare AddRef and Release, so both are sent to the one count in
  // TestRecording.
  STDMETHODIMP_(ULONG) AddRef() override { return TestRecording::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return TestRecording::Release(); }

  STDMETHODIMP AddDataSink(DWORD, IUnknown *sink) override {
    sink->AddRef();
    sinks.push_back(sink);
    return S_OK;
  }
  STDMETHODIMP RemoveDataSink(DWORD, IUnknown *sink) override {
    // One registration is removed per call and the function returns at once, because erasing
    // shifts the entries the loop would go on with. An unknown sink is no failure but S_FALSE.
    for (size_t i = 0; i < sinks.size(); ++i) {
      if (sinks[i] == sink) {
        sinks[i]->Release();
        sinks.erase(sinks.begin() + LONG(i));
        return S_OK;
      }
    }
    return S_FALSE;
  }

  // Channel 0 of a record as a record channel of float blocks.
  STDMETHODIMP GetRecordChannel(DWORD, DWORD record, DWORD channel,
                                IZELRecordChannel **out) override {
    *out = nullptr;
    if (channel != 0 || record >= lengths.size()) return E_FAIL;
    // Kept while the recording lives, as the recording data keeps its channels: their
    // enumerators hold no reference on them.
    auto &held = m_channels[record];
    // The channel is built on first request from format, flat, shape and the record's length as
    // they are then. Set these before anything is read; a later change does not reach a channel
    // already made.
    if (!held) {
      std::vector<double> values;
      // flat comes before shape, and shape before Value, which reads 1000 x record + tick.
      for (LONG t = 0; t < lengths[record]; ++t)
        values.push_back(flat ? *flat : shape ? shape(LONG(record), t) : Value(LONG(record), t));
      held = new SampleChannel(format, values);
      // This reference belongs to the map and the next one to the caller; the destructor gives
      // back the map's.
      held->AddRef();
    }
    held->AddRef();
    *out = held;
    return S_OK;
  }

  // Per-pixel ranges of a record's channel 0 from the start's pixel.
  STDMETHODIMP MakePixelRangeEnum(DWORD kind, DWORD channel, const LONGLONG ticksPerPixel[2],
                                  ULONGLONG start, LONGLONG endPixel, const double *scaling,
                                  DWORD option, IEnumTripleFloatPixEx **out) override {
    *out = nullptr;
    IZELRecordChannel *c = nullptr;
    // The start packs the record in its high half and, here, a pixel number in the low half.
    GetRecordChannel(kind, DWORD(start >> 32), channel, &c);
    if (!c) return E_FAIL;
    const HRESULT hr = c->MakePixelRangeEnum(kind, ticksPerPixel, LONGLONG(DWORD(start)),
                                             endPixel, scaling, option, out);
    // The enumerator needs the channel after this release; the map's reference keeps it alive.
    c->Release();
    return hr;
  }

  // With samplingCounts the record being sampled has as many samples as ticks so far.
  STDMETHODIMP GetSamplingNumSamples(DWORD kind, DWORD channel, LONG *count) override {
    if (!samplingCounts) return TestRecording::GetSamplingNumSamples(kind, channel, count);
    *count = complete < lengths.size() ? lengths[complete] : 0;
    return S_OK;
  }
  // The record being sampled.
  STDMETHODIMP GetNumCompleteRecords(DWORD, DWORD *count) override {
    *count = complete;
    return S_OK;
  }
  STDMETHODIMP GetNumChannelsOfKind(DWORD, LONG *count) override {
    *count = sampledChannels;
    return S_OK;
  }
  // Channels of the default record sample at 1000 per second.
  STDMETHODIMP GetSampleInterval(DWORD kind, DWORD record, DWORD channel,
                                 double *seconds) override {
    // 0x7ffffffe names the default record. Its channels are limited by sampledChannels, so a test
    // decides how many channels sampling would use.
    if (record != 0x7ffffffe)
      return TestRecording::GetSampleInterval(kind, record, channel, seconds);
    if (LONG(channel) >= sampledChannels) return E_INVALIDARG;
    *seconds = 0.001;
    return S_OK;
  }

  STDMETHODIMP CreateData(DWORD kind, IRecordData **out) override {
    // Kept so that a test can see with which kind the copy was asked for.
    createKind = kind;
    if (realCopies) {
      *out = new ZELData::TrevoMemData();  // keeps its sinks counted, as the program's data
      return S_OK;
    }
    // copyTarget is a member and lives as long as the recording. Its count starts at 1 and is back
    // at 1 when the copies are gone, which CopyOfAPageRange checks.
    copyTarget.AddRef();
    *out = &copyTarget;
    return S_OK;
  }
  STDMETHODIMP ClearAllData() override { return E_NOTIMPL; }
  STDMETHODIMP GetSettingText(DWORD, DWORD, LONG, const ZEL::String *, ZEL::String *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP SetSettingText(DWORD, DWORD, DWORD, LONG, const ZEL::String *,
                              const ZEL::String *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetDataFormat(DWORD, DWORD, DWORD, DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP DeleteRange(DWORD, ULONGLONG, ULONGLONG, IEnumIZELRecord **) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP ReinsertRange(DWORD, ULONGLONG, ULONGLONG, IEnumIZELRecord *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP Save(DWORD, IStorage *, ULONGLONG, ULONGLONG) override { return E_NOTIMPL; }
  STDMETHODIMP Load(IStorage *) override { return E_NOTIMPL; }
  STDMETHODIMP DescribeRecordChannel(DWORD, DWORD, DWORD, DWORD, ZEL::String *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP FormatPositionText(DWORD, ULONGLONG, DWORD, DWORD, const PositionMark *,
                                  ZEL::String *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP QueryDataSinks(DWORD, REFIID, void **) override { return E_NOTIMPL; }
  STDMETHODIMP CreateDataCopy(DWORD, DWORD, DWORD, ULONGLONG, ULONGLONG, IRecordData **) override {
    return E_NOTIMPL;
  }
  // The value text names the record asked for.
  STDMETHODIMP DescribeChannelData(DWORD, DWORD, DWORD record, DWORD, DWORD,
                                   ZEL::String *text) override {
    // Just the last digit of the record is written, so record 1 gives R1 and a line end; the tests
    // use records below 10.
    if (!valueText) return E_NOTIMPL;
    *text = ZEL::String(u"R");
    *text += WCHAR(u'0' + record % 10);
    *text += u"\n";
    return S_OK;
  }
  STDMETHODIMP ProbeRecord(DWORD, DWORD, IZELRecord **) override { return E_NOTIMPL; }
  STDMETHODIMP GetSubRange(DWORD, ULONGLONG, ULONGLONG, IUnknown **) override { return E_NOTIMPL; }
  STDMETHODIMP QueryUnitsAndCalculation(DWORD, DWORD, DWORD, UnitConvRep **, IUnknown **) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetServiceValue(DWORD *) override { return E_NOTIMPL; }
  STDMETHODIMP GetPositionVariant(DWORD, ULONGLONG, DWORD, DWORD, const PositionMark *,
                                  VARIANT *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP SetDiskBuffer(DWORD, IStorage *) override { return E_NOTIMPL; }
  STDMETHODIMP GetDiskBuffer(IStorage **) override { return E_NOTIMPL; }
  STDMETHODIMP ApplyChannelUnits(IUnitsConversion *, ULONGLONG, DWORD, DWORD) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP CreateDataLike(DWORD, const ZEL::Bitset *, const ULONGLONG *, const ULONGLONG *,
                              IRecordData **) override {
    return E_NOTIMPL;
  }

  std::vector<IUnknown *> sinks;
  bool valueText = false;
  bool samplingCounts = false;
  DWORD createKind = 0;
  bool realCopies = false;
  LONG sampledChannels = 0;
  // The number of complete records is also the index of the record being sampled, so a sampling
  // test sets it before it starts that record.
  DWORD complete = 0;
  // The block format of channel 0, and one value for all its samples when set.
  DWORD format = ZELData::kFormatFloat;
  std::optional<double> flat;
  // Values of channel 0 in place of Value, by record and tick.
  std::function<double(LONG, LONG)> shape;
  TestRecording copyTarget;

 private:
  bool m_services;
  std::map<DWORD, SampleChannel *> m_channels;
};

// Records the page events it gets; optionally a comment observer too.
class FaceSink final : public IOnlineDataSink, public ICommentsObserver {
 public:
  explicit FaceSink(bool observer = false) : m_observer(observer) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == __uuidof(IOnlineDataSink) ||
        iid == __uuidof(IOnlineDataSinkBase))
      *out = static_cast<IOnlineDataSink *>(this);
    else if (m_observer && iid == __uuidof(ICommentsObserver))
      *out = static_cast<ICommentsObserver *>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  // The count begins at 0, and reaching 0 again deletes nothing, as the sinks live on the stack; a
  // test reads refs to see how many references the pages hold.
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP OnStateChange(HRESULT code, LONG_PTR value) override {
    events.push_back(DWORD(code));
    // The value points at data that need not outlive the call, so it is copied now: one PageId for
    // a started sub-page, two LONG numbers for a merge or split.
    if (DWORD(code) == ZELData::kEventSubPageStarted)
      ids.push_back(*reinterpret_cast<const PageId *>(value));
    if (DWORD(code) == ZELData::kEventPagesMerged || DWORD(code) == ZELData::kEventPageSplit) {
      const LONG *pair = reinterpret_cast<const LONG *>(value);
      pairs.emplace_back(pair[0], pair[1]);
    }
    // Called after the event is recorded, so the callback may change the pages and the list still
    // shows what triggered it.
    if (onEvent) onEvent(DWORD(code));
    return S_OK;
  }
  STDMETHODIMP GetSortOrder(LONG *order) override {
    *order = 0;
    return S_OK;
  }
  STDMETHODIMP OnCommentsChanged(DWORD, DWORD change, IRecordData *, LONG count, LONG,
                                 ITrevoComment **) override {
    commentChanges.emplace_back(LONG(change), count);
    return S_OK;
  }
  std::vector<std::pair<LONG, LONG>> commentChanges;
  std::vector<DWORD> events;
  std::vector<PageId> ids;
  std::vector<std::pair<LONG, LONG>> pairs;
  std::function<void(DWORD)> onEvent;
  ULONG refs = 0;

 private:
  bool m_observer;
};

// Only the sink base: not a data sink of page data.
class BaseOnlySink final : public IOnlineDataSinkBase {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    *out = nullptr;
    // Answers the base face but not IOnlineDataSink, which is the face page data needs to accept a
    // sink.
    if (iid != IID_IUnknown && iid != __uuidof(IOnlineDataSinkBase)) return E_NOINTERFACE;
    *out = this;
    return S_OK;
  }
  // Fixed answers: the object is on the stack and its references are not counted.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP OnStateChange(HRESULT, LONG_PTR) override { return S_OK; }
};

// Block pages take whole records, so both window times are -1.0 here and just averageSize varies
// between tests.
PageTriggerSettings Blocks(LONG averageSize) {
  return PageTriggerSettings(kTriggerBlocks, kDefaultKindWord, -1.0, -1.0, averageSize,
                             SweepRejectionSettings{});
}

// Made, registered and built as the class object does, with a way into sampling.
class SamplingPages final : public PageData {
 public:
  using PageData::PageData;
  // Puts a new state in place of any earlier one without going through the online calls. An
  // unfinished state means a record is being sampled, and ClearPages then keeps the pages; a
  // finished one is released by it.
  void StartSampling(bool finished) {
    m_sampling = std::make_shared<SamplingState>();
    m_sampling->finished = finished;
  }
};

DWORD Records(IRecordData *data) {
  DWORD n = 0;
  EXPECT_EQ(data->GetNumRecords(0, &n), S_OK);
  return n;
}

// Asks page after page until the first index that does not answer S_OK, so the length of the
// result is the number of pages. The query also cuts pages that are due for a rebuild.
std::vector<LONG> SubPageCounts(IZELPageData *pages) {
  std::vector<LONG> v;
  LONG count = 0;
  for (LONG i = 0; pages->GetNumSubPages(0, i, &count, nullptr) == S_OK; ++i) v.push_back(count);
  return v;
}

TEST(PageData, TenFacesInOrderCountingFromZero) {
  SinkRecording data(3);
  IZELPageData *pages = nullptr;
  ASSERT_EQ(PageDataClass::Instance().Create(&data, &pages), S_OK);
  // The object registered its sink face with the source, which holds it.
  ASSERT_EQ(data.sinks.size(), 1u);
  // The sink is kept as IUnknown and the face is typed, so the two are compared as plain
  // addresses.
  EXPECT_EQ(static_cast<void *>(data.sinks[0]), static_cast<void *>(Face<IOnlineDataSink>(pages)));

  const IID faces[] = {__uuidof(IZELPageData),        __uuidof(IZELModifyPageData),
                       __uuidof(IRecordData),         __uuidof(IZELRecordTransitioner),
                       __uuidof(IOnlineDataSink),     __uuidof(IVimbeTriggerSettingsSink),
                       __uuidof(IRecordDataServices), __uuidof(ICommentsObserver),
                       __uuidof(IZELAspectData),      __uuidof(ICommentContainer)};
  for (const IID &iid : faces) {
    void *face = nullptr;
    EXPECT_EQ(pages->QueryInterface(iid, &face), S_OK);
    ASSERT_NE(face, nullptr);
    static_cast<IUnknown *>(face)->Release();
  }
  IUnknown *unknown = nullptr;
  ASSERT_EQ(pages->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unknown)), S_OK);
  // COM demands the same IUnknown pointer from an object on every query; here it is the
  // IZELPageData face.
  EXPECT_EQ(static_cast<void *>(unknown), static_cast<void *>(pages));
  unknown->Release();
  void *none = nullptr;
  EXPECT_EQ(pages->QueryInterface(__uuidof(IZELPageDataClass), &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);

  // Operations of later work answer not implemented.
  DWORD total = 0;
  EXPECT_EQ(Face<IRecordData>(pages)->GetTotalLength(0, &total), HRESULT(0x80004001));
  EXPECT_EQ(Face<IRecordDataServices>(pages)->ClearAllData(), HRESULT(0x80004001));

  // Detach hands the sink face back; the creator's reference is then the last.
  EXPECT_EQ(Face<IZELModifyPageData>(pages)->Detach(), S_OK);
  // The source held the object and the object held the source. Detach breaks this ring, so the
  // tests call it before the last Release, which could not reach 0 otherwise.
  EXPECT_TRUE(data.sinks.empty());
  EXPECT_EQ(pages->Release(), 0u);
  EXPECT_EQ(data.Refs(), 1u);
}

TEST(PageData, FaceTableWithTheSinkBaseAndTheSamplingFace) {
  SinkRecording data(3);
  IZELPageData *pages = nullptr;
  ASSERT_EQ(PageDataClass::Instance().Create(&data, &pages), S_OK);
  auto *obj = dynamic_cast<PageData *>(pages);
  ASSERT_NE(obj, nullptr);
  // The sampling face is fetched by query, and its address differs from the object's, so the table
  // below takes the pointer the query gave.
  ITrevoDataSink *sampling = Face<ITrevoDataSink>(pages);
  EXPECT_NE(static_cast<void *>(sampling), static_cast<void *>(obj));
  // The first list pairs a face with the address it must have, the second names faces that must be
  // refused.
  qv::testing::ExpectFaces(
      pages,
      {QV_FACE(IUnknown, pages), QV_FACE(IZELPageData, pages),
       QV_FACE(IZELModifyPageData, static_cast<IZELModifyPageData *>(obj)),
       QV_FACE(IRecordData, static_cast<IRecordData *>(obj)),
       QV_FACE(IZELRecordTransitioner, static_cast<IZELRecordTransitioner *>(obj)),
       QV_FACE(IOnlineDataSink, static_cast<IOnlineDataSink *>(obj)),
       QV_FACE(IOnlineDataSinkBase,
               static_cast<IOnlineDataSinkBase *>(static_cast<IOnlineDataSink *>(obj))),
       QV_FACE(IVimbeTriggerSettingsSink, static_cast<IVimbeTriggerSettingsSink *>(obj)),
       QV_FACE(IRecordDataServices, static_cast<IRecordDataServices *>(obj)),
       QV_FACE(ICommentsObserver, static_cast<ICommentsObserver *>(obj)),
       QV_FACE(IZELAspectData, static_cast<IZELAspectData *>(obj)),
       QV_FACE(ICommentContainer, static_cast<ICommentContainer *>(obj)),
       QV_FACE(ITrevoDataSink, sampling)},
      {&__uuidof(IZELPageDataClass)});
  Face<IZELModifyPageData>(pages)->Detach();
  EXPECT_EQ(pages->Release(), 0u);

  // The class object is shared and comes by reference from Instance(), so nothing is detached or
  // released here. It must refuse the face of the pages it makes.
  PageDataClass &object = PageDataClass::Instance();
  IGenericClassObject *generic = &object;
  qv::testing::ExpectFaces(
      generic,
      {QV_FACE(IUnknown, generic), QV_FACE(IVEKClassObject, generic),
       QV_FACE(IGenericClassObject, generic),
       QV_FACE(IZELPageDataClass, static_cast<IZELPageDataClass *>(&object))},
      {&__uuidof(IZELPageData)});
}

TEST(PageData, ClassObjectMakesPagesThreeWays) {
  IZELPageDataClass *face =
      Face<IZELPageDataClass>(static_cast<IGenericClassObject *>(&PageDataClass::Instance()));
  ASSERT_NE(face, nullptr);
  const GUID *guid = nullptr;
  PageDataClass::Instance().GetGuid(&guid);
  EXPECT_EQ(*guid, ZELData::kPageDataClassGuid);
  IZELString *name = nullptr;
  PageDataClass::Instance().GetName(&name);
  ZEL::String text;
  // Attach takes over the reference GetName handed out, so name is not released.
  text.Attach(name);
  EXPECT_EQ(text, ZEL::String(u"PageDataClass"));

  SinkRecording data(7);
  // From settings: built at once, the rebuild's result answered.
  IZELPageData *built = nullptr;
  // The 64-bit word holds the kind word in its high half and the trigger source in its low half.
  // Seven records averaged by three give pages of 3, 3 and 1.
  EXPECT_EQ(face->CreateFromSettings(&data, 0xc000000080000000ull, 3, -1.0, -1.0, &built), S_OK);
  EXPECT_EQ(SubPageCounts(built), (std::vector<LONG>{3, 3, 1}));
  // Default settings: no pages until a rebuild is asked for.
  IZELPageData *plain = nullptr;
  EXPECT_EQ(face->Create(&data, &plain), S_OK);
  EXPECT_EQ(Records(Face<IRecordData>(plain)), 0u);
  // Create leaves the pages to be cut later: until Update there are none, then one for each of the
  // seven records.
  EXPECT_EQ(Face<IZELModifyPageData>(plain)->Update(kUpdateIfEmpty), S_OK);
  EXPECT_EQ(SubPageCounts(plain), (std::vector<LONG>{1, 1, 1, 1, 1, 1, 1}));
  // With a settings record: a copy, every page cut at once.
  PageTriggerSettings settings = Blocks(4);
  IZELPageData *copied = nullptr;
  // Seven records averaged by four give a full page and one of three.
  EXPECT_EQ(face->CreateWithSettings(&data, &settings, &copied), S_OK);
  EXPECT_EQ(SubPageCounts(copied), (std::vector<LONG>{4, 3}));
  IZELPageData *none = reinterpret_cast<IZELPageData *>(1);
  // none starts as a non-null value, so the null check proves that the failing call wrote it.
  EXPECT_EQ(face->CreateWithSettings(&data, nullptr, &none), E_INVALIDARG);
  EXPECT_EQ(none, nullptr);

  for (IZELPageData *p : {built, plain, copied}) {
    Face<IZELModifyPageData>(p)->Detach();
    EXPECT_EQ(p->Release(), 0u);
  }
  EXPECT_TRUE(data.sinks.empty());
}

TEST(PageData, PagifyKindOfEachSource) {
  SinkRecording data(1);
  IZELPageData *pages = nullptr;
  PageDataClass::Instance().Create(&data, &pages);
  const std::pair<LONG, LONG> cases[] = {
      {kTriggerBlocks, 0}, {0, 1}, {5, 1}, {-2, 1}, {-4, 1}, {-5, 1}, {-1, 2}, {-3, 2}};
  for (const auto &[source, kind] : cases) {
    // The cast to DWORD keeps a negative source to the low 32 bits. Widened directly, -2 would set
    // all the high bits as well and overwrite the kind word.
    pages->SetTriggerSource(0, ULONGLONG(kDefaultKindWord) << 32 | DWORD(source));
    LONG k = -9;
    EXPECT_EQ(pages->GetPagifyKind(&k), S_OK);
    EXPECT_EQ(k, kind) << source;
  }
  Face<IZELModifyPageData>(pages)->Detach();
  pages->Release();
}

TEST(PageData, SinksNeedTheDataSinkFaceAndGetThePageEvents) {
  SinkRecording data(3);
  IZELPageData *pages = nullptr;
  PageDataClass::Instance().Create(&data, &pages);
  IRecordData *record = Face<IRecordData>(pages);
  BaseOnlySink base;
  EXPECT_EQ(record->AddDataSink(0, &base), E_INVALIDARG);
  EXPECT_EQ(record->RemoveDataSink(0, &base), E_INVALIDARG);

  FaceSink sink(true);
  ASSERT_EQ(record->AddDataSink(0, static_cast<IOnlineDataSink *>(&sink)), S_OK);
  EXPECT_EQ(sink.refs, 2u);  // as a data sink and as a comment observer
  IZELModifyPageData *modify = Face<IZELModifyPageData>(pages);
  // The sink is added before the first build, so it sees both drops of the rebuild. Changing the
  // trigger window afterwards drops the pages once more and does not cut them again, hence the
  // single event at the end.
  modify->Update(kUpdateNow);
  modify->SetTriggerWindow(0.1, 0.2, -1);
  // Dropped twice by the rebuild, each of three pages gets its channels, the pass reports.
  EXPECT_EQ(sink.events,
            (std::vector<DWORD>{ZELData::kEventPagesDropped, ZELData::kEventPagesDropped,
                                ZELData::kEventPageChannelsMade, ZELData::kEventPageChannelsMade,
                                ZELData::kEventPageChannelsMade, ZELData::kEventPagifyDone,
                                ZELData::kEventPagesDropped}));
  EXPECT_EQ(record->RemoveDataSink(0, static_cast<IOnlineDataSink *>(&sink)), S_OK);
  EXPECT_EQ(sink.refs, 0u);

  modify->Detach();
  pages->Release();
}

TEST(PageData, ClearPagesKeepsPagesDuringAPassAndWhileARecordIsSampled) {
  SinkRecording data(3);
  auto *pages = new SamplingPages(&data, Blocks(1));
  // A new PageData starts without a reference, unlike one from the class object, so the test takes
  // the first itself.
  pages->AddRef();
  FaceSink sink;
  Face<IRecordData>(static_cast<IZELPageData *>(pages))
      ->AddDataSink(0, static_cast<IOnlineDataSink *>(&sink));
  // A sink that drops the pages as the pass reports them changes nothing.
  sink.onEvent = [pages](DWORD code) {
    // Done is reported while the pass is still running. ClearPages must then leave the pages
    // alone, or they would vanish under the pass that has just cut them.
    if (code == ZELData::kEventPagifyDone) pages->ClearPages();
  };
  EXPECT_EQ(pages->Update(kUpdateNow), S_OK);
  EXPECT_EQ(pages->NumPresented(), 3);
  sink.onEvent = nullptr;

  // While a record is sampled (the state not finished) the pages stay.
  pages->StartSampling(false);
  pages->ClearPages();
  EXPECT_EQ(pages->NumPresented(), 3);
  EXPECT_TRUE(pages->IsSampling());
  // A sink added now learns the page being filled: the last, a single sub-page.
  FaceSink late;
  Face<IRecordData>(static_cast<IZELPageData *>(pages))
      ->AddDataSink(0, static_cast<IOnlineDataSink *>(&late));
  EXPECT_EQ(late.events, (std::vector<DWORD>{ZELData::kEventSubPageStarted}));
  // The three records made three pages, so the newest is page 2; -1 as sub-page names the page as
  // a whole.
  EXPECT_EQ(late.ids, (std::vector<PageId>{MakePageId(2, -1)}));
  Face<IRecordData>(static_cast<IZELPageData *>(pages))
      ->RemoveDataSink(0, static_cast<IOnlineDataSink *>(&late));
  // Updates are refused while sampling unless allowed.
  EXPECT_EQ(pages->Update(kUpdateNow), E_FAIL);
  // A finished state is released first, then the pages go.
  pages->StartSampling(true);
  sink.events.clear();
  pages->ClearPages();
  EXPECT_FALSE(pages->IsSampling());
  EXPECT_EQ(pages->NumPresented(), 0);
  EXPECT_EQ(sink.events, (std::vector<DWORD>{ZELData::kEventPagesDropped}));

  Face<IRecordData>(static_cast<IZELPageData *>(pages))
      ->RemoveDataSink(0, static_cast<IOnlineDataSink *>(&sink));
  pages->Detach();
  EXPECT_EQ(pages->Release(), 0u);
}

TEST(PageData, TriggerSettingsFromTheSourceWaitWhileSampling) {
  SinkRecording data(2);
  auto *pages = new SamplingPages(&data, Blocks(3));
  pages->AddRef();
  IVimbeTriggerSettingsSink *sink =
      Face<IVimbeTriggerSettingsSink>(static_cast<IZELPageData *>(pages));
  const double infinite = std::numeric_limits<double>::infinity();
  const TriggerSettings endless{0.5, infinite, 5};
  // An infinite time leaves no common window to average over, so the size becomes 1, although 3
  // was set and 5 asked for; the time before the trigger is still taken.
  EXPECT_EQ(sink->OnTriggerSettings(nullptr, &endless), S_OK);
  EXPECT_EQ(pages->Settings().averageSize, 1);
  EXPECT_EQ(pages->Settings().preTrigger, 0.5);

  pages->StartSampling(false);
  const TriggerSettings four{0.25, 1.0, 4};
  EXPECT_EQ(sink->OnTriggerSettings(nullptr, &four), S_OK);
  EXPECT_EQ(pages->Settings().averageSize, 1);
  // The new settings are parked in the sampling state and the current ones stay in force, so the
  // pages being filled keep their average size of 1.
  ASSERT_NE(pages->Sampling()->pending, nullptr);
  EXPECT_EQ(pages->Sampling()->pending->averageSize, 4);
  EXPECT_EQ(sink->OnTriggerSettings(nullptr, nullptr), E_INVALIDARG);

  pages->Detach();
  EXPECT_EQ(pages->Release(), 0u);
}

TEST(PageData, CopyOfAPageRange) {
  SinkRecording data(6);
  IZELPageData *pages = nullptr;
  PageDataClass::Instance().CreateFromSettings(&data, 0xc000000080000000ull, 1, -1.0, -1.0, &pages);
  IRecordDataServices *services = Face<IRecordDataServices>(pages);

  // The ticks from 100 of page 2, all of page 3 and the ticks before 50 of page 4.
  IRecordData *copy = nullptr;
  // Start and end are page positions. Pages 2 to 4 make three pages in the copy, which are
  // numbered from 0 and still name their source records 2 to 4.
  ASSERT_EQ(services->CreateDataCopy(0, 0, 0, PackPosition(2, 100), PackPosition(4, 50), &copy),
            S_OK);
  EXPECT_EQ(data.createKind, 0x80000000u);
  EXPECT_EQ(Records(copy), 3u);
  IZELPageData *copied = Face<IZELPageData>(copy);
  for (LONG i = 0; i < 3; ++i) {
    LONG record = -1;
    EXPECT_EQ(copied->GetSourceRecord(MakePageId(i, -1), &record), S_FALSE);
    EXPECT_EQ(record, 2 + i);
  }
  // The copy is its own object: a rebuild of the original leaves it as it is.
  Face<IZELModifyPageData>(pages)->Update(kUpdateClear);
  EXPECT_EQ(Records(copy), 3u);
  Face<IZELModifyPageData>(copy)->Detach();
  copy->Release();

  // A range whose start is not before its end on one page gives no pages.
  ASSERT_EQ(services->CreateDataCopy(0, 0, 0, PackPosition(3, 50), PackPosition(3, 50), &copy),
            S_OK);
  // The request is valid and simply empty, so it succeeds with a copy of no pages.
  EXPECT_EQ(Records(copy), 0u);
  copy->Release();
  // Both copies have let go of the recording's copy target, and its own count of 1 is left.
  EXPECT_EQ(data.copyTarget.Refs(), 1u);

  // Without the source's services no copy is made.
  SinkRecording bare(2, false);
  IZELPageData *other = nullptr;
  PageDataClass::Instance().Create(&bare, &other);
  copy = reinterpret_cast<IRecordData *>(1);
  EXPECT_EQ(Face<IRecordDataServices>(other)->CreateDataCopy(0, 0, 0, 0, 0, &copy), E_FAIL);
  EXPECT_EQ(copy, nullptr);

  for (IZELPageData *p : {pages, other}) {
    Face<IZELModifyPageData>(p)->Detach();
    p->Release();
  }
}

TEST(PageData, SubRangeCopiesWholePagesAndNarrowsToTheTicks) {
  SinkRecording data(6);
  // The copy must go away with the range in this test, so the recording makes a data object of its
  // own for it instead of lending its member.
  data.realCopies = true;
  IZELPageData *pages = nullptr;
  PageDataClass::Instance().CreateFromSettings(&data, 0xc000000080000000ull, 1, -1.0, -1.0, &pages);
  IRecordDataServices *services = Face<IRecordDataServices>(pages);
  CComPtr<IUnknown> made;
  ASSERT_EQ(services->GetSubRange(0, PackPosition(2, 100), PackPosition(4, 50), &made.p), S_OK);
  CComPtr<ITrevoDataSubRange> range;
  ASSERT_EQ(made->QueryInterface(IID_ITrevoDataSubRange, reinterpret_cast<void **>(&range.p)),
            S_OK);
  ULONGLONG start = 0, end = 0;
  range->GetStart(&start);
  range->GetEnd(&end);
  // The copy begins with source page 2, so its page 0 is that page, and source page 4 becomes page
  // 2; the ticks 100 and 50 stay.
  EXPECT_EQ(start, PackPosition(0, 100));
  EXPECT_EQ(end, PackPosition(2, 50));
  SubRangeExtra extra;
  range->GetExtra(&extra);
  EXPECT_EQ(extra.words[0], VEKIds::DataSpaceRecords);
  IRecordData *copy = nullptr;
  range->GetData(&copy);
  ASSERT_NE(copy, nullptr);
  // Whole pages: the last one as long as its source page.
  EXPECT_EQ(Records(copy), 3u);
  // Both lengths are 100 ticks, although the range ends at tick 50: the narrowing is in the
  // range's positions and not in the copied data.
  LONG copied = 0, source = 0;
  copy->GetRecordLength(0, 2, &copied);
  Face<IRecordData>(pages)->GetRecordLength(0, 4, &source);
  EXPECT_EQ(copied, source);
  // The copy goes with the range: nothing else holds it.
  range.Release();
  made.Release();
  // GetData added a reference for the test. The answer 0 shows that it was the last one, without a
  // Detach.
  EXPECT_EQ(copy->Release(), 0u);

  // A page beyond those presented: no range, and no failure.
  for (auto [a, b] : {std::pair{PackPosition(2, 0), PackPosition(9, 0)},
                      std::pair{PackPosition(9, 0), PackPosition(2, 0)}}) {
    IUnknown *none = reinterpret_cast<IUnknown *>(1);
    // Either end beyond the six pages is enough to get S_OK with a null range, so a caller has to
    // check the pointer.
    EXPECT_EQ(services->GetSubRange(0, a, b, &none), S_OK);
    EXPECT_EQ(none, nullptr);
  }
  Face<IZELModifyPageData>(pages)->Detach();
  pages->Release();
}

TEST(PageData, ChannelsOfPagesAndOfTheDefaultRecord) {
  SinkRecording data(3);
  IZELPageData *pages = nullptr;
  PageDataClass::Instance().CreateFromSettings(&data, 0xc000000080000000ull, 1, -1.0, -1.0, &pages);
  IZELPageChannel *channel = nullptr;
  EXPECT_EQ(pages->GetPageChannel(0, 1, &channel), S_OK);
  ASSERT_NE(channel, nullptr);
  LONG record = -1;
  // Block page 1 has record 1 as its one sub-page, which index -1 reports.
  channel->GetSubPageRecord(-1, &record);
  EXPECT_EQ(record, 1);
  channel->Release();
  // Channel 1 has no data, page 3 does not exist.
  EXPECT_EQ(pages->GetPageChannel(1, 1, &channel), E_FAIL);
  EXPECT_EQ(pages->GetPageChannel(0, 3, &channel), E_FAIL);
  IZELRecordChannel *rc = reinterpret_cast<IZELRecordChannel *>(1);
  EXPECT_EQ(Face<IRecordData>(pages)->GetRecordChannel(0, 3, 0, &rc), E_FAIL);
  EXPECT_EQ(rc, nullptr);
  // The default record has no sub-pages: S_OK and no channel.
  EXPECT_EQ(Face<IRecordData>(pages)->GetRecordChannel(0, 0x7ffffffe, 0, &rc), S_OK);
  // S_OK with a null channel is a valid answer here, unlike the E_FAIL for page 3 above.
  EXPECT_EQ(rc, nullptr);
  Face<IZELModifyPageData>(pages)->Detach();
  pages->Release();
}

TEST(PageData, PagesAsRecords) {
  SinkRecording data(3);
  // Unequal lengths, set before the pages are cut, so that the page starts 0, 100 and 160 cannot
  // be mistaken for multiples of one length.
  data.lengths = {100, 60, 200};
  IZELPageData *pages = nullptr;
  PageDataClass::Instance().CreateFromSettings(&data, 0xc000000080000000ull, 1, -1.0, -1.0, &pages);
  IRecordData *record = Face<IRecordData>(pages);
  EXPECT_EQ(Records(record), 3u);
  ULONGLONG end = 0;
  EXPECT_EQ(record->GetEndPosition(0, &end), S_OK);
  // The end is given on the last page, at its length, and not as tick 0 of a page after it.
  EXPECT_EQ(end, PackPosition(2, 200));
  DWORD complete = 0;
  EXPECT_EQ(record->GetNumCompleteRecords(0, &complete), S_OK);
  // Without sampling there is no complete count, and the answer is -1 in an unsigned variable,
  // hence the cast.
  EXPECT_EQ(LONG(complete), -1);
  LONG length = 0;
  EXPECT_EQ(record->GetRecordLength(0, 1, &length), S_OK);
  EXPECT_EQ(length, 60);
  EXPECT_EQ(record->GetRecordLength(0, 3, &length), E_FAIL);
  // A failed query writes -1 rather than keeping the 60 from before.
  EXPECT_EQ(length, -1);
  BYTE space[12] = {};
  EXPECT_EQ(record->GetDataTypeId(0, space), S_OK);
  EXPECT_EQ((std::vector<BYTE>(space, space + 12)),
            (std::vector<BYTE>{0x01, 0x00, 0x1E, 0x80, 0, 0, 0, 0, 0, 0, 0, 0}));
  IUnknown *events = reinterpret_cast<IUnknown *>(1);
  EXPECT_EQ(record->MakeTypedEnum(0, 1, 0, 0, 10, nullptr, &events), E_INVALIDARG);
  EXPECT_EQ(events, nullptr);

  // The concatenated time line: pages start at 0, 100 and 160.
  struct Total {
    LONGLONG total;
    HRESULT hr;
    ULONGLONG position;
  };
  // Tick 159 is tick 59 of page 1, the last of its 60. 500 lies past the 360 ticks of all pages
  // and is not clamped: it is counted on from page 2 as 500 - 160 = 340.
  const Total totals[] = {{0, S_OK, PackPosition(0, 0)},
                          {100, S_OK, PackPosition(1, 0)},
                          {159, S_OK, PackPosition(1, 59)},
                          {500, S_OK, PackPosition(2, 340)},
                          {-1, E_INVALIDARG, PackPosition(0x7fffffff, 0)}};
  for (const Total &t : totals) {
    ULONGLONG position = 0;
    EXPECT_EQ(record->AbsoluteTickToPosition(t.total, &position), t.hr) << t.total;
    EXPECT_EQ(position, t.position) << t.total;
  }
  LONGLONG tick = 0;
  EXPECT_EQ(record->PositionToAbsoluteTick(PackPosition(2, 5), &tick), S_OK);
  EXPECT_EQ(tick, 165);
  EXPECT_EQ(record->PositionToAbsoluteTick(PackPosition(3, 0), &tick), E_FAIL);
  EXPECT_EQ(tick, -1);

  // Times: mode 4 leaves the absent pair; a page beyond the pages gives the absent record.
  double time[2] = {5.0, 5.0};
  EXPECT_EQ(record->GetPositionTime(0, 4, PackPosition(1, 10), time), S_OK);
  // Both values started as 5.0, so the pair of 0.0 and NaN is seen to be written by the call.
  EXPECT_EQ(time[0], 0.0);
  EXPECT_EQ(std::bit_cast<uint64_t>(time[1]), 0x7FF8700000000000ull);
  EXPECT_EQ(record->GetPositionTime(0, 2, PackPosition(1, 10), time), S_OK);
  // Mode 2 measures from the start of the page, so tick 10 of page 1 is ten tick periods and not
  // 110.
  EXPECT_DOUBLE_EQ(time[0], 10 * kTick);
  RecordTimeInfo info{};
  EXPECT_EQ(record->GetRecordTimeInfo(0, 7, 0, &info), E_INVALIDARG);
  EXPECT_EQ(info.tickInterval, -1.0);
  EXPECT_EQ(std::bit_cast<uint64_t>(info.dataOriginSecond), 0x7FF8700000000000ull);

  SHORT inside = 0;
  // Page 2 has 200 ticks, so tick 199 is its last; page 1 has 60, so tick 60 is just outside. A
  // range on a page that does not exist is not in the data, even when it is empty.
  const std::tuple<ULONGLONG, ULONGLONG, SHORT> ranges[] = {
      {PackPosition(0, 0), PackPosition(2, 199), kTrue},
      {PackPosition(0, 0), PackPosition(1, 60), kFalse},
      {PackPosition(3, 0), PackPosition(3, 0), kFalse}};
  for (const auto &[a, b, want] : ranges) {
    EXPECT_EQ(record->IsRangeInData(a, b, &inside), S_OK);
    EXPECT_EQ(inside, want);
  }
  // Not sampling: no ticks available.
  LONG available = 0;
  EXPECT_EQ(record->GetSamplingCommonLength(0, &available), E_FAIL);
  Face<IZELModifyPageData>(pages)->Detach();
  pages->Release();

  // The default record's channel needs no pages at all.
  SinkRecording none(1);  // made without a rebuild: no pages
  PageDataClass::Instance().Create(&none, &pages);
  IZELRecordChannel *rc = nullptr;
  EXPECT_EQ(Face<IRecordData>(pages)->GetRecordChannel(0, 0x7ffffffe, 0, &rc), S_OK);
  if (rc) rc->Release();
  // Asking for the default record's channel must not cut pages as a side effect.
  EXPECT_EQ(Records(Face<IRecordData>(pages)), 0u);
  ULONGLONG nothing = 1;
  Face<IRecordData>(pages)->GetEndPosition(0, &nothing);
  EXPECT_EQ(nothing, 0u);
  Face<IZELModifyPageData>(pages)->Detach();
  pages->Release();
}

template <class E>
std::vector<float> ReadAll(E *e, ULONG n) {
  // n is an upper limit. The vector is cut to what Next delivered, so comparing it with a list
  // also checks where the enumerator ends, provided n is larger than the list.
  std::vector<float> out(n);
  ULONG got = 0;
  e->Next(n, out.data(), &got);
  out.resize(got);
  return out;
}

// Block pages of records 0..2 (channel 0 reads 1000 x record + tick), page 0 the reference.
struct ReferencePages {
  SinkRecording data{3};
  IZELPageData *pages = nullptr;
  explicit ReferencePages(LONG firstLength = 100) {
    // The lengths are set before the pages are made, since block pages take their length from the
    // records.
    data.lengths = {firstLength, 100, 100};
    PageDataClass::Instance().CreateFromSettings(&data, 0xc000000080000000ull, 1, -1.0, -1.0,
                                                 &pages);
  }
  ~ReferencePages() {
    // This runs before the member data is destroyed, so the recording is still there to have its
    // sink removed.
    Face<IZELModifyPageData>(pages)->Detach();
    pages->Release();
  }
  IZELModifyPageData *Modify() { return Face<IZELModifyPageData>(pages); }
  // The result code is dropped; a failed read shows in the value, as the call writes the failure
  // pattern into v.
  double Value(LONG page, LONG tick, LONG channel = 0) {
    // The space tells that the position is a page and a tick in it, not a record and a tick.
    const PositionSpace space{VEKIds::DataSpacePages, {0, 0}};
    double v = 0.0;
    pages->GetValueLessReference(0, &space, PackPosition(page, tick), channel, nullptr, &v);
    return v;
  }
};

TEST(PageData, ReadsAndTheReferencePage) {
  ReferencePages f;
  double v = 0.0;
  // Without a reference a page reads its source record.
  EXPECT_EQ(Face<IRecordData>(f.pages)->GetValueAt(0, PackPosition(1, 7), 0, nullptr, &v), S_OK);
  EXPECT_EQ(v, 1007.0);
  EXPECT_EQ(Face<IRecordData>(f.pages)->GetValueAt(0, PackPosition(5, 7), 0, nullptr, &v), E_FAIL);
  EXPECT_EQ(std::bit_cast<uint64_t>(v), 0x7FF8600000000000ull);
  EXPECT_EQ(f.Value(2, 30), 2030.0);

  ZEL::Bitset only0;
  only0.SetBit(0, true);
  // The set names the channels to subtract from, and setting a reference also turns subtraction
  // on.
  EXPECT_EQ(f.Modify()->SetReferencePage(MakePageId(0, -1), &only0), S_OK);
  // Channel 0 less page 0: page 0 itself reads 0, page 2 the record difference.
  for (LONG t : {0, 50, 99}) {
    // Tick t reads t on page 0 and 2000 + t on page 2, so the tick cancels out.
    EXPECT_EQ(f.Value(0, t), 0.0) << t;
    EXPECT_EQ(f.Value(2, t), 2000.0) << t;
  }
  // A channel outside the set is read as it is.
  ZEL::Bitset only1;
  only1.SetBit(1, true);
  f.Modify()->SetReferencePage(MakePageId(0, -1), &only1);
  EXPECT_EQ(f.Value(2, 30), 2030.0);
  // Switching subtraction to the state it has: S_FALSE; off, the values are plain.
  EXPECT_EQ(f.Modify()->SetReferenceOn(-1), S_FALSE);
  f.Modify()->SetReferencePage(MakePageId(0, -1), &only0);
  EXPECT_EQ(f.Modify()->SetReferenceOn(0), S_OK);
  EXPECT_EQ(f.Value(2, 30), 2030.0);
  SHORT on = -1;
  // S_FALSE goes with on = 0, so the result code carries the answer too.
  EXPECT_EQ(f.pages->IsReferenceOn(&on), S_FALSE);
  EXPECT_EQ(on, 0);
  ULONGLONG id = 0;
  ZEL::Bitset set;
  // Turning subtraction off does not forget the reference: the page and its channel set are still
  // reported.
  f.pages->GetReferencePage(&id, &set);
  EXPECT_EQ(id, MakePageId(0, -1));
  EXPECT_TRUE(set.GetBit(0));
  EXPECT_FALSE(set.GetBit(1));
}

TEST(PageData, AShorterReferenceGivesGapsPastItsEnd) {
  ReferencePages f(50);
  ZEL::Bitset only0;
  only0.SetBit(0, true);
  f.Modify()->SetReferencePage(MakePageId(0, -1), &only0);
  // Page 0 has ticks 0 to 49. Tick 40 gives 1040 - 40 = 1000, tick 50 gives 1050 less the last
  // sample, 49, which is 1001, and tick 51 is already a failed read.
  EXPECT_EQ(f.Value(1, 40), 1000.0);
  // At its end the reference gives its last sample.
  EXPECT_EQ(f.Value(1, 50), 1001.0);
  EXPECT_EQ(std::bit_cast<uint64_t>(f.Value(1, 51)), 0x7FF8600000000000ull);
  // The enumerator form subtracts too, and ends with the shorter reference.
  IEnumFloatEx *e = nullptr;
  const PositionSpace space{VEKIds::DataSpacePages, {0, 0}};
  ASSERT_EQ(f.pages->MakeSampleEnumLessReference(0, 0, &space, PackPosition(2, 45), 0x7fffffff,
                                                 nullptr, &e),
            S_OK);
  ASSERT_NE(e, nullptr);
  // Ticks 45 to 49 give five values of 2000, though ten were asked for; unlike the single read,
  // the enumerator stops at tick 50.
  EXPECT_EQ(ReadAll(e, 10), (std::vector<float>{2000, 2000, 2000, 2000, 2000}));
  e->Release();
}

TEST(PageData, ReferenceWhileSampling) {
  SinkRecording data(2);
  auto *pages = new SamplingPages(&data, Blocks(1));
  pages->AddRef();
  pages->StartSampling(false);
  EXPECT_EQ(pages->SetReferencePage(MakePageId(0, -1), nullptr), E_UNEXPECTED);
  // The refused call must leave the settings without a reference page, which is the -1 here.
  EXPECT_EQ(pages->Settings().referencePage, -1);
  pages->Detach();
  EXPECT_EQ(pages->Release(), 0u);
}

TEST(PageData, DecimatedEnumeratorAveragesOrSteps) {
  ReferencePages f;
  const PositionSpace space{VEKIds::DataSpacePages, {0, 0}};
  struct Case {
    LONGLONG rate[2];
    std::vector<float> want;
  };
  // The rate is ticks over points. {10, 1} averages ticks 0 to 9 of page 1, values 1000 to 1009,
  // to 1004.5; {1, 2} has more points than samples and repeats them instead of interpolating.
  const Case cases[] = {
      // Ten ticks per point: the mean of each ten.
      {{10, 1}, {1004.5f, 1014.5f, 1024.5f}},
      // Half a tick per point: every sample held for two points.
      {{1, 2}, {1000, 1000, 1001, 1001, 1002, 1002}},
  };
  for (const Case &c : cases) {
    IEnumFloatPixEx *e = nullptr;
    ASSERT_EQ(
        f.pages->MakeDecimatedEnum(0, 0, c.rate, &space, PackPosition(1, 0), 1000, nullptr, 0, &e),
        S_OK);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(ReadAll(e, ULONG(c.want.size())), c.want) << c.rate[0];
    e->Release();
  }
}

// Per-pixel (low, high) of channel 0 of a record over ticks [first, end), by a plain loop.
std::vector<std::pair<float, float>> LoopRanges(const SinkRecording &data, LONG record,
                                                LONG first, LONG end, LONG ticksPerPixel) {
  std::vector<std::pair<float, float>> out;
  for (LONG a = first; a < end; a += ticksPerPixel) {
    // The range starts inverted, so the first sample sets both ends.
    float lo = std::numeric_limits<float>::max(), hi = -lo;
    // The last pixel may be narrower: it stops at end and not after a full ticksPerPixel.
    for (LONG t = a; t < std::min(a + ticksPerPixel, end); ++t) {
      const float v = float(data.shape(record, t));
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    out.emplace_back(lo, hi);
  }
  return out;
}

// Ticks 0, 1, 2 and 3 give 0, 14, 5 and 19. Since 37 and 23 have no common factor, the values run
// through 0 to 22 out of order, and a pixel's extremes are not tied to its first or last tick.
double Zigzag(LONG record, LONG tick) { return 1000.0 * record + double((tick * 37) % 23); }

TEST(PageData, PixelRangesOfAPageMatchALoopOverItsSamples) {
  ReferencePages f;
  f.data.shape = Zigzag;
  auto *data = Face<IRecordData>(f.pages);
  const LONGLONG tenPerPixel[2] = {10, 1};
  struct Case {
    LONG page;
    LONGLONG firstPixel;
  };
  // With 100 ticks and ten per pixel, page 1 from pixel 0 has ten pixels, page 2 from pixel 3 has
  // seven and page 0 from pixel 9 has one.
  for (const Case &c : {Case{1, 0}, Case{2, 3}, Case{0, 9}}) {
    IEnumTripleFloatPixEx *e = nullptr;
    // The low half of the start is a pixel number and not a tick; pixel 3 begins at tick 30.
    ASSERT_EQ(data->MakePixelRangeEnum(0x2000000u, 0, tenPerPixel,
                                       PackPosition(c.page, LONG(c.firstPixel)), 1000, nullptr, 5,
                                       &e),
              S_OK)
        << c.page;
    ASSERT_NE(e, nullptr);
    // Room for twice the largest count, so n shows where the enumerator itself ends.
    std::vector<TripleFloat> got(20);
    ULONG n = 0;
    e->Next(ULONG(got.size()), got.data(), &n);
    e->Release();
    const auto want = LoopRanges(f.data, c.page, LONG(c.firstPixel * 10), 100, 10);
    ASSERT_EQ(n, want.size()) << c.page;
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(got[i].low, want[i].first) << c.page << " pixel " << i;
      EXPECT_EQ(got[i].high, want[i].second) << c.page << " pixel " << i;
    }
  }
  // A page beyond the presented ones names nothing to move to.
  IEnumTripleFloatPixEx *none = nullptr;
  EXPECT_EQ(data->MakePixelRangeEnum(0x2000000u, 0, tenPerPixel, PackPosition(7, 0), 1000,
                                     nullptr, 0, &none),
            E_FAIL);
  EXPECT_EQ(none, nullptr);
}

TEST(PageData, PolyLinesOfAPageDrawItsPixelRangesOrItsSamples) {
  ReferencePages f;
  f.data.shape = Zigzag;
  auto *data = Face<IRecordData>(f.pages);
  // Factor 1 and offset 0 keep the y coordinates equal to the values.
  const double unit[2] = {1.0, 0.0};
  // Ten ticks per pixel, mode 0: one vertical segment per pixel over its low to one past its
  // high, reaching back to where the previous pixel ended.
  const LONGLONG tenPerPixel[2] = {10, 1};
  IUnknown *made = nullptr;
  ASSERT_EQ(data->MakePolyLineEnum(0x2000000u, 0, tenPerPixel, PackPosition(2, 0), 1000, unit, 0,
                                   &made),
            S_OK);
  ASSERT_NE(made, nullptr);
  // lines is borrowed from made, so made must stay until the points are read.
  auto *lines = Face<IPolyLineEnumEx>(made);
  ASSERT_NE(lines, nullptr);
  std::vector<POINT> points(64);
  ULONG written = 0, consumed = 0;
  lines->Next(0, 10, ULONG(points.size()), points.data(), &written, &consumed);
  const auto want = LoopRanges(f.data, 2, 0, 100, 10);
  // Two points a pixel, its lower and its upper end, make 20 points for 10 pixels.
  ASSERT_EQ(written, 2 * want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(points[2 * i].x, LONG(i));
    // The lower end may lie below the pixel's own low, because the segment reaches back to its
    // neighbour. The last check of the loop bounds it by the lower of the two pixels' lows.
    EXPECT_LE(points[2 * i].y, LONG(want[i].first)) << i;
    EXPECT_GE(points[2 * i + 1].y, LONG(want[i].second) + 1) << i;
    // The reach back goes no further than the previous pixel's values.
    const float lo = i ? std::min(want[i].first, want[i - 1].first) : want[i].first;
    EXPECT_GE(points[2 * i].y, LONG(lo)) << i;
  }
  made->Release();
  // One tick per pixel: the samples themselves, one point each.
  const LONGLONG onePerPixel[2] = {1, 1};
  made = nullptr;
  ASSERT_EQ(data->MakePolyLineEnum(0x2000000u, 0, onePerPixel, PackPosition(1, 0), 1000, unit, 1,
                                   &made),
            S_OK);
  ASSERT_NE(made, nullptr);
  lines = Face<IPolyLineEnumEx>(made);
  written = 0;
  lines->Next(0, 5, ULONG(points.size()), points.data(), &written, &consumed);
  // More than five points are allowed, so the samples are looked for anywhere in the list: 1000,
  // 1014, 1005, 1019 and 1010.
  ASSERT_GE(written, 5u);
  std::vector<LONG> ys;
  for (ULONG i = 0; i < written; ++i) ys.push_back(points[i].y);
  for (LONG t = 0; t < 5; ++t)
    EXPECT_NE(std::find(ys.begin(), ys.end(), LONG(Zigzag(1, t))), ys.end()) << t;
  made->Release();
  // A page beyond the presented ones.
  made = nullptr;
  EXPECT_EQ(data->MakePolyLineEnum(0x2000000u, 0, tenPerPixel, PackPosition(9, 0), 1000, unit, 0,
                                   &made),
            E_INVALIDARG);
  EXPECT_EQ(made, nullptr);
}

TEST(PageData, ValueRangeOverASpanOfOnePage) {
  struct Case {
    DWORD format;
    std::optional<double> flat;
    DWORD kind;
    ULONGLONG start, end;
    HRESULT hr;
    double range[2];
  };
  // The pair is high first: 1000 plus and minus 64 gives (1064, 936). The span from tick 10 to 20
  // ends with tick 19, hence 2019. The cases without a range still write a pair.
  const Case cases[] = {
      // A flat 16-bit channel is widened to 64 raw units either side.
      {ZELData::kFormat16Bit,
       1000.0,
       0x10000,
       PackPosition(1, 0),
       PackPosition(1, 50),
       S_OK,
       {1064, 936}},
      // Without the flag, or as floats, the range is what the span holds (its end excluded).
      {ZELData::kFormat16Bit,
       1000.0,
       0,
       PackPosition(1, 0),
       PackPosition(1, 50),
       S_OK,
       {1000, 1000}},
      {ZELData::kFormatFloat,
       {},
       0x10000,
       PackPosition(2, 10),
       PackPosition(2, 20),
       S_OK,
       {2019, 2010}},
      // Two pages: no range.
      {ZELData::kFormatFloat,
       {},
       0,
       PackPosition(1, 0),
       PackPosition(2, 10),
       E_INVALIDARG,
       {32000, -32000}},
      // A page beyond the pages; in converted units the empty range is (10, -10).
      {ZELData::kFormatFloat,
       {},
       0x1000,
       PackPosition(7, 0),
       PackPosition(7, 10),
       S_FALSE,
       {10, -10}},
  };
  for (const Case &c : cases) {
    SinkRecording data(3);
    // Set before anything is read, as the recording builds its channel once; this is why each case
    // has a recording of its own.
    data.format = c.format;
    data.flat = c.flat;
    IZELPageData *pages = nullptr;
    PageDataClass::Instance().CreateFromSettings(&data, 0xc000000080000000ull, 1, -1.0, -1.0,
                                                 &pages);
    double range[2] = {0, 0};
    EXPECT_EQ(Face<IRecordData>(pages)->GetDataRange(c.kind, 0, c.start, c.end, 0, nullptr, nullptr,
                                                     range),
              c.hr)
        << c.kind;
    EXPECT_EQ(range[0], c.range[0]) << c.kind;
    EXPECT_EQ(range[1], c.range[1]) << c.kind;
    Face<IZELModifyPageData>(pages)->Detach();
    pages->Release();
  }
}

// Block pages over six records, one sub-page each, with a sink for the page events.
struct EditedPages {
  SinkRecording data{6};
  IZELPageData *pages = nullptr;
  FaceSink sink;
  // The sink is added after the pages are built, so its lists begin with the events of the edits.
  EditedPages() {
    PageDataClass::Instance().CreateFromSettings(&data, 0xc000000080000000ull, 1, -1.0, -1.0,
                                                 &pages);
    Face<IRecordData>(pages)->AddDataSink(0, static_cast<IOnlineDataSink *>(&sink));
  }
  ~EditedPages() {
    // The sink goes first, so the pages hold no reference to it when they are taken down.
    Face<IRecordData>(pages)->RemoveDataSink(0, static_cast<IOnlineDataSink *>(&sink));
    Face<IZELModifyPageData>(pages)->Detach();
    pages->Release();
  }
  IZELModifyPageData *Modify() { return Face<IZELModifyPageData>(pages); }
  // Condenses the pages to one number each: the source record for a page of one sub-page, minus
  // the count for a merged one, so {0, 1, -3, 5} is three single pages and one of three.
  std::vector<LONG> Records() {
    std::vector<LONG> v;
    LONG count = 0;
    for (LONG i = 0; pages->GetNumSubPages(0, i, &count, nullptr) == S_OK; ++i) {
      LONG record = -1;
      pages->GetSourceRecord(MakePageId(i, count > 1 ? 0 : -1), &record);
      v.push_back(count > 1 ? -count : record);  // several sub-pages: minus their count
    }
    return v;
  }
};

TEST(PageData, MergeAndSplitPages) {
  EditedPages f;
  LONG count = 0;
  // Pages 2, 3 and 4 become page 2, and the old page 5 moves up to index 3. count is the number of
  // pages left of the three.
  EXPECT_EQ(f.Modify()->MergePages(2, 4, &count), S_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(f.Records(), (std::vector<LONG>{0, 1, -3, 5}));
  EXPECT_EQ(f.sink.events.back(), ZELData::kEventPagesMerged);
  DWORD flags = 0;
  f.pages->GetChangeFlags(&flags);
  EXPECT_EQ(flags & 0x20000000u, 0x20000000u);

  // The merged page's sub-pages keep their records; splitting gives pages named after them.
  const char16_t *names[] = {u"a", u"b", u"c"};
  for (LONG k = 0; k < 3; ++k) {
    const ZEL::String name(names[k]);
    // The names are given to sub-pages now and are expected on whole pages after the split.
    f.Modify()->SetPageName(MakePageId(2, k), &name);
  }
  // The reference on sub-page 1 of the merged page follows the split to page 3.
  f.Modify()->SetReferencePage(MakePageId(2, 1), nullptr);
  EXPECT_EQ(f.Modify()->SplitPage(2), S_OK);
  EXPECT_EQ(f.Records(), (std::vector<LONG>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(f.sink.events.back(), ZELData::kEventPageSplit);
  for (LONG k = 0; k < 3; ++k) {
    ZEL::String name;
    f.pages->GetPageName(0, MakePageId(2 + k, -1), &name);
    EXPECT_EQ(name, ZEL::String(names[k])) << k;
  }
  ULONGLONG reference = 0;
  f.pages->GetReferencePage(&reference, nullptr);
  // Sub-page 1 of page 2 is page 2 + 1 = 3 after the split, and as it is now a whole page, its
  // sub-page part is -1.
  EXPECT_EQ(reference, MakePageId(3, -1));
  // Merged (first, last), then split (page, former sub-page count).
  EXPECT_EQ(f.sink.pairs, (std::vector<std::pair<LONG, LONG>>{{2, 4}, {2, 3}}));
  // A page of one sub-page is not split.
  EXPECT_EQ(f.Modify()->SplitPage(2), E_FAIL);
}

TEST(PageData, AMergeEndingBeforeItStartsMovesNothing) {
  EditedPages f;
  f.Modify()->SetReferencePage(MakePageId(5, -1), nullptr);
  LONG count = -1;
  // A first page after the last is refused before anything is changed: the count is set to 0, and
  // a reference beyond both pages is not shifted.
  EXPECT_EQ(f.Modify()->MergePages(4, 2, &count), E_FAIL);
  EXPECT_EQ(count, 0);
  ULONGLONG reference = 0;
  f.pages->GetReferencePage(&reference, nullptr);
  EXPECT_EQ(reference, MakePageId(5, -1));
  EXPECT_EQ(f.Records(), (std::vector<LONG>{0, 1, 2, 3, 4, 5}));
}

// Two events in record 0 and one in record 1 of the trigger channel.
HRESULT ThreeEvents(IRecordData *, DWORD, LONG, ULONGLONG position, IEnumEventEx **out) {
  // Static, so the lists are built once and outlive any enumerator made over them.
  static const std::map<LONG, std::vector<pagetest::Ev>> events = {{0, {{10, 0}, {60, 0}}},
                                                                   {1, {{20, 0}}}};
  return pagetest::RecordEvents(events, position, out);
}

TEST(PageData, MergingEventPagesKeepsOnePagePerRecord) {
  // The maker is a global hook, so the old one is put back at the end. The inner block makes sure
  // that the pages are gone before that, and before the live event lists are counted.
  const TriggerEventMaker previous = SetTriggerEventMaker(&ThreeEvents);
  {
    SinkRecording data(2);
    IZELPageData *pages = nullptr;
    PageDataClass::Instance().CreateFromSettings(&data, ULONGLONG(kDefaultKindWord) << 32, 1,
                                                 10 * kTick, 20 * kTick, &pages);
    EXPECT_EQ(SubPageCounts(pages), (std::vector<LONG>{1, 1, 1}));
    LONG count = 0;
    EXPECT_EQ(Face<IZELModifyPageData>(pages)->MergePages(0, 2, &count), S_OK);
    // A merged page does not span records: the two events of record 0 share a page and the one of
    // record 1 keeps its own, so three pages become two.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(SubPageCounts(pages), (std::vector<LONG>{2, 1}));
    LONG record = -1;
    pages->GetSourceRecord(MakePageId(1, -1), &record);
    EXPECT_EQ(record, 1);
    Face<IZELModifyPageData>(pages)->Detach();
    pages->Release();
  }
  SetTriggerEventMaker(previous);
  EXPECT_EQ(pagetest::EventList::s_live, 0);
}

// Event pages 10 ticks before and 20 after each trigger; channel 0 reads 1000 x record + tick.
TEST(PageData, EventPagesLessTheReferenceCompareOffsetsFromTheirTriggers) {
  const TriggerEventMaker previous = SetTriggerEventMaker(&ThreeEvents);
  {
    SinkRecording data(2);
    IZELPageData *pages = nullptr;
    PageDataClass::Instance().CreateFromSettings(&data, ULONGLONG(kDefaultKindWord) << 32, 1,
                                                 10 * kTick, 20 * kTick, &pages);
    ASSERT_EQ(SubPageCounts(pages), (std::vector<LONG>{1, 1, 1}));
    ZEL::Bitset only0;
    only0.SetBit(0, true);
    ASSERT_EQ(Face<IZELModifyPageData>(pages)->SetReferencePage(MakePageId(0, -1), &only0), S_OK);
    // Reads one value with the position given in the space named: a page and its tick, or a record
    // and its tick.
    const auto value = [&](DWORD space, LONG at, LONG tick) {
      const PositionSpace where{space, {0, 0}};
      double v = 0.0;
      pages->GetValueLessReference(0, &where, PackPosition(at, tick), 0, nullptr, &v);
      return v;
    };
    // Page 1 (trigger at 60) less page 0 (trigger at 10), each page tick from its own start.
    for (LONG t : {0, 10, 30}) {
      // The windows start at ticks 0 and 50 of record 0 and at tick 10 of record 1. Page 1 reads
      // 50 + t, page 2 reads 1010 + t and the reference t, so t drops out. Likewise, tick 65 of
      // record 0, used below, is tick 15 of page 1: 65 - 15 = 50.
      EXPECT_EQ(value(VEKIds::DataSpacePages, 0, t), 0.0) << t;
      EXPECT_EQ(value(VEKIds::DataSpacePages, 1, t), 50.0) << t;
      EXPECT_EQ(value(VEKIds::DataSpacePages, 2, t), 1010.0) << t;
    }
    // A source position reads the same difference as its page position.
    EXPECT_EQ(value(VEKIds::DataSpaceRecords, 0, 65), 50.0);
    IEnumFloatEx *e = nullptr;
    const PositionSpace space{VEKIds::DataSpacePages, {0, 0}};
    // From tick 5 both pages are stepped through together: 55 - 5, 56 - 6, 57 - 7.
    ASSERT_EQ(pages->MakeSampleEnumLessReference(0, 0, &space, PackPosition(1, 5), 0x7fffffff,
                                                 nullptr, &e),
              S_OK);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(ReadAll(e, 3), (std::vector<float>{50, 50, 50}));
    e->Release();
    Face<IZELModifyPageData>(pages)->Detach();
    pages->Release();
  }
  SetTriggerEventMaker(previous);
}

// The last events a sink got, newest last.
std::vector<DWORD> Last(const std::vector<DWORD> &events, size_t n) {
  // min keeps the start inside the list when fewer than n events have arrived.
  return std::vector<DWORD>(events.end() - LONG(std::min(n, events.size())), events.end());
}

TEST(PageData, DeletedSourceDataRemovesBlockPagesAndSubPages) {
  EditedPages f;
  auto *pages = static_cast<PageData *>(f.pages);
  // Start and end are equal, so nothing was deleted and the pages stay.
  EXPECT_EQ(pages->DataDeleted(PackPosition(2, 0), PackPosition(2, 0), 2, 2), S_FALSE);
  // Record 2 goes: its page with it, the later pages move down a record.
  IZELAspectData *aspect = Face<IZELAspectData>(f.pages);
  // The span from record 2 to the start of record 3 is all of record 2. The old records 3, 4 and 5
  // become 2, 3 and 4, which the five remaining pages must now name.
  EXPECT_EQ(aspect->OnDataChanged(PackPosition(2, 0), PackPosition(3, 0), 2, 3), S_OK);
  EXPECT_EQ(f.Records(), (std::vector<LONG>{0, 1, 2, 3, 4}));
  EXPECT_EQ(Last(f.sink.events, 2),
            (std::vector<DWORD>{ZELData::kEventSubPagesRemoved, ZELData::kEventRecordsChanged}));
  // Part of a block is part of its page: the page goes too.
  EXPECT_EQ(pages->DataDeleted(PackPosition(0, 10), PackPosition(0, 20), 0, 0), S_OK);
  EXPECT_EQ(f.Records(), (std::vector<LONG>{0, 1, 2, 3}));

  // Pages of three blocks: a deleted block leaves its page with the other two.
  SinkRecording data(6);
  IZELPageData *averaged = nullptr;
  PageDataClass::Instance().CreateFromSettings(&data, 0xc000000080000000ull, 3, -1.0, -1.0,
                                               &averaged);
  ASSERT_EQ(SubPageCounts(averaged), (std::vector<LONG>{3, 3}));
  // Page 1 held records 3, 4 and 5. Without record 4 its second sub-page is the old record 5, now
  // numbered 4.
  EXPECT_EQ(
      static_cast<PageData *>(averaged)->DataDeleted(PackPosition(4, 0), PackPosition(5, 0), 4, 5),
      S_OK);
  EXPECT_EQ(SubPageCounts(averaged), (std::vector<LONG>{3, 2}));
  LONG record = -1;
  averaged->GetSourceRecord(MakePageId(1, 1), &record);
  EXPECT_EQ(record, 4);
  Face<IZELModifyPageData>(averaged)->Detach();
  averaged->Release();
}

TEST(PageData, InsertedRecordsGetPagesOfTheirOwn) {
  EditedPages f;
  // A record arrived at index 2: the source now has seven.
  f.data.lengths.push_back(100);
  // The lists grow at their end although the record arrived at index 2; with all records alike the
  // order makes no difference. They must be complete before the call, as the new page is cut from
  // the source.
  f.data.periods.push_back(kTick);
  f.data.samplePeriods.push_back(kTick);
  EXPECT_EQ(Face<IZELAspectData>(f.pages)->OnRecordsChanged(nullptr, 2, 3), S_OK);
  EXPECT_EQ(f.Records(), (std::vector<LONG>{0, 1, 2, 3, 4, 5, 6}));
  // The insertion is followed by at least one other event, so it is searched for and not expected
  // at a fixed place.
  EXPECT_NE(std::find(f.sink.events.begin(), f.sink.events.end(), ZELData::kEventPageInserted),
            f.sink.events.end());
  EXPECT_EQ(f.sink.events.back(), ZELData::kEventRecordsChanged);
}

TEST(PageData, DeletedDataOrAChangedTriggerChannelCutsEventPagesAgain) {
  const TriggerEventMaker previous = SetTriggerEventMaker(&ThreeEvents);
  {
    SinkRecording data(2);
    IZELPageData *pages = nullptr;
    PageDataClass::Instance().CreateFromSettings(&data, ULONGLONG(kDefaultKindWord) << 32, 1,
                                                 10 * kTick, 20 * kTick, &pages);
    auto *object = static_cast<PageData *>(pages);
    FaceSink sink;
    Face<IRecordData>(pages)->AddDataSink(0, static_cast<IOnlineDataSink *>(&sink));
    EXPECT_EQ(SubPageCounts(pages), (std::vector<LONG>{1, 1, 1}));
    EXPECT_EQ(object->DataDeleted(PackPosition(0, 5), PackPosition(1, 0), 0, 1), S_OK);
    EXPECT_EQ(sink.events.front(), ZELData::kEventPagesRemoved);
    // NumPresented just reports and cuts nothing, while the query in SubPageCounts does, so the
    // order of these two checks matters.
    EXPECT_EQ(object->NumPresented(), 0);
    // The next query cuts them again.
    EXPECT_EQ(SubPageCounts(pages), (std::vector<LONG>{1, 1, 1}));

    // Another channel changing keeps the pages; the trigger channel drops them.
    sink.events.clear();
    // The trigger is channel 0, so channel 1 does not concern the pages. Neither does the next
    // call, whose low half is 0 but whose high half is 4.
    EXPECT_EQ(object->ChannelChanged(0, 1), S_OK);
    EXPECT_EQ(object->NumPresented(), 3);
    EXPECT_EQ(object->ChannelChanged(0, ULONGLONG(4) << 32), S_OK);
    EXPECT_EQ(object->NumPresented(), 3);
    EXPECT_EQ(object->ChannelChanged(0, 0), S_OK);
    EXPECT_EQ(object->NumPresented(), 0);
    // Just one drop is heard: the two calls that kept the pages sent nothing.
    EXPECT_EQ(sink.events, (std::vector<DWORD>{ZELData::kEventPagesDropped}));
    Face<IRecordData>(pages)->RemoveDataSink(0, static_cast<IOnlineDataSink *>(&sink));
    Face<IZELModifyPageData>(pages)->Detach();
    pages->Release();
  }
  SetTriggerEventMaker(previous);
  EXPECT_EQ(pagetest::EventList::s_live, 0);
}

// A heap reporting what the test sets.
class StatusHeap final : public StdHeap {
 public:
  // fail makes the query itself fail, as opposed to a heap that answers with little memory.
  STDMETHODIMP GetStatus(HeapStatus *status) override {
    if (fail) return E_FAIL;
    *status = HeapStatus{kind, 0, free, free};
    return S_OK;
  }
  bool fail = false;
  DWORD kind = kHeapPersistent;
  ULONGLONG free = 0;
};

// The log hook takes a plain function, which cannot capture anything, so the lines go to a global
// list.
std::vector<std::u16string> g_log;
void CaptureLog(const ZEL::String &line) { g_log.push_back(line.ToStdWString()); }

TEST(PageData, MemoryCheckBeforeSampling) {
  StatusHeap heap;
  // An extra reference for the test itself, since the heap is on the stack and is also handed to
  // SetSampleHeap.
  heap.AddRef();
  IHeap *previousHeap = ZELData::SampleHeap();
  ZELData::SetSampleHeap(&heap);
  const PageLogWriter previousLog = SetPageLogWriter(&CaptureLog);
  struct Case {
    LONG average;
    LONG channels;
    bool fail;
    DWORD kind;
    ULONGLONG free;
    HRESULT hr;
    size_t logLines;
  };
  // The window is 0.1 + 0.4 s, and two channels give 2000 samples per second. Two thirds of 12,000
  // equals the 8000 bytes needed and is refused; 12,003 gives 8002 and passes, so the usable part
  // has to be larger than the need.
  const Case cases[] = {
      {1, 2, false, kHeapPersistent, 0, S_OK, 0},  // no averaging: no check
      {4, 0, false, kHeapPersistent, 0, S_OK, 0},  // nothing sampled
      // 0.5 s x 2000 samples per second x 8 bytes = 8000; two thirds of 12,000 is 8000.
      {4, 2, false, kHeapPersistent, 12000, S_FALSE, 3},
      {4, 2, false, kHeapPersistent, 12003, S_OK, 0},
      // Beyond 32 bits the free bytes still count.
      {4, 2, false, kHeapPersistent, 1ull << 33, S_OK, 0},
      {4, 2, true, kHeapPersistent, 0, S_OK, 1},  // the heap cannot tell: logged
      {4, 2, false, kHeapStandard, 0, S_OK, 1},   // no persistent heap: logged
  };
  for (const Case &c : cases) {
    SinkRecording data(1);
    data.sampledChannels = c.channels;
    heap.fail = c.fail;
    heap.kind = c.kind;
    heap.free = c.free;
    // Cleared for each case, because the number of lines is checked per case.
    g_log.clear();
    auto *pages =
        new SamplingPages(&data, PageTriggerSettings(kTriggerBlocks, kDefaultKindWord, 0.1, 0.4,
                                                     c.average, SweepRejectionSettings{}));
    pages->AddRef();
    IZELString *message = nullptr;
    // 7 is neither true nor false, so the check shows that the call wrote the answer.
    SHORT allowed = 7;
    EXPECT_EQ(pages->CanSample(&message, &allowed), c.hr) << c.free;
    EXPECT_EQ(allowed, c.hr == S_OK ? kTrue : kFalse) << c.free;
    EXPECT_EQ(g_log.size(), c.logLines) << c.free;
    EXPECT_EQ(message != nullptr, c.hr == S_FALSE);
    if (message) {
      ZEL::String text;
      text.Attach(message);
      // rfind with position 0 tests the beginning of the text.
      EXPECT_EQ(text.ToStdWString().rfind(u"This combination of settings requires more memory", 0),
                0u);
      EXPECT_EQ(g_log[1], u"   Memory required:  8000 Bytes\n");
      EXPECT_EQ(g_log[2], u"   Remory available: 8000 Bytes\n");
    }
    pages->Detach();
    pages->Release();
  }
  // Both hooks are global and the heap is a local, so they must be reset before it goes out of
  // scope.
  SetPageLogWriter(previousLog);
  ZELData::SetSampleHeap(previousHeap);
}

TEST(PageData, StepsFromPageToPage) {
  EditedPages f;
  IZELRecordTransitioner *step = Face<IZELRecordTransitioner>(f.pages);
  ULONGLONG position = PackPosition(2, 40);
  // The tick within the page is dropped: the next page is entered at tick 0, the previous one at
  // its end, marked by 0x7fffffff.
  EXPECT_EQ(step->NextRecord(0, 0, &position), S_OK);
  EXPECT_EQ(position, PackPosition(3, 0));
  position = PackPosition(5, 10);
  EXPECT_EQ(step->NextRecord(0, 0, &position), S_FALSE);
  // Past the last page the position is set to record 0x7fffffff, which matches no page.
  EXPECT_EQ(RecordOf(position), 0x7fffffff);
  position = PackPosition(3, 10);
  EXPECT_EQ(step->PreviousRecord(0, 0, &position), S_OK);
  EXPECT_EQ(position, PackPosition(2, 0x7fffffff));
  position = PackPosition(0, 10);
  EXPECT_EQ(step->PreviousRecord(0, 0, &position), S_FALSE);
}

TEST(PageData, ServicesAskTheSinksAndTheSourceByPage) {
  SinkRecording data(2);
  IZELPageData *pages = nullptr;
  PageDataClass::Instance().CreateFromSettings(&data, 0xc000000080000000ull, 1, -1.0, -1.0, &pages);
  IRecordDataServices *services = Face<IRecordDataServices>(pages);
  void *face = nullptr;
  // Without sinks nobody can answer, and that is S_FALSE and not an error.
  EXPECT_EQ(services->QueryDataSinks(0, __uuidof(ICommentsObserver), &face), S_FALSE);
  FaceSink plain, observer(true);
  for (FaceSink *sink : {&plain, &observer})
    Face<IRecordData>(pages)->AddDataSink(0, static_cast<IOnlineDataSink *>(sink));
  // The first sink does not have the face, so the search has to go on to the second.
  EXPECT_EQ(services->QueryDataSinks(0, __uuidof(ICommentsObserver), &face), S_OK);
  EXPECT_EQ(face, static_cast<ICommentsObserver *>(&observer));
  static_cast<IUnknown *>(face)->Release();
  for (FaceSink *sink : {&plain, &observer})
    Face<IRecordData>(pages)->RemoveDataSink(0, static_cast<IOnlineDataSink *>(sink));
  // The source keeps no comments: a page's comments cannot be walked.
  IUnknown *walk = reinterpret_cast<IUnknown *>(1);
  EXPECT_EQ(
      Face<ICommentContainer>(pages)->MakeCommentEnum(0, -2, PackPosition(1, 0), 100, 0, &walk),
      E_INVALIDARG);
  EXPECT_EQ(walk, nullptr);
  Face<IZELModifyPageData>(pages)->Detach();
  pages->Release();
}

// Per page: (record, trigger tick, ticks after the trigger) of each sub-page.
std::vector<std::vector<std::vector<LONG>>> Shape(PageData *pages) {
  // Two page sets with equal results here have the same pages, sub-pages, trigger ticks and
  // lengths, which lets a sampled set be compared with one cut from stored data.
  std::vector<std::vector<std::vector<LONG>>> v;
  for (LONG p = 0; p < pages->NumPresented(); ++p) {
    const PageInfo &info = pages->GetPresentedPage(p)->Info();
    v.emplace_back();
    for (int k = 0; k < info.NumSubPages(); ++k)
      v.back().push_back({info.GetSubPageRecord(k), info.GetTriggerPosition(k).tick,
                          info.GetPostTriggerTicks(k, true)});
  }
  return v;
}

TEST(PageData, BlockPagesWhileSamplingMatchThoseCutAfterwards) {
  const std::vector<LONG> lengths = {100, 60, 200};
  SinkRecording stored(3);
  stored.lengths = lengths;
  // The expected result comes from the same three records, complete from the start.
  IZELPageData *offline = nullptr;
  PageDataClass::Instance().CreateFromSettings(&stored, 0xc000000080000000ull, 2, -1.0, -1.0,
                                               &offline);

  SinkRecording growing(3);
  // All records exist from the start with length 0 and grow as data comes in.
  growing.lengths = {0, 0, 0};
  auto *pages = new SamplingPages(&growing, Blocks(2));
  pages->AddRef();
  FaceSink sink;
  Face<IRecordData>(static_cast<IZELPageData *>(pages))
      ->AddDataSink(0, static_cast<IOnlineDataSink *>(&sink));
  EXPECT_EQ(pages->OnlineSamplingStart(), S_OK);
  for (DWORD r = 0; r < 3; ++r) {
    // complete names the record that OnlineRecordStart is about, so it is set first.
    growing.complete = r;
    EXPECT_EQ(pages->OnlineRecordStart(0), S_OK);
    // The record arrives in chunks of 40 ticks.
    for (LONG t = 40;; t += 40) {
      // The length is raised before the pages are told, so the new ticks are there to be read. min
      // keeps the last chunk inside the record: 60 ticks arrive as 40 and then 60.
      growing.lengths[r] = std::min(t, lengths[r]);
      EXPECT_EQ(pages->OnlineNewData(growing.lengths[r]), S_OK);
      if (growing.lengths[r] == lengths[r]) break;
    }
    EXPECT_EQ(pages->OnlineRecordEnd(), S_OK);
  }
  EXPECT_EQ(pages->OnlineSamplingStop(), S_OK);
  EXPECT_FALSE(pages->IsSampling());
  using S = std::vector<std::vector<LONG>>;
  // Records 0 and 1 fill the first page; record 2 begins a second that stays one short of its
  // average size of 2.
  EXPECT_EQ(Shape(pages), (std::vector<S>{S{{0, 0, 100}, {1, 0, 60}}, S{{2, 0, 200}}}));
  EXPECT_EQ(Shape(pages), Shape(static_cast<PageData *>(offline)));
  // Sampling announced first; the first page completed with the second record.
  ASSERT_FALSE(sink.events.empty());
  EXPECT_EQ(sink.events.front(), ZELData::kEventSamplingStarts);
  EXPECT_NE(std::find(sink.events.begin(), sink.events.end(), ZELData::kEventPageCompleted),
            sink.events.end());

  // A record started with bit 31 set is not paged and its data is refused.
  pages->OnlineSamplingStart();
  // The number of pages is kept to show that neither the start of the fourth record nor its data
  // adds one. The record also needs its own entry in the lengths before it starts.
  const LONG before = pages->NumPresented();
  growing.complete = 3;
  growing.lengths.push_back(0);
  EXPECT_EQ(pages->OnlineRecordStart(0x80000000u), S_FALSE);
  growing.lengths[3] = 40;
  EXPECT_EQ(pages->OnlineNewData(40), S_FALSE);
  EXPECT_EQ(pages->NumPresented(), before);
  pages->OnlineSamplingStop();

  Face<IRecordData>(static_cast<IZELPageData *>(pages))
      ->RemoveDataSink(0, static_cast<IOnlineDataSink *>(&sink));
  pages->Detach();
  EXPECT_EQ(pages->Release(), 0u);
  Face<IZELModifyPageData>(offline)->Detach();
  offline->Release();
}

// Channel 0 of a page, every sample.
std::vector<double> PageValues(IRecordData *pages, DWORD page) {
  IZELRecordChannel *rc = nullptr;
  pages->GetRecordChannel(kPageKind, page, 0, &rc);
  std::vector<double> v;
  // No channel gives an empty vector, which the callers notice by its size.
  if (!rc) return v;
  LONG n = 0;
  rc->GetNumSamples(0, &n);
  // Reads by position, which covers the page as long as the channel has one sample per tick.
  for (LONG i = 0; i < n; ++i) {
    double x = 0;
    rc->GetValueAt(0, i, nullptr, &x);
    v.push_back(x);
  }
  rc->Release();
  return v;
}

TEST(PageData, AveragedBlockPagesWhileSamplingMatchThoseCutAfterwards) {
  const std::vector<LONG> lengths = {100, 100, 100, 100};
  SinkRecording stored(4);
  stored.lengths = lengths;
  IZELPageData *offline = nullptr;
  PageDataClass::Instance().CreateFromSettings(&stored, 0xc000000080000000ull, 2, -1.0, -1.0,
                                               &offline);

  SinkRecording growing(4);
  growing.lengths = {0, 0, 0, 0};
  auto *pages = new SamplingPages(&growing, Blocks(2));
  pages->AddRef();
  IRecordData *face = Face<IRecordData>(static_cast<IZELPageData *>(pages));
  EXPECT_EQ(pages->OnlineSamplingStart(), S_OK);
  for (DWORD r = 0; r < 4; ++r) {
    growing.complete = r;
    EXPECT_EQ(pages->OnlineRecordStart(0), S_OK);
    for (LONG t = 25;; t += 25) {
      growing.lengths[r] = std::min(t, lengths[r]);
      EXPECT_EQ(pages->OnlineNewData(growing.lengths[r]), S_OK);
      // Record 0 is complete now and record 1 has 50 of its 100 ticks. Sample 10 is the mean of 10
      // and 1010, which is 510; sample 80 has just the value 80 of the first sweep, so the
      // division is by the sweeps that have reached the sample.
      if (r == 1 && t == 50) {
        // Half of the second sweep is in the mean of the first page while it is recorded.
        const std::vector<double> v = PageValues(face, 0);
        ASSERT_EQ(v.size(), 100u);
        EXPECT_DOUBLE_EQ(v[10], 500.0 + 10);
        EXPECT_DOUBLE_EQ(v[80], 80.0);
        SHORT receiving = 0, complete = 0;
        EXPECT_EQ(pages->IsPageFilling(0, &receiving, &complete), S_OK);
        EXPECT_TRUE(receiving);
      }
      if (growing.lengths[r] == lengths[r]) break;
    }
    EXPECT_EQ(pages->OnlineRecordEnd(), S_OK);
  }
  EXPECT_EQ(pages->OnlineSamplingStop(), S_OK);
  EXPECT_EQ(Shape(pages), Shape(static_cast<PageData *>(offline)));
  IRecordData *stale = Face<IRecordData>(offline);
  for (DWORD p = 0; p < 2; ++p) {
    const std::vector<double> online = PageValues(face, p), after = PageValues(stale, p);
    ASSERT_EQ(online.size(), 100u) << p;
    // Compared exactly and not within a tolerance: the mean kept while sampling has to equal the
    // one computed afterwards.
    EXPECT_EQ(online, after) << p;
    // Page p holds records 2p and 2p + 1, so sample 7 is 1000 x (2p + 0.5) + 7: 507 on page 0 and
    // 2507 on page 1.
    EXPECT_DOUBLE_EQ(online[7], 2000.0 * p + 500.0 + 7) << p;
  }
  pages->Detach();
  EXPECT_EQ(pages->Release(), 0u);
  Face<IZELModifyPageData>(offline)->Detach();
  offline->Release();
}

// Trigger events of channel 0: three in record 0, two in record 1; while sampling the list
// does not know that no more come.
bool g_liveEvents = false;
HRESULT SweepEvents(IRecordData *, DWORD, LONG, ULONGLONG position, IEnumEventEx **out) {
  static const std::map<LONG, std::vector<pagetest::Ev>> events = {
      {0, {{30, 0}, {90, 0}, {150, 0}}}, {1, {{40, 0}, {120, 0}}}};
  // The flag is read when a list is made, so it has to be set before sampling starts and cleared
  // before the finished lists are wanted.
  return pagetest::RecordEvents(events, position, out, g_liveEvents);
}

TEST(PageData, AveragedEventPagesWhileSamplingMatchThoseCutAfterwards) {
  const TriggerEventMaker previous = SetTriggerEventMaker(&SweepEvents);
  {
    const std::vector<LONG> lengths = {200, 200};
    const ULONGLONG channel0 = ULONGLONG(kDefaultKindWord) << 32;
    SinkRecording stored(2);
    stored.lengths = lengths;
    IZELPageData *offline = nullptr;
    PageDataClass::Instance().CreateFromSettings(&stored, channel0, 2, 10 * kTick, 20 * kTick,
                                                 &offline);
    SinkRecording growing(2);
    // With this set the recording answers the sample count of the running record from its growing
    // length.
    growing.samplingCounts = true;
    growing.lengths = {0, 0};
    growing.sampledChannels = 1;
    auto *pages =
        new SamplingPages(&growing, PageTriggerSettings(0, kDefaultKindWord, 10 * kTick, 20 * kTick,
                                                        2, SweepRejectionSettings{}));
    pages->AddRef();
    g_liveEvents = true;
    EXPECT_EQ(pages->OnlineSamplingStart(), S_OK);
    for (DWORD r = 0; r < 2; ++r) {
      growing.complete = r;
      EXPECT_EQ(pages->OnlineRecordStart(0), S_OK);
      for (LONG t = 25;; t += 25) {
        growing.lengths[r] = std::min(t, lengths[r]);
        EXPECT_EQ(pages->OnlineNewData(growing.lengths[r]), S_OK);
        if (growing.lengths[r] == lengths[r]) break;
      }
      EXPECT_EQ(pages->OnlineRecordEnd(), S_OK);
    }
    EXPECT_EQ(pages->OnlineSamplingStop(), S_OK);
    g_liveEvents = false;
    // Record 0 has three triggers and record 1 two. With an average size of 2, record 0 makes a
    // full page and one of a single sweep, and record 1 begins a page of its own instead of
    // filling that one up.
    EXPECT_EQ(SubPageCounts(pages), (std::vector<LONG>{2, 1, 2}));
    EXPECT_EQ(Shape(pages), Shape(static_cast<PageData *>(offline)));
    IRecordData *face = Face<IRecordData>(static_cast<IZELPageData *>(pages));
    for (DWORD p = 0; p < 3; ++p) {
      const std::vector<double> online = PageValues(face, p);
      ASSERT_EQ(online.size(), 30u) << p;
      EXPECT_EQ(online, PageValues(Face<IRecordData>(offline), p)) << p;
    }
    // Page 0 is the mean of the windows around ticks 30 and 90 of record 0.
    EXPECT_DOUBLE_EQ(PageValues(face, 0)[0], (20.0 + 80.0) / 2);
    pages->Detach();
    EXPECT_EQ(pages->Release(), 0u);
    Face<IZELModifyPageData>(offline)->Detach();
    offline->Release();
  }
  SetTriggerEventMaker(previous);
  EXPECT_EQ(pagetest::EventList::s_live, 0);
}

// A page view's sink with the sampling face: records the calls and events it gets.
class SamplingSink final : public IOnlineDataSink, public ITrevoDataSink {
 public:
  // References are not counted here, so a query adds none; the sink has to be removed before it
  // leaves the test's scope.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (iid == IID_IUnknown || iid == __uuidof(IOnlineDataSink) ||
        iid == __uuidof(IOnlineDataSinkBase))
      *out = static_cast<IOnlineDataSink *>(this);
    else if (iid == __uuidof(ITrevoDataSink))
      *out = static_cast<ITrevoDataSink *>(this);
    else
      return *out = nullptr, E_NOINTERFACE;
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP OnStateChange(HRESULT code, LONG_PTR) override {
    // The event is put in the same list as the calls, so the test can check the order between the
    // two.
    if (DWORD(code) == ZELData::kEventSubPageStarted) calls.push_back("newest");
    return S_OK;
  }
  STDMETHODIMP GetSortOrder(LONG *order) override { return *order = 0, S_OK; }
  STDMETHODIMP CanSample(ULONGLONG *, SHORT *) override { return S_OK; }
  STDMETHODIMP OnSamplingStart(DWORD) override { return calls.push_back("start"), S_OK; }
  STDMETHODIMP OnRecordStart(LONG, IUnknown *, double, const double *, ULONGLONG, DWORD,
                             WORD) override {
    return calls.push_back("record"), S_OK;
  }
  STDMETHODIMP OnNewData(ULONGLONG ticks) override {
    return calls.push_back("data " + std::to_string(ticks)), S_OK;
  }
  STDMETHODIMP OnRecordEnd(HRESULT, LONG_PTR) override { return calls.push_back("end"), S_OK; }
  STDMETHODIMP OnSamplingStop(LONG) override { return calls.push_back("stop"), S_OK; }
  STDMETHODIMP OnEvent(HRESULT, ULONGLONG, ULONGLONG) override { return S_OK; }
  STDMETHODIMP Unused10() override { return E_NOTIMPL; }
  STDMETHODIMP Unused11() override { return E_NOTIMPL; }
  STDMETHODIMP NameChannel(ULONGLONG, IZELString *, IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP SetupChannels(IUnknown *) override { return E_NOTIMPL; }
  STDMETHODIMP ConfigureChannel(ULONGLONG, SHORT, IUnitsConversion *, const LONGLONG *,
                                const LONGLONG *, DWORD, IUnknown *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetLastError(HRESULT *, IZELString **, IZELString **) override { return S_OK; }
  std::vector<std::string> calls;
};

TEST(PageData, SamplingCallsReachThePagesThroughTheirSamplingFace) {
  SinkRecording growing(2);
  growing.lengths = {0, 0};
  IZELPageData *pages = nullptr;
  PageDataClass::Instance().CreateFromSettings(&growing, 0xc000000080000000ull, 1, -1.0, -1.0,
                                               &pages);
  ITrevoDataSink *face = Face<ITrevoDataSink>(pages);
  ASSERT_NE(face, nullptr);
  // The face leads back to the page data.
  EXPECT_EQ(static_cast<void *>(Face<IZELPageData>(face)), static_cast<void *>(pages));
  SamplingSink view;
  IRecordData *data = Face<IRecordData>(pages);
  // The pages pass the sampling calls on to their sinks, and view notes them in order.
  data->AddDataSink(0, static_cast<IOnlineDataSink *>(&view));
  ULONGLONG needed = 9;
  SHORT ok = 0;
  EXPECT_EQ(face->CanSample(&needed, &ok), S_OK);
  EXPECT_EQ(ok, kTrue);
  const double start[2] = {0.0, 0.0};
  EXPECT_EQ(face->OnSamplingStart(0), S_OK);
  EXPECT_EQ(face->OnRecordStart(0, nullptr, 1024.0, start, 0, 0, 0xFFFF), S_OK);
  growing.lengths[0] = 60;
  EXPECT_EQ(face->OnNewData(60), S_OK);
  EXPECT_EQ(face->OnRecordEnd(S_OK, 0), S_OK);
  // A record flagged with bit 31 is not paged: nothing goes on to the sinks.
  growing.complete = 1;
  EXPECT_EQ(face->OnRecordStart(LONG(0x80000000u), nullptr, 1024.0, start, 0, 0, 0xFFFF), S_FALSE);
  // The flag holds for the whole record: its data is refused as well, though the length has grown.
  growing.lengths[1] = 40;
  EXPECT_EQ(face->OnNewData(40), S_FALSE);
  // A view added now learns that sampling runs before it hears of the newest sub-page.
  SamplingSink late;
  data->AddDataSink(0, static_cast<IOnlineDataSink *>(&late));
  EXPECT_EQ(late.calls, (std::vector<std::string>{"start", "newest"}));
  data->RemoveDataSink(0, static_cast<IOnlineDataSink *>(&late));
  EXPECT_EQ(face->OnSamplingStop(0), S_OK);
  // The record start is passed on before the first sub-page is reported, and the refused record
  // leaves no trace between end and stop.
  EXPECT_EQ(view.calls,
            (std::vector<std::string>{"start", "record", "newest", "data 60", "end", "stop"}));
  LONG n = 0;
  EXPECT_EQ(pages->GetNumSubPages(0, 0, &n, nullptr), S_OK);
  EXPECT_EQ(n, 1);
  // Both outputs start with other values, so S_OK and null are seen to be written; the third
  // argument may be null.
  HRESULT last = E_FAIL;
  IZELString *message = reinterpret_cast<IZELString *>(1);
  EXPECT_EQ(face->GetLastError(&last, &message, nullptr), S_OK);
  EXPECT_EQ(last, S_OK);
  EXPECT_EQ(message, nullptr);
  data->RemoveDataSink(0, static_cast<IOnlineDataSink *>(&view));
  Face<IZELModifyPageData>(pages)->Detach();
  EXPECT_EQ(pages->Release(), 0u);
}

}  // namespace

// The fixtures of the unnamed namespace above can still be used here, as its names stay visible in
// the rest of the file.
TEST(PageData, DescriptionsOfPagesAndSubPages) {
  EditedPages f;
  f.data.valueText = true;
  LONG count = 0;
  // Page 1 now holds records 1 to 5, and excluding its second sub-page leaves 4 of 5 in the
  // average.
  f.Modify()->MergePages(1, 5, &count);
  f.Modify()->SetSubPageAccepted(MakePageId(1, 1), 0);
  struct Case {
    ULONGLONG id;
    const char16_t *begins;
  };
  // Indexes count from 0 and the texts from 1, so page 1 is shown as Page 2. The first line is the
  // value text of the source, which names the record: sub-page 1 of the merged page comes from
  // record 2.
  const Case cases[] = {
      {MakePageId(1, -1), u"R1\nPage 2 - Average of 4/5\n"},
      {MakePageId(1, 1), u"R2\nSubpage 2 in Page 2 (Excluded)\n"},
      {MakePageId(1, 0), u"R1\nSubpage 1 in Page 2\n"},
      {MakePageId(0, -1), u"R0\nPage 1 \n"},
  };
  for (const Case &c : cases) {
    ZEL::String text;
    EXPECT_EQ(f.pages->GetPageDescription(0, c.id, 0, 0, &text), S_OK);
    const std::u16string all(text.c_str(), text.length()), begins(c.begins);
    EXPECT_EQ(all.substr(0, begins.size()), begins) << std::string(all.begin(), all.end());
    // The parts are joined with line ends, but none may be left at the end.
    EXPECT_NE(all.back(), u'\n');
    EXPECT_NE(all.find(u" samples)"), std::u16string::npos);
  }
  // The same text through the services, by record.
  ZEL::String byPage, byRecord;
  f.pages->GetPageDescription(0, MakePageId(0, -1), 0, 0, &byPage);
  Face<IRecordDataServices>(f.pages)->DescribeRecordChannel(0, 0, 0, 0, &byRecord);
  EXPECT_EQ(byPage, byRecord);

  // No page and no value text: "Off"; a source without services: not implemented.
  f.data.valueText = false;
  ZEL::String text;
  EXPECT_EQ(f.pages->GetPageDescription(0, kNoPage, 0, 0, &text), S_OK);
  EXPECT_EQ(text, ZEL::String(u"Off"));
  SinkRecording bare(2, false);
  IZELPageData *pages = nullptr;
  PageDataClass::Instance().CreateFromSettings(&bare, 0xc000000080000000ull, 1, -1.0, -1.0, &pages);
  EXPECT_EQ(pages->GetPageDescription(0, kNoPage, 0, 0, &text), E_NOTIMPL);
  Face<IZELModifyPageData>(pages)->Detach();
  pages->Release();
}

TEST(PageData, PositionTextsAndValues) {
  SinkRecording data(3);
  IZELPageData *pages = nullptr;
  PageDataClass::Instance().CreateFromSettings(&data, 0xc000000080000000ull, 1, -1.0, -1.0, &pages);
  IRecordDataServices *services = Face<IRecordDataServices>(pages);
  double t5[2] = {}, t0[2] = {};
  Face<IRecordData>(pages)->GetPositionTime(0, 3, PackPosition(1, 5), t5);
  Face<IRecordData>(pages)->GetPositionTime(0, 3, PackPosition(0, 0), t0);
  // Time 0 is the day number 25569 in the table below, so the date values there rest on this
  // check.
  ASSERT_EQ(t0[0], 0.0);

  // Mode 3 counts days from 1899-12-30; a negative mode gives seconds; the hints by flags.
  struct Value {
    ULONGLONG position;
    DWORD flags, mode;
    VARTYPE vt;
    double value;
    WORD hint;
  };
  // Mode 2 is a duration, five ticks expressed in days, hence the division by 86400. 0x80000003 is
  // mode 3 with the sign bit, which gives the plain seconds and no hint. Mode 4 has no time and
  // leaves the variant empty.
  const Value values[] = {
      {PackPosition(0, 0), 0, 3, VT_DATE, 25569.0, 0x0C01},
      {PackPosition(0, 0), 0x800000, 3, VT_DATE, 25569.0, 0},
      {PackPosition(0, 0), 0xC00000, 3, VT_DATE, 25569.0, 0x0C02},
      {PackPosition(1, 5), 0, 2, VT_DATE, 5 * kTick / 86400.0, 0x0C00},
      {PackPosition(1, 5), 0, 0x80000003u, VT_R8, t5[0], 0},
      {PackPosition(1, 5), 0, 4, VT_EMPTY, 0.0, 0},
  };
  for (const Value &v : values) {
    VARIANT out{};
    EXPECT_EQ(services->GetPositionVariant(0, v.position, v.flags, v.mode, nullptr, &out), S_OK);
    EXPECT_EQ(out.vt, v.vt) << v.mode;
    if (v.vt == VT_DATE) {
      EXPECT_DOUBLE_EQ(out.date, v.value) << v.mode;
      EXPECT_EQ(out.wReserved2, v.hint) << v.mode;
    } else if (v.vt == VT_R8) {
      EXPECT_DOUBLE_EQ(out.dblVal, v.value);
    }
  }
  // A marker: differences within a page in mode 2; on another page the marker is refused.
  const PositionMark mark{PackPosition(1, 2), 1};
  VARIANT out{};
  EXPECT_EQ(
      services->GetPositionVariant(0, PackPosition(1, 5), 0x1000000, 0x80000002u, &mark, &out),
      S_OK);
  EXPECT_EQ(out.vt, VT_R8);
  // Tick 5 less the marker's tick 2 is three ticks.
  EXPECT_DOUBLE_EQ(out.dblVal, 3 * kTick);
  // In mode 2 time runs within a page, so a marker on page 1 cannot be measured against from page
  // 2; the variant then carries the reason as text, with S_FALSE.
  EXPECT_EQ(services->GetPositionVariant(0, PackPosition(2, 5), 0x1000000, 2, &mark, &out),
            S_FALSE);
  EXPECT_EQ(out.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(out.bstrVal), u"Marker not in block");
  // The variant owns the string it returned, and the test has to free it.
  VariantClear(&out);
  EXPECT_EQ(services->GetPositionVariant(0, 0, 0, 3, nullptr, nullptr), E_NOTIMPL);

  // Texts: a difference with the delta sign; another page in mode 2 gives no text.
  ZEL::String text;
  EXPECT_EQ(services->FormatPositionText(0, PackPosition(1, 5), 0x1020000, 2, &mark, &text), S_OK);
  EXPECT_EQ(text.c_str()[0], u'\u0394');
  EXPECT_EQ(services->FormatPositionText(0, PackPosition(2, 5), 0x1000000, 2, &mark, &text),
            S_FALSE);
  // The text from the call before is cleared, not kept.
  EXPECT_EQ(text.length(), 0u);
  EXPECT_EQ(services->FormatPositionText(0, PackPosition(1, 5), 0, 2, nullptr, &text), S_OK);
  EXPECT_GT(text.length(), 0u);
  // Three records give pages 0 to 2, so page 3 is a real error, unlike the marker on another page.
  EXPECT_EQ(services->FormatPositionText(0, PackPosition(3, 0), 0, 2, nullptr, &text), E_FAIL);
  Face<IZELModifyPageData>(pages)->Detach();
  pages->Release();
}

TEST(PageData, DeletedCommentsRestartACommentTrigger) {
  SinkRecording data(2);
  data.lengths = {100, 40};
  // Record 1, 40 ticks long so far, is the one being sampled.
  data.complete = 1;
  const auto make = [&](LONG trigger) {
    auto *pages =
        new SamplingPages(&data, PageTriggerSettings(trigger, kDefaultKindWord, -1.0, -1.0, 1, {}));
    pages->AddRef();
    return pages;
  };
  // The address of one is passed as a list of a single, null comment; the case is about a list
  // being given at all.
  ITrevoComment *one = nullptr;
  struct Case {
    LONG trigger;
    DWORD change;
    LONG count, passed;
    ITrevoComment **comments;
    bool restarts;
  };
  // A restart needs a comment trigger, change 1, a count above 0 and no comments passed along; the
  // rows after the first three each depart from one of these.
  const Case cases[] = {
      {kTriggerComments, 1, 1, 0, nullptr, true},
      {kTriggerEventCommentsA, 1, 1, 0, nullptr, true},
      {kTriggerEventCommentsB, 1, 3, 0, nullptr, true},
      {kTriggerComments, 0, 1, 0, nullptr, false},
      {kTriggerComments, 1, 0, 0, nullptr, false},
      {kTriggerComments, 1, 1, 1, &one, false},
      {kTriggerEvents, 1, 1, 0, nullptr, false},
      {kTriggerBlocks, 1, 1, 0, nullptr, false},
  };
  for (const Case &c : cases) {
    SamplingPages *pages = make(c.trigger);
    FaceSink observer(true);
    pages->AddDataSink(0, static_cast<IOnlineDataSink *>(&observer));
    pages->StartSampling(false);
    // A restart puts a new state in place of the old one, so the states are compared by address.
    const SamplingState *before = pages->Sampling().get();
    EXPECT_EQ(pages->OnCommentsChanged(0, c.change, &data, c.count, c.passed, c.comments), S_OK);
    // The change is passed on to the observers whether or not it restarts anything.
    EXPECT_EQ(observer.commentChanges,
              (std::vector<std::pair<LONG, LONG>>{{LONG(c.change), c.count}}));
    const SamplingState *after = pages->Sampling().get();
    EXPECT_EQ(after != before, c.restarts) << c.trigger << " " << c.change;
    if (c.restarts) {
      // The new pass begins where the record being sampled has got to.
      EXPECT_TRUE(after->finished);
      EXPECT_EQ(after->recordLength, 40);
      EXPECT_EQ(after->tickPeriod, kTick);
      EXPECT_EQ(observer.events.back(), ZELData::kEventSamplingStarts);
    }
    pages->RemoveDataSink(0, static_cast<IOnlineDataSink *>(&observer));
    pages->Detach();
    pages->Release();
  }

  // Not sampling: two or more deleted comments cut the pages again on the next use.
  for (const auto &[count, pending] : {std::pair{1, false}, std::pair{2, true}}) {
    SamplingPages *pages = make(kTriggerComments);
    // Built first, so that a pending rebuild afterwards can come from the deletion alone.
    pages->Update(kUpdateNow);
    ASSERT_FALSE(pages->RebuildPending());
    pages->OnCommentsChanged(0, 1, &data, count, 0, nullptr);
    EXPECT_EQ(pages->RebuildPending(), pending) << count;
    pages->Detach();
    pages->Release();
  }
}
