// The yardstick for start-up and memory: a bare Qt window of the game's size
// with a menu bar and a line of text, painted plain green, that waits. It has
// what any Qt game window has (fonts, a menu bar, the style) and nothing of
// the game. bench/peer_probe times and weighs it from outside like the game.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>

namespace {
class Surface : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 112, 0));
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Waiting for the player"));
  }
};
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow w;
  for (const char* title : {"Game", "Options", "Music", "Help"}) {
    QMenu* menu = w.menuBar()->addMenu(QString::fromLatin1(title));
    for (const char* item : {"First", "Second", "Third"}) menu->addAction(QString::fromLatin1(item));
  }
  w.setCentralWidget(new Surface);
  // the game opens maximized, so it fills the screen even with no window manager
  w.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
  w.show();
  return app.exec();
}
