// Start-up measurement: prints when a window was first painted and flushed to the display, as
// "first-paint WALL CPU" on stdout (wall clock in ns since the epoch, and the CPU time the
// process has used so far in ns), then quits the program. The start-up benchmark
// (bench/startup.sh) compares the wall clock with the moment it launched the program.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace dsp::gui {

class FirstPaintReport final : public QObject {
 public:
  explicit FirstPaintReport(QWidget* window) : QObject(window), window_(window) {
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || seen_) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != window_) return false;
    seen_ = true;
    qApp->removeEventFilter(this);
    // The window's first paint and its flush run in one pass; a queued call comes after both.
    QTimer::singleShot(0, this, [] {
      const auto now = std::chrono::system_clock::now().time_since_epoch();
      timespec cpu{};
      clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
      std::printf("first-paint %lld %lld\n",
                  static_cast<long long>(std::chrono::nanoseconds(now).count()),
                  static_cast<long long>(cpu.tv_sec) * 1000000000LL + cpu.tv_nsec);
      std::fflush(stdout);
      QApplication::exit(0);
    });
    return false;
  }

 private:
  QWidget* window_;
  bool seen_ = false;
};

}  // namespace dsp::gui
