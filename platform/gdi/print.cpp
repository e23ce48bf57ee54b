// Printer DCs: pages drawn at the printer's resolution. To a PDF file each page goes as
// vectors and text (its calls kept as a metafile, played through SVG onto Qt's PDF writer),
// or as its raster where that fails. To a CUPS queue through Qt's print support: as the same
// vectors and text where the queue's job is a PDF (a CUPS queue's is), else as the raster.
#include "platform/gdi/print.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QPageSize>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtSvg/QSvgRenderer>
#include <QtPrintSupport/QPrinter>
#include <QtPrintSupport/QPrinterInfo>

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "platform/base/utf16.h"
#include "platform/gdi/emf_internal.h"
#include "platform/gdi/metafile.h"
#include "platform/gdi/print_internal.h"
#include "platform/gdi/printers.h"
#include "platform/gdi/qtbridge_internal.h"
#include "platform/kernel/environment.h"

namespace qv::gdi {

namespace {

std::atomic<int> g_dpi{300};

struct Job : PrintJob {
  std::u16string outputFromDC;
  std::string path, part;
  // A job to a PDF file: the writer over its file, and the painter of its pages.
  std::unique_ptr<QFile> file;
  std::unique_ptr<QPdfWriter> writer;
  std::unique_ptr<QPainter> painter;
  std::u16string device, title;
  // A job to a CUPS queue.
  std::unique_ptr<QPrinter> queue;
  std::unique_ptr<QPainter> queuePainter;
  bool queueTakesPdf = false;  // the queue's painter writes a PDF job
  bool inDoc = false, inPage = false, failed = false;
  int pages = 0;
  double paperWmm = 210, paperHmm = 297;
  bool EndQueue(bool abort);
  bool EndFile();
  ~Job() override {
    EndQueue(true);
    EndFile();
    if (!part.empty()) std::remove(part.c_str());
  }
};

// Ends the PDF file's writer; false when a write to the file failed.
bool Job::EndFile() {
  if (!writer) return true;
  bool ok = painter && painter->isActive() && painter->end();
  painter.reset();
  writer.reset();
  ok = ok && file->flush() && file->error() == QFileDevice::NoError;
  file->close();
  ok = ok && file->error() == QFileDevice::NoError;
  file.reset();
  return ok;
}

// Ends a queue job (aborted: nothing is printed); false when the queue refused it.
bool Job::EndQueue(bool abort) {
  if (!queue) return true;
  if (abort) queue->abort();
  bool ok = queuePainter && queuePainter->isActive() && queuePainter->end();
  queuePainter.reset();
  queue.reset();
  return ok;
}

// A page's texts as text over its vectors, at the page's pixels from origin.
void DrawTexts(QPainter &painter, QPointF origin, const std::vector<PageText> &texts) {
  for (const PageText &t : texts) {
    if (t.text.empty() || !(t.em > 0)) continue;
    QFont font(QString::fromUtf16(t.face.empty() ? t.mappedFace.c_str() : t.face.c_str()));
    if (!t.mappedFace.empty())
      font.setFamilies({font.family(), QString::fromUtf16(t.mappedFace.c_str())});
    font.setPixelSize(std::max(1, int(std::lround(t.em))));
    font.setBold(t.bold);
    font.setItalic(t.italic);
    font.setUnderline(t.underline);
    font.setStrikeOut(t.strikeOut);
    painter.save();
    painter.setFont(font);
    painter.setPen(QColor(GetRValue(t.color), GetGValue(t.color), GetBValue(t.color)));
    painter.translate(origin + QPointF(t.x, t.y));
    if (t.rotation != 0) painter.rotate(-t.rotation);
    const QString text = QString::fromUtf16(t.text.c_str(), qsizetype(t.text.size()));
    const QFontMetricsF metrics(font, painter.device());
    const double width = metrics.horizontalAdvance(text);
    const double dx = t.anchor == 2 ? -width : t.anchor == 1 ? -width / 2 : 0;
    const double dy = t.baseline == 1 ? metrics.ascent() : t.baseline == 2 ? -metrics.descent() : 0;
    painter.drawText(QPointF(dx, dy), text);
    painter.restore();
  }
}

// The page's metafile, when one was kept, as vectors and text into area of the painter;
// false when there is none or it cannot be played (the page then goes as its raster).
bool DrawPageVectors(DC *dc, QPainter &painter, const QRectF &area) {
  std::vector<uint8_t> svg;
  std::vector<PageText> texts;
  if (HENHMETAFILE emf = EndPageMetafile(dc)) {
    svg = EnhMetaFileToSvgAndTexts(emf, dc->caps.horzRes, dc->caps.vertRes, &texts);
    DeleteEnhMetaFile(emf);
  }
  if (svg.empty()) return false;
  QSvgRenderer vectors(
      QByteArray(reinterpret_cast<const char *>(svg.data()), static_cast<qsizetype>(svg.size())));
  if (!vectors.isValid()) return false;
  vectors.render(&painter, area);
  DrawTexts(painter, area.topLeft(), texts);
  return true;
}

// The page's raster into area of the painter.
void DrawPageRaster(DC *dc, QPainter &painter, const QRectF &area) {
  QImage img(reinterpret_cast<const uchar *>(dc->page.data()), dc->caps.horzRes, dc->caps.vertRes,
             dc->caps.horzRes * 4, QImage::Format_ARGB32_Premultiplied);
  painter.drawImage(area, img.convertToFormat(QImage::Format_RGB32));
}

Job *JobOf(DC *dc) {
  return dc && dc->kind == DCKind::Printer ? static_cast<Job *>(dc->print.get()) : nullptr;
}

}  // namespace

void SetDefaultPrinterDpi(int dpi) {
  if (dpi > 0) g_dpi = dpi;
}

HDC CreatePrinterDC(const char16_t *device, const char16_t *output, const DEVMODEW *mode) {
  DC *dc = NewDC(DCKind::Printer);
  auto job = std::make_unique<Job>();
  if (device) job->device = device;
  if (output) job->outputFromDC = output;
  int dpi = g_dpi;
  if (mode && (mode->dmFields & DM_PRINTQUALITY) && mode->dmPrintQuality > 0)
    dpi = std::min<int>(mode->dmPrintQuality, 1200);
  double w, h;
  PaperOfDevMode(mode, w, h);
  job->paperWmm = w;
  job->paperHmm = h;
  Caps &c = dc->caps;
  c.logX = c.logY = dpi;
  c.technology = DT_RASPRINTER;
  c.bitsPixel = 24;
  c.physW = Round(w * dpi / 25.4);
  c.physH = Round(h * dpi / 25.4);
  c.offX = c.offY = Round(dpi / 6.0);  // a sixth of an inch unprintable at each edge
  c.horzRes = c.physW - 2 * c.offX;
  c.vertRes = c.physH - 2 * c.offY;
  c.horzSizeMM = Round(c.horzRes * 25.4 / dpi);
  c.vertSizeMM = Round(c.vertRes * 25.4 / dpi);
  dc->print = std::move(job);
  return static_cast<HDC>(Handle(dc));
}

void AbortPrinting(DC *dc) {
  dc->print.reset();  // the job removes its partial file
  dc->page.clear();
  dc->emf.reset();
}

std::u16string PrinterOutputPath(HDC h) {
  auto dc = GetDC_(h);
  Job *j = JobOf(dc);
  return j && !j->path.empty() ? qv::Utf8ToUtf16(j->path) : std::u16string();
}

}  // namespace qv::gdi

using namespace qv::gdi;

int StartDocW(HDC h, const DOCINFOW *doc) {
  auto dc = GetDC_(h);
  Job *j = JobOf(dc);
  if (!j || j->inDoc) return SP_ERROR;
  std::u16string out = doc && doc->lpszOutput ? std::u16string(doc->lpszOutput) : j->outputFromDC;
  j->title = doc && doc->lpszDocName ? std::u16string(doc->lpszDocName) : std::u16string();
  if (out.empty() && IsSystemQueue(j->device.c_str())) {
    // To the queue: the pages as drawn, lossless, at the DC's resolution on its paper.
    EnsureQt();
    QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromUtf16(j->device.c_str()));
    if (info.isNull()) return SP_ERROR;
    j->queue = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    j->queue->setFullPage(true);
    j->queue->setResolution(dc->caps.logX);
    j->queue->setPageSize(QPageSize(QSizeF(j->paperWmm, j->paperHmm), QPageSize::Millimeter));
    j->queue->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    j->queue->setDocName(QString::fromUtf16(j->title.c_str()));
    j->queue->setCreator(QStringLiteral("Quorvane"));
    j->queuePainter = std::make_unique<QPainter>();
    if (!j->queuePainter->begin(j->queue.get())) {
      j->queuePainter.reset();
      j->queue.reset();
      return SP_ERROR;
    }
    j->queuePainter->setRenderHint(QPainter::LosslessImageRendering);
    const QPaintEngine *engine = j->queuePainter->paintEngine();
    j->queueTakesPdf = engine && engine->type() == QPaintEngine::Pdf;
    j->failed = false;
    j->inDoc = true;
    j->pages = 0;
    static std::atomic<int> queueJobs{0};
    return ++queueJobs;
  }
  if (out.empty()) {
    std::string tmp = qv::EnvValue("TMPDIR").value_or("");
    if (tmp.empty()) tmp = "/tmp";
    std::string name = tmp + "/quorvane-print-" +
                       std::to_string(getpid()) + "-" +
                       std::to_string(reinterpret_cast<uintptr_t>(dc.get()) & 0xFFFFFF) + ".pdf";
    out = qv::Utf8ToUtf16(name);
  }
  j->path = qv::Utf16ToUtf8(out);
  j->part = j->path + ".part";
  EnsureQt();
  j->file = std::make_unique<QFile>(QString::fromStdString(j->part));
  if (j->file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    j->writer = std::make_unique<QPdfWriter>(j->file.get());
    j->writer->setResolution(dc->caps.logX);
    j->writer->setPageSize(QPageSize(QSizeF(j->paperWmm, j->paperHmm), QPageSize::Millimeter,
                                     QString(), QPageSize::ExactMatch));
    j->writer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    j->writer->setTitle(QString::fromUtf16(j->title.c_str()));
    j->writer->setCreator(QStringLiteral("Quorvane"));
    j->painter = std::make_unique<QPainter>();
    if (!j->painter->begin(j->writer.get()))
      j->painter.reset();
    else
      j->painter->setRenderHint(QPainter::LosslessImageRendering);  // bitmaps kept exact
  }
  if (!j->painter) {
    j->painter.reset();
    j->writer.reset();
    j->file.reset();
    std::remove(j->part.c_str());
    j->part.clear();
    return SP_OUTOFDISK;
  }
  j->failed = false;
  j->inDoc = true;
  j->pages = 0;
  static std::atomic<int> jobs{0};
  return ++jobs;
}

int StartPage(HDC h) {
  auto dc = GetDC_(h);
  Job *j = JobOf(dc);
  if (!j || !j->inDoc || j->inPage) return SP_ERROR;
  dc->page.assign(static_cast<size_t>(dc->caps.horzRes) * dc->caps.vertRes, 0xFFFFFFFFu);
  if (j->writer || (j->queue && j->queueTakesPdf)) BeginPageMetafile(dc);
  j->inPage = true;
  return 1;
}

int EndPage(HDC h) {
  auto dc = GetDC_(h);
  Job *j = JobOf(dc);
  if (!j || !j->inPage) return SP_ERROR;
  const QRectF area(dc->caps.offX, dc->caps.offY, dc->caps.horzRes, dc->caps.vertRes);
  if (j->queue) {
    if (j->pages > 0 && !j->queue->newPage()) j->failed = true;
    if (!j->queueTakesPdf || !DrawPageVectors(dc, *j->queuePainter, area))
      DrawPageRaster(dc, *j->queuePainter, area);
  } else if (j->writer) {
    if (j->pages > 0 && !j->writer->newPage()) j->failed = true;
    if (!DrawPageVectors(dc, *j->painter, area)) DrawPageRaster(dc, *j->painter, area);
  }
  ++j->pages;
  j->inPage = false;
  dc->page.clear();
  return j->failed ? SP_OUTOFDISK : 1;
}

int EndDoc(HDC h) {
  auto dc = GetDC_(h);
  Job *j = JobOf(dc);
  if (!j || !j->inDoc) return SP_ERROR;
  if (j->inPage) EndPage(h);
  if (j->queue) {
    bool sent = j->EndQueue(false) && !j->failed;
    j->inDoc = false;
    return sent ? 1 : SP_ERROR;
  }
  bool ok = j->EndFile() && !j->failed;
  j->inDoc = false;
  if (!ok || std::rename(j->part.c_str(), j->path.c_str()) != 0) {
    std::remove(j->part.c_str());
    j->part.clear();
    return SP_OUTOFDISK;
  }
  j->part.clear();
  return 1;
}

int AbortDoc(HDC h) {
  auto dc = GetDC_(h);
  Job *j = JobOf(dc);
  if (!j) return SP_ERROR;
  j->EndQueue(true);
  j->EndFile();
  if (!j->part.empty()) std::remove(j->part.c_str());
  j->part.clear();
  j->inDoc = j->inPage = false;
  dc->page.clear();
  dc->emf.reset();
  return 1;
}
