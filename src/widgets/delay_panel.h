// The eight outputs' delays as rows on a 0..106 ms scale, each with a draggable marker. A drag
// reports the row and its new value; the page decides what the value does.
#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>
#include <array>

namespace dsp::gui {

// A delay as the console shows it, with the distance sound covers meanwhile: "12.5ms 4.3m".
QString DelayValueText(double ms);
// The distance alone: "4.3m".
QString DelayMetresText(double ms);

class CDelayPanel final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kRows = 8;
  static constexpr double kScaleMs = 106;
  // Client pixels around the plot.
  static constexpr int kPlotLeft = 78, kPlotTop = 5, kPlotRightGap = 18, kPlotBottomGap = 20;
  static constexpr int kPick = 15;

  struct Fonts {
    QString label = QString::fromUtf8("宋体");
  };

  explicit CDelayPanel(QWidget* parent = nullptr);

  // Limits a row's value keeps to while it is dragged or set through SetValue.
  void SetLimits(int row, double lower, double upper);
  // Stores the value held to the row's limits; returns what was stored.
  double SetValue(int row, double ms);
  // Shows a value as the processor holds it, on the scale but outside the row's limits if need be.
  void ShowValue(int row, double ms);
  double Value(int row) const { return rows_.at(static_cast<size_t>(row)).value; }
  int Selected() const { return selected_; }
  bool Dragging() const { return dragging_; }
  void SetMarker(const QImage& marker);
  const QImage& Marker() const { return marker_; }
  void SetFonts(const Fonts& fonts);
  // Row labels in the console's language (0 Chinese, 1 English).
  void SetLanguage(int language);

  QRectF Plot() const;
  double RowHeight() const { return Plot().height() / kRows; }
  // Left edge of a marker for a value, and the value of a marker's left edge (held to the row's
  // limits).
  double MarkerX(double ms) const;
  double ValueAt(int row, double markerX) const;
  // Top of row k's marker area.
  int RowTop(int row) const;
  // Where row k's marker is drawn.
  QPointF MarkerPosition(int row) const;

  static QColor RowColor(int row);
  static QColor LabelColor(int row);

  QImage Render();
  QSize minimumSizeHint() const override { return {300, 8 * 26 + 25}; }

 signals:
  // A marker was dragged to a new value.
  void ValueDragged(int row, double ms);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  struct Row {
    double value = 0;
    double lower = 1.5, upper = 100.0;
  };
  bool Valid(int row) const { return row >= 0 && row < kRows; }
  int TextHeight() const;
  void Paint(class QPainter& p);
  void PaintBackground();

  std::array<Row, kRows> rows_{};
  int selected_ = -1;
  bool dragging_ = false;
  QImage marker_;
  Fonts fonts_;
  int language_ = 0;
  QImage background_;
};

}  // namespace dsp::gui
