// Image loading from resources (through the resources layer) and files.
#include "platform/gdi/loaders.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/base/utf16.h"
#include "platform/gdi/bitmap_internal.h"
#include "platform/gdi/image.h"
#include "platform/gdi/internal.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/sysbitmaps.h"
#include "platform/resources/resources.h"

using namespace qv::gdi;

namespace {

// Turns resource or file bytes into bitmap, icon and cursor handles. LoadImageW is the centre: it
// answers LR_SHARED requests from a table when it can, and otherwise sends the request to the
// bitmap path, the icon group path, a file or the built-in icons. Resource data is read in place
// and not owned, so the bitmap path copies it before decoding. A shared result is marked as stock
// and entered in the table, which is guarded by its own mutex; LoadIconW takes this route each
// time.
bool Resource(HINSTANCE module, LPCWSTR name, LPCWSTR type, const uint8_t *&data, size_t &size) {
  HRSRC r = FindResourceW(module, name, type);
  if (!r) return false;
  HGLOBAL g = LoadResource(module, r);
  data = static_cast<const uint8_t *>(LockResource(g));
  size = SizeofResource(module, r);
  return data && size;
}

// Copies a DIB section into a device-dependent bitmap (what LoadBitmap answers).
HBITMAP ToDdb(HBITMAP dib) {
  auto b = GetBitmap(dib);
  if (!b) return nullptr;
  HBITMAP ddb = CreateBitmap(b->width, b->height, 1, 32, nullptr);
  auto d = GetBitmap(ddb);
  b->SyncIn();
  for (int y = 0; y < b->height; ++y) {
    uint32_t *s = b->Row(y), *t = d->Row(y);
    // The alpha byte is forced to opaque, whatever the DIB held there.
    for (int x = 0; x < b->width; ++x) t[x] = s[x] | 0xFF000000u;
  }
  // Takes ownership of dib: once copied it is deleted, and the caller keeps just the new bitmap.
  DeleteObject(dib);
  return ddb;
}

HBITMAP BitmapFromResource(HINSTANCE module, LPCWSTR name, bool dibSection) {
  const uint8_t *data;
  size_t size;
  if (!Resource(module, name, RT_BITMAP, data, size)) return nullptr;
  std::vector<uint8_t> copy(data, data + size);  // aligned
  HBITMAP dib = CreateDIBitmapFromPacked(reinterpret_cast<const BITMAPINFO *>(copy.data()),
                                         DIB_RGB_COLORS, size);
  return dibSection ? dib : ToDdb(dib);
}

// The best entry of an icon or cursor group for a size.
HICON IconFromGroup(HINSTANCE module, LPCWSTR name, bool icon, int cx, int cy) {
  const uint8_t *dir;
  size_t size;
  if (!Resource(module, name, icon ? RT_GROUP_ICON : RT_GROUP_CURSOR, dir, size) || size < 6)
    return nullptr;
  unsigned count = dir[4] | (dir[5] << 8);
  // The directory is a 6-byte header and 14 bytes per entry, so 3 entries need 48 bytes. Checking
  // this first keeps the reads in the loop inside the resource.
  if (size < 6 + 14 * size_t(count) || !count) return nullptr;
  int best = -1;
  long bestScore = 0;
  for (unsigned i = 0; i < count; ++i) {
    const uint8_t *e = dir + 6 + 14 * i;
    int w, h, bpp = e[6] | (e[7] << 8);
    if (icon) {
      // Icon sizes are single bytes, in which 0 stands for 256.
      w = e[0] ? e[0] : 256;
      h = e[1] ? e[1] : 256;
    } else {
      w = e[0] | (e[1] << 8);
      // A cursor's stored height covers image and mask together, hence the half.
      h = (e[2] | (e[3] << 8)) / 2;
    }
    // The lowest score wins, and size outweighs depth. Asked for 32x32, a 32-bit 32x32 entry
    // scores -32, an 8-bit one -8, and a 32-bit 48x48 one 32 * 64 - 32 = 2016. With no size asked,
    // the first entry starts 64 ahead of the others.
    long score = (cx || cy) ? std::labs(long(w) - cx) + std::labs(long(h) - cy) : (i == 0 ? 0 : 1);
    score = score * 64 - bpp;
    if (best < 0 || score < bestScore) {
      best = static_cast<int>(i);
      bestScore = score;
    }
  }
  const uint8_t *e = dir + 6 + 14 * best;
  // The entry's last two bytes name the resource that holds the image itself.
  WORD id = static_cast<WORD>(e[12] | (e[13] << 8));
  const uint8_t *img;
  size_t isize;
  if (!Resource(module, MAKEINTRESOURCEW(id), icon ? RT_ICON : RT_CURSOR, img, isize))
    return nullptr;
  if (icon) return IconFromImageBytes(img, isize, true, 0, 0);
  if (isize < 4) return nullptr;
  // A cursor image is preceded by its hotspot, two little-endian words, which the decoder gets
  // separately.
  int hx = img[0] | (img[1] << 8), hy = img[2] | (img[3] << 8);
  return IconFromImageBytes(img + 4, isize - 4, false, hx, hy);
}

std::mutex g_sharedMutex;
std::map<std::pair<uintptr_t, std::u16string>, HANDLE> g_shared;

std::u16string Key(LPCWSTR name) {
  // An integer name is a number in a pointer's place and can't be read as a string; 101 becomes
  // "#101".
  if (IS_INTRESOURCE(name))
    return u"#" + qv::Widen(std::to_string(reinterpret_cast<uintptr_t>(name)));
  return name;
}

void MakeShared(HANDLE h) {
  if (auto o = Lookup(h)) o->stock = true;  // never destroyed, never counted
}

// Builds a new icon on each call; it is g_shared in LoadImageW that lets later shared requests get
// the same handle. Ids outside the list give null.
HICON StandardIcon(WORD id) {
  // Simple glyphs on 32x32 transparent icons: coloured discs with a mark.
  COLORREF c;
  switch (id) {
    case kIdiHand:
      c = RGB(200, 30, 30);
      break;
    case kIdiQuestion:
      c = RGB(30, 90, 200);
      break;
    case kIdiExclamation:
      c = RGB(230, 180, 0);
      break;
    case kIdiAsterisk:
      c = RGB(30, 90, 200);
      break;
    case kIdiShield:
      c = RGB(40, 120, 200);
      break;
    case kIdiApplication:
    case kIdiWinLogo:
      c = RGB(255, 255, 255);
      break;
    default:
      return nullptr;
  }
  Icon *ic = new Icon();
  ic->w = ic->h = 32;
  ic->color.assign(32 * 32, 0);
  // Starts wholly transparent: mask 1 everywhere, cleared to 0 for the pixels painted below.
  ic->mask.assign(32 * 32, 1);
  ic->hasAlpha = true;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      // The disc's centre lies between pixels, so in row 15 it covers columns 2 to 29: column 1
      // gives 210.25 + 0.25, just over 14.5 squared.
      bool in;
      if (id == kIdiApplication || id == kIdiWinLogo)
        in = x >= 2 && x < 30 && y >= 4 && y < 28;
      else
        in = (x - 15.5) * (x - 15.5) + (y - 15.5) * (y - 15.5) <= 14.5 * 14.5;
      if (!in) continue;
      bool frame = id == kIdiApplication && (x == 2 || x == 29 || y == 4 || y == 27 || y < 9);
      COLORREF p = frame ? RGB(0, 0, 128) : c;
      // An exclamation mark 4 pixels wide: a bar in rows 7 to 19 and a dot in rows 22 to 25.
      bool mark = id != kIdiApplication && id != kIdiWinLogo && x >= 14 && x < 18 &&
                  ((y >= 7 && y < 20) || (y >= 22 && y < 26));
      if (mark) p = id == kIdiExclamation ? RGB(0, 0, 0) : RGB(255, 255, 255);
      ic->color[y * 32 + x] = ToPixel(p);
      ic->mask[y * 32 + x] = 0;
    }
  ic->stock = true;
  Register(ic);
  return static_cast<HICON>(Handle(ic));
}

}  // namespace

HBITMAP LoadBitmapW(HINSTANCE module, LPCWSTR name) {
  if (!name) return nullptr;
  // System bitmaps have precedence for a null module; an id they don't cover falls through to the
  // resources.
  if (!module && IS_INTRESOURCE(name)) {
    const int id = static_cast<int>(reinterpret_cast<uintptr_t>(name));
    if (HBITMAP system = qv::gdi::CreateSystemBitmap(id)) return system;
  }
  return BitmapFromResource(module, name, false);
}

HANDLE LoadImageW(HINSTANCE module, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
  if (!name) return nullptr;
  if ((flags & LR_DEFAULTSIZE) && type != IMAGE_BITMAP) {
    if (!cx) cx = 32;
    if (!cy) cy = 32;
  }
  // Multiplying by 8 leaves room for the image type beside the module. The size is not part of the
  // key, so the first shared load of a name settles the size later callers get.
  std::pair<uintptr_t, std::u16string> key{reinterpret_cast<uintptr_t>(module) * 8 + type,
                                           Key(name)};
  if (flags & LR_SHARED) {
    std::lock_guard<std::mutex> lock(g_sharedMutex);
    auto it = g_shared.find(key);
    if (it != g_shared.end()) return it->second;
  }
  HANDLE out = nullptr;
  if (flags & LR_LOADFROMFILE) {
    if (IS_INTRESOURCE(name)) return nullptr;
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(qv::Utf16ToUtf8(name), bytes)) return nullptr;
    if (type == IMAGE_BITMAP) {
      HBITMAP dib = LoadBmpBytes(bytes.data(), bytes.size());
      out = (flags & LR_CREATEDIBSECTION) ? dib : ToDdb(dib);
    } else if (type == IMAGE_ICON || type == IMAGE_CURSOR) {
      out = LoadIcoBytes(bytes.data(), bytes.size(), cx, cy);
    }
  } else if (type == IMAGE_BITMAP) {
    out = BitmapFromResource(module, name, flags & LR_CREATEDIBSECTION);
  } else if (type == IMAGE_ICON || type == IMAGE_CURSOR) {
    // A string name gives 0, which is outside the range of standard icons.
    WORD id = IS_INTRESOURCE(name) ? static_cast<WORD>(reinterpret_cast<uintptr_t>(name)) : 0;
    if (!module && id >= kIdiApplication && id <= kIdiShield && type == IMAGE_ICON) {
      out = StandardIcon(id);
    } else {
      out = IconFromGroup(module, name, type == IMAGE_ICON, cx, cy);
    }
  }
  // Failures are not entered, so a later call tries again.
  if (out && (flags & LR_SHARED)) {
    MakeShared(out);
    std::lock_guard<std::mutex> lock(g_sharedMutex);
    g_shared[key] = out;
  }
  return out;
}

HICON LoadIconW(HINSTANCE module, LPCWSTR name) {
  return static_cast<HICON>(LoadImageW(module, name, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
}

HICON CreateIconFromResourceEx(const BYTE *bits, DWORD size, BOOL icon, DWORD, int, int, UINT) {
  if (!bits) return nullptr;
  // Version, size and flags are ignored: the image keeps its own dimensions. Cursor bits begin
  // with the 4-byte hotspot, as in IconFromGroup.
  if (icon) return IconFromImageBytes(bits, size, true, 0, 0);
  if (size < 4) return nullptr;
  return IconFromImageBytes(bits + 4, size - 4, false, bits[0] | (bits[1] << 8),
                            bits[2] | (bits[3] << 8));
}
