// The transfer curve of an output compressor: output level over input level (-90..+6 dB) on a
// green grid, with the threshold as a red dot, a grey band across the curve's span and "OFF"
// over it while the compressor is off. The grid and its labels are drawn once into a cached
// image and redrawn only after a resize.
#pragma once

#include <QImage>
#include <QPointF>
#include <QWidget>
#include <array>
#include <vector>

#include "widgets/painted_text.h"

namespace dsp::gui {

class CCompressPanelPlus final : public QWidget, public PaintedTexts {
  Q_OBJECT
 public:
  // Client pixels around the plot: 40 left, 20 right and top, 25 below.
  static constexpr int kLeft = 40, kTop = 20, kWidthGap = 60, kHeightGap = 45;
  static constexpr double kMinDb = -90, kMaxDb = 6, kSpanDb = 96;

  struct Fonts {
    QString label = QString::fromUtf8("宋体");    // grid labels
    QString overlay = QString::fromUtf8("黑体");  // "OFF"
  };

  explicit CCompressPanelPlus(QWidget* parent = nullptr);

  void SetThreshold(double db);
  void SetKnee(double db);
  // Slope above the threshold, 1 / ratio.
  void SetUpperSlope(double slope);
  // Slope below the knee.
  void SetLowerSlope(double slope);
  void SetActive(bool on);
  double Threshold() const { return threshold_; }
  double Knee() const { return knee_; }
  double UpperSlope() const { return upperSlope_; }
  bool Active() const { return active_; }
  void SetFonts(const Fonts& fonts);

  // Client position of input level v and output level u.
  double X(double v) const;
  double Y(double u) const;
  // The curve's four corners: lower end, knee, threshold, upper end.
  std::array<QPointF, 4> CurvePoints() const;

  // The grid labels as painted: output levels left of the plot, input levels below it. An input
  // label that would run onto an output label (-90 dB meets -90 dB at the corner) is left out.
  std::vector<PaintedText> Texts() const override;

  QImage Render();
  QSize sizeHint() const override { return {420, 300}; }
  QSize minimumSizeHint() const override { return {240, 180}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  double PlotWidth() const { return width() - kWidthGap; }
  double PlotHeight() const { return height() - kHeightGap; }
  void Paint(class QPainter& p);
  void PaintBackground();

  double threshold_ = -15;
  double knee_ = -5;
  double upperSlope_ = 1;
  double lowerSlope_ = 1;
  bool active_ = false;
  Fonts fonts_;
  QImage background_;
};

}  // namespace dsp::gui
