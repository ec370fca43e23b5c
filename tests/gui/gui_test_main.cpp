/*
 * Starts a QApplication on the offscreen platform unless QT_QPA_PLATFORM is already set, names the
 * application, then runs the registered test classes.
 */
#include <QApplication>
#include <QtTest>

int RunRegisteredTests(int argc, char** argv);

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("dsp-console-tests"));
  QApplication::setApplicationName(QStringLiteral("gui_tests"));
  return RunRegisteredTests(argc, argv);
}
