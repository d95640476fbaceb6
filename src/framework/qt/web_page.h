// A window's page and its bridge object on the page's web channel.
#pragma once

#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWidget>
#include <algorithm>
#include <deque>
#include <functional>
#include <map>

#include "framework/console_lines.h"
#include "framework/qt/dialogs.h"
#include "framework/urls.h"
#include "platform/log.h"

namespace velmora::fw::qt {

// The one object every page's channel offers: opened() starts a page's use of it,
// call() carries a page's call in, settled() carries the answer back and delivered()
// events. Answers and events share the one channel, so a page hears them in the
// order they were sent.
// Long arguments come in parts (part() for all but the last piece, then call()):
// each message is read on the loop thread, and a small one keeps it busy only
// briefly, so the other windows' calls go on between the parts.
class PageBridge : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<void(const QString& id, const QString& name, const QString& args)>;
  // ours: whether the page now shown is one of ours (others' parts and openings are
  // dropped); opened: a new page of ours took the window and opened the channel.
  PageBridge(Handler handler, std::function<bool()> ours, std::function<void()> opened, QObject* parent)
      : QObject(parent), handler_(std::move(handler)), ours_(std::move(ours)), opened_(std::move(opened)) {}
  // Sent by a page before anything else on its channel: whatever the window's earlier
  // pages listened to went with them.
  Q_INVOKABLE void opened() {
    if (ours_()) opened_();
  }
  Q_INVOKABLE void part(const QString& id, const QString& piece) {
    if (ours_()) parts_[id] += piece;
  }
  Q_INVOKABLE void call(const QString& id, const QString& name, const QString& args) {
    auto it = parts_.find(id);
    if (it == parts_.end()) return handler_(id, name, args);
    QString whole = std::move(it->second) + args;
    parts_.erase(it);
    handler_(id, name, whole);
  }
  // A page that went before its call was whole leaves its parts behind.
  void forget_parts() { parts_.clear(); }

 Q_SIGNALS:
  void settled(const QString& id, bool ok, const QString& text);
  // Events in the order they were emitted: name, payload, name, payload, …
  void delivered(const QStringList& events);

 private:
  Handler handler_;
  std::function<bool()> ours_;
  std::function<void()> opened_;
  std::map<QString, QString> parts_;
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
    if (!filter_(url, type == NavigationTypeTyped, main_frame)) return false;
    follow_launch(url.toString(QUrl::FullyEncoded).toStdString());
    return true;
  }
  // Only our own scripts' messages reach the program's output, each on one line, in
  // the engine's form ("js: …"; warnings and errors unless its logging rules say
  // otherwise) but through the log's writer: the engine's own would end a line at a
  // NUL and pass terminal codes. Others' never do: an outside page could write what
  // reads like the program's own lines.
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int,
                                const QString& source) override {
    if (!heard(level)) return;
    if (auto shown = console_line(source.toStdString(), message.toStdString())) log::error_line(*shown);
  }
  static bool heard(JavaScriptConsoleMessageLevel level) {
    static const QLoggingCategory category("js", QtWarningMsg);
    switch (level) {
      case InfoMessageLevel: return category.isInfoEnabled();
      case WarningMessageLevel: return category.isWarningEnabled();
      case ErrorMessageLevel: return category.isCriticalEnabled();
    }
    return false;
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
  // Our page sends a frame to an outside address by way of the launch page, which goes on
  // to it with location.replace (request_guard.cpp). Once it goes on, the window's history
  // starts there: before it lies only what our pages showed (an earlier wallpaper, the
  // welcome screen's empty page), which the outside page's back button must not reach, and
  // the launch page itself, which it replaces. The history is cleared after the check, out
  // of the engine's navigation: the entry kept is the launch page's, or the outside page
  // that has already replaced it.
  void follow_launch(const std::string& to) {
    if (auto target = launch_target(to)) {
      // Frames launched side by side; a launch page that never went on is forgotten in time.
      if (launching_.size() == 16) launching_.pop_front();
      launching_.push_back(std::move(*target));
      return;
    }
    auto it = std::find(launching_.begin(), launching_.end(), to);
    if (it == launching_.end()) return;
    launching_.erase(it);
    QTimer::singleShot(0, this, [this] { history()->clear(); });
  }

  Filter filter_;
  std::deque<std::string> launching_;
};

}  // namespace velmora::fw::qt
