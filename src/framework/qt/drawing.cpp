#include "framework/qt/drawing.h"

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QStringList>
#include <optional>
#include <string>

#include "framework/software_drawing.h"

namespace velmora::fw::qt {
namespace {

constexpr const char* kEngineFlags = "QTWEBENGINE_CHROMIUM_FLAGS";

// The name of the OpenGL renderer the toolkit gets; none where it gets no OpenGL.
std::optional<std::string> opengl_renderer() {
  QOpenGLContext context;
  if (!context.create()) return std::nullopt;
  QOffscreenSurface surface;
  surface.setFormat(context.format());
  surface.create();
  if (!surface.isValid() || !context.makeCurrent(&surface)) return std::nullopt;
  const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
  std::string renderer = name ? name : "";
  context.doneCurrent();
  return renderer;
}

// The flags the engine would read: its environment variable, else what follows
// "--webEngineArgs" on the command line (the variable, once set, takes their place).
QString engine_flags() {
  if (qEnvironmentVariableIsSet(kEngineFlags)) return qEnvironmentVariable(kEngineFlags);
  const QStringList args = QCoreApplication::arguments();
  const auto at = args.indexOf(QStringLiteral("--webEngineArgs"));
  return at < 0 ? QString() : args.mid(at + 1).join(QLatin1Char(' '));
}

}  // namespace

void choose_drawing() {
  // A scene graph asked for by the user stays theirs.
  if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QMLSCENE_DEVICE")) return;
  std::optional<std::string> renderer = opengl_renderer();
  if (renderer && !is_software_renderer(*renderer)) return;
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  // Without OpenGL the engine has no GPU thread at all and composes in software by itself.
  if (!renderer) return;
  std::string flags = with_software_drawing_flags(engine_flags().toStdString());
  qputenv(kEngineFlags, QByteArray::fromStdString(flags));
}

}  // namespace velmora::fw::qt
