#include <QApplication>

#include "table/frmscopa.h"
#include "platform/app.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  platform::initApplication();
  frmscopa().Show();
  return app.exec();
}
