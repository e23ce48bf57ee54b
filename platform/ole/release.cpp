// ReleaseStgMedium: the kernel and COM kinds are COM's; the GDI kinds are freed here.
#include "platform/gdi/gdi.h"
#include "platform/kernel/memory.h"
#include "platform/ole/ole2.h"

namespace {

void ReleaseGdi(STGMEDIUM *m) {
  switch (m->tymed) {
    case TYMED_GDI:
      if (m->hBitmap) DeleteObject(m->hBitmap);
      break;
    case TYMED_ENHMF:
      if (m->hEnhMetaFile) DeleteEnhMetaFile(m->hEnhMetaFile);
      break;
    case TYMED_MFPICT:
      if (HGLOBAL h = m->hMetaFilePict) {
        if (GlobalSize(h) >= sizeof(METAFILEPICT)) {
          if (auto *pict = static_cast<METAFILEPICT *>(GlobalLock(h))) {
            if (pict->hMF) DeleteMetaFile(pict->hMF);
            GlobalUnlock(h);
          }
        }
        GlobalFree(h);
      }
      break;
    default:
      break;
  }
}

// COM's medium release frees the GDI kinds through this library once it is loaded.
[[maybe_unused]] const bool g_installed = (qv::SetGdiMediumReleaser(&ReleaseGdi), true);

}  // namespace

void ReleaseStgMedium(LPSTGMEDIUM pmedium) {
  qv::SetGdiMediumReleaser(&ReleaseGdi);
  qv::ReleaseMedium(pmedium);
}
