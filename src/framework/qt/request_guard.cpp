#include "framework/qt/request_guard.h"

#include <QWebEngineUrlRequestInfo>

#include "framework/urls.h"
#include "platform/log.h"

namespace velmora::fw::qt {
namespace {

// Measured on this engine (Qt 6.4.2, Chromium 102):
// - Every request of every frame comes here before anything is sent, each hop of a
//   redirect too (a hop to another scheme as a request of its own); but not what a
//   Service Worker answers, which never reaches the network. redirect() here is
//   followed like a server's 307, and the new address passes the window's navigation
//   check (acceptNavigationRequest) again; a navigation refused there commits nothing and
//   the frame keeps its document.
// - A redirect keeps the initiator of the navigation's first request: an outside address
//   our page put into a frame, answered with 301, 302, 303, 307 or 308 and the address of
//   one of our pages, reaches our scheme handler with our own origin as the initiator.
// - Nothing here tells such a hop from our page's own navigation: a frame our page sends
//   somewhere is of the type "link", and so is the hop of a worker's redirect; in
//   acceptNavigationRequest a hop is "redirect", and so is a page's own location.replace()
//   or reload. That check and navigationRequested name neither the frame nor the
//   initiator. The scheme handler gets the request's headers: a hop that left a web
//   address carries that request's User-Agent (schemes.cpp).
// - A document of an opaque origin (a frame sandboxed without allow-same-origin) starts
//   navigations with an empty initiator here (the scheme handler's job says "null").
//   The program's own loads have an empty initiator too, and the type "typed".
bool is_navigation(const QWebEngineUrlRequestInfo& info) {
  return info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame ||
         info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeSubFrame;
}

std::string text_of(const QUrl& url) { return url.toString(QUrl::FullyEncoded).toStdString(); }

void refuse(QWebEngineUrlRequestInfo& info) {
  info.redirect(QUrl(QString::fromUtf8(kRefusedOrigin.data(), static_cast<qsizetype>(kRefusedOrigin.size())) +
                     QStringLiteral("/")));
}

}  // namespace

void RequestGuard::interceptRequest(QWebEngineUrlRequestInfo& info) {
  // A Service Worker of a site answers every navigation to that site before it reaches the
  // network, and so before this guard and the launch page: those of our pages too, and with
  // a redirect that keeps our page as the initiator. No page of ours uses one (the particle
  // editor's Worker is none), so no site gets one: its script, fetched here for every
  // registration and update, never comes. (Those an earlier build let in leave the profile
  // at start, service_workers.h.)
  if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeServiceWorker) {
    log::line("service worker refused: " + shown_address(text_of(info.requestUrl())));
    info.block(true);
    return;
  }
  QString scheme = info.requestUrl().scheme();
  if (!is_navigation(info) || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))) return;
  std::string initiator = text_of(info.initiator());
  if (is_own_origin(initiator)) {
    // Our page goes to an outside address by way of the launch page, which goes on by
    // itself: the outside page, and every redirect of its server, then come from an origin
    // not ours, and our schemes refuse them. A form sent to an outside address would
    // arrive there as a plain request; no page of ours sends one, and none goes.
    if (info.requestMethod() == "GET") {
      info.redirect(QUrl(QString::fromStdString(launch_url(text_of(info.requestUrl())))));
    } else {
      refuse(info);
    }
    return;
  }
  // Documents of an opaque origin below our pages run code we did not write (a stored
  // particle wallpaper, the captcha service's script): they have no network of their own,
  // and navigating their frame to an outside address would be one.
  bool opaque = initiator.empty() || initiator == "null";
  bool typed = info.navigationType() == QWebEngineUrlRequestInfo::NavigationTypeTyped;
  if (opaque && !typed && is_own_origin(text_of(info.firstPartyUrl()))) refuse(info);
}

}  // namespace velmora::fw::qt
