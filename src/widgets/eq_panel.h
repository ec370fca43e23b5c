// The large equalizer view of one bank: grid, title, a handle per band, the combined response, the
// picked band's own response, an information line and the "BYPASS" overlay. Handles are dragged
// for frequency and gain, right-dragged for Q; menus pick a band's type and copy or paste the
// bank; wheel and keys give fine steps. Every change is reported at once through the signals, and
// the page that owns the panel writes the band to the processor.
#pragma once

#include <QColor>
#include <QImage>
#include <QRegion>
#include <QWidget>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "eq/eq_bank_model.h"

namespace dsp::gui {

class CEqPanel final : public QWidget {
  Q_OBJECT
 public:
  // Client pixels between the widget's edges and the plot.
  static constexpr int kPlotLeft = 36, kPlotTop = 18, kPlotRightGap = 6, kPlotBottomGap = 20;
  static constexpr int kLeftPick = 10, kRightPick = 16, kHoverPick = 16;
  // Menu command ids: band types 1..5 are kTypeCommand + type.
  static constexpr int kTypeCommand = 2024, kCopyCommand = 3025, kPasteCommand = 3026;
  static constexpr int kImportCommand = 3027, kFitCommand = 3028;

  // A curve drawn over the bank's own, in dB at each frequency: what a fit to a measurement
  // shows before anything is applied.
  struct OverlayCurve {
    QColor color;
    Qt::PenStyle style = Qt::SolidLine;
    std::vector<std::pair<double, double>> points;  // (Hz, dB), frequencies increasing
  };

  // The font families the panel draws with; tests pin them for pixel comparisons.
  struct Fonts {
    QString label = QString::fromUtf8("宋体");    // title and information line
    QString axis = QStringLiteral("Arial");       // axis labels, band numbers, hover texts
    QString overlay = QString::fromUtf8("黑体");  // "BYPASS"
  };

  // (command id, text) entries; returns the chosen id or 0. Tests replace the popup.
  using MenuRunner = std::function<int(const std::vector<std::pair<int, QString>>&, QPoint global)>;

  explicit CEqPanel(QWidget* parent = nullptr);

  EqBankModel& Model() { return model_; }
  const EqBankModel& Model() const { return model_; }
  int BankCode() const { return model_.BankCode(); }
  int BandCount() const { return model_.BandCount(); }
  const EqBand& Band(int i) const { return model_.Band(i); }

  void SetupBank(int code);
  void SetupSevenBands();
  void SetBandType(int band, int type);
  void SetBandGain(int band, float gain);
  void SetBandQ(int band, float q);
  void SetBandFrequency(int band, float frequency);
  void SetCrossoverType(int band, int pick);
  // After a loader wrote band values directly.
  void ComputeBandCurve(int band);
  void BandsChanged();

  int Selected() const { return model_.Selected(); }
  void Select(int band);
  int Hovered() const { return hover_; }

  void SetBypass(bool on);
  bool Bypass() const { return bypass_; }
  void SetLanguage(int language);
  int Language() const { return language_; }
  void SetCurveColor(const QColor& c);
  void SetFonts(const Fonts& fonts);
  void SetMenuRunner(MenuRunner runner) { menuRunner_ = std::move(runner); }
  void SetOverlay(std::vector<OverlayCurve> curves);
  const std::vector<OverlayCurve>& Overlay() const { return overlay_; }
  // A command of the type or bank menu, as if picked from the popup.
  void MenuCommand(int id);
  // Steps the picked band's gain by 0.1 dB a position; false when that band has no gain.
  bool WheelSteps(int positions);

  PlotRect Plot() const;
  // The whole panel as painted, for screenshots, tests and benchmarks.
  QImage Render();
  // Colour of the information line's gain text for a gain.
  static QColor GainTextColor(float gain);
  static QColor BandColor(int index);

 signals:
  void BandChanged(int band);           // a band changed, or was picked with the right button
  void EmptyClick();                    // the left button went up with no band picked
  void CopyPaste(int paste, int bank);  // 0 copy, 1 paste
  void BandPicked(int band);            // a band was picked with the left button
  void ImportFilters(int bank);         // the bank menu's "Import filters..."
  void FitMeasurement(int bank);        // the bank menu's "Fit to measurement..."

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void leaveEvent(QEvent*) override;

 private:
  void Paint(class QPainter& p);
  void PaintBackground();
  void PaintSelectedArea(QPainter& p, const PlotRect& r);
  void PaintCurve(QPainter& p, const PlotRect& r);
  void PaintOverlay(QPainter& p, const PlotRect& r);
  void PaintHandle(QPainter& p, const PlotRect& r, int band);
  void PaintHoverTexts(QPainter& p, int band);
  void PaintInfoLine(QPainter& p, int band);
  // Where the paint's changing parts lie (information line, curves, handles, their texts): a
  // drag repaints what they covered before and cover now; the grid stays as it is.
  QRegion ChangingRegion() const;
  void PlaceHandles();
  void SyncPlotWidth();
  void Changed(int band);
  int PickRange() const;
  int RunMenu(const std::vector<std::pair<int, QString>>& items, QPoint global);

  EqBankModel model_;
  int hover_ = -1;
  bool leftDown_ = false, rightDown_ = false, dragged_ = false;
  QPointF down_, grab_;
  float pressFrequency_ = 0;  // the picked band's frequency when the button went down
  double lastX_ = 0;
  bool bypass_ = false;
  int language_ = 0;
  QColor curveColor_{0, 200, 255};
  Fonts fonts_;
  MenuRunner menuRunner_;
  std::vector<OverlayCurve> overlay_;
  QImage background_;  // fill, grid, labels and title; rebuilt when size, bank or language change
  bool backgroundValid_ = false;
  QRegion shownChanging_;  // ChangingRegion() as of the last paint
  // The ring and disc of a peaking band's handle, drawn once per colour and pick state: every
  // paint of a drag draws fifteen of them.
  std::map<std::pair<QRgb, bool>, QImage> ringSprites_;
  const QImage& RingSprite(const QColor& base, bool selected);
  void PaintRing(QPainter& p, QRectF box, const QColor& base, bool selected) const;
};

}  // namespace dsp::gui
