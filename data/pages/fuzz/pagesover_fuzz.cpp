// libFuzzer entry for page data read over a recording, as the page display reads its persisted
// page data: a flags byte (bit 0: settings follow, bit 1: a layout follows), the settings'
// length (u16, little-endian), the settings (what the page data's Load reads: its version word,
// then the trigger settings), then the layout (what LoadPageLayout reads). The recording has
// three records with events and comments; the pages are made and each page's and sub-page's
// ticks read as the page view reads them. Only XZEL may leave a reader.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "data/pages/pagedatabase.h"
#include "data/pages/pagelayout.h"
#include "data/pages/pagify.h"
#include "data/pages/tests/page_recording.h"
#include "storage/testing/memory_streams.h"
#include "utility/xzel.h"

namespace {

using namespace ZELData;

const std::map<LONG, std::vector<pagetest::Ev>> kEvents = {
    {0, {{100, 0.0f}, {130, 0.25f}, {990, 0.0f}}}, {1, {{5, 0.5f}}}, {2, {{1500, 0.0f}}}};

HRESULT MakeEvents(IRecordData *, DWORD, LONG, ULONGLONG position, IEnumEventEx **out) {
  return pagetest::RecordEvents(kEvents, position, out);
}

class CommentList final : public CommentTriggers {
 public:
  explicit CommentList(LONG record) : m_record(record) {}
  HRESULT Next(LONG endTick, LONG *tick, ZEL::String *text) override {
    const auto it = kEvents.find(m_record);
    if (it == kEvents.end() || m_next >= it->second.size() || it->second[m_next].tick >= endTick)
      return S_FALSE;
    *tick = it->second[m_next].tick;
    *text = ZEL::String(m_next % 2 ? u"noise" : u"Stim");
    ++m_next;
    return S_OK;
  }

 private:
  LONG m_record;
  size_t m_next = 0;
};

std::unique_ptr<CommentTriggers> MakeComments(IRecordData *, const ZEL::Bitset &, LONG record) {
  return std::make_unique<CommentList>(record);
}

// The in-test recording, whose values before a record's start are none (it would list every
// one of them).
class FuzzRecording final : public pagetest::TestRecording {
 public:
  STDMETHODIMP MakeFloatEnum(DWORD kind, DWORD channel, ULONGLONG start, LONG endTick,
                             const double *scale, IEnumFloatEx **out) override {
    *out = nullptr;
    if (LONG(DWORD(start)) < 0) return E_FAIL;
    return TestRecording::MakeFloatEnum(kind, channel, start, endTick, scale, out);
  }
};

void Expect(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool once = [] {
    SetLayoutWarning(nullptr);
    SetTriggerEventMaker(&MakeEvents);
    SetCommentTriggerMaker(&MakeComments);
    return true;
  }();
  (void)once;
  if (size < 3) return 0;
  const uint8_t flags = data[0];
  const size_t length = std::min<size_t>(size_t(data[1]) | size_t(data[2]) << 8, size - 3);
  const memstreams::Bytes settingsPart(data + 3, data + 3 + length);
  const memstreams::Bytes layoutPart(data + 3 + length, data + size);
  FuzzRecording recording;
  PageDataBase pages(&recording, PageTriggerSettings(0, kDefaultKindWord, 10 * pagetest::kTick,
                                                     50 * pagetest::kTick, 1,
                                                     SweepRejectionSettings{}));
  try {
    if (flags & 1) {
      memstreams::InStream in(settingsPart);
      pages.Load(&in.in);
    }
  } catch (const XZEL &) {
  }
  try {
    if (flags & 2) {
      memstreams::InStream in(layoutPart);
      pages.LoadPageLayout(&in.in);
    }
  } catch (const XZEL &) {
  }
  pages.Update(kUpdateNow);
  for (LONG p = 0; p < pages.NumPresented(); ++p) {
    const Page *page = pages.GetPresentedPage(p);
    Expect(page != nullptr);
    const PageInfo &info = page->Info();
    info.GetPageLengthTicks(true, false);
    info.GetPageLengthTicks(false, true);
    for (int k = -1; k < info.NumSubPages(); ++k) {
      info.GetPreTriggerTicks(k);
      info.GetPostTriggerTicks(k, true);
      info.GetPostTriggerTicks(k, false);
      info.GetTriggerPosition(k);
    }
  }
  return 0;
}
