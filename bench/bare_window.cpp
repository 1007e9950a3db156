// The yardstick for start-up and memory: a bare Qt window of the game's size
// that paints once, prints the wall clock of that first frame and its peak
// resident size, and leaves.
#include <sys/resource.h>
#include <time.h>

#include <QApplication>
#include <QMainWindow>
#include <QPainter>
#include <cstdio>
#include <cstdlib>

namespace {
class Surface : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), QColor(0, 112, 0));
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    std::fprintf(stderr, "first paint %lld.%09ld\npeak rss kb %ld\n", static_cast<long long>(now.tv_sec), now.tv_nsec,
                 u.ru_maxrss);
    std::fflush(stderr);
    std::_Exit(0);
  }
};
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow w;
  w.setCentralWidget(new Surface);
  w.resize(800, 600);
  w.show();
  return app.exec();
}
