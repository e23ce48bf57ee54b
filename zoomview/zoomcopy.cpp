/*
 * Records the page drawn by the printout hook as an enhanced metafile and offers it to the
 * clipboard in two formats. The area's size is converted twice: screen pixels to a physical frame,
 * then that frame to pixels of the reference device, so the picture keeps its on-screen size
 * whatever resolution the hook draws at. Each handle belongs to this code until SetClipboardData
 * accepts it, so every failure path must free what it still holds.
 */
#include "zoomview/zoomcopy.h"

#include <vector>

#include "framework/documents/dataobjectclass.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/metafile.h"
#include "platform/kernel/memory.h"
#include "platform/win/clipboard.h"
#include "platform/win/msgbox.h"
#include "views/viewbase/viewadaptor.h"

namespace ZoomView {

namespace {

// The screen's information context, deleted with it.
struct ScreenIC {
  ScreenIC() : dc(CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr)) {}
  ~ScreenIC() {
    if (dc) DeleteDC(dc);
  }
  HDC dc;
};

// Works in double so that the product cannot overflow a LONG, and truncates. A zero denominator
// gives 0. For a screen 1920 pixels and 508 mm wide, 960 pixels become 960 * 50800 / 1920 = 25400,
// which is 254 mm.
LONG Scaled(LONG value, int numerator, int denominator) {
  return denominator > 0 ? LONG(double(value) * numerator / denominator) : 0;
}

// The Windows metafile of the picture in a METAFILEPICT block; null on failure.
HGLOBAL MetafilePicture(HENHMETAFILE emf, HDC reference) {
  // The call without a buffer only answers the size; the second call must use the same mapping
  // mode and reference device to fill exactly that many bytes.
  const UINT size = GetWinMetaFileBits(emf, 0, nullptr, MM_ANISOTROPIC, reference);
  if (!size) return nullptr;
  std::vector<BYTE> bits(size);
  if (GetWinMetaFileBits(emf, size, bits.data(), MM_ANISOTROPIC, reference) != size)
    return nullptr;
  HMETAFILE mf = SetMetaFileBitsEx(size, bits.data());
  if (!mf) return nullptr;
  ENHMETAHEADER header{};
  // The frame starts at 0,0, so its right and bottom edges serve as the width and height of the
  // METAFILEPICT.
  GetEnhMetaFileHeader(emf, sizeof header, &header);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, sizeof(METAFILEPICT));
  auto *pict = block ? static_cast<METAFILEPICT *>(GlobalLock(block)) : nullptr;
  if (!pict) {
    // Freeing the block would not delete the metafile, so the two are released separately.
    if (block) GlobalFree(block);
    DeleteMetaFile(mf);
    return nullptr;
  }
  *pict = {MM_ANISOTROPIC, header.rclFrame.right, header.rclFrame.bottom, mf};
  GlobalUnlock(block);
  return block;
}

}  // namespace

RECT PictureFrame(HDC screen, int width, int height) {
  return {0, 0, Scaled(width, 100 * GetDeviceCaps(screen, HORZSIZE), GetDeviceCaps(screen, HORZRES)),
          Scaled(height, 100 * GetDeviceCaps(screen, VERTSIZE), GetDeviceCaps(screen, VERTRES))};
}

RECT PictureRect(HDC reference, const RECT &frame) {
  return {0, 0,
          Scaled(frame.right, GetDeviceCaps(reference, HORZRES),
                 GetDeviceCaps(reference, HORZSIZE) * 100),
          Scaled(frame.bottom, GetDeviceCaps(reference, VERTRES),
                 GetDeviceCaps(reference, VERTSIZE) * 100)};
}

bool CopyPicture(HWND window, SIZE area, const TrevoLib::ViewPrintout &printout,
                 TrevoLib::PrintoutHook &hook) {
  ScreenIC screen;
  HDC reference = hook.ReferenceDC();
  if (!reference) reference = screen.dc;
  if (!reference || !screen.dc) return false;
  const RECT frame = PictureFrame(screen.dc, area.cx, area.cy);
  HDC recording = CreateEnhMetaFileW(reference, nullptr, &frame, nullptr);
  if (!recording) return false;
  const bool drawn = hook.Render(printout, recording, PictureRect(reference, frame));
  // Closed before the drawing result is checked: closing is what ends the recording device
  // context, and it yields the handle that a failed drawing must delete.
  HENHMETAFILE emf = CloseEnhMetaFile(recording);
  if (!emf) return false;
  if (!drawn) {
    DeleteEnhMetaFile(emf);
    return false;
  }
  // The framework's data object lets go of the clipboard first.
  if (IVEKDataObjectClass *objects = VEK::GetDataObjectClass()) objects->SetClipboard(nullptr);
  if (!OpenClipboard(window)) {
    DeleteEnhMetaFile(emf);
    static const ZEL::String text =
        viewbase::DefaultViewName(20202, u"Unable to copy to clipboard at present");
    static const ZEL::String caption = viewbase::DefaultViewName(20203, u"TREVO");
    MessageBoxW(window, text.c_str(), caption.c_str(), MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  // Clears the former contents and makes the window the owner, so it has to precede both
  // SetClipboardData calls.
  EmptyClipboard();
  // Converted before the enhanced metafile is handed over, because the system owns that handle
  // afterwards.
  HGLOBAL picture = MetafilePicture(emf, reference);
  bool copied = SetClipboardData(CF_ENHMETAFILE, emf) != nullptr;
  if (!copied) DeleteEnhMetaFile(emf);
  // A refused METAFILEPICT is freed from the inside out, first the metafile it refers to, then the
  // block. The result does not change, since it reports the enhanced metafile alone.
  if (picture && !SetClipboardData(CF_METAFILEPICT, picture)) {
    auto *pict = static_cast<METAFILEPICT *>(GlobalLock(picture));
    if (pict && pict->hMF) DeleteMetaFile(pict->hMF);
    GlobalUnlock(picture);
    GlobalFree(picture);
  }
  CloseClipboard();
  return copied;
}

}  // namespace ZoomView
