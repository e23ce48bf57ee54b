// Page data for the find tests, made apart from them: the page headers' position helpers
// would clash with the recording's.
#include "data/pages/pagedata.h"
#include "platform/com/atlbase.h"

namespace findtest {

namespace {

ULONGLONG g_findPageUpper = 0;

// Page data that keeps the bound it was last asked to find a page below.
class WatchedPages final : public ZELData::PageData {
 public:
  using PageData::PageData;
  STDMETHODIMP FindPage(ULONGLONG position, ULONGLONG upper, ULONGLONG *id) override {
    g_findPageUpper = upper;
    return PageData::FindPage(position, upper, id);
  }
};

}  // namespace

ULONGLONG LastFindPageUpper() { return g_findPageUpper; }

IRecordData *BlockPages(IRecordData *source, LONG blocksPerPage) {
  auto *made = new WatchedPages(
      source, ZELData::PageTriggerSettings(LONG(0x80000000u), 0xC0000000u, -1.0, -1.0,
                                           blocksPerPage, ZELData::SweepRejectionSettings{}));
  made->Register();
  CComPtr<IZELPageData> pages;
  pages = static_cast<IZELPageData *>(made);
  // A recording hands its own trigger settings (one block a page) to page data that registers
  // with it: the size is set after that.
  CComPtr<IZELModifyPageData> modify;
  if (pages) pages->QueryInterface(IID_IZELModifyPageData, reinterpret_cast<void **>(&modify.p));
  if (modify) {
    modify->SetAverageSize(blocksPerPage);
    modify->Update(ZELData::kUpdateClear);
  }
  IRecordData *data = nullptr;
  if (pages) pages->QueryInterface(__uuidof(IRecordData), reinterpret_cast<void **>(&data));
  return data;
}

void DropPages(IRecordData *data) {
  if (!data) return;
  CComPtr<IZELPageData> pages;
  data->QueryInterface(IID_IZELPageData, reinterpret_cast<void **>(&pages.p));
  CComPtr<IZELModifyPageData> modify;
  pages->QueryInterface(IID_IZELModifyPageData, reinterpret_cast<void **>(&modify.p));
  if (modify) modify->Detach();
  modify.Release();
  pages.Release();
  data->Release();
}

}  // namespace findtest
