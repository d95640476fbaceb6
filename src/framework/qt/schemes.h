// Our two URL schemes: "velmora" serves the embedded front-end, "asset" serves
// regular local files (with byte ranges, for video seek and loop). Both answer
// only requests that come from pages of our own origin, or from the program. The
// "velmora" scheme also serves the launch page (request_guard.cpp) on a host of its own.
#pragma once

#include <QWebEngineUrlSchemeHandler>

#include "framework/context.h"

namespace velmora::fw::qt {

// Before the QApplication exists.
void register_schemes();

class AppSchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  AppSchemeHandler(const AssetSet& assets, QObject* parent)
      : QWebEngineUrlSchemeHandler(parent), assets_(assets) {}
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  const AssetSet& assets_;
};

class AssetSchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override;
};

}  // namespace velmora::fw::qt
