// The record services of the data object: the undoable cut and its put-back, record
// insertion and the record list enumerator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/oleauto.h"

#include "data/recording/recordlist.h"
#include "data/testing/calc_fixtures.h"
#include "data/testing/data_fixtures.h"

namespace {

using namespace ZELData;
using datatest::Data;
using datatest::Lengths;

// Takes a fresh snapshot in list order, so a test calls it again after an edit. The order counts,
// because a cut record has to leave its head before its tail.
std::vector<LONG> LengthsOf(const Data &d) {
  std::vector<LONG> out;
  for (DWORD r = 0; r < d.data->RecordCount(); ++r) out.push_back(d.data->RecordAt(r)->length);
  return out;
}

// Takes no references. The tests compare these pointers for identity: equal vectors mean the very
// same objects stand in the same places, which equal lengths alone would not show.
std::vector<Record *> RecordsOf(const Data &d) {
  std::vector<Record *> out;
  for (DWORD r = 0; r < d.data->RecordCount(); ++r) out.push_back(d.data->RecordAt(r));
  return out;
}

TEST(DataServices, CutInsideARecordLeavesHeadThenTailAndPutsBack) {
  Data d(Lengths{{1000}});
  Record *source = d.data->RecordAt(0);
  CComPtr<IEnumIZELRecord> removed;
  // The end position is exclusive: cutting [100, 200) out of 1000 ticks leaves ticks 0 to 99 as a
  // head of 100 and ticks 200 to 999 as a tail of 800.
  ASSERT_EQ(d.data->DeleteRange(0, DataPosition(0, 100), DataPosition(0, 200), &removed), S_OK);
  EXPECT_EQ(LengthsOf(d), (std::vector<LONG>{100, 800}));
  DWORD blocks = 0;
  d.Td()->GetBlockCount(&blocks);
  EXPECT_EQ(blocks, 2u);
  ASSERT_TRUE(removed);
  IZELRecord *handed[2] = {};
  ULONG fetched = 0;
  // Asking for two shows that one record was removed, since a short fetch answers S_FALSE with
  // fetched at 1. That one is the whole source object, not a new record of the 100 cut ticks.
  EXPECT_EQ(removed->Next(2, handed, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(handed[0], static_cast<IZELRecord *>(source));
  // Next hands out a counted reference, which the caller has to give back.
  handed[0]->Release();
  // The pieces read the source's samples.
  double value = 0;
  // Tick 799 is the last of the 800-tick tail and lies at tick 200 + 799 = 999 of the source.
  EXPECT_TRUE(
      SUCCEEDED(d.Rd()->GetValueAt(kSampledKind, DataPosition(1, 799), 0, nullptr, &value)));
  EXPECT_EQ(value, 1.5);

  // The put-back takes the same two positions as the cut. The enumerator already stands at its end
  // after the Next above, so the result must not depend on where it stands.
  ASSERT_EQ(d.data->ReinsertRange(0, DataPosition(0, 100), DataPosition(0, 200), removed), S_OK);
  // The original object replaces both pieces; they are not joined into a new record of 1000 ticks.
  EXPECT_EQ(RecordsOf(d), std::vector<Record *>{source});
  EXPECT_EQ(LengthsOf(d), std::vector<LONG>{1000});
  d.Td()->GetBlockCount(&blocks);
  EXPECT_EQ(blocks, 1u);
}

TEST(DataServices, CutOfWholeRecordsMakesNoPieces) {
  Data d(Lengths{{10}, {20}, {30}, {40}, {50}});
  const std::vector<Record *> before = RecordsOf(d);
  CComPtr<IEnumIZELRecord> removed;
  // Both bounds lie at tick 0, so records 2 and 3 go whole, while record 4, where the range ends,
  // stays and moves up to index 2.
  ASSERT_EQ(d.data->DeleteRange(0, DataPosition(2, 0), DataPosition(4, 0), &removed), S_OK);
  EXPECT_EQ(LengthsOf(d), (std::vector<LONG>{10, 20, 50}));
  EXPECT_EQ(d.data->RecordAt(2), before[4]);
  ULONG position = 9;
  LONG skipped = 0;
  // Skipping five of two stops at the end: S_FALSE, the 2 really skipped in the out value, and the
  // position at 2.
  EXPECT_EQ(removed->Skip(5, &skipped), S_FALSE);
  EXPECT_EQ(skipped, 2);
  removed->GetPosition(&position);
  EXPECT_EQ(position, 2u);

  ASSERT_EQ(d.data->ReinsertRange(0, DataPosition(2, 0), DataPosition(4, 0), removed), S_OK);
  EXPECT_EQ(RecordsOf(d), before);
  // Without the enumerator nothing is handed out; a sign bit leaves the block index alone.
  ASSERT_EQ(d.data->DeleteRange(0x80000000, DataPosition(0, 0), DataPosition(1, 0), nullptr), S_OK);
  EXPECT_EQ(LengthsOf(d), (std::vector<LONG>{20, 30, 40, 50}));
  DWORD blocks = 0;
  d.Td()->GetBlockCount(&blocks);
  EXPECT_EQ(blocks, 5u);
}

TEST(DataServices, MalformedRangesAndEnumeratorsChangeNothing) {
  Data d(Lengths{{100}, {100}});
  const std::vector<Record *> before = RecordsOf(d);
  CComPtr<IEnumIZELRecord> removed;
  // The range runs backwards, from record 1 to record 0. The failed call leaves the out pointer
  // null, so there is nothing to put back.
  EXPECT_EQ(d.data->DeleteRange(0, DataPosition(1, 50), DataPosition(0, 10), &removed),
            E_INVALIDARG);
  EXPECT_EQ(removed.p, nullptr);
  EXPECT_EQ(d.data->ReinsertRange(0, 0, 0, nullptr), E_INVALIDARG);
  CComPtr<IEnumIZELRecord> empty;
  // The new object already carries one reference. Attach takes it over, where an assignment would
  // add a second one.
  empty.Attach(new RecordEnum({}));
  EXPECT_EQ(d.data->ReinsertRange(0, 0, 0, empty), E_INVALIDARG);
  CComPtr<IEnumIZELRecord> all;
  ASSERT_EQ(d.data->EnumRecords(&all), S_OK);
  // This enumerator holds two valid records, so the refusals come from the positions: an end
  // before its start in one record, then a start and an end at record 3 of a list of two.
  EXPECT_EQ(d.data->ReinsertRange(0, DataPosition(0, 5), DataPosition(0, 1), all), E_INVALIDARG);
  EXPECT_EQ(d.data->ReinsertRange(0, DataPosition(3, 0), DataPosition(3, 0), all), E_INVALIDARG);
  EXPECT_EQ(d.data->ReinsertRange(0, DataPosition(0, 0), DataPosition(3, 0), all), E_INVALIDARG);
  EXPECT_EQ(RecordsOf(d), before);

  LONG inserted = 7;
  // A count of 0 is no error but S_FALSE, and the out value is overwritten, as its start value of
  // 7 shows.
  EXPECT_EQ(d.data->InsertRecords(0, 0, all, 0, 0, &inserted), S_FALSE);
  EXPECT_EQ(inserted, 0);
  // At most count records are taken.
  EXPECT_EQ(d.data->InsertRecords(0, 2, all, 0, 1, &inserted), S_OK);
  EXPECT_EQ(inserted, 1);
  // The new entry went to index 2, behind the existing ones. Insertion shares the record instead
  // of copying it, so the list now holds the same pointer twice.
  EXPECT_EQ(RecordsOf(d), (std::vector<Record *>{before[0], before[1], before[0]}));
}

TEST(DataServices, SettingTexts) {
  Data d(Lengths{{100}, {100}, {100}});
  const ZEL::String key(u"Gain"), value(u"2.5"), other(u"7");
  ZEL::String text(u"x");
  // Channel index -1 addresses the record's own settings. A miss empties the text, so the x put in
  // beforehand has to be gone.
  EXPECT_EQ(d.data->GetSettingText(0, 0, -1, &key, &text), S_FALSE);
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_EQ(d.data->GetSettingText(kSampledKind, 0, 5, &key, &text), S_FALSE);
  EXPECT_EQ(d.data->GetSettingText(0, 9, -1, &key, &text), S_FALSE);

  // Records [0, 2) and the channel of record 2; the last record bound is clamped.
  EXPECT_EQ(d.data->SetSettingText(0, 0, 2, -1, &key, &value), S_OK);
  EXPECT_EQ(d.data->SetSettingText(kSampledKind, 2, 99, 0, &key, &other), S_OK);
  EXPECT_EQ(d.data->GetSettingText(0, 1, -1, &key, &text), S_OK);
  EXPECT_EQ(text, value);
  // Record 2 lies outside the half-open range, and the value set on its channel is not seen at
  // record level.
  EXPECT_EQ(d.data->GetSettingText(0, 2, -1, &key, &text), S_FALSE);
  EXPECT_EQ(d.data->GetSettingText(kSampledKind, 2, 0, &key, &text), S_OK);
  EXPECT_EQ(text, other);
  // Nor does a channel inherit: record 1 has the key at record level, but its channel 0 does not.
  EXPECT_EQ(d.data->GetSettingText(kSampledKind, 1, 0, &key, &text), S_FALSE);
  // The default record alone for 0x7FFFFFFE; a null key is the empty key.
  EXPECT_EQ(d.data->SetSettingText(0, kDefaultRecord, 3, -1, nullptr, &value), S_OK);
  EXPECT_EQ(d.data->GetSettingText(0, kDefaultRecord, -1, nullptr, &text), S_OK);
  EXPECT_EQ(text, value);
  // A listed record without the key does not fall back to the default record.
  EXPECT_EQ(d.data->GetSettingText(0, 0, -1, nullptr, &text), S_FALSE);
}

// A record read in the older form keeps all its settings in one XML element: they are read as
// converted, and converted for good at the first change.
TEST(DataServices, SettingTextsOfARecordInTheOlderForm) {
  Data d(Lengths{{100}});
  Record *record = d.data->RecordAt(0);
  // The older form is built by hand: a single entry with an empty key and the whole XML as its
  // value, plus the flag that marks the record as legacy.
  record->settings.RemoveAll();
  CComPtr<DataSettings::SettingsRep> legacy;
  legacy.Attach(new DataSettings::SettingsRep(ZEL::String(),
                                              ZEL::String(u"<Root><Gain>2</Gain><B/></Root>")));
  record->settings.Append(legacy);
  record->flags |= kRecordLegacySettings;
  const ZEL::String gain(u"Gain"), offset(u"Offset"), one(u"1");
  ZEL::String text;
  EXPECT_EQ(d.data->GetSettingText(0, 0, -1, &gain, &text), S_OK);
  EXPECT_EQ(text, ZEL::String(u"2"));
  EXPECT_EQ(record->settings.Count(), 1u) << "a lookup converts nothing for good";

  EXPECT_EQ(d.data->SetSettingText(0, 0, 1, -1, &offset, &one), S_OK);
  EXPECT_FALSE(record->flags & kRecordLegacySettings);
  // Gain from the XML and the new Offset make two; the empty element B leaves no entry.
  ASSERT_EQ(record->settings.Count(), 2u);
  EXPECT_EQ(d.data->GetSettingText(0, 0, -1, &gain, &text), S_OK);
  EXPECT_EQ(text, ZEL::String(u"2"));
  EXPECT_EQ(d.data->GetSettingText(0, 0, -1, &offset, &text), S_OK);
  EXPECT_EQ(text, one);
}

TEST(DataServices, PositionVariants) {
  Data d(Lengths{{1000}, {1000}});  // record r starts at 100 r seconds, 1 ms ticks
  VARIANT v{};
  EXPECT_EQ(d.data->GetPositionVariant(0, 0, 0, 3, nullptr, nullptr), E_NOTIMPL);
  // Absolute times: the date of 1970-01-01 with the hint of the text flags.
  struct Case {
    // Bits 22 and 23 choose the hint, which comes back in wReserved2. Neither bit and bit 22 alone
    // give the same one.
    DWORD textFlags;
    WORD hint;
  } hints[] = {{0, 0x0C01}, {0xC00000, 0x0C02}, {0x800000, 0}, {0x400000, 0x0C01}};
  for (const Case &c : hints) {
    ASSERT_EQ(d.data->GetPositionVariant(0, DataPosition(0, 0), c.textFlags, 3, nullptr, &v), S_OK);
    EXPECT_EQ(v.vt, VT_DATE);
    // OLE dates count days from 1899-12-30, which puts 1970-01-01 at 25569.
    EXPECT_EQ(v.date, 25569.0);
    EXPECT_EQ(v.wReserved2, c.hint) << std::hex << c.textFlags;
  }
  // The sign bit of the time base asks for seconds as a double instead of a date. Base 3 adds the
  // start of the record, 100 + 500 * 0.001 = 100.5, while base 2 counts from that start and gives
  // 0.5.
  ASSERT_EQ(d.data->GetPositionVariant(0, DataPosition(1, 500), 0, 0x80000003, nullptr, &v), S_OK);
  EXPECT_EQ(v.vt, VT_R8);
  EXPECT_DOUBLE_EQ(v.dblVal, 100.5);
  ASSERT_EQ(d.data->GetPositionVariant(0, DataPosition(1, 500), 0, 0x80000002, nullptr, &v), S_OK);
  EXPECT_DOUBLE_EQ(v.dblVal, 0.5);
  // Time base 0 succeeds with an empty variant, while a record that does not exist is a failure.
  ASSERT_EQ(d.data->GetPositionVariant(0, DataPosition(0, 0), 0, 0, nullptr, &v), S_OK);
  EXPECT_EQ(v.vt, VT_EMPTY);
  EXPECT_EQ(d.data->GetPositionVariant(0, DataPosition(5, 0), 0, 3, nullptr, &v), E_FAIL);

  // Relative to a valid mark: elapsed seconds, or days with the elapsed hint.
  const PositionMark mark{DataPosition(0, 200), 1};
  // 500 - 200 = 300 ticks of 1 ms are 0.3 s. Without the sign bit the same distance comes back as
  // a fraction of a day.
  ASSERT_EQ(d.data->GetPositionVariant(0, DataPosition(0, 500), 0x1000000, 0x80000002, &mark, &v),
            S_OK);
  EXPECT_EQ(v.vt, VT_R8);
  EXPECT_DOUBLE_EQ(v.dblVal, 0.3);
  ASSERT_EQ(d.data->GetPositionVariant(0, DataPosition(0, 500), 0x1000000, 2, &mark, &v), S_OK);
  EXPECT_EQ(v.vt, VT_DATE);
  EXPECT_DOUBLE_EQ(v.date, 0.3 / 86400);
  EXPECT_EQ(v.wReserved2, 0x0C00);
  // Another record with time base 2 has no difference; time base 1 spans the records.
  ASSERT_EQ(d.data->GetPositionVariant(0, DataPosition(1, 0), 0x1000000, 2, &mark, &v), S_OK);
  // Asserted and not just expected, because the next lines read and free bstrVal, which is valid
  // for this type alone.
  ASSERT_EQ(v.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(v.bstrVal), u"Marker not in block");
  SysFreeString(v.bstrVal);
  ASSERT_EQ(d.data->GetPositionVariant(0, DataPosition(1, 0), 0x1000000, 0x80000001, &mark, &v),
            S_OK);
  // The mark lies at 0.2 s and the position at 100 s, which leaves 99.8.
  EXPECT_DOUBLE_EQ(v.dblVal, 99.8);
  // An invalid mark, or one without the relative flag, gives the absolute time.
  const PositionMark unset{DataPosition(0, 200), 0};
  ASSERT_EQ(d.data->GetPositionVariant(0, DataPosition(0, 500), 0x1000000, 0x80000002, &unset, &v),
            S_OK);
  EXPECT_DOUBLE_EQ(v.dblVal, 0.5);
}

// Answers to its own interface and IUnknown alone, so that a sink query can be tried with an
// interface it supports and with one it refuses.
class PlainSink final : public qv::HeapObject<IOnlineDataSink> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (iid != IID_IUnknown && iid != IID_IOnlineDataSink) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = static_cast<IOnlineDataSink *>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP OnStateChange(HRESULT, LONG_PTR) override { return S_OK; }
  STDMETHODIMP GetSortOrder(LONG *order) override {
    *order = 0;
    return S_OK;
  }
};

TEST(DataServices, SinksProbesAndCalculationUnits) {
  Data d(Lengths{{100}, {}});
  CComPtr<IUnknown> found;
  EXPECT_EQ(d.data->QueryDataSinks(0, IID_IOnlineDataSink, reinterpret_cast<void **>(&found)),
            S_FALSE);
  CComPtr<PlainSink> sink;
  sink.Attach(new PlainSink);
  ASSERT_EQ(d.Rd()->AddDataSink(0, sink), S_OK);
  // A sink is registered now but refuses this interface, which gives the same answer as having no
  // sink.
  EXPECT_EQ(d.data->QueryDataSinks(0, IID_IZELData, reinterpret_cast<void **>(&found)), S_FALSE);
  EXPECT_EQ(found.p, nullptr);
  EXPECT_EQ(d.data->QueryDataSinks(0, IID_IOnlineDataSink, reinterpret_cast<void **>(&found)),
            S_OK);
  EXPECT_EQ(found.p, static_cast<IUnknown *>(static_cast<IOnlineDataSink *>(sink.p)));
  d.Rd()->RemoveDataSink(0, sink);

  // A probe needs the sign bit, a listed or default record and a sampled channel.
  CComPtr<IZELRecord> record;
  EXPECT_EQ(d.data->ProbeRecord(0, 0, &record), S_FALSE);
  EXPECT_EQ(d.data->ProbeRecord(0x80000000, 2, &record), S_FALSE);
  EXPECT_EQ(d.data->ProbeRecord(0x80000000, kDefaultRecord, &record), S_FALSE);
  EXPECT_EQ(d.data->ProbeRecord(0x80000000, 0, &record), S_OK);
  EXPECT_EQ(record.p, static_cast<IZELRecord *>(d.data->RecordAt(0)));

  // The calculation's units object only for flags with bit 30.
  for (DWORD flags : {0x40000001u, 0x00000001u}) {
    CComPtr<calctest::LinearCalc> calculation;
    calculation.Attach(new calctest::LinearCalc(d.Rd(), calctest::kSource, {}, 0xFFFFFFFF, flags));
    d.data->SetCalculation(false, 0, calculation);
    // Declared inside the loop, so that a pointer from the first pass cannot be taken for a result
    // of the second.
    CComPtr<UnitConvRep> units;
    CComPtr<IUnknown> object;
    EXPECT_EQ(d.data->QueryUnitsAndCalculation(0, 0, 0, &units, &object), S_OK);
    EXPECT_EQ(object.p != nullptr, (flags & 0x40000000) != 0) << std::hex << flags;
  }
}

}  // namespace
