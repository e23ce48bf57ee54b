// What the walker and selector tests share: a recording of three records (10 s and 35 s at
// 1 kHz, 20 s at 2 kHz), comments and event markers placed on it, and a document that hands
// out its selection and record data and keeps every selection it is given.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/selection/tests/fake_pages.h"
#include "analysis/testing/comment_fixtures.h"
#include "data/comments/comment.h"
#include "data/recording/blockposition.h"
#include "data/testing/recording_builder.h"
#include "framework/testing/messaging_fixtures.h"
#include "messages/selection/automationselection.h"
#include "messages/testing/autodoc_stub.h"

namespace seltest {

// The tick goes through DWORD so that a negative one can't spread its sign bits over the record
// half. P(1, 10) is 0x10000000A.
inline ULONGLONG P(LONG record, LONG tick) { return ULONGLONG(DWORD(record)) << 32 | DWORD(tick); }

inline ZELData::TrevoMemData *ThreeRecords() {
  datatesting::RecordingBuilder builder;
  // Lengths are in ticks, not seconds: 40000 ticks at rate 2000 make the 20 s record, where a tick
  // lasts half as long as in the other two.
  const struct {
    size_t ticks;
    LONGLONG rate;
  } shapes[] = {{10000, 1000}, {35000, 1000}, {40000, 2000}};
  for (const auto &s : shapes) {
    datatesting::RecordShape record;
    // Two channels of constant value. GetNumDisplayChannels and Select use the same count, so
    // change all three together.
    record.channels = {{std::vector<float>(s.ticks, 1.0f)}, {std::vector<float>(s.ticks, 2.0f)}};
    record.tickInterval = ZELData::Rational{1, s.rate};
    builder.Add(record);
  }
  return builder.Make();
}

using analysistest::AddComment;

// One selection the document was given.
struct Given {
  DWORD space;
  ULONGLONG from, to, tag;
  LONG flags;
  // Gives both ends as record:tick, so the range from P(0, 1000) to P(0, 1200) reads
  // 0:1000-0:1200.
  std::string Range() const {
    auto text = [](ULONGLONG p) {
      return std::to_string(LONG(p >> 32)) + ":" + std::to_string(LONG(DWORD(p)));
    };
    return text(from) + "-" + text(to);
  }
};

class WalkDocument : public acttest::AutoDocStub {
 public:
  // Takes over the caller's reference to the records, which the destructor releases. Attach adds
  // no reference itself, hence the separate AddRef on the selection.
  explicit WalkDocument(ZELData::TrevoMemData *records = ThreeRecords()) : m_records(records) {
    fwtest::EnsureFramework();
    selection.Attach(new COMTrevoSelection());
    selection.p->AddRef();
  }
  // The fake pages were made from the records, so they are dropped before the records are
  // released.
  ~WalkDocument() {
    DropFakePages(m_pages);
    m_records->Release();
  }
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IAutoTrevoDoc>(this, iid, out);
  }
  // The count starts at 1 and reaching 0 deletes nothing, so a test can hold the document as a
  // plain object and read refs afterwards.
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }

  // The kind's id alone decides the answer. Until UsePages has run, a request for DataSpacePages
  // gets E_FAIL and leaves the output pointer as it was.
  STDMETHODIMP GetRecordDataOfKind(DWORD, const DataKindRecord *kind, IRecordData **data) override {
    IRecordData *found = kind->id == VEKIds::DataSpacePages ? m_pages : Records();
    if (!found) return E_FAIL;
    found->AddRef();
    *data = found;
    return S_OK;
  }
  STDMETHODIMP GetSelectionRecordData(IRecordData **data, DWORD) override {
    return GetRecordData(data);
  }
  STDMETHODIMP GetRecordData(IRecordData **data) override {
    *data = Records();
    (*data)->AddRef();
    return S_OK;
  }
  STDMETHODIMP GetSelection(IAutoTrevoSelection **out) override {
    *out = static_cast<IAutoTrevoSelection *>(selection.p);
    (*out)->AddRef();
    return S_OK;
  }
  STDMETHODIMP GetNumDisplayChannels(LONG *count) override {
    *count = 2;
    return S_OK;
  }
  // Both messages end in Take, so the log doesn't tell which one was sent.
  STDMETHODIMP ApplySelectionMessageMarked(IAutoTrevoSelection *s) override { return Take(s); }
  STDMETHODIMP ApplySelectionMessage(IAutoTrevoSelection *s) override { return Take(s); }

  // The document selection over the range, every channel.
  void Select(ULONGLONG from, ULONGLONG to) {
    // TickPosition takes the tick first and the record second, the reverse of P: P(1, 10) becomes
    // {10, 1}.
    const TickPosition a{LONG(DWORD(from)), LONG(from >> 32)}, b{LONG(DWORD(to)), LONG(to >> 32)};
    selection->SelectAllAndSetRange(2, &a, &b);
  }
  void UsePages(PageShape *shape) { m_pages = FakePages(Records(), shape); }
  IRecordData *Records() const { return static_cast<IRecordData *>(m_records); }
  ZELData::TrevoMemData *Data() const { return m_records; }
  std::vector<std::string> Ranges() const {
    std::vector<std::string> out;
    for (const Given &g : given) out.push_back(g.Range());
    return out;
  }

  ULONG refs = 1;
  std::vector<Given> given;
  CComPtr<COMTrevoSelection> selection;

 private:
  // Logs the selection first and then makes it the document's own, so a later GetSelection sees
  // what was applied last.
  HRESULT Take(IAutoTrevoSelection *s) {
    DataSpaceId space;
    s->GetDataSpace(&space);
    TickPosition a, b;
    s->GetRange(&a, &b);
    ULONGLONG tag = 0;
    s->GetTag(&tag);
    LONG flags = 0;
    s->GetFlags(&flags);
    given.push_back({space.id, P(a.block, a.offset), P(b.block, b.offset), tag, flags});
    // A caller may hand back the very object that GetSelection gave out, which must not be copied
    // onto itself.
    if (s != static_cast<IAutoTrevoSelection *>(selection.p)) selection->CopyFrom(s);
    return S_OK;
  }
  ZELData::TrevoMemData *m_records;
  IRecordData *m_pages = nullptr;
};

}  // namespace seltest
