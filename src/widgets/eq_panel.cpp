/*
 * Turns mouse, wheel and key input into edits of the bands held by an EqBankModel, and passes its
 * owner's setter calls on to that model. Each edit ends in Changed or BandsChanged. The model
 * recomputes the curve, PlaceHandles refreshes the stored handle positions that hit tests read,
 * and a signal tells the owner. A left press picks a band, and dragging it moves frequency and
 * gain. A right drag changes Q, and a right click without a drag opens the type menu, or the bank
 * menu when nothing is picked. Press, move and release share leftDown_, rightDown_, dragged_,
 * down_, grab_ and lastX_, and only one button is tracked at a time.
 */
#include "widgets/eq_panel.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/texts.h"

namespace dsp::gui {
namespace {

bool UsesGain(int type) {
  return type == kEqPeaking || type == kEqLowShelf || type == kEqHighShelf;
}
bool IsPassOrShelf(int type) {
  return type >= kEqLowPass && type <= kEqHighShelf;
}
// Pass and shelf types allow Q up to 2; every other type allows up to 30. Both drags and keys
// clamp against this limit.
float MaxQ(int type) {
  return IsPassOrShelf(type) ? 2.0f : 30.0f;
}

// Nearest tenth, halves away from zero.
float RoundTenth(double v) {
  // std::round moves halves away from zero, so 0.25 becomes 0.3 and -0.25 becomes -0.3.
  return static_cast<float>(std::round(v * 10.0) / 10.0);
}

// A wheel or key step of the gain. A gain on a tenth stays on tenths (sums of 0.1 in single
// precision drift, and would come back to zero as "-0.0dB"); a gain between tenths, typed or
// imported, keeps its hundredths.
float StepGain(float gain, double step) {
  // The check is done in double on gain*10. A float 1.2 gives a tenths value within 1e-3 of 12, so
  // 1.2+0.1 is rounded to 1.3. A gain of 1.25 gives 12.5, so the sum 1.35 is kept as it is.
  const double tenths = double{gain} * 10.0;
  const double sum = double{gain} + step;
  return std::fabs(tenths - std::round(tenths)) < 1e-3 ? RoundTenth(sum) : static_cast<float>(sum);
}

// Frequency step of the arrow keys: coarser the higher the band sits.
float KeyFrequencyStep(float f) {
  // The comparisons are strict, so 1000 Hz still steps by 5. Ctrl adds 1 to any step, so 500 Hz
  // steps by 6.
  if (f > 10000) return 100;
  if (f > 1000) return 10;
  if (f > 100) return 5;
  return 2;
}

}  // namespace

CEqPanel::CEqPanel(QWidget* parent) : QWidget(parent) {
  // Mouse tracking delivers moves with no button held, which the hover test in mouseMoveEvent
  // needs.
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
  // Paint first draws the opaque background image over the whole widget, so Qt need not clear it.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // The curves get the plot's width at the first paint: computed once, for the final size, not
  // for every size the layout passes through on the way.
  model_.SetupBank(0);
}

// The arguments are left, top, right and bottom edges in widget pixels, not a width and a height.
PlotRect CEqPanel::Plot() const {
  return PlotRect{double(kPlotLeft), double(kPlotTop), double(width() - kPlotRightGap),
                  double(height() - kPlotBottomGap)};
}

int CEqPanel::PickRange() const {
  return model_.PickableBandCount();
}

void CEqPanel::SetupBank(int code) {
  model_.SetupBank(code);
  hover_ = -1;
  // The cached background holds the bank's title, so a new bank has to redraw it.
  backgroundValid_ = false;
  BandsChanged();
}

void CEqPanel::SetupSevenBands() {
  model_.SetupSevenBands();
  hover_ = -1;
  BandsChanged();
}

void CEqPanel::SetBandType(int band, int type) {
  model_.SetBandType(band, type);
  BandsChanged();
}
void CEqPanel::SetBandGain(int band, float gain) {
  model_.SetBandGain(band, gain);
  BandsChanged();
}
void CEqPanel::SetBandQ(int band, float q) {
  model_.SetBandQ(band, q);
  BandsChanged();
}
void CEqPanel::SetBandFrequency(int band, float frequency) {
  model_.SetBandFrequency(band, frequency);
  BandsChanged();
}
void CEqPanel::SetCrossoverType(int band, int pick) {
  model_.SetCrossoverType(band, pick);
  BandsChanged();
}
void CEqPanel::ComputeBandCurve(int band) {
  model_.ComputeBandCurve(band);
  BandsChanged();
}

void CEqPanel::BandsChanged() {
  PlaceHandles();
  update();
}

void CEqPanel::Select(int band) {
  model_.Select(band);
  update();
}

void CEqPanel::SetBypass(bool on) {
  if (on == bypass_) return;
  bypass_ = on;
  update();
}

void CEqPanel::SetLanguage(int language) {
  if (language == language_) return;
  language_ = language;
  // The title and labels in the cached background depend on the language.
  backgroundValid_ = false;
  update();
}

void CEqPanel::SetCurveColor(const QColor& c) {
  curveColor_ = c;
  update();
}

void CEqPanel::SetFonts(const Fonts& fonts) {
  fonts_ = fonts;
  backgroundValid_ = false;
  update();
}

void CEqPanel::resizeEvent(QResizeEvent*) {
  backgroundValid_ = false;
  PlaceHandles();
}

// Curves are drawn for the plot's width; they follow a new size when it is next painted.
void CEqPanel::SyncPlotWidth() {
  // A widget narrower than the plot's gaps gives a negative width, which is clamped to 0. The
  // model is only told when the width really changes, so the curves are not recomputed on every
  // paint.
  const double width = std::max(0.0, Plot().Width());
  if (model_.PlotWidth() != width) model_.SetPlotWidth(width);
}

// Hit tests read the handle positions; keep them current without waiting for a paint, so a
// click that arrives before the next repaint still finds the band where it is drawn.
void CEqPanel::PlaceHandles() {
  const PlotRect r = Plot();
  for (int i = 0; i < model_.BandCount(); ++i) {
    EqBand& b = model_.MutableBand(i);
    // Handle positions are stored relative to the plot's top-left corner, the same frame as the
    // pointer positions built in the mouse handlers.
    b.handleX = static_cast<float>(FrequencyToX(r, b.frequency) - r.left);
    b.handleY = static_cast<float>(GainToY(r, b.gain) - r.top);
  }
}

void CEqPanel::Changed(int band) {
  model_.ComputeBandCurve(band);
  PlaceHandles();
  emit BandChanged(band);
}

void CEqPanel::mousePressEvent(QMouseEvent* e) {
  // Pointer position relative to the plot's top-left, matching handleX and handleY.
  const QPointF p = e->position() - QPointF(kPlotLeft, kPlotTop);
  if (e->button() == Qt::LeftButton) {
    // A left press while the right button is held is ignored, so one drag never mixes Q and
    // frequency/gain edits.
    if (rightDown_) return;
    setFocus(Qt::MouseFocusReason);
    // Any press first clears the pick, so a press on empty space leaves nothing picked, and the
    // release then reports EmptyClick.
    model_.Select(-1);
    leftDown_ = true;
    dragged_ = false;
    down_ = p;
    // Only the first PickRange bands can be picked, and the first hit in index order wins. Bands
    // that are off are skipped.
    for (int i = 0; i < PickRange(); ++i) {
      const EqBand& b = model_.Band(i);
      if (std::fabs(b.handleX - p.x()) < kLeftPick && std::fabs(b.handleY - p.y()) < kLeftPick &&
          b.type != kEqOff) {
        model_.Select(i);
        // The pointer's offset from the handle centre is kept so that the gain follows the handle,
        // not the pointer, during the drag.
        grab_ = QPointF(p.x() - b.handleX, p.y() - b.handleY);
        pressFrequency_ = b.frequency;
        emit BandPicked(i);
        break;
      }
    }
  } else if (e->button() == Qt::RightButton) {
    if (leftDown_) return;
    rightDown_ = true;
    dragged_ = false;
    down_ = p;
    model_.Select(-1);
    for (int i = 0; i < PickRange(); ++i) {
      const EqBand& b = model_.Band(i);
      // Unlike the left button, this test does not skip bands that are off.
      if (std::fabs(b.handleX - p.x()) < kRightPick && std::fabs(b.handleY - p.y()) < kRightPick) {
        model_.Select(i);
        lastX_ = p.x();
        emit BandChanged(i);
        break;
      }
    }
  }
  update();
}

void CEqPanel::mouseMoveEvent(QMouseEvent* e) {
  const QPointF p = e->position() - QPointF(kPlotLeft, kPlotTop);
  hover_ = -1;
  const int sel = model_.Selected();
  if (!leftDown_ && !rightDown_) {
    // Every band is tested, the sections past PickRange included, and the last hit in index order
    // wins.
    for (int i = 0; i < model_.BandCount(); ++i) {
      const EqBand& b = model_.Band(i);
      if (std::fabs(b.handleX - p.x()) < kHoverPick && std::fabs(b.handleY - p.y()) < kHoverPick &&
          b.type != kEqOff)
        hover_ = i;
    }
  } else if (sel >= 0) {
    // A drag starts once the pointer has moved more than one pixel from the press on either axis.
    // Until then nothing is edited.
    if (std::fabs(p.x() - down_.x()) > 1 || std::fabs(p.y() - down_.y()) > 1) dragged_ = true;
    const PlotRect r = Plot();
    // A zero-sized plot would divide by zero below.
    if (dragged_ && r.Width() > 0 && r.Height() > 0) {
      EqBand& b = model_.MutableBand(sel);
      if (leftDown_) {
        // A drag straight up or down keeps the frequency: a handle is drawn a fraction of a
        // pixel from its exact place, which the pointer must not turn into a new frequency.
        const double f =
            p.x() == down_.x()
                ? double(pressFrequency_)
                : kPlotMinFrequency *
                      std::pow(10.0, std::log10(kPlotMaxFrequency / kPlotMinFrequency) * p.x() /
                                         r.Width());
        // The frequency is log-spaced across the plot width: x=0 gives kPlotMinFrequency and
        // x=width gives kPlotMaxFrequency. The gain maps linearly from kPlotMaxGain at the top to
        // kPlotMinGain at the bottom, in tenths. Types without gain get 0, which is then held to
        // the band's limits.
        float gain = 0;
        if (UsesGain(b.type))
          gain = RoundTenth(kPlotMaxGain -
                            (p.y() - grab_.y()) * (kPlotMaxGain - kPlotMinGain) / r.Height());
        b.gain = std::clamp(gain, b.minGain, b.maxGain);
        b.frequency = std::clamp(static_cast<float>(f), b.minFrequency, b.maxFrequency);
      } else {
        // A peaking band's Q rises by 1 for every 12 pixels moved to the right, and a pass or
        // shelf band's Q by 1 for every 80 pixels. Q stays within 0.1 to MaxQ.
        const double k = IsPassOrShelf(b.type) ? 80.0 : 12.0;
        b.q = std::clamp(static_cast<float>(b.q + (p.x() - lastX_) / k), 0.1f, MaxQ(b.type));
        lastX_ = p.x();
      }
      Changed(sel);
    }
  }
  // Coalesced: a fast drag paints once per frame, not once per mouse event. A drag moves only
  // the curves and the handles, so the grid around them is left as it is.
  if (dragged_ && sel >= 0)
    update(shownChanging_ | ChangingRegion());
  else
    update();
}

void CEqPanel::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && leftDown_) {
    leftDown_ = false;
    // With no band picked, a left release reports EmptyClick. Otherwise BandChanged is sent only
    // after a real drag.
    if (model_.Selected() < 0)
      emit EmptyClick();
    else if (dragged_)
      emit BandChanged(model_.Selected());
  } else if (e->button() == Qt::RightButton && rightDown_) {
    rightDown_ = false;
    const int sel = model_.Selected();
    // A right click on empty space opens the bank menu of copy, paste, import and fit.
    if (sel < 0) {
      const bool en = language_ == kEnglish;
      const int id =
          RunMenu({{kCopyCommand, en ? QStringLiteral("Copy EQ") : QString::fromUtf8("复制均衡")},
                   {kPasteCommand, en ? QStringLiteral("Paste EQ") : QString::fromUtf8("粘贴均衡")},
                   {kImportCommand,
                    en ? QString::fromUtf8("Import filters…") : QString::fromUtf8("导入滤波器…")},
                   {kFitCommand, en ? QString::fromUtf8("Fit to measurement…")
                                    : QString::fromUtf8("按测量拟合…")}},
                  e->globalPosition().toPoint());
      if (id) MenuCommand(id);
    } else {
      emit BandChanged(sel);
      if (!dragged_) {
        // The five items get ids kTypeCommand+1 to kTypeCommand+5, which MenuCommand turns back
        // into types 1 to 5.
        static const char* const kZh[] = {"参量(PEQ)", "低通(LP)", "高通(HP)", "低架(LS)",
                                          "高架(HS)"};
        static const char* const kEn[] = {"PEQ", "LP", "HP", "LS", "HS"};
        std::vector<std::pair<int, QString>> items;
        for (int t = 0; t < 5; ++t)
          items.emplace_back(kTypeCommand + 1 + t, Pick(language_, kZh[t], kEn[t]));
        const int id = RunMenu(items, e->globalPosition().toPoint());
        if (id) MenuCommand(id);
      }
    }
  }
  update();
}

void CEqPanel::SetOverlay(std::vector<OverlayCurve> curves) {
  overlay_ = std::move(curves);
  update();
}

int CEqPanel::RunMenu(const std::vector<std::pair<int, QString>>& items, QPoint global) {
  // An installed runner replaces the popup. Each action carries its command id in its data, and
  // dismissing the menu returns 0.
  if (menuRunner_) return menuRunner_(items, global);
  QMenu menu(this);
  for (const auto& [id, text] : items) menu.addAction(text)->setData(id);
  QAction* chosen = menu.exec(global);
  return chosen ? chosen->data().toInt() : 0;
}

void CEqPanel::MenuCommand(int id) {
  // Only ids from kTypeCommand+1 to kTypeCommand+5 are type commands, and each needs a picked
  // band.
  if (id > kTypeCommand && id <= kTypeCommand + 5) {
    const int sel = model_.Selected();
    if (sel < 0) return;
    model_.SetCrossoverType(sel, id - kTypeCommand);
    PlaceHandles();
    emit BandChanged(sel);
    update();
  } else if (id == kCopyCommand || id == kPasteCommand) {
    emit CopyPaste(id == kPasteCommand ? 1 : 0, model_.BankCode());
  } else if (id == kImportCommand) {
    emit ImportFilters(model_.BankCode());
  } else if (id == kFitCommand) {
    emit FitMeasurement(model_.BankCode());
  }
}

void CEqPanel::wheelEvent(QWheelEvent* e) {
  const int delta = e->angleDelta().y();
  // Only the sign of the delta counts, so each wheel event is one step. When the picked band has
  // no gain, the event is left unaccepted so it can reach the parent.
  e->setAccepted(WheelSteps(delta == 0 ? 0 : delta < 0 ? -1 : 1));
}

bool CEqPanel::WheelSteps(int positions) {
  const int sel = model_.Selected();
  // With nothing picked, the event is still reported as handled.
  if (sel < 0) return true;
  EqBand& b = model_.MutableBand(sel);
  if (!UsesGain(b.type)) return false;
  if (positions != 0) {
    for (int n = 0; n < std::abs(positions); ++n)
      b.gain = std::clamp(StepGain(b.gain, positions < 0 ? -0.1 : 0.1), b.minGain, b.maxGain);
    Changed(sel);
    update();
  }
  return true;
}

void CEqPanel::keyPressEvent(QKeyEvent* e) {
  // Every key is accepted, even ones that change nothing.
  e->accept();
  const int sel = model_.Selected();
  if (sel < 0) return;
  EqBand& b = model_.MutableBand(sel);
  const bool fine = e->modifiers() & Qt::ControlModifier;
  switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
      const float dir = e->key() == Qt::Key_Right ? 1.0f : -1.0f;
      // Left and right move by the frequency step, plus 1 with Ctrl. Up and down step the gain by
      // 0.2 dB, or 0.1 with Ctrl. Plus/Equal and Minus/Underscore change Q by 0.1, or 0.01 with
      // Ctrl.
      b.frequency += dir * (KeyFrequencyStep(b.frequency) + (fine ? 1.0f : 0.0f));
      break;
    }
    case Qt::Key_Up:
    case Qt::Key_Down:
      if (UsesGain(b.type))
        b.gain = StepGain(b.gain, (e->key() == Qt::Key_Up ? 1 : -1) * (fine ? 0.1 : 0.2));
      break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
    case Qt::Key_Minus:
    case Qt::Key_Underscore: {
      const bool up = e->key() == Qt::Key_Plus || e->key() == Qt::Key_Equal;
      b.q += (up ? 1.0f : -1.0f) * (fine ? 0.01f : 0.1f);
      break;
    }
    default:
      return;
  }
  // All three values are clamped whichever key was used, so a band outside its limits is brought
  // back inside on any edit.
  b.gain = std::clamp(b.gain, b.minGain, b.maxGain);
  b.q = std::clamp(b.q, 0.1f, MaxQ(b.type));
  b.frequency = std::clamp(b.frequency, b.minFrequency, b.maxFrequency);
  Changed(sel);
  update();
}

void CEqPanel::leaveEvent(QEvent*) {
  if (hover_ < 0) return;
  hover_ = -1;
  update();
}

QColor CEqPanel::BandColor(int index) {
  static constexpr QRgb kColors[] = {0xFA64B4, 0xFF50FF, 0x5050FF, 0x50FF64, 0xFFFF64,
                                     0xFF6464, 0xFFB414, 0xFF64B4, 0xB464FF, 0x8CB4FF,
                                     0x14B4FF, 0x50FFFF, 0x28FFA0, 0x145AFA, 0x50FFFF};
  constexpr int n = static_cast<int>(std::size(kColors));
  // The double modulo also wraps negative indices, so -1 maps to the last of the 15 colours.
  return QColor(kColors[((index % n) + n) % n]);
}

QColor CEqPanel::GainTextColor(float gain) {
  const float a = std::fabs(gain);
  // A gain within ±6 dB is green, one above 6 and below 10.1 dB is yellow, and anything else is
  // red. For example, -8 is yellow and 10.1 is red.
  if (gain >= -6.0f && gain <= 6.0f) return QColor(0, 255, 0);
  if (a > 6.0f && a < 10.1f) return QColor(255, 255, 0);
  return QColor(255, 0, 0);
}

}  // namespace dsp::gui
