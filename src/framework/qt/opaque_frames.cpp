/*
 * Builds the engine script from a bundled JavaScript resource and calls it with our own origin,
 * set to run in each document, frames included, as that document is created.
 */
#include "framework/qt/opaque_frames.h"

#include <QFile>

#include "framework/urls.h"

namespace velmora::fw::qt {

QWebEngineScript opaque_frames_script() {
  QFile file(QStringLiteral(":/velmora/opaque_frames.js"));
  file.open(QIODevice::ReadOnly);
  QString origin = QString::fromUtf8(kOrigin.data(), static_cast<qsizetype>(kOrigin.size()));
  QWebEngineScript script;
  script.setName(QStringLiteral("velmora-opaque-frames"));
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  // The main world is the one the page's own scripts run in; changes to globals made in an
  // isolated world would not be seen there.
  script.setWorldId(QWebEngineScript::MainWorld);
  // Scripts run only in the main frame unless this is set, and the documents this one is for are
  // in frames.
  script.setRunsOnSubFrames(true);
  // The resource must be one function expression without a closing semicolon, as the call is
  // appended straight to it: text F becomes F('origin');. The origin is put between single quotes
  // unescaped, so it must contain neither a quote nor a backslash.
  script.setSourceCode(QString::fromUtf8(file.readAll()) + QStringLiteral("('") + origin + QStringLiteral("');"));
  return script;
}

}  // namespace velmora::fw::qt
