// What the find tests share: a small recording of three records of four channels with
// comments on channels 2, 3 and all channels and two event markers; a document that answers
// the data lookups; and the find kinds made through their class objects.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/find/findkinds.h"
#include "analysis/testing/comment_fixtures.h"
#include "data/comments/comment.h"
#include "data/recording/blockposition.h"
#include "data/testing/recording_builder.h"
#include "messages/testing/autodoc_stub.h"
#include "messages/testing/messages_fixtures.h"
#include "messages/testing/selection_fixtures.h"
#include "platform/com/oleauto.h"

namespace findtest {

inline ULONGLONG Pos(DWORD record, DWORD tick) { return ULONGLONG(record) << 32 | tick; }
inline constexpr ULONGLONG kNone = 0x7FFFFFFF7FFFFFFFull;

// Records of the given samples, every channel holding the same values; one block a record.
inline ZELData::TrevoMemData *RecordsOf(const std::vector<std::vector<float>> &records,
                                        size_t channels = 4) {
  datatesting::RecordingBuilder builder;
  for (const auto &samples : records) {
    datatesting::RecordShape record;
    record.channels.assign(channels, {samples});
    builder.Add(record);
  }
  return builder.Make();
}

using analysistest::AddComment;

// Three records of 100 ticks with comments: (0, 10) channel 2 "Alpha beta", (1, 20) channel
// 3 "BETA gamma", (1, 50) all channels "delta", (2, 5) channel 2 "be ta"; event markers at
// (0, 40) channel 2 and (2, 60) channel 3.
class Recording {
 public:
  Recording() {
    std::vector<float> flat(100, 0.0f);
    data = RecordsOf({flat, flat, flat});
    AddComment(data, 0, 10, 2, "Alpha beta");
    AddComment(data, 1, 20, 3, "BETA gamma");
    AddComment(data, 1, 50, -1, "delta");
    AddComment(data, 2, 5, 2, "be ta");
    AddComment(data, 2, 90, 2, "be_ta");
    AddComment(data, 0, 40, 2, "", false);
    AddComment(data, 2, 60, 3, "", false);
  }
  ~Recording() { data->Release(); }
  IRecordData *Rd() const { return data; }
  ZELData::TrevoMemData *data;
};

// Page data over source, one page a block with blocksPerPage blocks (sub-pages) on a page, cut
// at once, as its record data (find_pages.cpp: the page headers' position helpers clash with
// the recording's); DropPages detaches and releases it.
IRecordData *BlockPages(IRecordData *source, LONG blocksPerPage);
void DropPages(IRecordData *pages);
// The upper bound of the last page lookup by position in such page data.
ULONGLONG LastFindPageUpper();

// A document whose selection was made in the view class 77, which shows page data: pages
// (held, may be null) answer for the page data space.
class PageViewDoc final : public acttest::AutoDocStub {
 public:
  explicit PageViewDoc(IRecordData *pages = nullptr) : pages(pages) { selection->SetTag(77); }
  ~PageViewDoc() { selection->Release(); }
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IAutoTrevoDoc>(this, iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetSelection(IAutoTrevoSelection **out) override {
    *out = selection;
    selection->AddRef();
    return S_OK;
  }
  STDMETHODIMP GetDataKindOfId(DWORD id, DataKindRecord *kind) override {
    if (id != 77) return E_FAIL;
    *kind = {VEKIds::DataSpacePages, 0};
    return S_OK;
  }
  STDMETHODIMP GetRecordDataOfKind(DWORD, const DataKindRecord *kind, IRecordData **out) override {
    *out = nullptr;
    if (!kind || kind->id != VEKIds::DataSpacePages || !pages) return E_FAIL;
    *out = pages;
    pages->AddRef();
    return S_OK;
  }
  seltest::Selection *selection = new seltest::Selection();
  IRecordData *pages;
};

// A find instance of kind n, made by its class object.
inline CComPtr<Trevo::ITrevoFind> NewKind(WORD n) {
  CComPtr<Trevo::ITrevoFind> find;
  Trevo::FindClassObject(n)->CreateInstance(nullptr, Trevo::IID_ITrevoFind,
                                            reinterpret_cast<void **>(&find.p));
  return find;
}

inline Trevo::FindKindSettings SettingsOf(Trevo::ITrevoFind *find) {
  Trevo::FindKindSettings s;
  Trevo::GetFindKindSettings(find, &s);
  return s;
}

// The settings text a find writes starting from text (null: none).
inline std::u16string FindDataOf(Trevo::ITrevoFind *find, const char16_t *start = nullptr) {
  BSTR text = start ? SysAllocString(start) : nullptr;
  find->GetFindData(&text);
  std::u16string out = text ? std::u16string(text) : std::u16string();
  SysFreeString(text);
  return out;
}

// The framework started and the find classes registered, with every kind's defaults put back.
class FindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    msgtest::EnsureRegistered();
    static bool registered = Trevo::RegisterFindClasses(VEK::GetClassRegistry()) == S_OK;
    ASSERT_TRUE(registered);
    for (WORD n = 0; n < Trevo::kFindKindCount; ++n) Trevo::FindClassObject(n)->ResetDefaults();
  }
  void TearDown() override {
    for (WORD n = 0; n < Trevo::kFindKindCount; ++n) Trevo::FindClassObject(n)->ResetDefaults();
  }
};

}  // namespace findtest
