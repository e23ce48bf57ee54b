// The start-up benchmark's baseline: a bare Qt program that shows one window and, once the
// window's first paint has reached the display, writes "painted" and ends.
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QRasterWindow>

#include <cstdio>

namespace {

class Window : public QRasterWindow {
 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter(this).fillRect(QRect(QPoint(0, 0), size()), QColor(0xF0, 0xF0, 0xF0));
    if (reported_) return;
    reported_ = true;
    // After this paint is flushed to the window.
    QTimer::singleShot(0, [] {
      std::puts("painted");
      std::fflush(stdout);
      QGuiApplication::quit();
    });
  }

 private:
  bool reported_ = false;
};

}  // namespace

int main(int argc, char **argv) {
  QGuiApplication app(argc, argv);
  Window window;
  window.setTitle("Bare");
  window.resize(1024, 700);
  window.show();
  return app.exec();
}
