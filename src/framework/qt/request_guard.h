// Every request of every page passes here before it leaves: what our pages, and the
// documents of an opaque origin below them, may start toward outside addresses.
#pragma once

#include <QWebEngineUrlRequestInterceptor>

namespace velmora::fw::qt {

class RequestGuard : public QWebEngineUrlRequestInterceptor {
 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
  void interceptRequest(QWebEngineUrlRequestInfo& info) override;
};

}  // namespace velmora::fw::qt
