/*
 * Shows an HTML or plain-text page on a device context by having a QTextDocument parse, lay out
 * and paint it. HTML first has its deeply nested tables turned into blocks; the document then asks
 * the resource callback for what the page refers to. The document works in CSS pixels, so the
 * scale is divided out of incoming coordinates and multiplied into sizes and painting. Set the
 * callback before the page, and call Layout after a new page or scale, before measuring, drawing
 * or hit-testing.
 */
#include "platform/gdi/htmldocument.h"

#include <QtCore/QUrl>
#include <QtCore/QVariant>
#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QTextDocument>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "platform/gdi/draw.h"
#include "platform/gdi/qtbridge_internal.h"

namespace qv::gdi {
namespace {

QString Q(const std::u16string &s) {
  return QString(reinterpret_cast<const QChar *>(s.data()), static_cast<qsizetype>(s.size()));
}
std::u16string U(const QString &s) {
  return std::u16string(reinterpret_cast<const char16_t *>(s.utf16()),
                        static_cast<size_t>(s.size()));
}

// The engine lays nested tables out in time exponential in their depth (twenty levels take
// minutes), so a table deeper than this is read as a block.
constexpr int kMaxTableDepth = 8;

// The index of the tag name when s[at] opens a "<table" or "</table" tag, else npos.
size_t TableTagName(const std::u16string &s, size_t at, bool &closing) {
  size_t i = at + 1;
  closing = i < s.size() && s[i] == u'/';
  if (closing) ++i;
  const size_t name = i;
  for (char16_t c : std::u16string_view(u"table"))
    if (i >= s.size() || (s[i++] | 0x20) != c) return std::u16string::npos;
  // The name must end here, so a tag that merely begins with these letters, such as "tablet", is
  // left alone.
  if (i < s.size() && s[i] != u'>' && s[i] != u'/' && s[i] != u' ' && s[i] != u'\t' &&
      s[i] != u'\n' && s[i] != u'\r' && s[i] != u'\f')
    return std::u16string::npos;
  return name;
}

std::u16string FlattenDeepTables(std::u16string html) {
  int depth = 0;
  for (size_t at = html.find(u'<'); at != std::u16string::npos; at = html.find(u'<', at + 1)) {
    bool closing = false;
    const size_t name = TableTagName(html, at, closing);
    if (name == std::u16string::npos) continue;
    // An opening tag is tested before it is counted and a closing tag while its table still
    // counts, so both ends of a pair change together: the ninth nested table sees depth 8 and
    // becomes a div, and its closing tag sees 9 and does too.
    const bool deep = closing ? depth > kMaxTableDepth : depth >= kMaxTableDepth;
    depth = closing ? std::max(0, depth - 1) : depth + 1;
    if (deep) html.replace(name, 5, u"div");
  }
  return html;
}

// Pages the engine asks for are handed to the callback, never fetched.
class Document : public QTextDocument {
 public:
  HtmlDocument::ResourceCallback callback;

 protected:
  QVariant loadResource(int type, const QUrl &name) override {
    if (!callback) return {};
    const QUrl address = baseUrl().resolved(name);
    std::string bytes;
    std::u16string mime;
    if (!callback(U(address.toString()), &bytes, &mime)) return {};
    QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // The type the engine asked for decides the decoding; the callback's MIME type is not
    // consulted, and anything but an image is read as UTF-8 text.
    if (type == QTextDocument::ImageResource) {
      QImage image;
      if (!image.loadFromData(data)) return {};
      return image;
    }
    return QString::fromUtf8(data);
  }
};

}  // namespace

struct HtmlDocument::Impl {
  Document doc;
  double scale = 1;
  std::u16string base;
};

HtmlDocument::HtmlDocument() {
  // This runs before Impl is made because the document and the font need Qt to be set up.
  EnsureQt();
  impl_ = std::make_unique<Impl>();
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(13);
  impl_->doc.setDefaultFont(font);
  impl_->doc.setDocumentMargin(8);
}

HtmlDocument::~HtmlDocument() = default;

void HtmlDocument::SetResourceCallback(ResourceCallback callback) {
  impl_->doc.callback = std::move(callback);
}

// Zero, negative and NaN scales become 1, which keeps the divisions by the scale defined.
void HtmlDocument::SetScale(double scale) { impl_->scale = scale > 0 ? scale : 1; }

void HtmlDocument::SetHtml(const std::u16string &html, const std::u16string &base) {
  impl_->base = base;
  impl_->doc.clear();
  // The base goes in before the HTML because linked style sheets are loaded during parsing.
  impl_->doc.setBaseUrl(QUrl(Q(base)));
  impl_->doc.setHtml(Q(FlattenDeepTables(html)));
}

void HtmlDocument::SetPlainText(const std::u16string &text, const std::u16string &base) {
  impl_->base = base;
  impl_->doc.clear();
  impl_->doc.setBaseUrl(QUrl(Q(base)));
  impl_->doc.setPlainText(Q(text));
}

void HtmlDocument::Layout(int width) {
  // A width of 1200 at scale 1.5 lays out at 800 CSS pixels. The floor of 1 matters because a
  // negative text width means "no fixed width" to Qt.
  impl_->doc.setTextWidth(std::max(1.0, width / impl_->scale));
}

SIZE HtmlDocument::ContentSize() const {
  const QSizeF size = impl_->doc.size();
  return {static_cast<LONG>(std::ceil(size.width() * impl_->scale)),
          static_cast<LONG>(std::ceil(size.height() * impl_->scale))};
}

void HtmlDocument::Draw(HDC dc, int x, int y, const RECT &clip) const {
  const int w = clip.right - clip.left, h = clip.bottom - clip.top;
  if (w <= 0 || h <= 0) return;
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The shift comes before the scale so that it counts in device pixels: at scale 1.5 with
    // clip.left 150, CSS x 110 lands at 165 - 150 = 15 in the image.
    painter.translate(-clip.left, -clip.top);
    painter.scale(impl_->scale, impl_->scale);
    const double s = impl_->scale;
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(clip.left / s, clip.top / s, w / s, h / s);
    painter.setClipRect(context.clip);
    impl_->doc.documentLayout()->draw(&painter, context);
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  // A negative height marks the rows as top-down, the order QImage keeps them in.
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  SetDIBitsToDevice(dc, x + clip.left, y + clip.top, w, h, 0, 0, 0, h, image.constBits(), &info,
                    DIB_RGB_COLORS);
}

std::u16string HtmlDocument::AnchorAt(int x, int y) const {
  const double s = impl_->scale;
  return U(impl_->doc.documentLayout()->anchorAt(QPointF(x / s, y / s)));
}

std::u16string HtmlDocument::Resolve(const std::u16string &address) const {
  return U(impl_->doc.baseUrl().resolved(QUrl(Q(address))).toString());
}

std::u16string HtmlDocument::Title() const {
  return U(impl_->doc.metaInformation(QTextDocument::DocumentTitle));
}

// The reference is to the stored string, which the next SetHtml or SetPlainText overwrites.
const std::u16string &HtmlDocument::Base() const { return impl_->base; }

}  // namespace qv::gdi
