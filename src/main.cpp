#include <QApplication>

#include "platform/app.h"
#include "table/frmscopa.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  platform::initApplication();
  frmscopa().Show();
  return app.exec();
}
