// A plain QWebEngineView: the yardstick of the benchmarks. Of the program it has only
// the choice of how windows are drawn (without a GPU: Qt's software scene graph, the
// engine composing in software), made by the program's own code at the same moment, so
// that the two compare like for like on any machine. The benchmark drives it over the
// DevTools protocol (QTWEBENGINE_REMOTE_DEBUGGING); the program ends on SIGTERM.
//
// It shows `--url <address>` (a file path or an address; default a blank page),
// the size of the screen or of `--size <w>x<h>`.
//
// With `--wallpaper` the window is the program's wallpaper window: frameless,
// translucent, kept off the taskbar, shown full screen, its page drawn on a
// transparent background and videos playing without a user gesture. With
// `--hidden <address>` a second view, never shown, shows that address, as the
// program's hidden control window does.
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
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <cstdio>

#include "framework/qt/drawing.h"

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

struct Options {
  QString folder;
  QSize size;
  QUrl url{QStringLiteral("about:blank")};
  QUrl hidden;
  bool wallpaper = false;
};

bool parse(int argc, char** argv, Options& out) {
  for (int i = 1; i < argc; ++i) {
    const QByteArray key(argv[i]);
    if (key == "--wallpaper") {
      out.wallpaper = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    const QString value = QString::fromLocal8Bit(argv[++i]);
    if (key == "--serve") {
      out.folder = QDir(value).absolutePath();
    } else if (key == "--size") {
      const QStringList wh = value.split('x');
      out.size = wh.size() == 2 ? QSize(wh[0].toInt(), wh[1].toInt()) : QSize();
      if (out.size.isEmpty()) return false;
    } else if (key == "--url") {
      out.url = QUrl::fromUserInput(value, QDir::currentPath());
    } else if (key == "--hidden") {
      out.hidden = QUrl::fromUserInput(value, QDir::currentPath());
    } else {
      return false;
    }
  }
  return out.url.isValid() && (out.hidden.isEmpty() || out.hidden.isValid());
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: %s [--url <address>] [--wallpaper] [--hidden <address>] "
                 "[--serve <folder>] [--size <w>x<h>]\n",
                 argv[0]);
    return 2;
  }
  QWebEngineUrlScheme scheme("bench");
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                  QWebEngineUrlScheme::LocalAccessAllowed);
  QWebEngineUrlScheme::registerScheme(scheme);

  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  velmora::fw::qt::choose_drawing();
  QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
  if (!options.folder.isEmpty()) {
    profile->installUrlSchemeHandler("bench", new MemoryHandler(options.folder, &app));
  }
  if (options.wallpaper) {
    profile->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
  }
  QWebEngineView view;
  if (options.wallpaper) {
    view.setWindowFlags(view.windowFlags() | Qt::FramelessWindowHint | Qt::Tool);
    view.setAttribute(Qt::WA_TranslucentBackground);
    view.page()->setBackgroundColor(Qt::transparent);
  }
  if (options.size.isValid()) {
    view.resize(options.size);
  } else {
    view.setGeometry(QGuiApplication::primaryScreen()->geometry());
  }
  view.load(options.url);
  if (options.wallpaper) {
    view.showFullScreen();
  } else {
    view.show();
  }
  QWebEngineView hidden;
  if (!options.hidden.isEmpty()) hidden.load(options.hidden);
  return app.exec();
}
