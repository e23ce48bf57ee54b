// An HTML page laid out by the layer's rich-text engine (an HTML 4 and CSS 2.1 subset:
// headings, tables, images, anchors; no scripts). Addresses the page refers to are resolved
// against its base address and fetched through the resource callback; nothing is fetched
// from the network. Coordinates are device pixels of the page at the set scale.
//
// Threads: the GUI thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/gdi/gdidefs.h"

namespace qv::gdi {

class HtmlDocument {
 public:
  // Address (absolute) -> bytes and MIME type; false when there is no such resource.
  using ResourceCallback =
      std::function<bool(const std::u16string &address, std::string *bytes, std::u16string *mime)>;

  HtmlDocument();
  ~HtmlDocument();
  HtmlDocument(const HtmlDocument &) = delete;
  HtmlDocument &operator=(const HtmlDocument &) = delete;

  void SetResourceCallback(ResourceCallback callback);
  // Device pixels per CSS pixel (DPI / 96); takes effect at the next Layout.
  void SetScale(double scale);
  // Replaces the page; relative addresses resolve against `base`.
  void SetHtml(const std::u16string &html, const std::u16string &base);
  // Plain text shown as a page (for resources that are not HTML).
  void SetPlainText(const std::u16string &text, const std::u16string &base);
  // Lays the page out to a width in device pixels.
  void Layout(int width);
  // The laid-out page's size in device pixels.
  SIZE ContentSize() const;
  // Draws the page part `clip` (page coordinates) over a white ground, with the page's
  // origin at (x, y) of the DC.
  void Draw(HDC dc, int x, int y, const RECT &clip) const;
  // The link address (as written) under a page point; empty when none.
  std::u16string AnchorAt(int x, int y) const;
  // An address resolved against the base.
  std::u16string Resolve(const std::u16string &address) const;
  // The page's <title>; empty when it has none.
  std::u16string Title() const;
  const std::u16string &Base() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv::gdi
