// The blocking sample enumerator and the record enumerator.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "data/recording/blockingenum.h"
#include "data/recording/recordlist.h"
#include "platform/testing/com_faces.h"

namespace {

using namespace ZELData;

// Differs from both S_OK (0) and S_FALSE (1) while still being a success code, so an expectation
// can tell the source's own short answer from a stop at the announced count.
constexpr HRESULT kSourceShort = 2;  // what the fake answers for a short read or skip

// Samples 0, 1, 2, ... of a fixed count; counts the values it was asked for.
class FakeShorts final : public qv::HeapObject<IEnumShortEx> {
 public:
  explicit FakeShorts(LONG total) : m_total(total) {}
  STDMETHODIMP QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
  STDMETHODIMP Clone(IEnumExBase **) override { return E_NOTIMPL; }
  STDMETHODIMP Skip(LONG count, LONG *skipped) override {
    // Clamping at both ends lets a negative count move back: from 0 with a total of 40, a skip of
    // 60 lands on 40 and reports 40 with the short code.
    const LONG to = std::clamp<LONG>(m_position + count, 0, m_total);
    *skipped = to - m_position;
    m_position = to;
    return *skipped == count ? S_OK : kSourceShort;
  }
  STDMETHODIMP GetPosition(LONG *position) override {
    *position = m_position;
    return S_OK;
  }
  STDMETHODIMP HasData(VARIANT_BOOL *has) override {
    *has = m_position < m_total ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  STDMETHODIMP GetRate(EnumRate *) override { return E_NOTIMPL; }
  STDMETHODIMP Next(ULONG count, SHORT *values, ULONG *delivered) override {
    // Adds the requested count, not the delivered one, so the tests can see how far a request was
    // trimmed before it got here.
    asked += count;
    ULONG n = 0;
    while (n < count && m_position < m_total) values[n++] = SHORT(m_position++);
    *delivered = n;
    return n == count ? S_OK : kSourceShort;
  }
  ULONG asked = 0;

 private:
  LONG m_total;
  LONG m_position = 0;
};

using Blocking = ZEL::BlockingEnum<IEnumShortEx>;

struct Fixture {
  // The source member is declared before the blocking one, so it is initialised first and can be
  // passed on here.
  explicit Fixture(LONG total) : source(new FakeShorts(total)), blocking(new Blocking(source)) {
    source->Release();  // the blocking enumerator holds it
    blocking->AddRef();
    blocking->QueryInterface(IID_IOnlineRecordUpdate, reinterpret_cast<void **>(&update));
  }
  ~Fixture() {
    // The interface pointer is a second reference to the same object, so it goes first and the
    // call below gives up the fixture's last one.
    update.Release();
    blocking->Release();
  }
  // Held without a reference: valid only while the blocking enumerator, or a clone of it, keeps
  // the source alive.
  FakeShorts *source;
  Blocking *blocking;
  CComPtr<IOnlineRecordUpdate> update;
};

TEST(BlockingEnum, ReadsStopAtTheAnnouncedCount) {
  Fixture f(5000);
  std::vector<SHORT> values(1200, -1);
  // Starts non-zero so that the zero check proves Next writes the count even when it reads
  // nothing.
  ULONG delivered = 7;
  // Nothing announced: nothing is read, and HasData is the source's.
  EXPECT_EQ(f.blocking->Next(100, values.data(), &delivered), S_FALSE);
  EXPECT_EQ(delivered, 0u);
  EXPECT_EQ(f.source->asked, 0u);
  VARIANT_BOOL has = VARIANT_FALSE;
  EXPECT_EQ(f.blocking->HasData(&has), S_OK);
  EXPECT_EQ(has, VARIANT_TRUE);

  // Announcements add up: 600 + 400 allow 1000, so a request for 1200 reaches the source as
  // exactly 1000 and the S_FALSE comes from the cap.
  f.update->OnRecordUpdate(600);
  f.update->OnRecordUpdate(400);
  EXPECT_EQ(f.blocking->Next(1200, values.data(), &delivered), S_FALSE);
  EXPECT_EQ(delivered, 1000u);
  EXPECT_EQ(f.source->asked, 1000u);
  EXPECT_EQ(values[999], 999);
  EXPECT_EQ(values[1000], -1);
  // The source still has 4000 samples here; the answer follows the cap once it is reached.
  EXPECT_EQ(f.blocking->HasData(&has), S_FALSE);
  EXPECT_EQ(has, VARIANT_FALSE);
  LONG position = 0;
  f.blocking->GetPosition(&position);
  EXPECT_EQ(position, 1000);

  // The cap is now 1050, and reading 20 moves the position to 1020.
  f.update->OnRecordUpdate(50);
  EXPECT_EQ(f.blocking->Next(20, values.data(), &delivered), S_OK);
  EXPECT_EQ(values[0], 1000);
  // A negative announcement takes samples back: the cap never reads backward.
  f.update->OnRecordUpdate(-100);
  // The cap has dropped to 950, 70 below the position. That difference must count as nothing left,
  // not wrap to a huge unsigned request; the unchanged 1020 shows the source was not asked.
  EXPECT_EQ(f.blocking->Next(5, values.data(), &delivered), S_FALSE);
  EXPECT_EQ(delivered, 0u);
  EXPECT_EQ(f.source->asked, 1020u);
}

TEST(BlockingEnum, ShortSourceAnswersForItself) {
  Fixture f(500);
  f.update->OnRecordUpdate(1000);
  std::vector<SHORT> values(800);
  ULONG delivered = 0;
  // The cap of 1000 admits all 800, so the shortfall is the source's and its code comes through
  // unchanged.
  EXPECT_EQ(f.blocking->Next(800, values.data(), &delivered), kSourceShort);
  EXPECT_EQ(delivered, 500u);
}

TEST(BlockingEnum, SkipsAreCappedBothWays) {
  Fixture f(5000);
  f.update->OnRecordUpdate(100);
  struct Case {
    LONG count;
    HRESULT hr;
    LONG skipped, position;
  } cases[] = {
      {20, S_OK, 20, 20},   {-50, S_FALSE, -20, 0}, {150, S_FALSE, 100, 100},
      {-30, S_OK, -30, 70}, {0, S_OK, 0, 70},
  };
  // The cases share one enumerator, each starting where the last ended: 20, back to 0, up to the
  // cap at 100, then 70. Reordering them changes the expected values.
  for (const Case &c : cases) {
    LONG skipped = 99, position = -1;
    EXPECT_EQ(f.blocking->Skip(c.count, &skipped), c.hr) << c.count;
    EXPECT_EQ(skipped, c.skipped) << c.count;
    f.blocking->GetPosition(&position);
    EXPECT_EQ(position, c.position) << c.count;
  }
  // A source that cannot skip as far as the cap answers for itself.
  Fixture shortSource(40);
  shortSource.update->OnRecordUpdate(100);
  LONG skipped = 0;
  EXPECT_EQ(shortSource.blocking->Skip(60, &skipped), kSourceShort);
  EXPECT_EQ(skipped, 40);
}

TEST(BlockingEnum, CloneSharesTheSourceAndFaces) {
  Fixture f(5000);
  f.update->OnRecordUpdate(300);
  LONG skipped = 0;
  f.blocking->Skip(120, &skipped);
  const ULONG before = f.source->RefCount();
  CComPtr<IEnumExBase> copy;
  ASSERT_EQ(f.blocking->Clone(&copy), S_OK);
  // One more reference on the same object shows that the copy wraps the existing source; the
  // fake's own Clone only answers E_NOTIMPL.
  EXPECT_EQ(f.source->RefCount(), before + 1);
  CComPtr<IEnumShortEx> shorts;
  ASSERT_EQ(copy->QueryInterface(IID_IEnumShortEx, reinterpret_cast<void **>(&shorts)), S_OK);
  LONG position = 0;
  shorts->GetPosition(&position);
  EXPECT_EQ(position, 120);
  // The announced count came along: 180 more, then the cap.
  std::vector<SHORT> values(200);
  ULONG delivered = 0;
  EXPECT_EQ(shorts->Next(200, values.data(), &delivered), S_FALSE);
  EXPECT_EQ(delivered, 180u);
  // Seeded with values unlike the expected ones. The fake's GetRate fails, so 1/1 with origin 0
  // has to come from the blocking enumerator.
  EnumRate rate{0, 0, 1.0};
  EXPECT_EQ(shorts->GetRate(&rate), S_OK);
  EXPECT_EQ(rate.numerator, 1);
  EXPECT_EQ(rate.denominator, 1);
  EXPECT_EQ(rate.origin, 0.0);
  CComPtr<IUnknown> other;
  EXPECT_EQ(shorts->QueryInterface(IID_IEnumFloatEx, reinterpret_cast<void **>(&other)),
            E_NOINTERFACE);
}

TEST(BlockingEnum, AnswersItsEnumeratorAndTheRecordUpdate) {
  Fixture f(10);
  IEnumShortEx *shorts = f.blocking;
  qv::testing::ExpectFaces(
      shorts,
      {QV_FACE(IUnknown, shorts), QV_FACE(IEnumShortEx, shorts),
       QV_FACE(IOnlineRecordUpdate, static_cast<IOnlineRecordUpdate *>(f.blocking))},
      {&IID_IEnumFloatEx});
}

std::vector<CComPtr<Record>> ThreeRecords() {
  std::vector<CComPtr<Record>> records;
  for (int i = 0; i < 3; ++i) records.emplace_back(new Record(nullptr));
  return records;
}

TEST(RecordEnum, NextNeedsACountPointerBeyondOne) {
  auto records = ThreeRecords();
  CComPtr<IEnumIZELRecord> e;
  // Attach takes over the new object's reference without adding another.
  e.Attach(new RecordEnum(records));
  IZELRecord *out[4] = {};
  EXPECT_EQ(e->Next(1, nullptr, nullptr), E_POINTER);
  // Without a count pointer the caller could not learn how many of several records arrived.
  // Neither refused call moves the position, as the next one still yields the first record.
  EXPECT_EQ(e->Next(2, out, nullptr), E_POINTER);
  EXPECT_EQ(e->Next(1, out, nullptr), S_OK);
  EXPECT_EQ(out[0], static_cast<IZELRecord *>(records[0].p));
  // Next hands out a reference with each record, which the caller must release or the count
  // checked at the end would be off.
  out[0]->Release();
  ULONG fetched = 0;
  EXPECT_EQ(e->Next(4, out, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 2u);
  for (ULONG i = 0; i < fetched; ++i) out[i]->Release();
  EXPECT_EQ(records[2]->RefCount(), 2u);  // ours and the enumerator's

  // A null entry stops the walk.
  std::vector<CComPtr<Record>> holed = {records[0], nullptr, records[1]};
  CComPtr<IEnumIZELRecord> h;
  h.Attach(new RecordEnum(holed));
  // The record before the null entry is still delivered and counted, so the caller owes it a
  // release despite the failure code.
  EXPECT_EQ(h->Next(3, out, &fetched), E_POINTER);
  EXPECT_EQ(fetched, 1u);
  out[0]->Release();
}

TEST(RecordEnum, SkipClampsAndCloneCopiesThePosition) {
  auto records = ThreeRecords();
  CComPtr<IEnumIZELRecord> e;
  e.Attach(new RecordEnum(records));
  struct Case {
    LONG count;
    HRESULT hr;
    LONG skipped;
    ULONG position;
  } cases[] = {{1, S_OK, 1, 1}, {5, S_FALSE, 2, 3}, {-1, S_OK, -1, 2}, {-10, S_FALSE, -2, 0}};
  // Positions carry over between cases: with three records, 5 from position 1 moves only 2, and
  // -10 from position 2 moves -2.
  for (const Case &c : cases) {
    LONG skipped = 99;
    ULONG position = 99;
    EXPECT_EQ(e->Skip(c.count, &skipped), c.hr) << c.count;
    EXPECT_EQ(skipped, c.skipped);
    e->GetPosition(&position);
    EXPECT_EQ(position, c.position);
  }
  // The skipped pointer may be null here; the move from 0 to 2 gives the clone a position worth
  // copying.
  e->Skip(2, nullptr);
  CComPtr<IEnumIZELRecord> copy;
  ASSERT_EQ(e->Clone(&copy), S_OK);
  // The vector, the enumerator and its clone each hold the record.
  EXPECT_EQ(records[0]->RefCount(), 3u);
  ULONG position = 0;
  copy->GetPosition(&position);
  EXPECT_EQ(position, 2u);
  // Resetting the original leaves the clone at 2, so the two positions are independent.
  EXPECT_EQ(e->Reset(), S_OK);
  e->GetPosition(&position);
  EXPECT_EQ(position, 0u);
  copy->GetPosition(&position);
  EXPECT_EQ(position, 2u);
  EXPECT_NE(RecordEnum::Of(copy), nullptr);
  EXPECT_EQ(RecordEnum::Of(nullptr), nullptr);
}

}  // namespace
