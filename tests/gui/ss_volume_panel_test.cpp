// The room panel on its own: grid lines and labels per room size, the metre-to-pixel mapping,
// picking (listener first), dragging held inside the plot, and the painted default room against
// a reference image.
#include "widgets/ss_volume_panel.h"

#include <QImage>
#include <QSignalSpy>
#include <QtTest>
#include <cstdlib>

#include "gui_test_support.h"
#include "panel_test_support.h"
#include "reference_image.h"

using namespace dsp::gui;
using namespace dsp::gui::test;

namespace {

const QString kReference =
    QStringLiteral(DSP_SOURCE_DIR "/tests/gui/ss_volume_panel_reference.png");

// 560 x 460 gives a 500 x 400 plot from (30, 30) to (530, 430), centred on (280, 230).
void Size(CSSVolumePanel& panel) {
  panel.resize(560, 460);
}

// (position, label) of the lines of one direction, in the order painted.
QList<QPair<int, QString>> Lines(const CSSVolumePanel& panel, bool vertical) {
  QList<QPair<int, QString>> out;
  for (const auto& m : panel.GridMarks())
    if (m.vertical == vertical) out.append({m.position, m.label});
  return out;
}

using Default = std::array<std::pair<float, float>, 9>;
constexpr Default kDefaultRoom = {
    {{0, 0}, {-1, 1}, {0, 1}, {1, 1}, {-1, -1}, {0, -1}, {1, -1}, {-0.5f, 0}, {0.5f, 0}}};

}  // namespace

Q_DECLARE_METATYPE(CSSVolumePanel::Object)

class SSVolumePanelTest : public QObject {
  Q_OBJECT
 private slots:
  void GridLinesAndLabelsFollowTheRoomSize() {
    using L = QList<QPair<int, QString>>;
    struct Case {
      float size;
      L vertical;    // width 500 px wide
      L horizontal;  // length 400 px high
    } cases[] = {
        {5,
         {{280, "0"},
          {180, "-1m"},
          {380, "+1m"},
          {80, "-2m"},
          {480, "+2m"},
          {30, "-2.5m"},
          {530, "+2.5m"}},
         {{230, "0"},
          {150, "+1m"},
          {310, "-1m"},
          {70, "+2m"},
          {390, "-2m"},
          {30, "+2.5m"},
          {430, "-2.5m"}}},
        {4,
         {{280, "0"}, {155, "-1m"}, {405, "+1m"}, {30, "-2m"}, {530, "+2m"}},
         {{230, "0"}, {130, "+1m"}, {330, "-1m"}, {30, "+2m"}, {430, "-2m"}}},
        {1,
         {{280, "0"}, {30, "-0.5m"}, {530, "+0.5m"}},
         {{230, "0"}, {30, "+0.5m"}, {430, "-0.5m"}}},
    };
    for (const Case& c : cases) {
      CSSVolumePanel panel;
      Size(panel);
      panel.SetRoomSize(c.size, c.size);
      QCOMPARE(Lines(panel, true), c.vertical);
      QCOMPARE(Lines(panel, false), c.horizontal);
    }
  }

  void LabelsSitLeftOfAndBelowThePlot() {
    CSSVolumePanel panel;
    Size(panel);
    for (const auto& m : panel.GridMarks()) {
      if (m.vertical) {
        QCOMPARE(m.labelRect.top(), 433);
        QVERIFY(std::abs(m.labelRect.center().x() - m.position) <= 1);
      } else {
        QCOMPARE(m.labelRect.right() + 1, 25);
        QVERIFY(std::abs(m.labelRect.center().y() - m.position) <= 1);
      }
    }
  }

  void PaintedLinesUseTheirColours() {
    CSSVolumePanel panel;
    Size(panel);
    panel.SetRoomSize(5, 5);
    // Rows between objects and labels: 100 is between the +2m and +1m lines of the 5 m room.
    const QImage img = panel.Render();
    struct Pixel {
      int x, y;
      QRgb rgb;
    } pixels[] = {
        {180, 100, qRgb(64, 64, 64)},   {480, 100, qRgb(64, 64, 64)},
        {30, 100, qRgb(128, 128, 128)}, {530, 100, qRgb(128, 128, 128)},
        {100, 70, qRgb(64, 64, 64)},    {100, 430, qRgb(128, 128, 128)},
        {181, 100, qRgb(0, 0, 0)},
    };
    for (const Pixel& p : pixels) QCOMPARE(img.pixel(p.x, p.y), p.rgb);
  }

  void ObjectsMapToPixelsAndFollowResize() {
    CSSVolumePanel panel;
    Size(panel);
    panel.SetObjectPosition(1, -1.0f, 1.0f);
    QCOMPARE(QPoint(panel.ObjectAt(1).px, panel.ObjectAt(1).py), QPoint(155, 130));
    panel.SetRoomSize(5, 4);
    QCOMPARE(QPoint(panel.ObjectAt(1).px, panel.ObjectAt(1).py), QPoint(180, 130));
    panel.resize(460, 360);  // plot 400 x 300
    QCOMPARE(QPoint(panel.ObjectAt(1).px, panel.ObjectAt(1).py), QPoint(150, 105));
  }

  void ListenerWinsAClickOverASpeaker() {
    CSSVolumePanel panel;
    Size(panel);
    panel.SetObjectPosition(3, 0, 0);  // speaker 3 onto the listener's spot
    QSignalSpy picked(&panel, &CSSVolumePanel::ObjectPicked);
    Press(&panel, Qt::LeftButton, {285, 235});
    QCOMPARE(picked.size(), 1);
    QCOMPARE(picked[0][0].value<CSSVolumePanel::Object>().index, 0);
    QCOMPARE(panel.Picked(), 0);
    Release(&panel, Qt::LeftButton, {285, 235});

    // Reach is under 16 pixels in both directions; nothing within reach picks nothing.
    panel.SetObjectPosition(3, 1, 1);  // (405, 130)
    struct Click {
      QPoint at;
      int object;  // -1: no message
    } clicks[] = {{{420, 145}, 3}, {{421, 130}, -1}, {{405, 146}, -1}, {{100, 400}, -1}};
    for (const Click& c : clicks) {
      picked.clear();
      Press(&panel, Qt::LeftButton, c.at);
      QCOMPARE(picked.size(), c.object < 0 ? 0 : 1);
      if (c.object >= 0) QCOMPARE(picked[0][0].value<CSSVolumePanel::Object>().index, c.object);
      QCOMPARE(panel.Dragging(), c.object >= 0);
      Release(&panel, Qt::LeftButton, c.at);
    }
    Press(&panel, Qt::RightButton, {405, 130});
    QVERIFY(!panel.Dragging());
  }

  void DragStopsAtThePlotEdge() {
    CSSVolumePanel panel;
    Size(panel);
    panel.SetObjectPosition(1, -1, 1);
    QSignalSpy moved(&panel, &CSSVolumePanel::ObjectMoved);
    Press(&panel, Qt::LeftButton, {155, 130});
    Move(&panel, {205, 180}, Qt::LeftButton);
    Move(&panel, {-100, 2000}, Qt::LeftButton);
    Release(&panel, Qt::LeftButton, {-100, 2000});
    Move(&panel, {300, 300});  // after the release: no message
    QCOMPARE(moved.size(), 2);
    const auto first = moved[0][0].value<CSSVolumePanel::Object>();
    QCOMPARE(first.index, 1);
    QCOMPARE(first.x, -0.6f);  // (205 - 280) / 125
    QCOMPARE(first.y, 0.5f);   // (230 - 180) / 100
    const auto last = moved[1][0].value<CSSVolumePanel::Object>();
    QCOMPARE(QPoint(last.px, last.py), QPoint(30, 430));
    QCOMPARE(last.x, -2.0f);
    QCOMPARE(last.y, -2.0f);
    QCOMPARE(panel.ObjectAt(1).x, -2.0f);
  }

  void DefaultRoomMatchesReference() {
    CSSVolumePanel panel;
    panel.resize(600, 450);
    panel.SetFonts({kPinnedFont, kPinnedFont});
    panel.SetRoomSize(4, 4);
    for (int o = 0; o < 9; ++o)
      panel.SetObjectPosition(o, kDefaultRoom[o].first, kDefaultRoom[o].second);
    const QString fault = CompareWithReference(panel.Render(), kReference);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
  }
};

DSP_GUI_TEST(SSVolumePanelTest, "ss_volume_panel_test");
#include "ss_volume_panel_test.moc"
