// "QvHtmlView": a window that shows HTML pages (the layer's rich-text engine) with scroll
// bars, wheel and keys, a hand cursor over links and focus on a click. Pages under the
// resource prefix come from the resource callback alone; other local pages are files (a path
// or a file: address). An http or https address, as a start address or a link, is never
// fetched: it goes to ShellExecuteW and the view keeps its page.
//
// Pages act through links of the scheme "qvpage:" (only pages the callback served):
// "qvpage:text?t=..." and "qvpage:pair?n=...&t=..." queue a text or a pair and send
// notification 3; "qvpage:close-document" sends 6; "qvpage:close" sends 7. The notifications
// reach the parent as WM_COMMAND with the code in the high word and the view's window in
// lParam, except 7, which carries the view's parent; 2 is sent when a page's title is known.
//
// Threads: the GUI thread.
#pragma once

#include <functional>
#include <string>

#include "platform/win/window.h"

inline constexpr const char16_t *WC_QVHTMLVIEW = u"QvHtmlView";

namespace qv::controls {

inline constexpr WORD kHtmlTitleKnown = 2;
inline constexpr WORD kHtmlTextsQueued = 3;
inline constexpr WORD kHtmlCloseDocument = 6;
inline constexpr WORD kHtmlClose = 7;

struct HtmlViewResources {
  // Addresses beginning with it (case ignored) are the callback's alone.
  std::u16string prefix;
  // Address (absolute, no fragment) -> bytes and MIME type; false when it has none.
  std::function<bool(const std::u16string &address, std::string *bytes, std::u16string *mime)>
      fetch;
};

// Registers the class (also done when the library loads).
void RegisterHtmlView();
void HtmlViewSetResources(HWND view, HtmlViewResources resources);
// Shows the page at the address (relative addresses against the current page).
void HtmlViewNavigate(HWND view, const std::u16string &address);
// The current page's title and address (as navigated, resolved).
std::u16string HtmlViewTitle(HWND view);
std::u16string HtmlViewAddress(HWND view);
// Takes the oldest queued text or pair; false when none is left. `more`: others remain.
bool HtmlViewTakeText(HWND view, std::u16string *text, bool *more);
bool HtmlViewTakePair(HWND view, std::u16string *name, std::u16string *text, bool *more);
// The first visible page point (scroll offsets in device pixels).
POINT HtmlViewScroll(HWND view);

}  // namespace qv::controls
