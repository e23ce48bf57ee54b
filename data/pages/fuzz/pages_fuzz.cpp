// libFuzzer entry for the page data's persisted forms read from outside. The first byte picks
// the reader: even the settings record, odd the page layout (for a source of 3 records and
// 5000 ticks, whose header the input may or may not match). Only XZEL may leave a reader, with
// one of the stream codes; what was read must write again.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "data/pages/pagelayout.h"
#include "storage/binstream.h"
#include "utility/xzel.h"

namespace {

struct FuzzServices : ZELData::PageInfoServices {
  LONG RecordLength(LONG) override { return 1000; }
  bool HasReferencePage() override { return false; }
  std::unique_ptr<ZELData::SweepRejectionCheck> MakeCheck(const ZELData::PageTriggerSettings &,
                                                          ULONGLONG) override {
    return nullptr;
  }
};

void Expect(bool ok) {
  if (!ok) std::abort();
}

void ExpectStreamCode(const XZEL &e) {
  const DWORD code = DWORD(e.GetCode());
  Expect(code == 0xA0048200u || code == 0xA0048203u || code == 0xA0048205u);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Layouts of other data are common here: no box.
  static const bool quiet = (ZELData::SetLayoutWarning(nullptr), true);
  (void)quiet;
  if (size < 1) return 0;
  const std::string bytes(reinterpret_cast<const char *>(data + 1), size - 1);
  ZEL::BinIStream in(new std::stringbuf(bytes, std::ios::in | std::ios::binary), true);
  std::stringbuf sink(std::ios::out | std::ios::binary);
  ZEL::BinOStream out(&sink, false);
  ZELData::PageTriggerSettings settings;
  if ((data[0] & 1) == 0) {
    try {
      settings.Read(&in);
    } catch (const XZEL &e) {
      ExpectStreamCode(e);
    }
    Expect(settings.commentChannelsRef == settings.commentChannels.AsInterface());
    settings.Write(&out);
    return 0;
  }
  FuzzServices services;
  ZELData::PageLayoutFlags flags;
  ZELData::SavedLayout layout;
  try {
    if (ZELData::ReadPageLayout(&in, {3, 5000}, settings, &services, &flags, &layout) == S_OK) {
      std::vector<const ZELData::PageInfo *> view;
      LONGLONG subPages = 0;
      for (const auto &p : layout) {
        view.push_back(p.get());
        subPages += p->NumSubPages();
      }
      Expect(subPages <= 5003);
      ZELData::WritePageLayout(&out, {3, 5000}, flags, view);
    }
  } catch (const XZEL &e) {
    ExpectStreamCode(e);
  }
  return 0;
}
