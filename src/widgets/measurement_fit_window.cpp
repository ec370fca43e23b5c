/*
 * Fits a bank's bands to a measured response and previews the outcome on the equalizer panel
 * before anything is applied. StartMeasurementFit reads the measurement, builds the window and
 * runs a first fit with the default settings. Each settings change disables Apply until Fit is
 * pressed again. Refit stores the result, lists its figures and bands, and draws the measurement,
 * target and prediction as overlay curves on the panel. Accepting passes the stored result to the
 * caller's callback, and the destructor removes the overlay from the panel.
 */
#include "widgets/measurement_fit_window.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cstdio>

#include "app/texts.h"
#include "app/user_dialogs.h"
#include "widgets/eq_panel.h"

namespace dsp::gui {
namespace {

const QString kResponseFiles =
    QStringLiteral("Measurements (*.txt *.frd *.csv *.TXT *.FRD *.CSV);;All files (*)");

// The legend swatches and the overlay curves share these colours, so the two always match.
constexpr QColor kMeasurementColor(255, 140, 60);
constexpr QColor kTargetColor(230, 230, 230);
constexpr QColor kPredictedColor(80, 255, 100);

// Smoothing choices: 1/N octave, 0 = none.
constexpr int kSmoothings[] = {3, 6, 12, 24, 48, 0};
// Index into kSmoothings; 2 selects 1/12 octave.
constexpr int kDefaultSmoothing = 2;

QString Caption(int language) {
  return Pick(language, "按测量拟合", "Fit to measurement");
}

QString Format(const char* format, double v) {
  char buf[48];
  // snprintf truncates to the 48-byte buffer rather than writing past it.
  std::snprintf(buf, sizeof buf, format, v);
  return QString::fromLatin1(buf);
}

QLabel* Swatch(const QString& text, QColor color, QWidget* parent) {
  auto* l = new QLabel(QStringLiteral("■ ") + text, parent);
  l->setStyleSheet(
      QStringLiteral("QLabel { color: %1; background: rgb(20, 20, 20); padding: 2px; }")
          .arg(color.name()));
  return l;
}

QDoubleSpinBox* Spin(double low, double high, double value, int decimals, const QString& suffix,
                     QWidget* parent) {
  auto* s = new QDoubleSpinBox(parent);
  s->setRange(low, high);
  s->setDecimals(decimals);
  s->setValue(value);
  s->setSuffix(suffix);
  return s;
}

}  // namespace

MeasurementFitWindow::MeasurementFitWindow(UserDialogs& dialogs,
                                           std::vector<ResponsePoint> measurement,
                                           const QString& measurementName, int bank, int language,
                                           CEqPanel* panel, QWidget* parent)
    : QDialog(parent),
      dialogs_(dialogs),
      measurement_(std::move(measurement)),
      bank_(bank),
      language_(language),
      panel_(panel) {
  setObjectName(QStringLiteral("MeasurementFitWindow"));
  setWindowTitle(Caption(language));
  setAttribute(Qt::WA_DeleteOnClose);
  const auto tr = [language](const char* zh, const char* en) { return Pick(language, zh, en); };
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  int row = 0;
  grid->addWidget(new QLabel(tr("测量：", "Measurement:"), this), row, 0);
  grid->addWidget(new QLabel(measurementName, this), row++, 1, 1, 4);

  grid->addWidget(new QLabel(tr("目标：", "Target:"), this), row, 0);
  target_ = new QComboBox(this);
  target_->addItems(
      {tr("平直", "Flat"), tr("房间曲线", "House curve"), tr("目标文件", "Target file")});
  grid->addWidget(target_, row, 1);
  targetFile_ = new QPushButton(tr("目标文件…", "Target file…"), this);
  grid->addWidget(targetFile_, row, 2);
  targetName_ = new QLabel(this);
  grid->addWidget(targetName_, row++, 3, 1, 2);

  grid->addWidget(new QLabel(tr("低音提升：", "Bass lift:"), this), row, 0);
  bass_ = Spin(-20, 20, 0, 1, QStringLiteral(" dB"), this);
  grid->addWidget(bass_, row, 1);
  grid->addWidget(new QLabel(tr("高频倾斜（每十倍频）：", "Tilt per decade:"), this), row, 2);
  tilt_ = Spin(-20, 20, 0, 1, QStringLiteral(" dB"), this);
  grid->addWidget(tilt_, row++, 3);

  grid->addWidget(new QLabel(tr("范围：", "Range:"), this), row, 0);
  low_ = Spin(20, 20000, 20, 0, QStringLiteral(" Hz"), this);
  high_ = Spin(20, 20000, 20000, 0, QStringLiteral(" Hz"), this);
  grid->addWidget(low_, row, 1);
  grid->addWidget(high_, row, 2);
  grid->addWidget(new QLabel(tr("平滑：", "Smoothing:"), this), row, 3);
  smoothing_ = new QComboBox(this);
  for (const int n : kSmoothings)
    smoothing_->addItem(n ? QStringLiteral("1/%1 oct").arg(n) : tr("不平滑", "None"), n);
  smoothing_->setCurrentIndex(kDefaultSmoothing);
  grid->addWidget(smoothing_, row++, 4);

  grid->addWidget(new QLabel(tr("最大提升：", "Maximum boost:"), this), row, 0);
  maxBoost_ = Spin(0, 15, 6, 1, QStringLiteral(" dB"), this);
  grid->addWidget(maxBoost_, row, 1);
  grid->addWidget(new QLabel(tr("段数：", "Bands:"), this), row, 2);
  bands_ = new QSpinBox(this);
  // At least one band is offered even when the bank reports no importable bands, and the box
  // starts at the largest count.
  bands_->setRange(1, std::max(1, ImportableBandCount(bank)));
  bands_->setValue(bands_->maximum());
  grid->addWidget(bands_, row, 3);
  fit_ = new QPushButton(tr("拟合", "Fit"), this);
  grid->addWidget(fit_, row++, 4);
  layout->addLayout(grid);

  auto* legend = new QHBoxLayout;
  legend->addWidget(Swatch(tr("测量", "Measurement"), kMeasurementColor, this));
  legend->addWidget(Swatch(tr("目标", "Target"), kTargetColor, this));
  legend->addWidget(Swatch(tr("预测", "Predicted"), kPredictedColor, this));
  legend->addStretch(1);
  layout->addLayout(legend);
  figures_ = new QLabel(this);
  figures_->setWordWrap(true);
  layout->addWidget(figures_);
  bandList_ = new QListWidget(this);
  layout->addWidget(bandList_, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  apply_ = new QPushButton(tr("应用", "Apply"), this);
  cancel_ = new QPushButton(tr("取消", "Cancel"), this);
  apply_->setDefault(true);
  buttons->addWidget(apply_);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);

  connect(fit_, &QPushButton::clicked, this, &MeasurementFitWindow::Refit);
  connect(targetFile_, &QPushButton::clicked, this, &MeasurementFitWindow::ChooseTargetFile);
  // activated fires only on user choices and not on setCurrentIndex, so the index changes made in
  // ChooseTargetFile do not re-enter this handler. Picking the file target with no file loaded
  // asks for a file at once.
  connect(target_, &QComboBox::activated, this, [this](int index) {
    if (index == kTargetFile && targetPoints_.empty()) ChooseTargetFile();
    SettingsChanged();
  });
  // Each setting change invalidates the shown result; the fit itself reruns only when Fit is
  // pressed.
  for (QDoubleSpinBox* s : {bass_, tilt_, low_, high_, maxBoost_})
    connect(s, &QDoubleSpinBox::valueChanged, this, &MeasurementFitWindow::SettingsChanged);
  connect(bands_, &QSpinBox::valueChanged, this, &MeasurementFitWindow::SettingsChanged);
  connect(smoothing_, &QComboBox::currentIndexChanged, this,
          &MeasurementFitWindow::SettingsChanged);
  connect(apply_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  resize(620, 520);
}

MeasurementFitWindow::~MeasurementFitWindow() {
  // panel_ is a QPointer, so this is skipped if the panel was destroyed first. Otherwise the
  // preview curves are removed however the window closes, through Apply or Cancel.
  if (panel_) panel_->SetOverlay({});
}

void MeasurementFitWindow::ChooseTargetFile() {
  const QString path = dialogs_.OpenFile(this, kResponseFiles);
  if (path.isEmpty()) {
    // With no target loaded, the box cannot stay on Target file, so it falls back to Flat. A
    // target loaded earlier is kept together with the current choice.
    if (targetPoints_.empty()) target_->setCurrentIndex(kFlat);
    return;
  }
  // Targets are checked against kMinTargetPoints, while measurements are checked against
  // kMinMeasurementPoints.
  const ResponseFileResult r = ReadResponseFile(path.toStdString(), kMinTargetPoints);
  const QString name = QFileInfo(path).fileName();
  if (!r.Ok()) {
    dialogs_.Message(
        this, Caption(language_),
        name + QStringLiteral(": ") + QString::fromStdString(ResponseFileErrorText(r, language_)),
        BoxIcon::Error);
    if (targetPoints_.empty()) target_->setCurrentIndex(kFlat);
    return;
  }
  targetPoints_ = r.points;
  targetName_->setText(name);
  target_->setCurrentIndex(kTargetFile);
  // Setting the index in code does not fire activated, so the result is invalidated here
  // explicitly.
  SettingsChanged();
}

// Shown bands and figures no longer match the settings: Apply waits for the next fit.
void MeasurementFitWindow::SettingsChanged() {
  // result_ and the overlay keep the old fit; only Apply is blocked.
  apply_->setEnabled(false);
  figures_->setText(Pick(language_, "设置已更改：请按“拟合”。", "Settings changed: press Fit."));
}

void MeasurementFitWindow::Refit() {
  ResponseFitSettings s;
  s.bank = bank_;
  s.bands = bands_->value();
  s.low = low_->value();
  s.high = high_->value();
  s.smoothing = smoothing_->currentData().toInt();
  s.maxBoost = maxBoost_->value();
  FitTarget t;
  // Bass and tilt count only for the house curve, and the loaded points only for the file target.
  // Flat leaves t at its defaults.
  if (target_->currentIndex() == kHouse) t.house = {bass_->value(), tilt_->value()};
  if (target_->currentIndex() == kTargetFile) t.points = targetPoints_;
  // A range such as 500 Hz to 200 Hz, or two equal bounds, skips the fit and stores an empty
  // result that carries this error text.
  if (!(s.low < s.high)) {
    result_ = {};
    result_.error = "the range is empty";
  } else {
    // The fit runs on the GUI thread and blocks it, so a wait cursor is shown until it returns.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    result_ = FitResponse(measurement_, t, s);
    QApplication::restoreOverrideCursor();
  }
  bandList_->clear();
  apply_->setEnabled(result_.Ok());
  if (!result_.Ok()) {
    figures_->setText(Pick(language_, "无法拟合：", "Cannot fit: ") +
                      QString::fromStdString(result_.error));
    // A failed fit also clears the overlay through ShowOnPanel, so curves from an earlier fit do
    // not stay on the panel.
    ShowOnPanel();
    return;
  }
  // Language 0 selects the Chinese texts for the figures and band lines.
  const bool zh = language_ == 0;
  const auto figure = [&](const char* zhText, const char* enText, double rms, double most,
                          double at) {
    return (zh ? QString::fromUtf8(zhText) : QString::fromLatin1(enText))
        .arg(Format("%.2f", rms), Format("%.2f", most), Format("%.0f", at));
  };
  figures_->setText(figure("拟合前：均方根 %1 dB，最大 %2 dB（%3 Hz）",
                           "Before: %1 dB RMS, largest %2 dB at %3 Hz", result_.rmsBefore,
                           result_.maxBefore, result_.maxBeforeFrequency) +
                    QStringLiteral("\n") +
                    figure("拟合后：均方根 %1 dB，最大 %2 dB（%3 Hz）",
                           "After: %1 dB RMS, largest %2 dB at %3 Hz", result_.rmsAfter,
                           result_.maxAfter, result_.maxAfterFrequency) +
                    QStringLiteral("\n") + Pick(language_, "电平偏移：", "Level offset: ") +
                    Format("%+.1f dB", result_.levelOffset));
  for (size_t n = 0; n < result_.bands.size(); ++n) {
    const FittedBand& b = result_.bands[n];
    // Any type other than the two shelves is listed as PEQ.
    const char* type = b.type == kEqLowShelf ? "LS" : b.type == kEqHighShelf ? "HS" : "PEQ";
    QString line = (zh ? QString::fromUtf8("第 %1 段：") : QStringLiteral("Band %1: ")).arg(n + 1) +
                   QStringLiteral("%1 %2 Hz %3 dB Q %4")
                       .arg(QString::fromLatin1(type))
                       .arg(b.frequency)
                       .arg(Format("%+.1f", b.gain), Format("%.3f", b.q));
    // Bands from index fitted onward carry the flat mark. For example, with 10 bands and fitted at
    // 7, bands 8 to 10 show it.
    if (static_cast<int>(n) >= result_.fitted) line += Pick(language_, "（平直）", " (flat)");
    bandList_->addItem(line);
  }
  ShowOnPanel();
}

// On the panel's dB scale: the measurement and the prediction less the level offset, so both
// sit around 0 dB with the target.
void MeasurementFitWindow::ShowOnPanel() {
  // If the panel is gone, the window still fits and lists bands but shows no preview.
  if (!panel_) return;
  if (!result_.Ok()) {
    panel_->SetOverlay({});
    return;
  }
  CEqPanel::OverlayCurve measured{kMeasurementColor, Qt::SolidLine, {}};
  CEqPanel::OverlayCurve target{kTargetColor, Qt::DashLine, {}};
  CEqPanel::OverlayCurve predicted{kPredictedColor, Qt::SolidLine, {}};
  for (size_t k = 0; k < result_.frequency.size(); ++k) {
    const double f = result_.frequency[k];
    // Subtracting the level offset centres all three curves around 0 dB. For example, a measured
    // 87 dB with an offset of 85 is drawn at 2 dB.
    measured.points.emplace_back(f, result_.measured[k] - result_.levelOffset);
    target.points.emplace_back(f, result_.target[k] - result_.levelOffset);
    predicted.points.emplace_back(f, result_.predicted[k] - result_.levelOffset);
  }
  panel_->SetOverlay({measured, target, predicted});
}

MeasurementFitWindow* StartMeasurementFit(UserDialogs& dialogs, QWidget* parent, CEqPanel& panel,
                                          int bank, int language,
                                          std::function<void(const ResponseFitResult&)> apply) {
  const QString path = dialogs.OpenFile(parent, kResponseFiles);
  if (path.isEmpty()) return nullptr;
  // The measurement must reach kMinMeasurementPoints or it is refused here.
  const ResponseFileResult r = ReadResponseFile(path.toStdString(), kMinMeasurementPoints);
  const QString name = QFileInfo(path).fileName();
  if (!r.Ok()) {
    dialogs.Message(
        parent, Caption(language),
        name + QStringLiteral(": ") + QString::fromStdString(ResponseFileErrorText(r, language)),
        BoxIcon::Error);
    return nullptr;
  }
  auto* window = new MeasurementFitWindow(dialogs, r.points, name, bank, language, &panel, parent);
  // The first fit runs before show, so the window opens with figures, bands and overlay filled in,
  // and with Apply enabled if the fit succeeded.
  window->Refit();
  QObject::connect(window, &QDialog::accepted, window, [window, apply = std::move(apply)] {
    // The stored result is checked again, so a failed result is never passed to apply.
    if (window->Result().Ok()) apply(window->Result());
  });
  window->setWindowModality(Qt::WindowModal);
  window->show();
  return window;
}

}  // namespace dsp::gui
