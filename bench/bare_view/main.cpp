// A plain QWebEngineView showing a blank page, the size of the screen or of
// `--size <w>x<h>` (that of the wallpaper window the program's frame fills). The
// benchmark navigates it over the DevTools protocol (QTWEBENGINE_REMOTE_DEBUGGING)
// and times each load; the program ends on SIGTERM.
//
// With `--serve <folder>` the folder's files are also read into memory once and
// answered under bench://localhost/ by the plainest scheme handler: the same kind
// of source as the program's embedded pages, without anything of the program.
// bench://localhost/frame-host.html is then a page holding nothing but one frame
// filling the window, as the wallpaper page's does.
#include <QApplication>
#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QMimeDatabase>
#include <QScreen>
#include <QSize>
#include <QStringList>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <cstdio>

namespace {

struct File {
  QByteArray mime;
  QByteArray bytes;
};

constexpr char kFrameHost[] =
    "<!DOCTYPE html><html><head><meta charset=\"UTF-8\"></head>"
    "<body style=\"margin:0;overflow:hidden\">"
    "<iframe id=\"frame\" style=\"position:fixed;top:0;left:0;width:100%;height:100%;"
    "border:none\"></iframe></body></html>";

class MemoryHandler : public QWebEngineUrlSchemeHandler {
 public:
  MemoryHandler(const QString& folder, QObject* parent) : QWebEngineUrlSchemeHandler(parent) {
    QMimeDatabase types;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      QFile file(path);
      if (!file.open(QIODevice::ReadOnly)) continue;
      files_.insert(path.mid(folder.size()),
                    {types.mimeTypeForFile(path).name().toUtf8(), file.readAll()});
    }
    files_.insert(QStringLiteral("/frame-host.html"), {"text/html", QByteArray(kFrameHost)});
  }

  void requestStarted(QWebEngineUrlRequestJob* job) override {
    auto found = files_.constFind(job->requestUrl().path());
    if (found == files_.constEnd()) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    auto* buffer = new QBuffer(job);
    buffer->setData(found->bytes);
    buffer->open(QIODevice::ReadOnly);
    job->reply(found->mime, buffer);
  }

 private:
  QHash<QString, File> files_;
};

}  // namespace

int main(int argc, char** argv) {
  QString folder;
  QSize size;
  bool usable = argc % 2 == 1;
  for (int i = 1; usable && i + 1 < argc; i += 2) {
    const QByteArray key(argv[i]);
    const QString value = QString::fromLocal8Bit(argv[i + 1]);
    if (key == "--serve") {
      folder = QDir(value).absolutePath();
    } else if (key == "--size") {
      const QStringList wh = value.split('x');
      size = wh.size() == 2 ? QSize(wh[0].toInt(), wh[1].toInt()) : QSize();
      usable = !size.isEmpty();
    } else {
      usable = false;
    }
  }
  if (!usable) {
    std::fprintf(stderr, "usage: %s [--serve <folder>] [--size <w>x<h>]\n", argv[0]);
    return 2;
  }
  QWebEngineUrlScheme scheme("bench");
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                  QWebEngineUrlScheme::LocalAccessAllowed);
  QWebEngineUrlScheme::registerScheme(scheme);

  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  if (!folder.isEmpty()) {
    QWebEngineProfile::defaultProfile()->installUrlSchemeHandler(
        "bench", new MemoryHandler(folder, &app));
  }
  QWebEngineView view;
  if (size.isValid()) {
    view.resize(size);
  } else {
    view.setGeometry(QGuiApplication::primaryScreen()->geometry());
  }
  view.load(QUrl(QStringLiteral("about:blank")));
  view.show();
  return app.exec();
}
