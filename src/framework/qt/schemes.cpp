#include "framework/qt/schemes.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <cctype>

#include "framework/mime.h"
#include "framework/urls.h"
#include "platform/log.h"

namespace velmora::fw::qt {
namespace {

// The program's own loads carry no initiator; a page's requests carry its origin. A
// redirect keeps the initiator of the navigation's first request, so this holds only as
// long as our pages reach outside addresses by way of the launch page (request_guard.cpp):
// an outside server's redirect then carries the launch page's origin. What answers before
// the network does (a Service Worker) is caught by sent_from_the_web().
bool from_own_origin(const QWebEngineUrlRequestJob* job, bool program_allowed) {
  QUrl initiator = job->initiator();
  if (initiator.isEmpty() || !initiator.isValid()) return program_allowed;
  return is_own_origin(initiator.toString(QUrl::FullyEncoded).toStdString());
}

// The header of that name, whatever case the engine wrote it in.
QByteArray header(const QWebEngineUrlRequestJob* job, const QByteArray& name) {
  const auto headers = job->requestHeaders();
  for (auto it = headers.begin(); it != headers.end(); ++it) {
    if (it.key().compare(name, Qt::CaseInsensitive) == 0) return it.value();
  }
  return {};
}

// Measured on this engine: a navigation's request for our schemes carries no User-Agent of
// its own (the engine gives one to requests for web addresses only, and our pages' other
// requests, which are no documents, have theirs from the page). A document request that
// carries one left a web address on its way here: it is a redirect of what answered there,
// an outside server or a Service Worker. A worker answers before any request reaches the
// network, so neither the request guard nor the launch page stood between, and the redirect
// keeps our page as its initiator.
bool sent_from_the_web(const QWebEngineUrlRequestJob* job) {
  return header(job, "Accept").startsWith("text/html") && !header(job, "User-Agent").isEmpty();
}

void deny(QWebEngineUrlRequestJob* job) {
  std::string initiator = job->initiator().toString(QUrl::FullyEncoded).toStdString();
  if (is_launch_page(initiator) || sent_from_the_web(job)) {
    log::line("redirect refused: an outside server sent a frame to " +
              shown_address(job->requestUrl().toString(QUrl::FullyEncoded).toStdString()));
  }
  job->fail(QWebEngineUrlRequestJob::RequestDenied);
}

// A string in a script, with nothing in it that could end the script or the string.
std::string script_string(std::string_view text) {
  static const char* hex = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : text) {
    if (std::isalnum(c) || std::string_view(":/?#[]@!$()*+,;=-._~%").find(static_cast<char>(c)) != std::string_view::npos) {
      out.push_back(static_cast<char>(c));
    } else {
      out += "\\u00";
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out + "\"";
}

// Goes on to the outside address at once, as a navigation of its own, and tells it nothing
// of where it was opened.
QByteArray launch_page(std::string_view target) {
  return QByteArray::fromStdString(
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src 'unsafe-inline'\">"
      "<meta name=\"referrer\" content=\"no-referrer\"></head><body><script>location.replace(" +
      script_string(target) + ");</script></body></html>");
}

// Only our pages' navigations are sent here (by the request guard, which keeps their
// initiator), and only to web pages.
void serve_launch_page(QWebEngineUrlRequestJob* job) {
  auto target = launch_target(job->requestUrl().toString(QUrl::FullyEncoded).toStdString());
  if (!target || !from_own_origin(job, false) || job->requestMethod() != "GET") {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  auto* buffer = new QBuffer(job);
  buffer->setData(launch_page(*target));
  buffer->open(QIODevice::ReadOnly);
  job->reply(QByteArrayLiteral("text/html"), buffer);
}

// Frames sandboxed without same-origin (user formation code, outside scripts) have an
// opaque origin, which reaches us as the initiator "null". They may load the pinned
// script libraries and nothing else of ours.
constexpr std::string_view kLibraryFolder = "/vendor/";

bool from_opaque_origin(const QWebEngineUrlRequestJob* job) {
  return job->initiator().toString(QUrl::FullyEncoded) == QStringLiteral("null");
}

bool in_library_folder(std::string_view path) { return path.rfind(kLibraryFolder, 0) == 0; }

}  // namespace

void register_schemes() {
  for (const char* name : {"velmora", "asset"}) {
    QWebEngineUrlScheme scheme(name);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                    (std::string_view(name) == "velmora" ? QWebEngineUrlScheme::LocalAccessAllowed
                                                         : QWebEngineUrlScheme::Flags()));
    QWebEngineUrlScheme::registerScheme(scheme);
  }
}

void AppSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  if (is_launch_page(job->requestUrl().toString(QUrl::FullyEncoded).toStdString())) return serve_launch_page(job);
  std::string path = job->requestUrl().path(QUrl::FullyDecoded).toStdString();
  bool library_only = !from_own_origin(job, true);
  if ((library_only && !(from_opaque_origin(job) && in_library_folder(path))) || sent_from_the_web(job) ||
      job->requestMethod() != "GET" || job->requestUrl().host() != "localhost") {
    deny(job);
    return;
  }
  AssetSet::Miss miss;
  auto served = assets_.serve(path, &miss);
  if (!served) {
    log::error_line(miss.error);
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  // The fallbacks of a lookup may land outside the folder.
  if (library_only && !in_library_folder(served->path)) {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  auto* buffer = new QBuffer(job);
  buffer->setData(served->bytes.data(), static_cast<qsizetype>(served->bytes.size()));
  buffer->open(QIODevice::ReadOnly);
  job->reply(QByteArray::fromStdString(served->mime), buffer);
}

void AssetSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  // Outside pages never reach local files, nor does the program navigate to them.
  if (!from_own_origin(job, false) || sent_from_the_web(job) || job->requestMethod() != "GET" ||
      job->requestUrl().host() != "localhost") {
    deny(job);
    return;
  }
  // "asset://localhost/" + the whole path encoded as one component.
  QString path = job->requestUrl().path(QUrl::FullyDecoded);
  if (path.startsWith('/')) path.remove(0, 1);
  QFileInfo info(path);
  if (!info.isAbsolute() || !info.isFile()) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  auto* file = new QFile(path, job);
  if (!file->open(QIODevice::ReadOnly)) {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  // The engine answers Range requests from the seekable device with 206 and
  // Content-Range itself.
  job->reply(QByteArray::fromStdString(mime_for_path(path.toStdString())), file);
}

}  // namespace velmora::fw::qt
