// The About box over a custom picture: its client is the picture's size, the painter draws over
// that picture, and a click on it closes the box; a damaged picture makes no window.
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "config/aboutdlg.h"
#include "config/tests/onactivate.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/module.h"
#include "platform/kernel/sync.h"
#include "platform/testing/kernel_env.h"
#include "platform/win/geometry.h"
#include "platform/win/hooks.h"
#include "platform/win/input.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

namespace {

using config_testing::g_onOpen;

// Draws nothing; it counts the calls and keeps the picture size and DC state of the latest one.
struct Painter final : ZEL::IAboutTextPainter {
  void PaintAboutText(HDC dc, const owl::TDib &image) override {
    ++calls;
    width = image.Width();
    height = image.Height();
    ok = dc != nullptr;
  }
  int calls = 0, width = 0, height = 0;
  bool ok = false;
};

// A picture file: a bitmap file header, then the packed DIB.
std::string WritePicture(const std::filesystem::path &path, int w, int h) {
  owl::TDib dib(w, h, 0);
  const auto &packed = dib.GetPackedDib();
  // Only the "BM" signature of the 14-byte file header is filled in; its size and offset fields
  // stay zero.
  std::string bytes(14, '\0');
  bytes[0] = 'B';
  bytes[1] = 'M';
  bytes.append(reinterpret_cast<const char *>(packed.data()), packed.size());
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // path is returned.
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

class AboutBox : public ::testing::Test {
 protected:
  // remove_all accepts a folder that was never made. The process id in the name keeps parallel
  // runs apart.
  void TearDown() override { std::filesystem::remove_all(folder); }
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("aboutdlg_test_" + std::to_string(getpid()));
  qv::testing::ScopedKernelFolders folders;
};

TEST_F(AboutBox, ACustomPictureSizesTheClientAndAClickClosesIt) {
  std::filesystem::create_directories(folder);
  const ZEL::String path = ZEL::String::FromUtf8(WritePicture(folder / "splash.zelano", 64, 48));
  Painter painter;
  TrevoAboutDlg about(path, nullptr, GetModuleHandleW(nullptr), &painter);
  ASSERT_EQ(about.Image().Width(), 64);
  RECT client{};
  config_testing::ActivationHook hook;
  // Must be set before Execute, which blocks until the injected click closes the box.
  g_onOpen = [&](HWND dialog) {
    // The client size is read while the box is open; after Execute the window is gone.
    GetClientRect(dialog, &client);
    // Forces the pending paint now. Otherwise the click could close the box before the painter was
    // called.
    UpdateWindow(dialog);
    // Half of 64 by 48, in client coordinates; the mouse events need screen coordinates.
    POINT centre{32, 24};
    ClientToScreen(dialog, &centre);
    qv::win::InjectMouse(qv::win::MouseEvent::Move, centre);
    qv::win::InjectMouse(qv::win::MouseEvent::LeftDown, centre);
    qv::win::InjectMouse(qv::win::MouseEvent::LeftUp, centre);
  };
  EXPECT_EQ(about.Execute(), IDOK);
  EXPECT_EQ(client.right - client.left, 64);
  EXPECT_EQ(client.bottom - client.top, 48);
  EXPECT_GE(painter.calls, 1);
  EXPECT_TRUE(painter.ok);
  EXPECT_EQ(painter.width, 64);
  EXPECT_EQ(painter.height, 48);
}

TEST_F(AboutBox, ADamagedOrMissingPictureMakesNoWindow) {
  std::filesystem::create_directories(folder);
  // The signature is right but no bitmap follows. The second name in the loop is never written,
  // which gives the missing case.
  std::ofstream(folder / "bad.zelano") << "BMnot a picture";
  for (const char *name : {"bad.zelano", "missing.zelano"}) {
    SCOPED_TRACE(name);
    Painter painter;
    TrevoAboutDlg about(ZEL::String::FromUtf8((folder / name).string()), nullptr,
                        GetModuleHandleW(nullptr), &painter);
    // -1 is the answer of a dialog that could not be created, so the painter must not have been
    // called either.
    EXPECT_EQ(about.Execute(), -1);
    EXPECT_EQ(painter.calls, 0);
  }
}

}  // namespace
