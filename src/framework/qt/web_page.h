// A window's page and its bridge object on the page's web channel.
#pragma once

#include <QObject>
#include <QString>
#include <QWebEnginePage>
#include <QWidget>
#include <functional>

#include "framework/qt/dialogs.h"

namespace velmora::fw::qt {

// The one object every page's channel offers: call() carries a page's call in,
// settled() carries the answer back and delivered() an event. Answers and events
// share the one channel, so a page hears them in the order they were sent.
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
  void delivered(const QString& event, const QString& payload);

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
  void javaScriptAlert(const QUrl&, const QString& message) override { script_alert(window_widget(), message); }
  bool javaScriptConfirm(const QUrl&, const QString& message) override {
    return script_confirm(window_widget(), message);
  }
  bool javaScriptPrompt(const QUrl&, const QString& message, const QString& initial, QString* result) override {
    auto entered = script_prompt(window_widget(), message, initial);
    if (entered && result) *result = *entered;
    return entered.has_value();
  }

 private:
  QWidget* window_widget() {
    auto* view = qobject_cast<QWidget*>(parent());
    return view ? view->window() : nullptr;
  }
  Filter filter_;
};

}  // namespace velmora::fw::qt
