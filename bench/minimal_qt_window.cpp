// The reference of the start-up and idle benchmarks: the least a Qt Widgets program does to
// show a window (a label and a button in a layout, at the console's default size).
//   --report-first-paint   print when the window was first painted, then quit
//   --meters N             also N bars of 15 LEDs that repaint as the console's level meters do
//                          with levels polled: each falls by one LED every 50 ms and is fed a
//                          new level every 300 ms, shown with its next fall. Only the LEDs that
//                          change are painted. This is the least the console's meters can cost.
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "app/first_paint_report.h"

namespace {

class LedBar final : public QWidget {
 public:
  static constexpr int kLeds = 15;
  explicit LedBar(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedHeight(12);
  }
  // Sets the lit count and marks the LEDs between it and the count painted.
  void Show(int lit) {
    lit_ = std::clamp(lit, 0, kLeds);
    if (lit_ == painted_) return;
    const int w = width() / kLeds, lo = std::min(lit_, painted_), hi = std::max(lit_, painted_);
    update(QRect(lo * w, 0, (hi - lo) * w, height()));
  }
  int Lit() const { return lit_; }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    p.fillRect(e->rect(), QColor(240, 250, 255));
    const int w = width() / kLeds;
    for (int i = 0; i < kLeds; ++i) {
      const QRect r(i * w + 1, 0, w - 1, height());
      if (r.intersects(e->rect())) p.fillRect(r, i < lit_ ? QColor(0, 255, 0) : QColor(2, 60, 2));
    }
    painted_ = lit_;
  }

 private:
  int lit_ = 0, painted_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel(QStringLiteral("Minimal Qt Widgets window")));
  layout->addWidget(new QPushButton(QStringLiteral("OK")));
  const QStringList args = QApplication::arguments();
  const qsizetype at = args.indexOf(QStringLiteral("--meters"));
  const int meters = at >= 0 && at + 1 < args.size() ? args[at + 1].toInt() : 0;
  std::vector<LedBar*> bars;
  for (int i = 0; i < meters; ++i) {
    auto* box = new QGroupBox(QStringLiteral("Meter %1").arg(i + 1));
    auto* inBox = new QVBoxLayout(box);
    bars.push_back(new LedBar(box));
    inBox->addWidget(bars.back());
    layout->addWidget(box);
  }
  layout->addStretch();
  QTimer fall, feed;
  std::vector<int> fed(bars.size(), 0);
  if (meters > 0) {
    fall.setTimerType(Qt::PreciseTimer);
    QObject::connect(&fall, &QTimer::timeout, [&] {
      for (size_t i = 0; i < bars.size(); ++i) {
        bars[i]->Show(fed[i] > 0 ? fed[i] : bars[i]->Lit() - 1);
        fed[i] = 0;
      }
    });
    int round = 0;
    QObject::connect(&feed, &QTimer::timeout, [&] {
      ++round;
      for (size_t i = 0; i < bars.size(); ++i) fed[i] = 8 + (round * 3 + static_cast<int>(i)) % 7;
    });
    fall.start(50);
    feed.start(300);
  }
  window.resize(1040, 700);
  if (args.contains(QStringLiteral("--report-first-paint")))
    new dsp::gui::FirstPaintReport(&window);
  window.show();
  return QApplication::exec();
}
