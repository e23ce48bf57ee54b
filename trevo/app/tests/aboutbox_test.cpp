// The About box as the user sees it, against reference pictures: the built-in picture and an
// OEM picture file, each with the splash texts over it, closed by a click.
#include <gtest/gtest.h>

#include <unistd.h>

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
#include "trevo/testing/bitmapfile.h"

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
  // Blue at the left to red at the right, a little green towards the bottom.
  std::ofstream(oem, std::ios::binary) << trevotest::BitmapFile(
      320, 200, [](int x, int y) { return RGB(255 * x / 320, 96 * y / 200, 255 - 255 * x / 320); });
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
