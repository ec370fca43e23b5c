// The built-in processor: a simulator started in this process on a free loopback port, reached
// through the same network path as a real processor.
#include "app/console_app.h"
#include "app/main_window.h"

namespace dsp::gui {

void MainWindow::ConnectSimulator() {
  app_.ShowInfo(app_.Text("模拟处理器不可用", "The simulated processor is not available"), kRefusalMs);
}

}  // namespace dsp::gui
