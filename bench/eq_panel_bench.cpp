// Cost of the equalizer panel: one full repaint of a 15-band bank with a band picked, and one
// drag step (the mouse move that recomputes the band's curve, then the repaint of the region it
// asks for, through the window's backing store as on screen). A drag step has to stay well under
// a 60 Hz frame (16 ms) for smooth dragging, and within 1.5 ms at 1600x900.
// The figure is the process's CPU time: Qt's raster engine hands large fills to its global thread
// pool, and on a virtual machine waking those threads on another CPU can cost a third to a half
// more than the painting itself. `taskset -c 0` keeps every thread on one CPU and shows the
// panel's own cost.
// Arguments: panel width and height.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QWindow>

#include "widgets/eq_panel.h"

using dsp::gui::CEqPanel;

namespace {

void SetUpPanel(CEqPanel& panel, const benchmark::State& state) {
  panel.resize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  panel.SetupBank(0);  // 15 bands
  for (int i = 0; i < panel.BandCount(); ++i) panel.SetBandGain(i, (i % 5) * 2.0f - 4.0f);
  panel.Select(7);
}

// Counts the paints the panel receives, so a step that painted nothing cannot pass for a fast one.
class PaintCounter final : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

void BM_FullRepaint(benchmark::State& state) {
  CEqPanel panel;
  SetUpPanel(panel, state);
  for (auto _ : state) {
    QImage img = panel.Render();
    benchmark::DoNotOptimize(img.constBits());
  }
}
BENCHMARK(BM_FullRepaint)
    ->Args({1000, 500})
    ->Args({1600, 900})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

void BM_DragStep(benchmark::State& state) {
  CEqPanel panel;
  SetUpPanel(panel, state);
  panel.show();
  QElapsedTimer waited;
  waited.start();
  while (!(panel.windowHandle() && panel.windowHandle()->isExposed()) && waited.elapsed() < 5000)
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  if (!panel.windowHandle() || !panel.windowHandle()->isExposed()) {
    state.SkipWithError("the panel's window was never exposed");
    return;
  }
  QApplication::processEvents();  // the first paint (grid and curves for this size) is not a step
  PaintCounter counter;
  panel.installEventFilter(&counter);

  const dsp::EqBand& b = panel.Band(7);
  const QPointF handle(CEqPanel::kPlotLeft + b.handleX, CEqPanel::kPlotTop + b.handleY);
  QMouseEvent press(QEvent::MouseButtonPress, handle, panel.mapToGlobal(handle), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&panel, &press);
  int step = 0;
  for (auto _ : state) {
    // Back and forth over 40 pixels: every step is a real drag with a new frequency and gain.
    const QPointF at = handle + QPointF(5 + (step % 40), (step % 20) - 10.0);
    ++step;
    QMouseEvent move(QEvent::MouseMove, at, panel.mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&panel, &move);
    // What the move's update() paints at the next frame: the region it asked for.
    QCoreApplication::sendPostedEvents(&panel, QEvent::UpdateRequest);
  }
  if (counter.paints < step) state.SkipWithError("a drag step painted nothing");
}
// Process CPU time: the raster engine hands large fills to a thread pool.
BENCHMARK(BM_DragStep)
    ->Args({1000, 500})
    ->Args({1600, 900})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
