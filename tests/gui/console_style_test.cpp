// The console's style draws group box frames itself: every frame must come out pixel for pixel
// as the base style draws it.
#include "app/console_style.h"

#include <QGroupBox>
#include <QLabel>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

#include "gui_test_support.h"

using dsp::gui::ConsoleStyle;

namespace {

QImage RenderBox(QStyle* style, const QString& title, bool checkable, bool flat, QSize size) {
  QGroupBox box(title);
  box.setStyle(style);
  box.setCheckable(checkable);
  box.setFlat(flat);
  auto* layout = new QVBoxLayout(&box);
  auto* label = new QLabel(QStringLiteral("50"), &box);
  label->setStyle(style);
  layout->addWidget(label);
  box.resize(size);
  return box.grab().toImage();
}

}  // namespace

class ConsoleStyleTest : public QObject {
  Q_OBJECT
 private slots:
  void GroupBoxFramesAsFusionDrawsThem() {
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QVERIFY(fusion);
    ConsoleStyle console(QStyleFactory::create(QStringLiteral("Fusion")));
    QVERIFY(console.DrawsGroupBoxFrames());  // otherwise the comparison below proves nothing
    struct Case {
      const char* title;
      bool checkable, flat;
      QSize size;
    } const cases[] = {
        {"话筒音量", false, false, {90, 160}},  // a ribbon strip
        {"", false, false, {300, 120}},         // untitled, as on the music page
        {"Gain", true, false, {64, 48}},        // checkable, smaller than the image's corners
        {"Flat", false, true, {120, 60}},
    };
    for (const Case& c : cases) {
      const QString title = QString::fromUtf8(c.title);
      const QImage expected = RenderBox(fusion.get(), title, c.checkable, c.flat, c.size);
      const QImage actual = RenderBox(&console, title, c.checkable, c.flat, c.size);
      QVERIFY2(!expected.isNull() && actual == expected, c.title);
    }
  }

  void OtherBaseStylesDrawTheirOwnFrames() {
    ConsoleStyle windows(QStyleFactory::create(QStringLiteral("Windows")));
    QVERIFY(!windows.DrawsGroupBoxFrames());
  }
};

DSP_GUI_TEST(ConsoleStyleTest, "console_style_test");
#include "console_style_test.moc"
