// A window's page and its bridge object on the page's web channel.
#pragma once

#include <QObject>
#include <QString>
#include <QWebEnginePage>
#include <functional>

namespace velmora::fw::qt {

// The one object every page's channel offers: call() carries a page's call in,
// settled() carries the answer back.
class PageBridge : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<void(const QString& id, const QString& name, const QString& args)>;
  explicit PageBridge(Handler handler, QObject* parent)
      : QObject(parent), handler_(std::move(handler)) {}
  Q_INVOKABLE void call(const QString& id, const QString& name, const QString& args) {
    handler_(id, name, args);
  }

 Q_SIGNALS:
  void settled(const QString& id, bool ok, const QString& text);

 private:
  Handler handler_;
};

class WebPage : public QWebEnginePage {
 public:
  // Whether a navigation may go ahead: the target, whether the program itself
  // asked for it (typed), whether it is the main frame.
  using Filter = std::function<bool(const QUrl& url, bool by_program, bool main_frame)>;
  WebPage(QWebEngineProfile* profile, Filter filter, QObject* parent)
      : QWebEnginePage(profile, parent), filter_(std::move(filter)) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool main_frame) override {
    return filter_(url, type == NavigationTypeTyped, main_frame);
  }

 private:
  Filter filter_;
};

}  // namespace velmora::fw::qt
