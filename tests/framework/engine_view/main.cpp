// A bare web view of the engine on a profile folder given to it, with nothing of the
// program around it: no request guard, nothing cleared at start. What a build without the
// program's guards left in a profile, and, with --pages, the program's page scheme alone
// (over a fixture folder) in front of whatever the engine does.
//
//   engine_view --storage DIR --url URL [--pages DIR] [--seconds N]
//
// Prints "RESULT title <title>" for every title the page takes; ends with 0 once a title
// starts with "done", with 1 when N seconds (30) pass first.
#include <QApplication>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <memory>
#include <string>

#include "fixture_assets.h"
#include "framework/qt/schemes.h"
#include "platform/log.h"

namespace vlog = velmora::log;

int main(int argc, char** argv) {
  std::string storage, url, pages;
  int seconds = 30;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string key = argv[i], value = argv[i + 1];
    if (key == "--storage") storage = value;
    if (key == "--url") url = value;
    if (key == "--pages") pages = value;
    if (key == "--seconds") seconds = std::stoi(value);
  }
  if (storage.empty() || url.empty()) {
    vlog::error_line("usage: engine_view --storage DIR --url URL [--pages DIR] [--seconds N]");
    return 2;
  }
  velmora::fw::qt::register_schemes();
  QApplication app(argc, argv);
  auto* profile = new QWebEngineProfile(QStringLiteral("velmora"), &app);
  profile->setPersistentStoragePath(QString::fromStdString(storage));
  std::unique_ptr<velmora::probe::FixtureAssets> fixture;
  std::unique_ptr<velmora::fw::AssetSet> assets;
  if (!pages.empty()) {
    fixture = std::make_unique<velmora::probe::FixtureAssets>(pages);
    assets = std::make_unique<velmora::fw::AssetSet>(fixture->set());
    profile->installUrlSchemeHandler("velmora", new velmora::fw::qt::AppSchemeHandler(*assets, profile));
  }
  int code = 1;
  {
    QWebEngineView view;
    auto* page = new QWebEnginePage(profile, &view);
    view.setPage(page);
    QObject::connect(page, &QWebEnginePage::titleChanged, &app, [&](const QString& title) {
      vlog::line("RESULT title " + title.toStdString());
      if (title.startsWith(QStringLiteral("done"))) {
        code = 0;
        app.quit();
      }
    });
    QTimer::singleShot(seconds * 1000, &app, [&] { app.quit(); });
    view.resize(640, 480);
    view.show();
    page->load(QUrl(QString::fromStdString(url)));
    app.exec();
  }
  // The page must be gone before its profile, and the profile before the engine stops.
  delete profile;
  return code;
}
