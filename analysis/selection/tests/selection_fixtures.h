// What the selection tests share: a document that answers the record-data lookup with a
// two-record recording (and, when asked for, page data), an observer that keeps the selection
// events it hears, and position helpers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/selection/documentselection.h"
#include "data/testing/recording_builder.h"
#include "framework/testing/messaging_fixtures.h"
#include "framework/testing/observerstubs.h"
#include "messages/testing/autodoc_stub.h"

namespace seltest {

inline TickPosition At(LONG record, LONG tick) { return TickPosition{tick, record}; }
inline ULONGLONG Packed(LONG record, LONG tick) {
  return ULONGLONG(DWORD(record)) << 32 | DWORD(tick);
}
inline constexpr LONG kMax = 0x7FFFFFFF;
inline const TickPosition kUnset{kMax, kMax};

// Record 0: ten samples whose minimum 1 comes twice (ticks 2 and 4); record 1: six samples.
inline const std::vector<float> kRecord0{5, 3, 1, 4, 1, 6, 8, 2, 7, 9};
inline const std::vector<float> kRecord1{6, 8, 0.5f, 9, 9.5f, 3};

inline ZELData::TrevoMemData *TwoRecords() {
  datatesting::RecordingBuilder builder;
  for (const auto *samples : {&kRecord0, &kRecord1}) {
    datatesting::RecordShape record;
    record.channels = {{*samples}};
    builder.Add(record);
  }
  return builder.Make();
}

// A document whose lookup gives the records for the space 0x801E0000 (any word) and the
// pages, when it has them, for 0x801E0001.
class Document final : public acttest::AutoDocStub {
 public:
  explicit Document(bool withPages = false) : m_records(TwoRecords()) {
    if (withPages) m_pages = TwoRecords();
  }
  ~Document() {
    m_records->Release();
    if (m_pages) m_pages->Release();
  }
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IAutoTrevoDoc>(this, iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP GetRecordDataOfKind(DWORD, const DataKindRecord *kind,
                                   IRecordData **data) override {
    ++lookups;
    IRecordData *found = nullptr;
    if (kind->id == VEKIds::DataSpaceRecords) found = m_records;
    if (kind->id == VEKIds::DataSpacePages) found = m_pages;
    if (!found) return E_FAIL;
    found->AddRef();
    *data = found;
    return S_OK;
  }
  IRecordData *Records() const { return m_records; }
  IRecordData *Pages() const { return m_pages; }

  ULONG refs = 1;
  int lookups = 0;

 private:
  ZELData::TrevoMemData *m_records;
  ZELData::TrevoMemData *m_pages = nullptr;
};

// The events a selection sends, as "about" and "changed".
class Events final : public fwtest::ObserverRecorder {
 public:
  std::string Take() {
    std::string text;
    for (const Heard &h : heard) {
      if (!text.empty()) text += ' ';
      text += h.id == COMTrevoDocumentSelection::AboutToChangeEvent() ? "about"
              : h.id == COMTrevoDocumentSelection::ChangedEvent()     ? "changed"
                                                                      : "other";
    }
    heard.clear();
    return text;
  }
};

// A document selection on its own document, observed.
struct Observed {
  explicit Observed(bool withPages = false) : document(withPages) {
    fwtest::EnsureFramework();
    selection.p = new COMTrevoDocumentSelection(&document, false);
    selection.p->AddRef();
    selection->Attach(&events);
  }
  ~Observed() {
    if (selection) selection->Detach(&events);
  }
  std::string Range() {
    TickPosition s, e;
    selection->GetRange(&s, &e);
    return std::to_string(s.block) + ":" + std::to_string(s.offset) + "-" +
           std::to_string(e.block) + ":" + std::to_string(e.offset);
  }
  Document document;
  Events events;
  CComPtr<COMTrevoDocumentSelection> selection;
};

}  // namespace seltest
