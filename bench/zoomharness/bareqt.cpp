// The running-program zoom benchmark's baseline: a bare Qt window of the given size that, on
// each key press, puts a new full image to the display through its backing store, as the
// program's presenter does, and logs the flush as the program does (QUORVANE_FLUSH_LOG).
//   zoom_bareqt <width> <height>
#include <QtGui/QBackingStore>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QWindow>
#include <QtGui/qevent.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

void LogFlush() {
  static FILE *log = [] {
    const char *path = std::getenv("QUORVANE_FLUSH_LOG");
    return path && *path ? std::fopen(path, "a") : nullptr;
  }();
  if (!log) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::fprintf(log, "%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
  std::fflush(log);
}

class Window : public QWindow {
 public:
  Window() : store_(this) { setSurfaceType(QSurface::RasterSurface); }

 protected:
  void exposeEvent(QExposeEvent *) override {
    if (isExposed()) Put();
  }
  void keyPressEvent(QKeyEvent *) override {
    ++frame_;
    Put();
  }

 private:
  // A new image, made as a view makes one (a cleared surface with a trace), then flushed.
  void Put() {
    if (image_.size() != size()) image_ = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    image_.fill(QColor(0xF0, 0xF0, 0xF0));
    auto *px = reinterpret_cast<uint32_t *>(image_.bits());
    const int w = image_.width(), h = image_.height();
    for (int x = 0; x < w; ++x) px[size_t((x * 7 + frame_ * 13) % h) * w + x] = 0xFF000080u;
    if (store_.size() != size()) store_.resize(size());
    const QRect all(QPoint(0, 0), size());
    store_.beginPaint(all);
    QPainter p(store_.paintDevice());
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, image_);
    p.end();
    store_.endPaint();
    store_.flush(all);
    LogFlush();
  }
  QBackingStore store_;
  QImage image_;
  int frame_ = 0;
};

}  // namespace

int main(int argc, char **argv) {
  QGuiApplication app(argc, argv);
  Window window;
  window.setTitle("Bare");
  window.resize(argc > 2 ? std::atoi(argv[1]) : 1600, argc > 2 ? std::atoi(argv[2]) : 900);
  window.show();
  return app.exec();
}
