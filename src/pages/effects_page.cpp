/*
 * Builds the full-size equalizer page for one of four modes: the reverb or echo equalizer of
 * microphone channel A or B. Each mode looks up kModeTable for its equalizer bank, its bypass key
 * and a title in two languages, and every lookup clamps the mode to 0–3. The page is reused:
 * AskedAgain and Retarget both call SetMode, which stores the mode as the page argument and points
 * the EqualizerSection at the new bank. A return button drawn in code floats in the top-right
 * corner and goes back to the music page.
 */
#include "pages/effects_page.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/console_app.h"
#include "app/texts.h"
#include "eq/eq_banks.h"
#include "protocol/param_keys.h"
#include "widgets/eq_section.h"

namespace dsp::gui {
namespace {

constexpr int kTitleId = 1258, kReturnId = 1068;
constexpr int kEdgeGap = 2;  // the return button's distance from the top and right edges

struct ModeInfo {
  int bank;
  ParamKey bypass;
  const char* zh;
  const char* en;
};
// Rows follow the mode numbers: 0 reverb A, 1 reverb B, 2 echo A, 3 echo B.
const ModeInfo kModeTable[CDialogEfx::kModes] = {
    {ReverbBank(0), key::MicChannel(0).reverbEqBypass, "混响均衡 - 话筒通道A",
     "Reverb EQ - Mic channel A"},
    {ReverbBank(1), key::MicChannel(1).reverbEqBypass, "混响均衡 - 话筒通道B",
     "Reverb EQ - Mic channel B"},
    {EchoBank(0), key::MicChannel(0).echoEqBypass, "回声均衡 - 话筒通道A",
     "Echo EQ - Mic channel A"},
    {EchoBank(1), key::MicChannel(1).echoEqBypass, "回声均衡 - 话筒通道B",
     "Echo EQ - Mic channel B"},
};

// Any mode is clamped before indexing: 7 reads echo B and -1 reads reverb A.
const ModeInfo& Info(int mode) {
  return kModeTable[std::clamp(mode, 0, CDialogEfx::kModes - 1)];
}

// A bent arrow pointing back, on a rounded plate.
QPixmap ReturnPicture() {
  // The picture's 40×28 size matches the icon size the button is given.
  QPixmap pm(40, 28);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(QColor(40, 90, 150), 1));
  p.setBrush(QColor(220, 235, 250));
  // The half-pixel offset puts the one-pixel border on pixel centres, so the antialiased outline
  // stays sharp.
  p.drawRoundedRect(QRectF(0.5, 0.5, 39, 27), 5, 5);
  QPainterPath arrow;
  arrow.moveTo(30, 20);
  arrow.lineTo(30, 13);
  arrow.quadTo(30, 9, 26, 9);
  arrow.lineTo(14, 9);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(20, 80, 160), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(arrow);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(20, 80, 160));
  // The arrowhead sits at the left end of the path, which stops at x 14 inside the triangle's 8–15
  // span.
  p.drawPolygon(QPolygonF({QPointF(8, 9), QPointF(15, 3), QPointF(15, 15)}));
  return pm;
}

}  // namespace

int CDialogEfx::BankOfMode(int mode) {
  return Info(mode).bank;
}
ParamKey CDialogEfx::BypassKeyOfMode(int mode) {
  return Info(mode).bypass;
}
QString CDialogEfx::Title(int mode, int language) {
  return Pick(language, Info(mode).zh, Info(mode).en);
}

CDialogEfx::CDialogEfx(ConsoleApp& app, int mode, QWidget* parent)
    : ConsolePage(app, page::kEffects, mode, parent), mode_(std::clamp(mode, 0, kModes - 1)) {
  PaintDialogBackground(this);
  title_ = new QLabel(this);
  title_->setProperty(kControlIdProperty, kTitleId);
  QFont f = title_->font();
  f.setPixelSize(20);
  f.setBold(true);
  title_->setFont(f);
  title_->setStyleSheet(QStringLiteral("color: rgb(20, 80, 160);"));

  return_ = new QToolButton(this);
  return_->setProperty(kControlIdProperty, kReturnId);
  return_->setIcon(ReturnPicture());
  return_->setIconSize(QSize(40, 28));
  return_->setAutoRaise(true);
  return_->setFixedSize(44, 32);
  connect(return_, &QToolButton::clicked, this,
          [this] { Navigate(page::kMusic, app_.Shared().musicChannelGroup); });

  eq_ = new EqualizerSection(app_.Context(), this);
  eq_->SetListColors(QColor(0, 200, 255), QColor(20, 20, 20));

  auto* top = new QHBoxLayout;
  top->addWidget(title_);
  top->addStretch(1);
  // The top row keeps room for the button, which is outside any layout; the strut makes the row at
  // least as tall as the button, so the button covers only this row.
  top->addSpacing(return_->width() + kEdgeGap);
  top->addStrut(return_->height());  // the button floats over this row, never over the panel
  auto* layout = new QVBoxLayout(this);
  // The top margin equals the button's top gap, so the title row and the button start at the same
  // height.
  layout->setContentsMargins(6, kEdgeGap, 6, 6);
  layout->setSpacing(4);
  layout->addLayout(top);
  layout->addWidget(eq_, 1);

  eq_->Show(BankOfMode(mode_), BypassKeyOfMode(mode_), kRows);
  Relabel();
}

void CDialogEfx::SetMode(int mode) {
  mode_ = std::clamp(mode, 0, kModes - 1);
  // The page argument follows the clamped mode, so later lookups of this page see the mode it now
  // shows.
  SetArgument(mode_);
  eq_->Show(BankOfMode(mode_), BypassKeyOfMode(mode_), kRows);
  Relabel();
}

void CDialogEfx::ShowTitle() {
  title_->setText(Title(mode_, app_.Language()));
  // The window title repeats the label, in the current language.
  setWindowTitle(title_->text());
}

void CDialogEfx::Refresh() {
  ShowTitle();
  eq_->Reload();
}

void CDialogEfx::Relabel() {
  ConsolePage::Relabel();
  eq_->SetLanguage(app_.Language());
  eq_->Show(BankOfMode(mode_), BypassKeyOfMode(mode_), kRows);
  ShowTitle();
  return_->setToolTip(app_.Text("返回", "Return"));
}

void CDialogEfx::resizeEvent(QResizeEvent* e) {
  ConsolePage::resizeEvent(e);
  // The button is placed again on each resize, kEdgeGap from the top and right edges, and raised
  // so it draws above the laid-out widgets.
  return_->move(width() - return_->width() - kEdgeGap, kEdgeGap);
  return_->raise();
}

namespace {
const PageRegistration kEffectsPage(
    {page::kEffects, "CDialogEfx", "效果均衡", "Effect equalizer", {{"effects_page", 0}}},
    [](ConsoleApp& app, int mode, QWidget* parent) { return new CDialogEfx(app, mode, parent); });
}  // namespace

}  // namespace dsp::gui
