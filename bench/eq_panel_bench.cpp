// Cost of the equalizer panel: one full repaint of a 15-band bank with a band picked, and one
// drag step (the move that recomputes the band's curve, the sum and repaints). A drag step has
// to stay well under a 60 Hz frame (16 ms) for smooth dragging.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include "widgets/eq_panel.h"

using dsp::gui::CEqPanel;

namespace {

void SetUpPanel(CEqPanel& panel) {
  panel.resize(1000, 500);
  panel.SetupBank(0);  // 15 bands
  for (int i = 0; i < panel.BandCount(); ++i) panel.SetBandGain(i, (i % 5) * 2.0f - 4.0f);
  panel.Select(7);
}

void BM_FullRepaint(benchmark::State& state) {
  CEqPanel panel;
  SetUpPanel(panel);
  for (auto _ : state) {
    QImage img = panel.Render();
    benchmark::DoNotOptimize(img.constBits());
  }
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMillisecond);

void BM_DragStep(benchmark::State& state) {
  CEqPanel panel;
  SetUpPanel(panel);
  const dsp::EqBand& b = panel.Band(7);
  const QPointF handle(CEqPanel::kPlotLeft + b.handleX, CEqPanel::kPlotTop + b.handleY);
  QMouseEvent press(QEvent::MouseButtonPress, handle, handle, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(&panel, &press);
  int step = 0;
  for (auto _ : state) {
    // Back and forth over 40 pixels: every step is a real drag with a new frequency and gain.
    const QPointF at = handle + QPointF(5 + (step % 40), (step % 20) - 10.0);
    ++step;
    QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&panel, &move);
    QImage img = panel.Render();  // what the repaint of the step draws
    benchmark::DoNotOptimize(img.constBits());
  }
}
BENCHMARK(BM_DragStep)->Unit(benchmark::kMillisecond);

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
