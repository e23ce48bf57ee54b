// The splash: the version line and notices painted into the start-up image, the start-up
// messages written over it, and the splash window (which also answers IProgress).
//
// Threads: GUI thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/com/refcount.h"
#include "platform/owl/windows/splashwi.h"
#include "platform/win/hooks.h"
#include "utility/progress.h"
#include "utility/text/zelstring.h"

enum class SplashVersionType { Release, ReleaseCandidate, Beta, Alpha, Development, BadVersion };

// "v" followed by the module's product version, or "BadVersion" when it has none.
ZEL::String SplashVersionText(HINSTANCE module);

// The type a version text names by whole words, in any case, tested in this order: "alpha",
// "beta", "dev" or "development", "final" (a release candidate); any other text is a
// release. (Words, not parts of words: "9.0 Betamax" or "Revision" name no type.)
SplashVersionType VersionTypeOf(const std::u16string &versionText);

// The build date of string 21000 ("M/D/YYYY time", "\" also separating): month, day, year.
// "Bogus version" means the current day. A year below 100 (or unreadable) gives no date.
struct SplashBuildDate {
  int month = 0, day = 0, year = 0;
  bool valid = false;
};
SplashBuildDate ParseBuildDate(const std::u16string &text);

// The version line: the version text, ", " with a custom splash (else " "), the date text and
// " ", the copyright, then the special-build text and "\n" when there is one.
std::u16string SplashVersionLine(const std::u16string &versionText, bool customSplash,
                                 const std::u16string &dateText, const std::u16string &copyright,
                                 const std::u16string &specialBuild);

// The pre-release notice of a type from the module's strings 18523/18524 (18720 and 18719
// naming the development and alpha kinds); empty for the other types.
ZEL::String PreReleaseNotice(SplashVersionType type, HMODULE module);

// Where PaintSplashText puts its texts in an image of width w and height h; lineHeight is one
// line of the message font, versionHeight the version line's measured height.
struct SplashTextPlaces {
  RECT version;  // drawn centred with word wrap; its last line ends at baseline
  int baseline;  // h - 40 with the web address line, else h - 28
  POINT url;     // the web address's top centre (shown only with "ShowOEMURL")
  RECT notice;   // left-aligned, from w / 2.4 to w - 8 and 11 to 11 + three lines
  COLORREF versionColour, otherColour;
};
SplashTextPlaces SplashTextLayout(int w, int h, int lineHeight, int versionHeight,
                                  bool customSplash, bool showOemUrl);

inline constexpr COLORREF kSplashBackground = RGB(0, 81, 128);

// Paints the version line, the web address (when "ShowOEMURL" is set) and the notice into
// the device context of an image of width w and height h.
void PaintSplashTexts(HDC dc, int w, int h, const std::u16string &versionLine,
                      const std::u16string &notice, bool customSplash, bool showOemUrl,
                      const std::u16string &oemUrl);

// Paints into an image through a bitmap at the screen's depth, then reads the result back
// into it; the image is left as it was when no bitmap can be made.
void DrawOnImage(owl::TDib &image, const std::function<void(HDC)> &paint);

// Writes a start-up message over the splash window: the cached image copied over the whole
// window first, then the text right-aligned with word wrap from x = 45 to width - 25, its top
// kSplashMessageRise pixels above the bottom edge (above the version and address lines).
inline constexpr int kSplashMessageRise = 96;
void DrawStartupMessage(HWND window, HDC image, const std::u16string &text);

// The splash picture: the file at path when it reads as a bitmap file or a packed bitmap
// (custom is then true), else bitmap 28 of module. False when neither can be had.
bool LoadSplashPicture(const ZEL::String &path, HINSTANCE module, owl::TDib &picture, bool &custom);

class TrevoSplashWin
    : public owl::TSplashWindow,
      public qv::RefCounted<ATL::CComSingleThreadModel, qv::FixedCount<>, IProgress> {
 public:
  // A splash over a copy of the image, its text control starting with title; no caption, a
  // thin border, the image's width and the splash background.
  TrevoSplashWin(const owl::TDib &image, LPCWSTR title);
  ~TrevoSplashWin() override;

  // The window is the application's to delete: the counts are always 1.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP Step() override { return E_NOTIMPL; }
  STDMETHODIMP SetPosition(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP SetMessage(IZELString *text) override;
  STDMETHODIMP StepBy(double) override { return E_NOTIMPL; }
  STDMETHODIMP SetButtonText(IZELString *) override { return E_NOTIMPL; }

  // Closing the splash posts WM_QUIT (exit code 0) and keeps the window.
  bool CanClose() override;

  // While the window exists, a dialog of this thread that is made or becomes active (a
  // start-up question, its answer) takes the splash off the screen before it shows, so that
  // nothing of the program is over the box; the splash shows again once the last of those
  // dialogs is destroyed.
  bool SteppedAside() const { return !m_dialogsOver.empty(); }

 protected:
  void SetupWindow() override;
  owl::TResult WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override;

 private:
  HBRUSH m_background = nullptr;
  static LRESULT DialogWatch(int code, WPARAM wParam, LPARAM lParam);
  void Unwatch();
  HHOOK m_watch = nullptr;
  std::vector<HWND> m_dialogsOver;  // the dialogs the splash stepped aside for
};
