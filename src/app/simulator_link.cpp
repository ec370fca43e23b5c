// The built-in processor: a simulator started in this process on a free loopback port, reached
// through the same network path as a real processor.
#include "app/connection_controller.h"
#include "app/console_app.h"
#include "app/console_backend.h"
#include "app/main_window.h"

#if DSP_HAVE_SIM
#include "sim/net_server.h"
#include "sim/processor.h"
#endif

namespace dsp::gui {

#if DSP_HAVE_SIM
struct BuiltInProcessor {
  dspsim::SimProcessor processor;
  dspsim::SimNetServer server{processor};
};
#else
struct BuiltInProcessor {};
#endif

BuiltInProcessorHolder::BuiltInProcessorHolder() = default;
BuiltInProcessorHolder::~BuiltInProcessorHolder() = default;

void MainWindow::ConnectSimulator() {
#if DSP_HAVE_SIM
  if (!simulator_.p) {
    auto p = std::make_unique<BuiltInProcessor>();
    if (p->server.Start() != 0) {
      app_.ShowInfo(app_.Text("模拟处理器无法启动", "The simulated processor cannot start"),
                    kRefusalMs);
      return;
    }
    simulator_.p = std::move(p);
  }
  // Its port changes with every run, so it is not remembered as the processor's address.
  ConnectNetwork(QStringLiteral("127.0.0.1"), simulator_.p->server.Port(), {}, false);
#else
  app_.ShowInfo(app_.Text("模拟处理器不可用", "The simulated processor is not available"),
                kRefusalMs);
#endif
}

bool MainWindow::LinkIsSimulated() const {
#if DSP_HAVE_SIM
  return simulator_.p && app_.Backend().Connected() && app_.Backend().Kind() == LinkKind::Network &&
         connection_->Address() == QStringLiteral("127.0.0.1") &&
         connection_->Port() == simulator_.p->server.Port();
#else
  return false;
#endif
}

}  // namespace dsp::gui
