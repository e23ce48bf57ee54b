// The About box as the user sees it, against reference pictures: the built-in picture and an
// OEM picture file, each with the splash texts over it, closed by a click.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "config/aboutdlg.h"
#include "platform/kernel/module.h"
#include "platform/testing/win_testing.h"
#include "platform/win/input.h"
#include "platform/win/message.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "trevo/startup/splash.h"

namespace {

// The splash texts as the application paints them, with a fixed version line.
struct SplashTexts final : ZEL::IAboutTextPainter {
  explicit SplashTexts(bool custom) : custom(custom) {}
  void PaintAboutText(HDC dc, const owl::TDib &image) override {
    PaintSplashTexts(dc, image.Width(), image.Height(), u"v9.0.0.0 20/12/2026 Copyright", u"",
                     custom, false, u"");
  }
  bool custom;
};

// A 24-bit bitmap file whose colour runs from blue at the left to red at the right.
void WriteBitmapFile(const std::string &path, int w, int h) {
  const int stride = ((w * 3 + 3) / 4) * 4;
  std::string b = "BM";
  auto put = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(char(v >> (8 * i)));
  };
  put(uint32_t(54 + stride * h), 4);
  put(0, 4);
  put(54, 4);
  put(40, 4);
  put(uint32_t(w), 4);
  put(uint32_t(h), 4);
  put(1, 2);
  put(24, 2);
  put(0, 4);
  put(uint32_t(stride * h), 4);
  for (int i = 0; i < 4; ++i) put(0, 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      b.push_back(char(255 - 255 * x / w));  // blue
      b.push_back(char(96 * y / h));         // green
      b.push_back(char(255 * x / w));        // red
    }
    b.append(size_t(stride - 3 * w), '\0');
  }
  std::ofstream(path, std::ios::binary) << b;
}

std::function<void()> g_onTimer;
void OnTimer(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  if (auto run = std::move(g_onTimer)) run();
}

// Runs the box; once it has painted, compares it with the reference and clicks it.
std::string ShotAndClick(TrevoAboutDlg &about, const std::string &name, INT_PTR *result) {
  std::string shot = "the box did not open";
  g_onTimer = [&] {
    HWND box = GetActiveWindow();
    UpdateWindow(box);
    shot = qv::testing::CompareSurfaceWithReference(
        box, std::string(QV_TREVO_DATA) + "/" + name + ".png", "qv-trevo-" + name);
    RECT client{};
    GetClientRect(box, &client);
    POINT centre{client.right / 2, client.bottom / 2};
    ClientToScreen(box, &centre);
    qv::win::InjectMouse(qv::win::MouseEvent::Move, centre);
    qv::win::InjectMouse(qv::win::MouseEvent::LeftDown, centre);
    qv::win::InjectMouse(qv::win::MouseEvent::LeftUp, centre);
  };
  SetTimer(nullptr, 0, 100, &OnTimer);
  *result = about.Execute();
  return shot;
}

TEST(AboutBoxPicture, TheBuiltInAndAnOemPictureWithTheirTexts) {
  {
    SplashTexts texts(false);
    TrevoAboutDlg about(ZEL::String(), nullptr, GetModuleHandleW(nullptr), &texts);
    INT_PTR result = 0;
    EXPECT_EQ(ShotAndClick(about, "about-builtin", &result), "");
    EXPECT_EQ(result, IDOK);
  }
  const std::string oem = (std::filesystem::temp_directory_path() /
                           ("qv_about_oem_" + std::to_string(getpid()) + ".bmp"))
                              .string();
  WriteBitmapFile(oem, 320, 200);
  {
    SplashTexts texts(true);
    TrevoAboutDlg about(ZEL::String::FromUtf8(oem), nullptr, GetModuleHandleW(nullptr), &texts);
    ASSERT_EQ(about.Image().Width(), 320);
    INT_PTR result = 0;
    EXPECT_EQ(ShotAndClick(about, "about-oem", &result), "");
    EXPECT_EQ(result, IDOK);
  }
  std::filesystem::remove(oem);
}

}  // namespace
