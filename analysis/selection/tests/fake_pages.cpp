/*
 * Builds page data over a recording in which the test's PageShape answers the geometry and
 * sampling queries, leaving the rest to PageData. FakePages creates and registers the object, sets
 * an average size of 1 and runs a clearing update, then returns its IRecordData face with a
 * reference for the caller. DropFakePages takes that pointer back, detaches the object and gives
 * up the reference, so the two calls belong in pairs.
 */
#include "analysis/selection/tests/fake_pages.h"

#include "data/pages/pagedata.h"
#include "platform/com/atlbase.h"

namespace seltest {

namespace {

class ShapedPages final : public ZELData::PageData {
 public:
  ShapedPages(IRecordData *source, const ZELData::PageTriggerSettings &settings, PageShape *shape)
      : PageData(source, settings), m_shape(shape) {}
  STDMETHODIMP GetTriggerWindow(double *pre, double *post, LONG *size) override {
    if (pre) *pre = m_shape->before;
    if (post) *post = m_shape->after;
    if (size) *size = m_shape->subPagesPerPage;
    return S_OK;
  }
  // The flag follows VARIANT_BOOL: 3 parts answer -1 (true), 1 part answers 0.
  STDMETHODIMP GetNumSubPages(LONG, LONG, LONG *count, SHORT *several) override {
    *count = m_shape->parts;
    if (several) *several = *count > 1 ? -1 : 0;
    return S_OK;
  }
  STDMETHODIMP GetTriggerPosition(ULONGLONG, ULONGLONG *position, double *period) override {
    *position = DWORD(m_shape->trigger);
    *period = m_shape->period;
    return S_OK;
  }
  STDMETHODIMP GetPrePostTimes(DWORD, ULONGLONG id, double *pre, double *post,
                               LONG *extra) override {
    *pre = DWORD(id) == 0 ? m_shape->firstPageBefore : m_shape->before;
    *post = m_shape->after;
    if (extra) *extra = 0;
    return S_OK;
  }
  // The low half of the id is the record, so page 2 lies in record 2; a low half of -1 gives
  // record 0.
  STDMETHODIMP GetSourceRecord(ULONGLONG id, LONG *record) override {
    *record = LONG(DWORD(id)) == -1 ? 0 : LONG(DWORD(id));
    return S_OK;
  }
  STDMETHODIMP GetNumCompleteRecords(DWORD, DWORD *count) override {
    *count = DWORD(m_shape->completeRecords);
    return S_OK;
  }
  STDMETHODIMP GetSamplingCommonLength(DWORD, LONG *ticks) override {
    *ticks = m_shape->sampledTicks;
    return S_OK;
  }

 private:
  // Not owned and read at each query, so a test can change the shape after creation; it must
  // outlive this object.
  PageShape *m_shape;
};

}  // namespace

IRecordData *FakePages(IRecordData *source, PageShape *shape) {
  auto *made = new ShapedPages(
      source,
      ZELData::PageTriggerSettings(LONG(0x80000000u), 0xC0000000u, -1.0, -1.0, 1,
                                   ZELData::SweepRejectionSettings{}),
      shape);
  made->Register();
  CComPtr<IZELPageData> pages;
  pages = static_cast<IZELPageData *>(made);
  CComPtr<IZELModifyPageData> modify;
  pages->QueryInterface(IID_IZELModifyPageData, reinterpret_cast<void **>(&modify.p));
  if (modify) {
    modify->SetAverageSize(1);
    modify->Update(ZELData::kUpdateClear);
  }
  IRecordData *data = nullptr;
  pages->QueryInterface(__uuidof(IRecordData), reinterpret_cast<void **>(&data));
  return data;
}

void DropFakePages(IRecordData *data) {
  if (!data) return;
  CComPtr<IZELPageData> pages;
  data->QueryInterface(IID_IZELPageData, reinterpret_cast<void **>(&pages.p));
  CComPtr<IZELModifyPageData> modify;
  if (pages) pages->QueryInterface(IID_IZELModifyPageData, reinterpret_cast<void **>(&modify.p));
  if (modify) modify->Detach();
  // The local pointers let go first, so the caller's reference is the last one given up here.
  modify.Release();
  pages.Release();
  data->Release();
}

}  // namespace seltest
