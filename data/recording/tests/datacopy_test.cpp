// Copies of a data object: records of a range, channel masks and skeleton-only copies.
#include <gtest/gtest.h>

#include <vector>

#include "data/testing/calc_fixtures.h"
#include "data/testing/data_fixtures.h"

namespace {

using namespace ZELData;
using datatest::Data;
using datatest::Lengths;

// Asks CreateDataCopy for the records of the range; without this bit the copy has channels and
// names but no records.
constexpr DWORD kWithRecords = 0x80000000;

// An unchecked downcast, valid only for a pointer that really is a TrevoMemData, as the copies
// made here are taken to be.
TrevoMemData *AsData(IRecordData *rd) { return static_cast<TrevoMemData *>(rd); }

// Adds up to one length per record, whatever the number of blocks the record is split into.
std::vector<LONG> LengthsOf(const TrevoMemData &data) {
  std::vector<LONG> out;
  for (DWORD r = 0; r < data.RecordCount(); ++r) out.push_back(data.RecordAt(r)->length);
  return out;
}

// Cuts ranges out of records of 1000, 1000 and 500 ticks. From tick 700 of record 0 to tick 50 of
// record 1 leaves lengths 300 and 50, and the first copied record remembers the 700 ticks cut off
// as its startOffset. A range that starts at tick 0 has offset 0.
TEST(DataCopy, RangesOfRecords) {
  Data d(Lengths{{600, 400}, {1000}, {500}});
  d.data->SetChannelCount(1);
  const ULONGLONG end = DataPosition(2, 500);
  const struct {
    ULONGLONG start, end;
    std::vector<LONG> lengths;
    LONGLONG firstOffset;
  } cases[] = {
      {DataPosition(0, 0), end, {1000, 1000, 500}, 0},
      {DataPosition(0, 700), DataPosition(1, 50), {300, 50}, 700},
      {DataPosition(1, 100), DataPosition(1, 900), {800}, 100},
      {DataPosition(1, 0), DataPosition(9, 0), {1000, 500}, 0},  // end clamped to the data
  };
  for (const auto &c : cases) {
    IRecordData *out = nullptr;
    ASSERT_EQ(d.data->CreateDataCopy(0, kWithRecords, 4, c.start, c.end, &out), S_OK);
    TrevoMemData *copy = AsData(out);
    EXPECT_EQ(LengthsOf(*copy), c.lengths) << std::hex << c.start << " " << c.end;
    EXPECT_EQ(copy->RecordAt(0)->startOffset, c.firstOffset);
    EXPECT_EQ(copy->ChannelCount(), 1);
    DWORD blocks = 0;
    copy->GetBlockCount(&blocks);
    // Only a lower bound: a record needs at least one block, but the copy may divide its records
    // differently from the source.
    EXPECT_GE(blocks, DWORD(c.lengths.size()));
    double value = 0;
    // Reads from the last copied record. Tick 10 exists in each case, as the shortest last record
    // has 50 ticks.
    EXPECT_TRUE(SUCCEEDED(out->GetValueAt(
        kSampledKind, DataPosition(DWORD(c.lengths.size() - 1), 10), 0, nullptr, &value)));
    EXPECT_EQ(value, 1.5);
    // The copy is returned with a reference that belongs to the caller, and a raw pointer does not
    // release it.
    out->Release();
  }
  // The source is untouched.
  EXPECT_EQ(LengthsOf(*d.data), (std::vector<LONG>{1000, 1000, 500}));
}

// The skeleton carries the channel count, the names, the tick interval of the default record and
// the highest comment number, while the default record's length is 0.
TEST(DataCopy, WithoutTheRecordFlagOnlyTheSkeleton) {
  Data d(Lengths{{100}, {200}});
  d.data->SetChannelCount(2);
  d.data->channelNames.SetSize(2);
  d.data->channelNames.SetAt(1, ZEL::String::FromUtf8("Flow"));
  d.data->DefaultRecord().tickInterval = Rational(1, 2000);
  LONG highest = 0;
  d.data->GetLastCommentNumber(&highest);

  IRecordData *out = nullptr;
  ASSERT_EQ(d.data->CreateDataCopy(0, 0, 4, 0, DataPosition(1, 200), &out), S_OK);
  TrevoMemData *copy = AsData(out);
  EXPECT_EQ(copy->RecordCount(), 0u);
  EXPECT_EQ(copy->BlockCount(), 0u);
  EXPECT_EQ(copy->ChannelCount(), 2);
  ZEL::String name;
  EXPECT_EQ(copy->QueryChannelName(1, &name), S_OK);
  EXPECT_EQ(name, ZEL::String::FromUtf8("Flow"));
  EXPECT_EQ(copy->DefaultRecord().tickInterval, Rational(1, 2000));
  EXPECT_EQ(copy->DefaultRecord().length, 0);
  // Starts at -1 so that a call that wrote nothing could not pass for a copied 0.
  LONG copied = -1;
  copy->GetLastCommentNumber(&copied);
  EXPECT_EQ(copied, highest);
  out->Release();

  // CreateData: the skeleton even when the record flag is asked for.
  ASSERT_EQ(d.data->CreateData(kWithRecords, &out), S_OK);
  EXPECT_EQ(AsData(out)->RecordCount(), 0u);
  EXPECT_EQ(AsData(out)->ChannelCount(), 2);
  out->Release();

  EXPECT_EQ(d.data->CreateDataCopy(0, 0, 4, 0, 0, nullptr), E_POINTER);
}

// Bits 0 and 2 select A and C. The copy numbers its channels without gaps, so C moves from index 2
// to index 1. This must hold for the skeleton and for a copy with records alike, hence the loop
// over both flags.
TEST(DataCopy, AChannelMaskKeepsItsChannelsNamesInOrder) {
  Data d(Lengths{{100}});
  d.data->SetChannelCount(3);
  d.data->channelNames.SetSize(3);
  const char *names[] = {"A", "B", "C"};
  for (DWORD c = 0; c < 3; ++c) d.data->channelNames.SetAt(c, ZEL::String::FromUtf8(names[c]));
  ZEL::Bitset mask;
  mask.SetBit(0, true);
  mask.SetBit(2, true);
  const ULONGLONG start = 0, end = DataPosition(0, 100);

  for (DWORD flags : {0u, kWithRecords}) {
    IRecordData *out = nullptr;
    ASSERT_EQ(d.data->CreateDataLike(flags, &mask, &start, &end, &out), S_OK);
    TrevoMemData *copy = AsData(out);
    EXPECT_EQ(copy->ChannelCount(), 2);
    ZEL::String name;
    copy->QueryChannelName(0, &name);
    EXPECT_EQ(name, ZEL::String::FromUtf8("A"));
    copy->QueryChannelName(1, &name);
    EXPECT_EQ(name, ZEL::String::FromUtf8("C"));
    EXPECT_EQ(copy->RecordCount(), flags ? 1u : 0u);
    out->Release();
  }
}

// A calculation of a class: its class makes a new one attached to the data it is given.
struct CopiedCalcLog {
  std::vector<ULONGLONG> made;      // channels the class made a calculation for
  // Kept only to compare addresses; no reference is taken, so the pointers must not be used to
  // call the objects.
  std::vector<IPersistObject *> settings;
  std::vector<LONG> notify;
};

class ClassedCalc;

class CalcClass final : public qv::HeapObject<ICalculationClass> {
 public:
  explicit CalcClass(CopiedCalcLog *log) : m_log(log) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_ICalculationClass) return E_NOINTERFACE;
    *out = static_cast<ICalculationClass *>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP GetClassId(DWORD *id) override {
    *id = 7;
    return S_OK;
  }
  STDMETHODIMP ClassReserved4() override { return E_NOTIMPL; }
  STDMETHODIMP ClassReserved5() override { return E_NOTIMPL; }
  STDMETHODIMP ClassReserved6() override { return E_NOTIMPL; }
  STDMETHODIMP GetName(IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP ClassReserved8() override { return E_NOTIMPL; }
  STDMETHODIMP ClassReserved9() override { return E_NOTIMPL; }
  STDMETHODIMP EditSettings(HWND, IUnknown *, IUnknown *, IUnknown *, ULONGLONG, IPersistObject *,
                            IPersistObject **) override {
    return E_NOTIMPL;
  }
  // Only declared here, because the body creates a ClassedCalc, which is not yet a complete type
  // at this point.
  STDMETHODIMP CreateCalculation(ULONGLONG channelId, ITrevoSetCalcData *owner,
                                 ICalculation **out) override;

 private:
  CopiedCalcLog *m_log;
};

// A calculation that reports its class and settings when it is copied, and logs the settings it
// receives as a copy. The same type therefore serves as the source and as the result.
class ClassedCalc final : public calctest::OffLineDataBase<ICalculation, IPersistObject> {
 public:
  ClassedCalc(CalcClass *calcClass, CopiedCalcLog *log) : m_class(calcClass), m_log(log) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    *out = nullptr;
    // Both ids get the same pointer, since COM compares objects by their IUnknown address and this
    // object has more than one base.
    if (iid == IID_IUnknown || iid == IID_IOffLineData) *out = static_cast<IOffLineData *>(this);
    else if (iid == IID_ICalculation) *out = static_cast<ICalculation *>(this);
    else return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  // Logs the settings pointer and the notify value, in step with each other, and applies nothing.
  STDMETHODIMP SetSettings(IPersistObject *settings, LONG notify, LONG) override {
    m_log->settings.push_back(settings);
    m_log->notify.push_back(notify);
    return S_OK;
  }
  STDMETHODIMP Detach() override { return S_OK; }
  STDMETHODIMP GetVersion(LONG *version) override {
    *version = 1;
    return S_OK;
  }
  STDMETHODIMP GetChannel(ULONGLONG *) override { return E_NOTIMPL; }
  // Its own settings object stands for the settings.
  STDMETHODIMP GetSettings(IPersistObject **settings) override {
    *settings = static_cast<IPersistObject *>(this);
    AddRef();
    return S_OK;
  }
  // A calculation built with a null class succeeds with a null result, which is how the test makes
  // one that cannot be copied. Otherwise the caller receives a reference of its own.
  STDMETHODIMP GetClass(ICalculationClass **out) override {
    if (!out) return S_OK;
    *out = m_class;
    if (m_class) m_class->AddRef();
    return S_OK;
  }
  STDMETHODIMP GetClassId(DWORD *id) override {
    *id = 7;
    return S_OK;
  }
  STDMETHODIMP Load(IBinInStream *) override { return S_OK; }
  STDMETHODIMP Save(IBinOutStream *) override { return S_OK; }

 private:
  CComPtr<CalcClass> m_class;
  CopiedCalcLog *m_log;
};

// Makes the calculation, attaches it to the data passed as owner and then hands it out, so the
// caller gets one that is already in place. The reference from new goes to the caller through out.
STDMETHODIMP CalcClass::CreateCalculation(ULONGLONG channelId, ITrevoSetCalcData *owner,
                                          ICalculation **out) {
  m_log->made.push_back(channelId);
  auto *made = new ClassedCalc(this, m_log);  // counted 1
  owner->AttachCalculation(channelId, 0, made);
  *out = made;
  return S_OK;
}

// Without bit 28 the copy asks each calculation's class for a new calculation of the same
// channel, which takes the source's settings with 0xFFFF; with it the copy has none.
TEST(DataCopy, CalculationsAreMadeAgainByTheirClasses) {
  // The source gets two calculations, on Calc(2) with a class and on Calc(0) without. The copy
  // must ask for the first only.
  Data d(Lengths{{100}});
  d.data->SetChannelCount(1);
  CopiedCalcLog log;
  CComPtr<CalcClass> calcClass;
  calcClass.Attach(new CalcClass(&log));
  CComPtr<ClassedCalc> original;
  original.Attach(new ClassedCalc(calcClass, &log));
  CComPtr<ClassedCalc> classless;
  classless.Attach(new ClassedCalc(nullptr, &log));
  ASSERT_EQ(d.data->AttachCalculation(calctest::Calc(2), 0, original), S_OK);
  ASSERT_EQ(d.data->AttachCalculation(calctest::Calc(0), 0, classless), S_OK);

  IRecordData *out = nullptr;
  ASSERT_EQ(d.data->CreateDataCopy(0, kWithRecords, 4, 0, DataPosition(0, 100), &out), S_OK);
  EXPECT_EQ(log.made, (std::vector<ULONGLONG>{calctest::Calc(2)}));
  // The settings are the very object that the source's GetSettings returned, so the addresses are
  // equal.
  EXPECT_EQ(log.settings, (std::vector<IPersistObject *>{static_cast<IPersistObject *>(
                              static_cast<ClassedCalc *>(original))}));
  EXPECT_EQ(log.notify, (std::vector<LONG>{0xFFFF}));
  CComPtr<IOffLineData> found;
  ASSERT_EQ(AsData(out)->FindCalculation(calctest::Calc(2), &found.p), S_OK);
  EXPECT_TRUE(found);
  // The copy must hold a calculation of its own, not a second reference to the source's.
  EXPECT_NE(found.p, static_cast<IOffLineData *>(original));
  // Passing the address of p goes around the smart pointer, so the old reference has to be dropped
  // before the next lookup overwrites it.
  found.Release();
  // A channel without a calculation is no error: the lookup succeeds and leaves a null pointer.
  EXPECT_EQ(AsData(out)->FindCalculation(calctest::Calc(0), &found.p), S_OK);
  EXPECT_FALSE(found);  // a calculation without a class is not copied
  found.Release();
  out->Release();

  // Clears the entries of the first copy, so that an empty list below speaks for the second copy
  // alone.
  log = {};
  ASSERT_EQ(d.data->CreateDataCopy(0, kWithRecords | 0x10000000, 4, 0, DataPosition(0, 100),
                                   &out),
            S_OK);
  EXPECT_TRUE(log.made.empty());
  out->Release();
}

}  // namespace
