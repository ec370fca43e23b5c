// The room panel on its own: the room drawn to scale, grid lines and labels per room size (never
// cut, never run together), speaker names in both languages, the metre-to-pixel mapping,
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

// 560 x 460: room for a plot of up to 500 x 400 inside the 30-pixel margins.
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

// Every painted text inside the panel and clear of the others.
QString TextFaults(const CSSVolumePanel& panel) {
  const std::vector<PaintedText> texts = panel.Texts();
  for (size_t i = 0; i < texts.size(); ++i) {
    if (!panel.rect().contains(texts[i].rect)) return texts[i].text + QStringLiteral(" clipped");
    for (size_t j = i + 1; j < texts.size(); ++j)
      if (texts[i].rect.intersects(texts[j].rect))
        return texts[i].text + QStringLiteral(" overlaps ") + texts[j].text;
  }
  return {};
}

using Default = std::array<std::pair<float, float>, 9>;
constexpr Default kDefaultRoom = {
    {{0, 0}, {-1, 1}, {0, 1}, {1, 1}, {-1, -1}, {0, -1}, {1, -1}, {-0.5f, 0}, {0.5f, 0}}};

void PlaceDefaultRoom(CSSVolumePanel& panel) {
  panel.SetRoomSize(4, 4);
  for (int o = 0; o < 9; ++o)
    panel.SetObjectPosition(o, kDefaultRoom[o].first, kDefaultRoom[o].second);
}

}  // namespace

Q_DECLARE_METATYPE(CSSVolumePanel::Object)

class SSVolumePanelTest : public QObject {
  Q_OBJECT
 private slots:
  // The room keeps its proportions: a metre across is a metre deep, the plot centred in the
  // room the margins leave.
  void PlotKeepsTheRoomsProportions_data() {
    QTest::addColumn<QSize>("panel");
    QTest::addColumn<float>("width");
    QTest::addColumn<float>("length");
    QTest::newRow("4 x 4 on a wide panel") << QSize(560, 460) << 4.0f << 4.0f;
    QTest::newRow("4 x 4 on a tall panel") << QSize(400, 700) << 4.0f << 4.0f;
    QTest::newRow("10 x 3") << QSize(560, 460) << 10.0f << 3.0f;
    QTest::newRow("1 x 10") << QSize(560, 460) << 1.0f << 10.0f;
    QTest::newRow("5 x 5 small") << QSize(300, 250) << 5.0f << 5.0f;
  }
  void PlotKeepsTheRoomsProportions() {
    QFETCH(QSize, panel);
    QFETCH(float, width);
    QFETCH(float, length);
    CSSVolumePanel p;
    p.resize(panel);
    p.SetRoomSize(width, length);
    const QRect plot = p.Plot();
    const double across = plot.right() - plot.left(), deep = plot.bottom() - plot.top();
    // Whole pixels: the scale of the two directions differs by less than a pixel over the room.
    // Each side is truncated to whole pixels on its own: a pixel either way.
    QVERIFY2(std::abs(across * length - deep * width) <= std::max(width, length),
             qPrintable(QStringLiteral("%1 x %2 px").arg(across).arg(deep)));
    QVERIFY(plot.top() >= CSSVolumePanel::kInset && plot.left() >= CSSVolumePanel::kInset);
    for (const auto& m : p.GridMarks())
      if (!m.label.isEmpty()) QVERIFY(p.rect().contains(m.labelRect));
    QVERIFY(panel.width() - plot.right() >= CSSVolumePanel::kInset);
    QVERIFY(panel.height() - plot.bottom() >= CSSVolumePanel::kInset);
    // One direction fills the room the margins leave.
    QVERIFY(plot.top() == CSSVolumePanel::kInset ||
            panel.width() - plot.right() <= CSSVolumePanel::kInset + 1);
    // Corners of the room map to the plot's corners (within the pixel the mapping truncates).
    QCOMPARE(p.ToPixel(-width / 2, length / 2), plot.topLeft());
    QVERIFY((p.ToPixel(width / 2, -length / 2) - plot.bottomRight()).manhattanLength() <= 2);
  }

  void GridLinesAndLabelsFollowTheRoomSize() {
    using L = QList<QPair<int, QString>>;
    for (float size : {5.0f, 4.0f, 1.0f}) {
      CSSVolumePanel panel;
      Size(panel);
      panel.SetRoomSize(size, size);
      const QRect plot = panel.Plot();
      const int step = static_cast<int>((plot.right() - plot.left()) / size);
      const int xc = (plot.left() + plot.right()) / 2, yc = (plot.top() + plot.bottom()) / 2;
      L vertical, horizontal;
      if (size == 5) {
        // Half a metre from the edges, "-2m" and "+2m" may run into "-2.5m" and "+2.5m".
        vertical = {{xc, "0"},
                    {xc - step, "-1m"},
                    {xc + step, "+1m"},
                    {xc - 2 * step, ""},
                    // (the corner also holds the "-2.5m" of the other axis)
                    {xc + 2 * step, ""},
                    {plot.left(), ""},
                    {plot.right(), "+2.5m"}};
        horizontal = {{yc, "0"},
                      {yc - step, "+1m"},
                      {yc + step, "-1m"},
                      {yc - 2 * step, "+2m"},
                      {yc + 2 * step, "-2m"},
                      {plot.top(), "+2.5m"},
                      {plot.bottom(), "-2.5m"}};
      } else if (size == 4) {
        vertical = {{xc, "0"},
                    {xc - step, "-1m"},
                    {xc + step, "+1m"},
                    {plot.left(), ""},
                    {plot.right(), "+2m"}};
        horizontal = {{yc, "0"},
                      {yc - step, "+1m"},
                      {yc + step, "-1m"},
                      {plot.top(), "+2m"},
                      {plot.bottom(), "-2m"}};
      } else {
        vertical = {{xc, "0"}, {plot.left(), ""}, {plot.right(), "+0.5m"}};
        horizontal = {{yc, "0"}, {plot.top(), "+0.5m"}, {plot.bottom(), "-0.5m"}};
      }
      // An expected "" is a label that may be left out where it would run into a neighbour (the
      // line stays): beside the edges and in the bottom-left corner, which the other axis's
      // edge label shares.
      const auto same = [](const L& actual, const L& want) {
        if (actual.size() != want.size()) return false;
        for (qsizetype i = 0; i < actual.size(); ++i) {
          if (actual[i].first != want[i].first) return false;
          if (actual[i].second != want[i].second && !want[i].second.isEmpty()) return false;
        }
        return true;
      };
      const auto show = [](const L& l) {
        QStringList parts;
        for (const auto& [at, label] : l) parts << QStringLiteral("%1 %2").arg(at).arg(label);
        return parts.join(QStringLiteral(", "));
      };
      QVERIFY2(same(Lines(panel, true), vertical), qPrintable(show(Lines(panel, true))));
      QVERIFY2(same(Lines(panel, false), horizontal), qPrintable(show(Lines(panel, false))));
    }
  }

  // Labels left of the plot end 5 pixels before it and are never cut at the panel's left edge
  // ("+2.5m" must not read ".5m"); labels below the plot sit 3 pixels under it.
  void LabelsSitLeftOfAndBelowThePlot() {
    for (float size : {4.0f, 5.0f, 9.0f}) {
      CSSVolumePanel panel;
      Size(panel);
      panel.SetRoomSize(size, size);
      const QRect plot = panel.Plot();
      for (const auto& m : panel.GridMarks()) {
        if (m.label.isEmpty()) continue;
        if (m.vertical) {
          QCOMPARE(m.labelRect.top(), plot.bottom() + 3);
          QVERIFY(std::abs(m.labelRect.center().x() - m.position) <= 1);
        } else {
          QCOMPARE(m.labelRect.right() + 1, plot.left() - 5);
          QVERIFY(m.labelRect.left() >= 0);
          QVERIFY(std::abs(m.labelRect.center().y() - m.position) <= 1);
        }
      }
    }
  }

  // A deep room on a small panel: lines closer than their labels are wide keep the centre's and
  // the edges' labels and lose the others', so no two run together.
  void CrowdedLabelsAreThinned() {
    CSSVolumePanel panel;
    panel.resize(300, 250);
    panel.SetRoomSize(10, 10);
    QStringList vertical;
    for (const auto& m : panel.GridMarks())
      if (m.vertical && !m.label.isEmpty()) vertical << m.label;
    // "-5m" below the corner gives way to the "-5m" left of it.
    QVERIFY(vertical.contains("0"));
    QVERIFY(vertical.contains("+5m"));
    QVERIFY(vertical.size() < 11);  // some lines go unlabelled
    std::vector<QRect> labels;
    for (const auto& m : panel.GridMarks())
      if (!m.label.isEmpty()) labels.push_back(m.labelRect);
    for (size_t i = 0; i < labels.size(); ++i)
      for (size_t j = i + 1; j < labels.size(); ++j) QVERIFY(!labels[i].intersects(labels[j]));
  }

  // Speaker names in the console's language, none cut off or running onto another, also where
  // the side speakers stand close together.
  void SpeakerNamesStayClearInBothLanguages() {
    for (int language : {0, 1}) {
      for (QSize size : {QSize(560, 460), QSize(330, 260)}) {
        CSSVolumePanel panel;
        panel.resize(size);
        panel.SetLanguage(language);
        PlaceDefaultRoom(panel);
        panel.SetObjectPosition(4, -2, -2);  // in the corner
        const std::vector<PaintedText> names = panel.SpeakerLabels();
        QCOMPARE(names.size(), size_t{8});
        QCOMPARE(names[6].text,
                 language == 1 ? QStringLiteral("SL") : QString::fromUtf8("侧环绕左(SL)"));
        QVERIFY2(TextFaults(panel).isEmpty(), qPrintable(TextFaults(panel)));
      }
    }
  }

  void PaintedLinesUseTheirColours() {
    CSSVolumePanel panel;
    Size(panel);
    panel.SetRoomSize(5, 5);
    const QRect plot = panel.Plot();
    const int step = static_cast<int>((plot.right() - plot.left()) / 5.0);
    const int xc = (plot.left() + plot.right()) / 2, yc = (plot.top() + plot.bottom()) / 2;
    // A row between the +2m and +1m lines, clear of objects and labels.
    const int row = yc - step - step / 2;
    const QImage img = panel.Render();
    struct Pixel {
      int x, y;
      QRgb rgb;
    } pixels[] = {
        {xc - step, row, qRgb(64, 64, 64)},
        {xc + 2 * step, row, qRgb(64, 64, 64)},
        {plot.left(), row, qRgb(128, 128, 128)},
        {plot.right(), row, qRgb(128, 128, 128)},
        {xc - step / 2, yc - 2 * step, qRgb(64, 64, 64)},
        {xc - step / 2, plot.bottom(), qRgb(128, 128, 128)},
        {xc - step + 1, row, qRgb(0, 0, 0)},
    };
    for (const Pixel& p : pixels) QCOMPARE(img.pixel(p.x, p.y), p.rgb);
  }

  void ObjectsMapToPixelsAndFollowResize() {
    CSSVolumePanel panel;
    Size(panel);
    const auto expected = [&](float x, float y, float w, float l) {
      const QRect plot = panel.Plot();
      const float sx = static_cast<float>(plot.right() - plot.left()) / w;
      const float sy = static_cast<float>(plot.bottom() - plot.top()) / l;
      return QPoint(static_cast<int>(static_cast<float>(plot.left()) + sx * (w / 2 + x)),
                    static_cast<int>(static_cast<float>(plot.top()) + sy * (l / 2 - y)));
    };
    panel.SetObjectPosition(1, -1.0f, 1.0f);
    QCOMPARE(QPoint(panel.ObjectAt(1).px, panel.ObjectAt(1).py), expected(-1, 1, 4, 4));
    // The 400-pixel height holds the square room: 100 pixels a metre, 80 pixels from the side.
    QCOMPARE(panel.Plot().height() - 1, 400);
    panel.SetRoomSize(5, 4);
    QCOMPARE(QPoint(panel.ObjectAt(1).px, panel.ObjectAt(1).py), expected(-1, 1, 5, 4));
    panel.resize(460, 360);
    QCOMPARE(QPoint(panel.ObjectAt(1).px, panel.ObjectAt(1).py), expected(-1, 1, 5, 4));
  }

  void ListenerWinsAClickOverASpeaker() {
    CSSVolumePanel panel;
    Size(panel);
    panel.SetObjectPosition(3, 0, 0);  // speaker 3 onto the listener's spot
    const QPoint centre(panel.ObjectAt(0).px, panel.ObjectAt(0).py);
    QSignalSpy picked(&panel, &CSSVolumePanel::ObjectPicked);
    Press(&panel, Qt::LeftButton, centre + QPoint(5, 5));
    QCOMPARE(picked.size(), 1);
    QCOMPARE(picked[0][0].value<CSSVolumePanel::Object>().index, 0);
    QCOMPARE(panel.Picked(), 0);
    Release(&panel, Qt::LeftButton, centre + QPoint(5, 5));

    // Reach is under 16 pixels in both directions; nothing within reach picks nothing.
    panel.SetObjectPosition(3, 1, 1);
    const QPoint s(panel.ObjectAt(3).px, panel.ObjectAt(3).py);
    struct Click {
      QPoint at;
      int object;  // -1: no message
    } clicks[] = {{s + QPoint(15, 15), 3},
                  {s + QPoint(16, 0), -1},
                  {s + QPoint(0, 16), -1},
                  {QPoint(100, 400), -1}};
    for (const Click& c : clicks) {
      picked.clear();
      Press(&panel, Qt::LeftButton, c.at);
      QCOMPARE(picked.size(), c.object < 0 ? 0 : 1);
      if (c.object >= 0) QCOMPARE(picked[0][0].value<CSSVolumePanel::Object>().index, c.object);
      QCOMPARE(panel.Dragging(), c.object >= 0);
      Release(&panel, Qt::LeftButton, c.at);
    }
    Press(&panel, Qt::RightButton, s);
    QVERIFY(!panel.Dragging());
  }

  void DragStopsAtThePlotEdge() {
    CSSVolumePanel panel;
    Size(panel);
    panel.SetObjectPosition(1, -1, 1);
    const QRect plot = panel.Plot();
    const int xc = (plot.left() + plot.right()) / 2, yc = (plot.top() + plot.bottom()) / 2;
    const QPoint start(panel.ObjectAt(1).px, panel.ObjectAt(1).py);
    QSignalSpy moved(&panel, &CSSVolumePanel::ObjectMoved);
    Press(&panel, Qt::LeftButton, start);
    // 100 pixels a metre: 40 pixels right and 50 down of the centre's -1 m, +1 m.
    Move(&panel, QPoint(xc - 60, yc - 50), Qt::LeftButton);
    Move(&panel, {-100, 2000}, Qt::LeftButton);
    Release(&panel, Qt::LeftButton, {-100, 2000});
    Move(&panel, {300, 300});  // after the release: no message
    QCOMPARE(moved.size(), 2);
    const auto first = moved[0][0].value<CSSVolumePanel::Object>();
    QCOMPARE(first.index, 1);
    QCOMPARE(first.x, -0.6f);
    QCOMPARE(first.y, 0.5f);
    const auto last = moved[1][0].value<CSSVolumePanel::Object>();
    QCOMPARE(QPoint(last.px, last.py), plot.bottomLeft());
    QCOMPARE(last.x, -2.0f);
    QCOMPARE(last.y, -2.0f);
    QCOMPARE(panel.ObjectAt(1).x, -2.0f);
  }

  void DefaultRoomMatchesReference() {
    CSSVolumePanel panel;
    panel.resize(600, 450);
    panel.SetFonts({kPinnedFont, kPinnedFont});
    PlaceDefaultRoom(panel);
    const QString fault = CompareWithReference(panel.Render(), kReference);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
  }
};

DSP_GUI_TEST(SSVolumePanelTest, "ss_volume_panel_test");
#include "ss_volume_panel_test.moc"
