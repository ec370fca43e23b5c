// The reference of the start-up and idle benchmarks: the least a Qt Widgets program does to
// show a window (a label and a button in a layout, at the console's default size).
//   --report-first-paint   print when the window was first painted, then quit
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include "app/first_paint_report.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel(QStringLiteral("Minimal Qt Widgets window")));
  layout->addWidget(new QPushButton(QStringLiteral("OK")));
  window.resize(1040, 700);
  if (QApplication::arguments().contains(QStringLiteral("--report-first-paint")))
    new dsp::gui::FirstPaintReport(&window);
  window.show();
  return QApplication::exec();
}
