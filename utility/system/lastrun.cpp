/*
 * Keeps two process-wide flags, set by CheckLastRunVersion and read by IsFirstRun, and one counted
 * interface reference per object, released by the destructor.
 */
#include "utility/system/lastrun.h"

#include <atomic>

namespace {
std::atomic<bool> g_notRecorded{false};
std::atomic<bool> g_writtenNow{false};
}  // namespace

const WCHAR LastRunRecord::kMajorKey[] = u"zel\\last_run_version\\major";
const WCHAR LastRunRecord::kMinorKey[] = u"zel\\last_run_version\\minor";

LastRunRecord::~LastRunRecord() {
  if (m_attached) m_attached->Release();
}

void LastRunRecord::SetFirstRunFlags(bool notRecorded, bool writtenNow) {
  g_notRecorded = notRecorded;
  g_writtenNow = writtenNow;
}

HRESULT LastRunRecord::IsFirstRun(LONG kind, VARIANT_BOOL *out) {
  bool answer;
  switch (kind) {
    case 0:
      answer = g_notRecorded;
      break;
    case 1:
      answer = g_writtenNow;
      break;
    case 2:
      // When nothing was recorded both flags are set, so kinds 0 and 1 hold and this one does not.
      answer = g_writtenNow && !g_notRecorded;
      break;
    default:
      return E_INVALIDARG;
  }
  if (out) *out = answer ? VARIANT_TRUE : VARIANT_FALSE;
  return answer ? S_OK : S_FALSE;
}

HRESULT LastRunRecord::GetAttached(LONG, IUnknown **out) {
  if (!out) return S_OK;
  *out = m_attached;
  if (m_attached) m_attached->AddRef();
  return S_OK;
}

HRESULT LastRunRecord::SetAttached(LONG, IUnknown *p) {
  // The new reference is taken before the old one is released, so setting the same interface again
  // cannot destroy it in between.
  if (p) p->AddRef();
  IUnknown *old = m_attached;
  m_attached = p;
  if (old) old->Release();
  return S_OK;
}
