// The application's splash: its picture, the texts painted into it, the start-up messages
// written over it, and the window shown while the program starts.
#include <fstream>

#include "framework/application.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/localeinfo.h"
#include "platform/owl/app/module.h"
#include "platform/win/window.h"
#include "trevo/app/trevoapp.h"
#include "trevo/startup/splash.h"
#include "trevo/startup/startup.h"
#include "utility/system/oembranding.h"
#include "utility/text/resstring.h"

namespace {

// Today's or the build's date in the user's short form; empty without a date.
std::u16string ShortDate(const SplashBuildDate &date) {
  if (!date.valid) return std::u16string();
  SYSTEMTIME st{};
  st.wYear = WORD(date.year);
  st.wMonth = WORD(date.month);
  st.wDay = WORD(date.day);
  WCHAR buffer[64] = {};
  const int n = GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, buffer, 64);
  return n > 1 ? std::u16string(buffer, size_t(n - 1)) : std::u16string();
}

}  // namespace

bool TrevoApp::LoadSplashPicture(owl::TDib &picture) {
  const ZEL::String path =
      ZEL::String::FromStdWString(m_appFolder.ToStdWString() + u"Essential Files/splash.zelano");
  // The path stays only when the file can be opened.
  m_splashPath = std::ifstream(path.ToUtf8()) ? path : ZEL::String();
  const bool found = ::LoadSplashPicture(m_splashPath, GetHandle(), picture, m_customSplash);
  if (!m_splashPath.IsEmpty() && !m_customSplash)
    BootLogMilestone("The custom splash picture is unreadable; the built-in one is shown");
  return found;
}

void TrevoApp::PrepareSplashImage(owl::TDib &image) {
  const HINSTANCE module = GetHandle();
  ZEL::String dateText;
  ZEL::LoadResString(dateText, module, 21000, false);
  const std::u16string date = ShortDate(ParseBuildDate(dateText.ToStdWString()));

  const ZEL::String version = SplashVersionText(module);
  SplashVersionType type = SplashVersionType::BadVersion;
  owl::tstring copyright, special, productName, productVersion;
  try {
    owl::TModuleVersionInfo info(module);
    if (info.GetProductVersion(productVersion) && !productVersion.empty())
      type = VersionTypeOf(version.ToStdWString());
    info.GetLegalCopyright(copyright);
    info.GetSpecialBuild(special);
    info.GetProductName(productName);
  } catch (const std::exception &) {
  }
  m_versionLine =
      SplashVersionLine(version.ToStdWString(), m_customSplash, date, copyright, special);
  m_preReleaseNotice = PreReleaseNotice(type, module);
  if ((type == SplashVersionType::Alpha || type == SplashVersionType::Beta ||
       type == SplashVersionType::ReleaseCandidate) &&
      m_framework) {
    std::u16string warning = productName + u" " + productVersion;
    if (warning.size() > 255) warning.resize(255);
    m_framework->AddStartupWarning(0, ZEL::String::FromStdWString(warning).AsInterface());
  }

  // Painted on a bitmap of the screen's depth and read back into the image.
  DrawOnImage(image, [&](HDC dc) { PaintSplashText(dc, image); });
}

void TrevoApp::PaintSplashText(HDC dc, const owl::TDib &image) {
  const bool showUrl = IsOemSpecific(u"ShowOEMURL");
  const std::u16string url =
      showUrl ? GetOemBrandingValue(u"OEMURL", kMakerWebAddress).ToStdWString() : u"";
  PaintSplashTexts(dc, image.Width(), image.Height(), m_versionLine,
                   m_preReleaseNotice.ToStdWString(), m_customSplash, showUrl, url);
}

void TrevoApp::ShowStartupMessage(const ZEL::String &text) {
  m_startupMessage = text;
  if (!m_splash || !m_splash->GetHandle() || !m_splashImage) return;
  if (!m_splashDC) {
    HDC screen = GetDC(nullptr);
    m_splashDC = CreateCompatibleDC(screen);
    m_splashBitmap =
        CreateCompatibleBitmap(screen, m_splashImage->Width(), m_splashImage->Height());
    ReleaseDC(nullptr, screen);
    if (!m_splashDC || !m_splashBitmap) {
      if (m_splashBitmap) DeleteObject(m_splashBitmap);
      if (m_splashDC) DeleteDC(m_splashDC);
      m_splashBitmap = nullptr;
      m_splashDC = nullptr;
      return;
    }
    m_splashOldBitmap = SelectObject(m_splashDC, m_splashBitmap);
    SetDIBitsToDevice(m_splashDC, 0, 0, DWORD(m_splashImage->Width()),
                      DWORD(m_splashImage->Height()), 0, 0, 0, UINT(m_splashImage->Height()),
                      m_splashImage->GetBits(), m_splashImage->GetInfo(), DIB_RGB_COLORS);
  }
  DrawStartupMessage(m_splash->GetHandle(), m_splashDC, text.ToStdWString());
  // The desktop shows the splash and its text only once the waiting messages are taken:
  // before, nothing of the start reaches the screen until the main window.
  PumpWaitingMessages();
}

void TrevoApp::ShowSplash() {
  auto picture = std::make_unique<owl::TDib>(1, 1);
  if (!LoadSplashPicture(*picture)) return;
  StartupTrace("Splash picture loaded");
  PrepareSplashImage(*picture);
  StartupTrace("Splash texts painted");
  m_splashImage = std::move(picture);
  try {
    const ZEL::String title = ZEL::GetResString(GetHandle(), 18527, true);
    m_splash = std::make_unique<TrevoSplashWin>(*m_splashImage, title.c_str());
    if (!m_splash->Create()) {
      m_splash.reset();
      return;
    }
    SetWindowPos(m_splash->GetHandle(), HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    m_splash->ShowWindow(SW_SHOWNOACTIVATE);
    UpdateWindow(m_splash->GetHandle());
  } catch (const std::exception &) {
    m_splash.reset();
  }
}

void TrevoApp::CloseSplash() {
  if (m_splash) {
    if (m_splash->GetHandle()) {
      m_splash->ShowWindow(SW_HIDE);
      m_splash->Destroy();
    }
    m_splash.reset();
  }
  if (m_splashDC) {
    SelectObject(m_splashDC, m_splashOldBitmap);
    DeleteDC(m_splashDC);
    m_splashDC = nullptr;
  }
  if (m_splashBitmap) DeleteObject(m_splashBitmap);
  m_splashBitmap = nullptr;
  m_splashOldBitmap = nullptr;
}
