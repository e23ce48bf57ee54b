// Page data for the find tests, made apart from them: the page headers' position helpers
// would clash with the recording's.
#include "data/pages/pagedata.h"
#include "platform/com/atlbase.h"

namespace findtest {

IRecordData *BlockPages(IRecordData *source, LONG blocksPerPage) {
  CComPtr<IZELPageData> pages;
  ZELData::PageDataClass::Instance().CreateFromSettings(source, 0xc000000080000000ull,
                                                        blocksPerPage, -1.0, -1.0, &pages.p);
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
