// The seven-band equalizer thumbnail: a read-only picture of a reverb or echo equalizer with its
// own simple axes and coarse curve. A click is reported so the page can open the full editor.
#pragma once

#include <QColor>
#include <QWidget>
#include <array>

namespace dsp::gui {

class CSmallEqPanel final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kBands = 7;
  static constexpr int kPoints = 56;
  static constexpr int kMargin = 2;

  struct Band {
    int type = 1;
    float frequency = 1000;
    float gain = 0;
    float q = 1.414f;
    std::array<float, kPoints> rows{};  // the band's curve as pixel rows
  };

  explicit CSmallEqPanel(QWidget* parent = nullptr);

  void SetBandFrequency(int band, float frequency);
  void SetBandGain(int band, float gain);
  void SetBandQ(int band, float q);
  void SetBandType(int band, int type);
  const Band& BandAt(int band) const {
    FitRows();
    return bands_.at(static_cast<size_t>(band));
  }

  void SetBypass(bool on);
  bool Bypass() const { return bypass_; }
  void SetCurveColor(const QColor& c);
  void SetOverlayFont(const QString& family) {
    overlayFamily_ = family;
    update();
  }
  bool Framed() const { return hovered_; }

  // Sum of the seven bands in dB at point u, each taken to 0.1 dB.
  double CombinedDb(int u) const;

 signals:
  void Clicked();

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mouseReleaseEvent(class QMouseEvent* e) override;
  void enterEvent(class QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  QRectF Plot() const;
  double GainToRow(double gain) const;
  double RowToGain(double row) const;
  // A changed band is only marked; its rows are computed when they are next needed (a paint, a
  // reading), once, for the plot's size at that time.
  void ComputeBand(int band) { stale_[static_cast<size_t>(band)] = true; }
  void FillRows(int band) const;
  void FitRows() const;
  bool Valid(int band) const { return band >= 0 && band < kBands; }

  mutable std::array<Band, kBands> bands_{};  // rows are a cache of the other fields
  mutable std::array<bool, kBands> stale_{};
  bool bypass_ = false;
  bool hovered_ = false;
  QColor curveColor_{0, 200, 255};
  QString overlayFamily_;
  mutable QRectF rowsPlot_;  // the plot the band rows were computed for
};

}  // namespace dsp::gui
