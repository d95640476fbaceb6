#include "framework/qt/qt_backend.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include "framework/qt/dialogs.h"
#include "framework/qt/drawing.h"
#include "framework/qt/exit_signals.h"
#include "framework/qt/loop_gate.h"
#include "framework/qt/qt_app.h"
#include "framework/qt/schemes.h"
#include "framework/qt/single_instance.h"
#include "platform/log.h"

namespace velmora::fw::qt {

int run(AppSpec& spec, AppContext context, int argc, char** argv) {
  register_schemes();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication qapp(argc, argv);
  choose_drawing();
  const std::string& name = context.product.product_name;
  QCoreApplication::setApplicationName(name.empty() ? QStringLiteral("Velmora")
                                                    : QString::fromStdString(name));
  // The program lives on in the tray with every window hidden or closed.
  QApplication::setQuitOnLastWindowClosed(false);
  // A Chinese program: Qt's stock dialogs speak it too.
  load_chinese_translations();

  // A later copy's arguments reach the app once it exists.
  auto on_other = std::make_shared<std::function<void(SecondInstance)>>();
  std::unique_ptr<SingleInstance> guard;
  if (spec.single_instance) {
    guard = std::make_unique<SingleInstance>(
        context.product.identifier.empty() ? "velmora" : context.product.identifier);
    SecondInstance self;
    for (int i = 0; i < argc; ++i) self.args.emplace_back(argv[i]);
    self.cwd = QDir::currentPath().toStdString();
    if (guard->hand_over_or_listen(self, [on_other](SecondInstance other) {
          if (*on_other) (*on_other)(std::move(other));
        })) {
      return 0;
    }
  }

  auto gate = std::make_shared<LoopGate>();
  auto* context_object = new QObject();
  gate->open(context_object);
  // Never destroyed: work that outlives the loop (an answer still on its way from
  // the network) may call it yet, and finds its gate closed. shutdown() lets go of
  // everything it holds of Qt.
  auto* app = new QtApp(spec, std::move(context), gate);
  *on_other = [&spec, app](SecondInstance other) { spec.single_instance(*app, other); };
  QTimer::singleShot(0, &qapp, [app] {
    Status ready = app->start();
    if (!ready) {
      log::error_line("Failed to setup app: " + ready.error());
      QCoreApplication::exit(1);
    }
  });
  // A signal asks for the exit the program's own "quit" asks for; the code says
  // which signal it was, as a shell reports a program the signal ended. A second
  // one while the exit runs changes nothing: the exit goes on to its end.
  bool exit_asked = false;
  ExitSignals exit_signals([app, &exit_asked](int signal) {
    if (exit_asked) {
      log::line("[退出] 再次收到信号 " + signal_name(signal) + "，退出已在进行");
      return;
    }
    exit_asked = true;
    log::line("[退出] 收到信号 " + signal_name(signal));
    app->exit(128 + signal);
  });
  int code = qapp.exec();
  *on_other = nullptr;
  gate->close();
  delete context_object;  // drops what was still queued; waiting threads are released
  app->shutdown();
  return code;
}

}  // namespace velmora::fw::qt
