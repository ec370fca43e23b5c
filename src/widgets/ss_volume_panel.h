// The surround room drawn to scale: a metre grid, the listener and the eight speakers, any of
// which the user drags with the left button. The panel only shows positions and reports picks and
// moves; the page owning it stores them and computes the levels. A metre is as long across as it
// is deep, so the plot keeps the room's proportions inside the panel; the grid labels and speaker
// names are placed so that none is cut off or runs onto another.
#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>
#include <array>
#include <vector>

#include "widgets/painted_text.h"

namespace dsp::gui {

class CSSVolumePanel final : public QWidget, public PaintedTexts {
  Q_OBJECT
 public:
  static constexpr int kObjects = 9;  // 0 the listener, 1..8 the speakers
  static constexpr int kInset = 30;   // least pixels between the client edge and the plot
  static constexpr int kPickReach = 16;
  static constexpr QSize kListenerImage{30, 40};
  static constexpr QSize kSpeakerImage{24, 35};

  struct Object {
    int index = 0;
    int px = 0, py = 0;  // pixel position in the client area
    float x = 0, y = 0;  // metres from the room's centre, y towards the front
  };

  // One line of the grid and its label, as painted.
  struct GridMark {
    bool vertical = false;  // a line of constant X (vertical on screen)
    int position = 0;       // its pixel column (vertical) or row
    QString label;          // empty where it would run onto a label of more weight
    bool edge = false;      // the plot's edge, drawn lighter
    QRect labelRect;
  };

  // Font families; tests pin them for pixel comparisons.
  struct Fonts {
    QString grid = QStringLiteral("Tahoma");
    QString text = QStringLiteral("Arial");  // speaker numbers and labels
  };

  explicit CSSVolumePanel(QWidget* parent = nullptr);

  void SetRoomSize(float width, float length);
  // Speaker names in the console's language (0 Chinese, 1 English).
  void SetLanguage(int language);
  float RoomWidth() const { return width_; }
  float RoomLength() const { return length_; }
  void SetObjectPosition(int o, float x, float y);
  const Object& ObjectAt(int o) const;
  bool Dragging() const { return dragging_; }
  int Picked() const { return picked_; }

  // The room's rectangle: its corners are the room's corners, (left, top) the front left.
  QRect Plot() const;
  QPoint ToPixel(float x, float y) const;
  std::vector<GridMark> GridMarks() const;
  // The speaker names where they are painted, speakers 1..8 in order.
  std::vector<PaintedText> SpeakerLabels() const;
  std::vector<PaintedText> Texts() const override;
  void SetFonts(const Fonts& fonts);
  // The whole panel as painted, for screenshots and tests.
  QImage Render();

  static QColor SpeakerColor(int k);
  static QString SpeakerLabel(int k, int language = 0);

 signals:
  // The left button went down on an object (the page's message 2258).
  void ObjectPicked(const dsp::gui::CSSVolumePanel::Object& object);
  // A dragged object moved; the record already holds the new position (message 2259).
  void ObjectMoved(const dsp::gui::CSSVolumePanel::Object& object);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void Paint(class QPainter& p);
  void PaintBackground();
  void PaintObjects(QPainter& p);
  void PlaceAll() const;
  // A hidden widget gets its resize event only when shown; positions follow the size at once.
  void EnsurePlaced() const;
  QFont GridFont() const;
  QFont LabelFont() const;
  // Room for the widest label left of the plot.
  int LeftMargin() const;

  float width_ = 4, length_ = 4;
  mutable std::array<Object, kObjects> objects_{};
  mutable QSize placedFor_;  // the size the pixel positions were computed for
  bool dragging_ = false;
  int picked_ = -1;
  Fonts fonts_;
  int language_ = 0;
  QImage listener_, speaker_;
  QImage background_;  // black fill, grid and labels; rebuilt on resize and room size
  bool backgroundValid_ = false;
};

}  // namespace dsp::gui
