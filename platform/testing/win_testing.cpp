/*
 * Drives and inspects the window system from a test's own thread. Input helpers inject events at
 * screen positions and then pump the queue, so handlers have run, within the pump's message limit,
 * when ClickAt or PressKey returns; MouseAt alone does not pump. Pixel reading and PNG saving both
 * go to the surface of the root window above the given one. The PNG encoder is written out here in
 * full, and the reference comparison uses it through a callback.
 */
#include "platform/testing/win_testing.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gdi/image.h"
#include "platform/testing/gdi_canvas.h"

namespace qv::testing {

int PumpUntilIdle(int maxMessages) {
  int n = 0;
  MSG msg;
  while (n < maxMessages && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // A quit message is posted again for the outer message loop to find, and is not counted.
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    ++n;
  }
  return n;
}

// Takes the address of clock_, which is declared before previous_ and so is already constructed
// here.
FakeTime::FakeTime(uint64_t startMs) : clock_(startMs), previous_(qv::SetClock(&clock_)) {}
// Puts back the clock found at construction, so nested instances must end in reverse order.
FakeTime::~FakeTime() { qv::SetClock(previous_); }

void FakeTime::Advance(uint64_t ms, bool pump) {
  clock_.Advance(ms);
  if (pump) PumpUntilIdle();
}

void MouseAt(qv::win::MouseEvent type, HWND hwnd, POINT client, int wheel) {
  POINT p = client;
  if (hwnd) ClientToScreen(hwnd, &p);
  qv::win::InjectMouse(type, p, wheel);
}

void ClickAt(HWND hwnd, POINT client) {
  // Both events are injected before any message is dispatched, so a handler for the press runs
  // when the release has already been injected.
  MouseAt(qv::win::MouseEvent::LeftDown, hwnd, client);
  MouseAt(qv::win::MouseEvent::LeftUp, hwnd, client);
  PumpUntilIdle();
}

void PressKey(int vk) {
  qv::win::InjectKey(vk, true);
  qv::win::InjectKey(vk, false);
  PumpUntilIdle();
}

namespace {

bool Matches(HWND h, const char16_t *className, const char16_t *text) {
  if (className) {
    WCHAR buf[256];
    GetClassNameW(h, buf, 256);
    if (std::u16string(buf) != className) return false;
  }
  if (text) {
    WCHAR buf[512];
    // The buffer bounds what can match: a text longer than 511 characters is cut and never equals
    // the one sought.
    InternalGetWindowText(h, buf, 512);
    if (std::u16string(buf) != text) return false;
  }
  return true;
}

HWND Search(HWND parent, const char16_t *className, const char16_t *text) {
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (Matches(c, className, text)) return c;
    // A child's whole subtree is searched before its next sibling, so a deep match under an
    // earlier sibling wins.
    if (HWND f = Search(c, className, text)) return f;
  }
  return nullptr;
}

}  // namespace

HWND FindWindowByText(HWND parent, const char16_t *className, const char16_t *text) {
  // The top-level windows are the desktop window's children, so one search serves both cases.
  return Search(parent ? parent : GetDesktopWindow(), className, text);
}

COLORREF SurfacePixel(HWND hwnd, POINT client) {
  HWND top = GetAncestor(hwnd, GA_ROOT);
  qv::win::SurfaceView s = qv::win::GetSurface(top);
  // No real pixel can equal this value, since RGB leaves the top byte zero.
  if (!s.pixels) return 0xFFFFFFFF;
  POINT p = client;
  ClientToScreen(hwnd, &p);
  RECT wr;
  GetWindowRect(top, &wr);
  // The surface starts at the window's outer corner, not its client area. With the window at (100,
  // 50), screen point (130, 90) is surface pixel (30, 40).
  int x = p.x - wr.left;
  int y = p.y - wr.top;
  if (x < 0 || y < 0 || x >= s.width || y >= s.height) return 0xFFFFFFFF;
  // The stride is in bytes and the pixels are 32-bit, hence the division by 4.
  uint32_t v = s.pixels[static_cast<size_t>(y) * (s.stride / 4) + x];
  // Surface pixels are 0xAARRGGBB while COLORREF has red lowest: 0xFF112233 becomes 0x00332211.
  return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

namespace {

uint32_t Crc32(const unsigned char *p, size_t n, uint32_t crc = 0) {
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    // The subtraction gives an all-ones mask when the low bit is set and zero otherwise, so the
    // polynomial is applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// Most significant byte first, the order PNG uses for its integers and zlib for its checksum.
void Put32(std::vector<unsigned char> &v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<unsigned char>(x >> s));
}

// The length counts the data alone, while the CRC covers the type and the data; type must have
// four characters.
void Chunk(std::vector<unsigned char> &out, const char *type,
           const std::vector<unsigned char> &data) {
  Put32(out, static_cast<uint32_t>(data.size()));
  std::vector<unsigned char> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  Put32(out, Crc32(body.data(), body.size()));
}

}  // namespace

// PNG with uncompressed (stored) deflate blocks: RGBA, alpha un-premultiplied.
bool SaveSurfacePng(HWND hwnd, const std::string &path) {
  HWND top = GetAncestor(hwnd, GA_ROOT);
  qv::win::SurfaceView s = qv::win::GetSurface(top);
  if (!s.pixels || s.width <= 0 || s.height <= 0) return false;
  std::vector<unsigned char> raw;
  raw.reserve(static_cast<size_t>(s.height) * (1 + 4 * static_cast<size_t>(s.width)));
  for (int y = 0; y < s.height; ++y) {
    // Each PNG row starts with its filter type; 0 means the bytes are unfiltered.
    raw.push_back(0);
    const uint32_t *row = s.pixels + static_cast<size_t>(y) * (s.stride / 4);
    for (int x = 0; x < s.width; ++x) {
      uint32_t v = row[x];
      unsigned a = v >> 24;
      auto un = [a](unsigned c) {
        // Undoes the alpha multiplication: c = 64 with a = 128 gives 127. The minimum guards
        // against a colour above its alpha, and alpha 0 gives 0 instead of dividing by zero.
        return static_cast<unsigned char>(a ? std::min(255u, c * 255 / a) : 0);
      };
      raw.push_back(un((v >> 16) & 0xFF));
      raw.push_back(un((v >> 8) & 0xFF));
      raw.push_back(un(v & 0xFF));
      raw.push_back(static_cast<unsigned char>(a));
    }
  }
  std::vector<unsigned char> z{0x78, 0x01};
  size_t pos = 0;
  do {
    // A stored block has a 16-bit length, so 70000 bytes become blocks of 65535 and 4465. Each has
    // a final-block flag, the length, then its complement, both low byte first.
    size_t n = std::min<size_t>(65535, raw.size() - pos);
    bool last = pos + n == raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<unsigned char>(n & 0xFF));
    z.push_back(static_cast<unsigned char>(n >> 8));
    z.push_back(static_cast<unsigned char>(~n & 0xFF));
    z.push_back(static_cast<unsigned char>((~n >> 8) & 0xFF));
    z.insert(z.end(), raw.begin() + static_cast<ptrdiff_t>(pos),
             raw.begin() + static_cast<ptrdiff_t>(pos + n));
    pos += n;
  } while (pos < raw.size());
  // Adler-32 over the uncompressed bytes, which closes the zlib stream.
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  Put32(z, (b << 16) | a);
  std::vector<unsigned char> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<unsigned char> ihdr;
  Put32(ihdr, static_cast<uint32_t>(s.width));
  Put32(ihdr, static_cast<uint32_t>(s.height));
  // Eight bits per channel, colour type 6 (RGBA), then standard compression and filtering and no
  // interlacing.
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  Chunk(png, "IHDR", ihdr);
  Chunk(png, "IDAT", z);
  Chunk(png, "IEND", {});
  // Written beside the target and renamed, so a failed write leaves no partial file.
  std::string tmp = path + ".tmp";
  FILE *f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  // The close comes first in the expression so that it runs after a failed write too; its own
  // failure counts, as buffered data may be flushed only then.
  ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

void ResetWindowSystem() {
  std::vector<HWND> mine;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND h, LPARAM lp) {
        reinterpret_cast<std::vector<HWND> *>(lp)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&mine));
  // Windows are collected first because destroying them changes the list being enumerated. One may
  // already be gone with its owner, hence the check.
  for (HWND h : mine)
    if (IsWindow(h)) DestroyWindow(h);
  MSG msg;
  // Messages left over are dropped undispatched, including a pending quit that would end the next
  // test's loop.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  qv::win::ResetInputState();
  ReleaseCapture();
}

std::string CompareSurfaceWithReference(HWND hwnd, const std::string &referencePath,
                                        const std::string &actualName) {
  return ComparePngWithReference(
      [&](const std::string &path) { return SaveSurfacePng(hwnd, path); }, referencePath,
      actualName);
}

}  // namespace qv::testing
