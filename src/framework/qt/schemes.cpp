#include "framework/qt/schemes.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "framework/mime.h"
#include "framework/urls.h"
#include "platform/log.h"

namespace velmora::fw::qt {
namespace {

// The program's own loads carry no initiator; a page's requests carry its origin.
bool from_own_origin(const QWebEngineUrlRequestJob* job, bool program_allowed) {
  QUrl initiator = job->initiator();
  if (initiator.isEmpty() || !initiator.isValid()) return program_allowed;
  return is_own_origin(initiator.toString(QUrl::FullyEncoded).toStdString());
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
  std::string path = job->requestUrl().path(QUrl::FullyDecoded).toStdString();
  bool library_only = !from_own_origin(job, true);
  if ((library_only && !(from_opaque_origin(job) && in_library_folder(path))) ||
      job->requestMethod() != "GET" || job->requestUrl().host() != "localhost") {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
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
  if (!from_own_origin(job, false) || job->requestMethod() != "GET" ||
      job->requestUrl().host() != "localhost") {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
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
