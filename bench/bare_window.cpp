// The yardstick for start-up and memory: a bare Qt window of the game's size
// that paints itself plain green and waits, nothing of the game in it.
// bench/peer_probe times and weighs it from outside like the game.
#include <QApplication>
#include <QMainWindow>
#include <QPainter>
#include <QScreen>

namespace {
class Surface : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 112, 0)); }
};
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow w;
  w.setCentralWidget(new Surface);
  // the game opens maximized, so it fills the screen even with no window manager
  w.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
  w.show();
  return app.exec();
}
