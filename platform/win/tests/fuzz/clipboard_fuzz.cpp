// libFuzzer entry for the clipboard's formats other than DIB: the input's first byte picks
// one of the text forms (the rest, unterminated, is the block put on the clipboard and read
// back in the other text forms) or metafile bits (enhanced or Windows form, put on the
// clipboard as CF_ENHMETAFILE or CF_METAFILEPICT and read back and converted).
#include <cstring>
#include <vector>

#include "platform/gdi/metafile.h"
#include "platform/kernel/memory.h"
#include "platform/win/clipboard.h"

namespace {

HGLOBAL Block(const void *data, size_t size) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!h) return nullptr;
  if (size) std::memcpy(GlobalLock(h), data, size);
  GlobalUnlock(h);
  return h;
}

// Reads every byte the block holds, so that a block shorter than its size shows.
void Touch(HANDLE h) {
  if (!h) return;
  const auto *p = static_cast<const volatile BYTE *>(GlobalLock(h));
  SIZE_T n = GlobalSize(h);
  BYTE sum = 0;
  for (SIZE_T i = 0; p && i < n; ++i) sum ^= p[i];
  (void)sum;
  GlobalUnlock(h);
}

HGLOBAL PictureOf(HMETAFILE mf) {
  METAFILEPICT pict{MM_ANISOTROPIC, 1000, 800, mf};
  HGLOBAL h = Block(&pict, sizeof pict);
  if (!h) DeleteMetaFile(mf);
  return h;
}

void ReadPicture(HANDLE h) {
  if (!h) return;
  auto *pict = static_cast<const METAFILEPICT *>(GlobalLock(h));
  if (pict && pict->hMF) {
    UINT n = GetMetaFileBitsEx(pict->hMF, 0, nullptr);
    std::vector<BYTE> bits(n);
    if (n) GetMetaFileBitsEx(pict->hMF, n, bits.data());
  }
  GlobalUnlock(h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const uint8_t kind = data[0] % 5;
  const uint8_t *body = data + 1;
  const size_t n = size - 1;
  if (!OpenClipboard(nullptr)) __builtin_trap();
  EmptyClipboard();
  if (kind < 3) {
    const UINT forms[] = {CF_TEXT, CF_OEMTEXT, CF_UNICODETEXT};
    if (HGLOBAL h = Block(body, n); h && !SetClipboardData(forms[kind], h)) GlobalFree(h);
    if (HGLOBAL h = Block(body, n < 4 ? n : 4); h && !SetClipboardData(CF_LOCALE, h)) GlobalFree(h);
    for (UINT f : forms) Touch(GetClipboardData(f));
    for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f))
      IsClipboardFormatAvailable(f);
  } else if (kind == 3) {
    if (HENHMETAFILE emf = SetEnhMetaFileBits(static_cast<UINT>(n), body)) {
      if (!SetClipboardData(CF_ENHMETAFILE, emf)) DeleteEnhMetaFile(emf);
      auto got = static_cast<HENHMETAFILE>(GetClipboardData(CF_ENHMETAFILE));
      UINT wn = got ? GetWinMetaFileBits(got, 0, nullptr, MM_ANISOTROPIC, nullptr) : 0;
      if (wn && wn < (64u << 20)) {
        std::vector<BYTE> wmf(wn);
        if (GetWinMetaFileBits(got, wn, wmf.data(), MM_ANISOTROPIC, nullptr))
          if (HMETAFILE mf = SetMetaFileBitsEx(wn, wmf.data()))
            if (HGLOBAL h = PictureOf(mf); h && !SetClipboardData(CF_METAFILEPICT, h))
              GlobalFree(h);
      }
      ReadPicture(GetClipboardData(CF_METAFILEPICT));
    }
  } else if (HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(n), body)) {
    if (HGLOBAL h = PictureOf(mf); h && !SetClipboardData(CF_METAFILEPICT, h)) GlobalFree(h);
    ReadPicture(GetClipboardData(CF_METAFILEPICT));
  }
  EmptyClipboard();
  CloseClipboard();
  return 0;
}
