// Printer DCs: pages rasterised at the printer's resolution, streamed to a PDF file, or to a
// CUPS queue through Qt's print support.
#include "platform/gdi/print.h"

#include <QtCore/QString>
#include <QtGui/QImage>
#include <QtGui/QPageSize>
#include <QtGui/QPainter>
#include <QtPrintSupport/QPrinter>
#include <QtPrintSupport/QPrinterInfo>

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/base/utf16.h"
#include "platform/gdi/emf_internal.h"
#include "platform/gdi/pdfout.h"
#include "platform/gdi/print_internal.h"
#include "platform/gdi/printers.h"
#include "platform/gdi/qtbridge_internal.h"

namespace qv::gdi {

namespace {

std::atomic<int> g_dpi{300};

struct Job : PrintJob {
  std::u16string outputFromDC;
  std::string path, part;
  PdfOut pdf;
  std::u16string device, title;
  // A job to a CUPS queue.
  std::unique_ptr<QPrinter> queue;
  std::unique_ptr<QPainter> queuePainter;
  bool inDoc = false, inPage = false, failed = false;
  int pages = 0;
  double paperWmm = 210, paperHmm = 297;
  bool EndQueue(bool abort);
  ~Job() override {
    EndQueue(true);
    pdf.Abandon();
    if (!part.empty()) std::remove(part.c_str());
  }
};

// Ends a queue job (aborted: nothing is printed); false when the queue refused it.
bool Job::EndQueue(bool abort) {
  if (!queue) return true;
  if (abort) queue->abort();
  bool ok = queuePainter && queuePainter->isActive() && queuePainter->end();
  queuePainter.reset();
  queue.reset();
  return ok;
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
    j->failed = false;
    j->inDoc = true;
    j->pages = 0;
    static std::atomic<int> queueJobs{0};
    return ++queueJobs;
  }
  if (out.empty()) {
    const char *tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorvane-print-" +
                       std::to_string(getpid()) + "-" +
                       std::to_string(reinterpret_cast<uintptr_t>(dc.get()) & 0xFFFFFF) + ".pdf";
    out = qv::Utf8ToUtf16(name);
  }
  j->path = qv::Utf16ToUtf8(out);
  j->part = j->path + ".part";
  if (!j->pdf.Begin(j->part, j->title)) {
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
  j->inPage = true;
  return 1;
}

int EndPage(HDC h) {
  auto dc = GetDC_(h);
  Job *j = JobOf(dc);
  if (!j || !j->inPage) return SP_ERROR;
  constexpr double kPt = 72.0 / 25.4;
  double dpi = dc->caps.logX;
  if (j->queue) {
    if (j->pages > 0 && !j->queue->newPage()) j->failed = true;
    QImage img(reinterpret_cast<const uchar *>(dc->page.data()), dc->caps.horzRes, dc->caps.vertRes,
               dc->caps.horzRes * 4, QImage::Format_ARGB32_Premultiplied);
    j->queuePainter->drawImage(QPointF(dc->caps.offX, dc->caps.offY),
                               img.convertToFormat(QImage::Format_RGB32));
  } else if (!j->pdf.Page(j->paperWmm * kPt, j->paperHmm * kPt, dc->page.data(), dc->caps.horzRes,
                          dc->caps.vertRes, dc->caps.offX * 72.0 / dpi, dc->caps.offY * 72.0 / dpi,
                          dc->caps.logX))
    j->failed = true;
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
  bool ok = j->pdf.End() && !j->failed;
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
  j->pdf.Abandon();
  if (!j->part.empty()) std::remove(j->part.c_str());
  j->part.clear();
  j->inDoc = j->inPage = false;
  dc->page.clear();
  return 1;
}
