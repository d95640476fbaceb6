#include "framework/qt/qt_backend.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include "framework/qt/dialogs.h"
#include "framework/qt/drawing.h"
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
  int code = 0;
  {
    QtApp app(spec, std::move(context), gate);
    *on_other = [&spec, &app](SecondInstance other) { spec.single_instance(app, other); };
    QTimer::singleShot(0, &qapp, [&] {
      Status ready = app.start();
      if (!ready) {
        log::error_line("Failed to setup app: " + ready.error());
        QCoreApplication::exit(1);
      }
    });
    code = qapp.exec();
    *on_other = nullptr;
    gate->close();
    delete context_object;  // drops what was still queued; waiting threads are released
  }
  return code;
}

}  // namespace velmora::fw::qt
