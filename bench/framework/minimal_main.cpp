// The yardstick: a plain QWebEngineView showing the benchmark page from a file.
#include <QApplication>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>

#include "measure.h"

// Shows the benchmark page in a bare view of the same 1200x800 size as the framework's window,
// prints the time once loading finishes and the memory 10 s later, then quits.
int main(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QWebEngineView view;
  view.resize(1200, 800);
  QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool) {
    velmora::bench::print_loaded();
    QTimer::singleShot(10000, [] {
      velmora::bench::print_resident();
      QCoreApplication::exit(0);
    });
  });
  view.load(QUrl::fromLocalFile(QStringLiteral(VELMORA_BENCH_PAGE)));
  view.show();
  return app.exec();
}
